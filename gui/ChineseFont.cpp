// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ChineseFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

const QStringList &preferredFamilies()
{
    static const QStringList families{QStringLiteral("Microsoft YaHei"),     QStringLiteral("微软雅黑"),
                                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Source Han Sans SC"),  QStringLiteral("Droid Sans Fallback")};
    return families;
}

// The preferred families from the first one installed on. A family that is
// not installed makes Qt ask fontconfig for its fallbacks whenever a font is
// loaded. The plain list of installed families is read, not hasFamily(),
// which asks fontconfig to resolve each name as an alias.
QStringList installedFamilies()
{
    const QStringList &preferred = preferredFamilies();
    const QStringList installed = QFontDatabase::families();
    for (qsizetype i = 0; i < preferred.size(); ++i)
        if (installed.contains(preferred[i], Qt::CaseInsensitive))
            return preferred.mid(i);
    return preferred; // none installed: Qt's own fallback picks the font
}

} // namespace

QFont chineseFont(qreal pointSize)
{
    // Fonts are installed before the editor starts; one look-up serves all.
    static const QStringList families = installedFamilies();
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    return font;
}
