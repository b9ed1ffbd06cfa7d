/*
 * Tests clsCdlg against FakeToolkit, which hands out queued FileDialogOutcome values and records
 * each FileDialogRequest. parseFilter turns the kvel filter string into two description and
 * pattern pairs. ShowOpen and ShowSave each make exactly one request, carrying the owner, the
 * dialog kind and the two filters. They write the outcome back into FileName and rtnFilter.
 */
#include "core/clsCdlg.h"
#include "support/FakeToolkit.h"

#include <QtTest>

class TestClsCdlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterStringBecomesPairs()
    {
        const auto pairs = clsCdlg::parseFilter(clsCdlg::kvelFilter());
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs[0], qMakePair(QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("*.kvel")));
        QCOMPARE(pairs[1], qMakePair(QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")));
    }

    void dialogsReportTheirOutcome_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("rtnFilter");
        const QString longPath = u'/' + QString(600, u'长') + QStringLiteral("/文件.kvel");
        // A cancelled dialog empties FileName. An open always reports filter 0, even when a typed
        // file does not exist.
        QTest::newRow("open, cancelled") << false << false << "" << 1 << "" << 0;
        QTest::newRow("open, chosen") << false << true << "/tmp/a.kvel" << 1 << "/tmp/a.kvel" << 0;
        QTest::newRow("open, missing file typed") << false << true << "/tmp/none.kvel" << 2 << "/tmp/none.kvel" << 0;
        // A save reports the chosen filter, and a cancelled save keeps the filter it was given.
        QTest::newRow("save, cancelled keeps the filter") << true << false << "" << 2 << "" << 2;
        QTest::newRow("save, kvel filter") << true << true << "/tmp/a" << 1 << "/tmp/a" << 1;
        QTest::newRow("save, all files") << true << true << "/tmp/a" << 2 << "/tmp/a" << 2;
        // Surrounding spaces are trimmed from a saved path; the 600-character Chinese path must
        // come back unchanged.
        QTest::newRow("save, spaces trimmed") << true << true << "  /tmp/a b  " << 1 << "/tmp/a b" << 1;
        QTest::newRow("save, long chinese path") << true << true << longPath << 1 << longPath << 1;
    }
    void dialogsReportTheirOutcome()
    {
        QFETCH(bool, save);
        QFETCH(bool, accepted);
        QFETCH(QString, path);
        QFETCH(int, filter);
        QFETCH(QString, fileName);
        QFETCH(int, rtnFilter);
        FakeToolkit tk;
        tk.dialogOutcomes << FileDialogOutcome{accepted, path, filter};
        clsCdlg dlg;
        dlg.FileName = QStringLiteral("未标题-1");
        QObject owner;
        if (save)
            dlg.ShowSave(&owner, clsCdlg::kvelFilter(), QStringLiteral("保存 Kvel 文件"));
        else
            dlg.ShowOpen(&owner, clsCdlg::kvelFilter(), QStringLiteral("打开 Kvel"));
        QCOMPARE(dlg.FileName, fileName);
        QCOMPARE(dlg.rtnFilter, rtnFilter);
        QCOMPARE(tk.dialogRequests.size(), 1);
        const FileDialogRequest &req = tk.dialogRequests[0];
        QCOMPARE(req.owner, &owner);
        QCOMPARE(req.kind, save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open);
        // Only a save dialog starts from the current FileName; an open starts with no name.
        QCOMPARE(req.initialName, save ? QStringLiteral("未标题-1") : QString());
        QCOMPARE(req.filters.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestClsCdlg)
#include "tst_clscdlg.moc"
