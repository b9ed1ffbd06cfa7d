// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/RecentFiles.h"
#include "support/TestFiles.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A folder with files 0.kvel, 1.kvel, ... and a settings file beside them.
struct Fixture {
    // Each Fixture gets its own temporary folder, removed with the fixture, so every test starts
    // with no files and no settings file.
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir must stay declared above settingsPath
    // or filePath would be called on a folder not yet made.
    QString settingsPath = dir.filePath(QStringLiteral("settings.ini"));

    // Creates n.kvel with the bytes "PBAG" only if it is missing and returns the same path on
    // later calls, so tests can call it again just to name a file they already added.
    QString file(int n)
    {
        const QString path = dir.filePath(QString::number(n) + QStringLiteral(".kvel"));
        if (!QFile::exists(path))
            writeAll(path, "PBAG");
        return path;
    }
    // Every call opens a new QSettings on the same ini file; the tests let the first one go out of
    // scope before reading, so its values are written out and a second object sees only what was
    // persisted.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
    }
};

} // namespace

class TestRecentFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Adding 0..9 leaves 9 down to 2, because the two oldest fall off; adding 5 again takes it
    // from the middle to the front, giving 5, 9, 8, 7, 6, 4, 3, 2 with no second 5.
    void newestFirstAtMostEightEachOnce()
    {
        Fixture f;
        {
            auto settings = f.settings();
            RecentFiles recent(*settings);
            for (int n = 0; n < 10; ++n)
                recent.add(f.file(n));
            QCOMPARE(settings->value(RecentFiles::Key).toStringList().size(), 8); // nothing more stored
            recent.add(f.file(5));                                                // again: moves to the front
        }
        // Kept across runs.
        auto settings = f.settings();
        QStringList expected;
        for (int n : {5, 9, 8, 7, 6, 4, 3, 2})
            expected << f.file(n);
        // A new RecentFiles over a freshly opened QSettings must read back the order the first one
        // stored.
        QCOMPARE(RecentFiles(*settings).list(), expected);
    }

    void onePathOneEntry_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("same path") << "%1/0.kvel";
        QTest::newRow("with ./ and ..") << "%1/./sub/../0.kvel";
        QTest::newRow("through a symlink") << "%1/link.kvel";
    }
    // Each spelling names the same file as real, so the third add must move it to the front
    // instead of adding a third entry, and the entry is compared as the canonical path.
    void onePathOneEntry()
    {
        QFETCH(QString, spelling);
        Fixture f;
        const QString real = f.file(0);
        // The "./sub/../" spelling can resolve only if sub exists.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(real, f.dir.filePath(QStringLiteral("link.kvel"))));
        auto settings = f.settings();
        RecentFiles recent(*settings);
        recent.add(real);
        recent.add(f.file(1));
        recent.add(spelling.arg(f.dir.path()));
        QCOMPARE(recent.list(), (QStringList{QFileInfo(real).canonicalFilePath(), f.file(1)}));
    }

    // A file deleted from disk stays listed until remove() is called for it; list() alone does not
    // drop it.
    void aMissingFileIsRemoved()
    {
        Fixture f;
        auto settings = f.settings();
        RecentFiles recent(*settings);
        recent.add(f.file(0));
        recent.add(f.file(1));
        recent.add(f.file(2));
        const QString gone = f.file(1);
        QVERIFY(QFile::remove(gone));
        QVERIFY(recent.list().contains(gone)); // still listed until chosen
        recent.remove(gone);
        // Removing the middle entry keeps the others in their order, newest first.
        QCOMPARE(recent.list(), (QStringList{f.file(2), f.file(0)}));
    }

    // clear() must empty the list in memory and in the stored settings, checked through a second
    // QSettings opened after the first is gone.
    void clearEmptiesTheList()
    {
        Fixture f;
        {
            auto settings = f.settings();
            RecentFiles recent(*settings);
            recent.add(f.file(0));
            recent.clear();
            QVERIFY(recent.list().isEmpty());
        }
        auto settings = f.settings();
        QVERIFY(RecentFiles(*settings).list().isEmpty());
    }

    // Each row writes a raw ini file and gives the list expected from it: values that are not text
    // give an empty list, relative and empty entries are dropped, a repeated path is kept once and
    // only the first eight are kept.
    void garbageInTheSettingsIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("a number") << QByteArray("[General]\nrecentFiles=42\n") << QStringList();
        QTest::newRow("bytes") << QByteArray("[General]\nrecentFiles=@ByteArray(\\0\\x1)\n") << QStringList();
        QTest::newRow("a rectangle") << QByteArray("[General]\nrecentFiles=@Rect(1 2 3 4)\n") << QStringList();
        QTest::newRow("one good path as text")
            << QByteArray("[General]\nrecentFiles=/a.kvel\n") << QStringList{"/a.kvel"};
        QTest::newRow("relative, empty and repeated entries")
            << QByteArray("[General]\nrecentFiles=rel.kvel, , /a.kvel, /a.kvel, /b.kvel\n")
            << QStringList{"/a.kvel", "/b.kvel"};
        QTest::newRow("more than eight")
            << QByteArray("[General]\nrecentFiles=/1, /2, /3, /4, /5, /6, /7, /8, /9, /10\n")
            << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
        // The explicit length of 18 keeps the embedded zero byte and everything after it in the
        // file.
        QTest::newRow("damaged file") << QByteArray("\xFF\x00[[[\n=\x01\x02@Variant(\n", 18) << QStringList();
    }
    void garbageInTheSettingsIsIgnored()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, kept);
        Fixture f;
        writeAll(f.settingsPath, ini);
        auto settings = f.settings();
        RecentFiles recent(*settings);
        QCOMPARE(recent.list(), kept);
        // And the list still works.
        recent.add(f.file(0));
        QCOMPARE(recent.list().first(), f.file(0));
    }

    void menuTextNumbersAndEscapes()
    {
        // The menu number is the index plus one after an "&", and each "&" in the path is doubled
        // so it is not taken as a mnemonic; index 7 gives "&8".
        QCOMPARE(RecentFiles::menuText(0, QStringLiteral("/a&b.kvel")), QStringLiteral("&1 /a&&b.kvel"));
        QCOMPARE(RecentFiles::menuText(7, QStringLiteral("/x")), QStringLiteral("&8 /x"));
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
