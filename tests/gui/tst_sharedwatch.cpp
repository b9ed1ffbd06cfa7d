// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "gui/DocumentWindow.h"
#include "gui/MainWindow.h"
#include "support/FakePrompts.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

// Every document of the editor watches its file through one inotify
// instance: the user has only a few (128 by default), and a watch per
// document took them all from other programs. A change still reaches the
// document whose file it is, and only that one.
namespace {

using Items = KvelFormat::Items;

// QFileInfo resolves the link as a path; the raw link text is what counts.
int inotifyLinks()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && qstrcmp(target, "anon_inode:inotify") == 0)
            ++count;
    }
    return count;
}

bool replaceByRename(const QString &path, const Items &items)
{
    const QString temporary = path + QStringLiteral(".new");
    return SafeFileWriter::write(temporary, KvelFormat::pack(items)).ok
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace

class TestSharedWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manyDocumentsShareOneInstance()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        FakePrompts fakePrompts;
        const int before = inotifyLinks();
        MainWindow w(fakePrompts.appPrompts(), settings);
        // Files in two folders, and one file open twice.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
        QStringList paths;
        for (int i = 0; i < 40; ++i)
            paths << dir.filePath(QStringLiteral("%1/doc%2.kvel").arg(i % 2 ? "other" : ".").arg(i));
        for (const QString &path : paths)
            QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"mine", "1"}})).ok);
        QList<DocumentWindow *> windows;
        for (const QString &path : paths)
            windows << w.openFile(path);
        DocumentWindow *twin = w.openFile(paths[17]);
        QCOMPARE(inotifyLinks() - before, 1);

        // Another program replaces one file and rewrites another in place.
        QVERIFY(replaceByRename(paths[17], Items{{"theirs", "2"}}));
        QVERIFY(SafeFileWriter::write(paths[22] + QStringLiteral(".unrelated"), QByteArray("x")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(windows[17]->model().name(0), QStringLiteral("theirs"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(twin->model().name(0), QStringLiteral("theirs"), 3000);
        QFile inPlace(paths[22]);
        QVERIFY(inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(inPlace.write(KvelFormat::pack(Items{{"rewritten", "3"}})) > 0);
        inPlace.close();
        QTRY_COMPARE_WITH_TIMEOUT(windows[22]->model().name(0), QStringLiteral("rewritten"), 3000);
        QTest::qWait(300);
        for (int i = 0; i < windows.size(); ++i)
            if (i != 17 && i != 22)
                QCOMPARE(windows[i]->model().name(0), QStringLiteral("mine"));
        QVERIFY(fakePrompts.messages.isEmpty());
        QCOMPARE(inotifyLinks() - before, 1);
    }
};

QTEST_MAIN(TestSharedWatch)
#include "tst_sharedwatch.moc"
