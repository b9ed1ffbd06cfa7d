#pragma once

#include <QFont>

// The interface font: Microsoft YaHei where it exists, else the usual
// Simplified Chinese fonts of a Linux desktop.
inline QFont chineseFont(qreal pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback")});
    font.setPointSizeF(pointSize);
    return font;
}
