// SPDX-License-Identifier: GPL-3.0-or-later
// The interface font names an installed family first, so Qt takes it as it
// is instead of asking fontconfig for stand-ins of missing ones, and the
// text still comes out in the same font as from the whole preferred list.
#include "gui/ChineseFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

class TestChineseFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFirstFamilyNamedIsTheOneUsed()
    {
        const QStringList wanted{QStringLiteral("Microsoft YaHei"),     QStringLiteral("微软雅黑"),
                                 QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                 QStringLiteral("Source Han Sans SC"),  QStringLiteral("Droid Sans Fallback")};
        const QStringList installed = QFontDatabase::families();
        const auto isInstalled = [&](const QString &family) { return installed.contains(family, Qt::CaseInsensitive); };
        if (std::none_of(wanted.begin(), wanted.end(), isInstalled))
            QSKIP("none of the Chinese interface fonts is installed");
        const QFont font = chineseFont(10.5);
        QCOMPARE(font.pointSizeF(), 10.5);
        const QString first = font.families().value(0);
        QVERIFY2(isInstalled(first), qPrintable(first));
        QCOMPARE(font.families(), wanted.mid(wanted.indexOf(first))); // the rest stays in order
        QCOMPARE(QFontInfo(font).family(), first);

        QFont wholeList;
        wholeList.setFamilies(wanted);
        wholeList.setPointSizeF(10.5);
        QCOMPARE(QFontInfo(wholeList).family(), first);
    }
};

QTEST_MAIN(TestChineseFont)
#include "tst_chinesefont.moc"
