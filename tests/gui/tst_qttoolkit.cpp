/*
 * Checks the Qt layer of the editor: the Kvel filter parsed by clsCdlg becomes Qt name filters
 * using "*" for every file, Qt's own button texts come out Chinese once the translation is
 * installed, and nowText ends in a 24-hour time whose hour has no leading zero.
 */
#include "gui/Translation.h"
#include "gui/QtToolkit.h"
#include "core/clsCdlg.h"

#include <QRegularExpression>
#include <QtTest>

class TestQtToolkit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kvelFilterBecomesQtNameFilters()
    {
        // The filter text goes through clsCdlg::parseFilter before QtToolkit converts it, so both
        // steps are covered.
        const QStringList filters = QtToolkit::nameFilters(clsCdlg::parseFilter(clsCdlg::kvelFilter()));
        // "*.*" would hide files without a dot here; every file is "*".
        QCOMPARE(filters, (QStringList{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("所有文件 (*)")}));
    }

    void qtsOwnTextsAreChinese()
    {
        QVERIFY(installChineseTranslation(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

    void clockTextEndsWithTheTime()
    {
        QtToolkit toolkit;
        const QString now = toolkit.nowText();
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\S.* ([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$)"))
                     .match(now)
                     .hasMatch(),
                 qPrintable(now));
    }
};

QTEST_MAIN(TestQtToolkit)
#include "tst_qttoolkit.moc"
