#include "core/DiskWatcher.h"
#include "core/KvelDocument.h"
#include "core/KvelFormat.h"
#include "core/SafeFileWriter.h"
#include "support/FakePrompts.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Items = KvelFormat::Items;

bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What another program does to the file.
bool changeOutside(const QString &how, const QString &path, int round)
{
    const QByteArray other = KvelFormat::pack(Items{{"other", QString(round + 1, u'x')}});
    if (how == u"rewrite in place")
        return writeRaw(path, other);
    if (how == u"replace by rename") {
        const QString temporary = path + QStringLiteral(".tmp");
        return writeRaw(temporary, other) && ::rename(QFile::encodeName(temporary), QFile::encodeName(path)) == 0;
    }
    if (how == u"delete")
        return QFile::remove(path);
    if (how == u"move away")
        return QFile::rename(path, path + QStringLiteral(".moved"));
    return false;
}

// A document on a file, with the watcher following its loads and saves as
// a window would wire it.
struct WatchedDocument {
    FakePrompts tk;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("doc.kvel"));
    KvelDocument doc{tk.prompts()};
    DiskWatcher watcher;
    QSignalSpy changed{&watcher, &DiskWatcher::changedOnDisk};

    WatchedDocument()
    {
        SafeFileWriter::write(path, KvelFormat::pack(Items{{"a", "text"}}));
        QObject::connect(&doc, &KvelDocument::fileLoaded, &watcher, &DiskWatcher::watch);
        QObject::connect(&doc, &KvelDocument::fileSaved, &watcher, &DiskWatcher::watch);
        doc.load(path);
    }
    // Lets every pending notice arrive, then counts the reports.
    int reportsAfterSettling()
    {
        QTest::qWait(DiskWatcher::SettleMs * 4);
        return int(changed.count());
    }
};

} // namespace

class TestDiskWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outsideChangesAreReportedOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("exists");
        QTest::newRow("rewrite in place") << "rewrite in place" << true;
        QTest::newRow("replace by rename") << "replace by rename" << true;
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("move away") << "move away" << false;
    }
    void outsideChangesAreReportedOnce()
    {
        QFETCH(QString, how);
        QFETCH(bool, exists);
        WatchedDocument w;
        QVERIFY(!w.watcher.hasChangedSinceStamp());
        QVERIFY(changeOutside(how, w.path, 0));
        QVERIFY(w.changed.wait(3000));
        QCOMPARE(w.reportsAfterSettling(), 1);
        QCOMPARE(w.changed.first().at(0).toString(), w.path);
        QCOMPARE(w.changed.first().at(1).toBool(), exists);
        QVERIFY(w.watcher.hasChangedSinceStamp()); // the save check asks
        w.watcher.check(); // window activation: already told
        QCOMPARE(w.changed.count(), 1);

        // The next change is noticed too, even after the file was replaced
        // or came back.
        // A rewrite in place changes nothing in the folder: only a renewed
        // watch on the new file sees it.
        int reports = 1;
        if (!exists) {
            QVERIFY(writeRaw(w.path, KvelFormat::pack(Items{{"back", "again"}})));
            ++reports;
            QTRY_COMPARE_WITH_TIMEOUT(w.changed.count(), reports, 3000);
            QCOMPARE(w.reportsAfterSettling(), reports);
        }
        QVERIFY(changeOutside(QStringLiteral("rewrite in place"), w.path, 7));
        ++reports;
        QTRY_COMPARE_WITH_TIMEOUT(w.changed.count(), reports, 3000);
        QCOMPARE(w.reportsAfterSettling(), reports);

        // After a reload the file is the known one again.
        QVERIFY(w.doc.reload());
        QVERIFY(!w.watcher.hasChangedSinceStamp());
        QCOMPARE(w.reportsAfterSettling(), reports);
    }

    void ourOwnSavesAreNotReported()
    {
        WatchedDocument w;
        for (int i = 0; i < 3; ++i) {
            w.doc.model().addItem(QStringLiteral("n%1").arg(i), QStringLiteral("x"));
            QVERIFY(w.doc.save());
            QVERIFY(!w.watcher.hasChangedSinceStamp());
        }
        QCOMPARE(w.reportsAfterSettling(), 0);
        // ...and the watch still works after them (the save renamed a new file over ours).
        QVERIFY(changeOutside(QStringLiteral("rewrite in place"), w.path, 0));
        QVERIFY(w.changed.wait(3000));
    }

    // Activation checks without waiting for the system's notice.
    void checkReportsAChangeTheSystemHasNotToldYet()
    {
        WatchedDocument w;
        QVERIFY(changeOutside(QStringLiteral("replace by rename"), w.path, 0));
        w.watcher.check();
        QCOMPARE(w.changed.count(), 1);
        QCOMPARE(w.reportsAfterSettling(), 1);
    }

    void anUntitledDocumentIsNotWatched()
    {
        DiskWatcher watcher;
        QSignalSpy changed(&watcher, &DiskWatcher::changedOnDisk);
        watcher.watch(QString());
        watcher.check();
        QVERIFY(!watcher.hasChangedSinceStamp());
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDiskWatcher)
#include "tst_diskwatcher.moc"
