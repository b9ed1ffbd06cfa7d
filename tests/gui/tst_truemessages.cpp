// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/SystemError.h"
#include "gui/DocumentWindow.h"
#include "gui/MainWindow.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <sys/fsuid.h>
#include <unistd.h>

// Every message names the true reason: a missing file, a refused
// permission, a malformed file, the system's errors in Chinese; and no
// message claims what is not so.
namespace {

// Reads as a user without rights would, also when the tests run as root:
// the file system user of this thread only, put back afterwards.
struct WithoutRights {
    // Computed once from the effective user id, so the destructor restores the file system user
    // only if the constructor changed it.
    const bool root = ::geteuid() == 0;
    WithoutRights()
    {
        // A root process passes permission checks, so without this the empty permissions set on
        // the locked file would not refuse the read.
        if (root)
            ::setfsuid(65534);
    }
    ~WithoutRights()
    {
        if (root)
            ::setfsuid(0);
    }
};

} // namespace

class TestTrueMessages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void messagesNameTheTrueReason_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message"); // the whole text; "~" first: contained in it; empty: no message
        QTest::addColumn<QString>("title");
        // These paths come from the same m_dir that the test function uses, so the expected texts
        // contain exactly the paths the window reports.
        const QString missing = m_dir.filePath(QStringLiteral("missing.kvel"));
        const QString locked = m_dir.filePath(QStringLiteral("locked.kvel"));
        const QString bad = m_dir.filePath(QStringLiteral("bad.kvel"));
        QTest::newRow("open a missing file") << "open missing"
                                             << "找不到文件 \"" + missing + "\"。"
                                             << "错误";
        QTest::newRow("open without permission") << "open locked"
                                                 << "没有权限读取文件 \"" + locked + "\"。"
                                                 << "错误";
        QTest::newRow("open a malformed file") << "open bad"
                                               << "文件 \"" + bad + "\" 不是合法的 Kvel 文件！"
                                               << "错误";
        // An empty message and title mean no message may appear at all; for this row that is
        // checked after the Save further down.
        QTest::newRow("Save after a failed open proposes the file's name") << "save failed"
                                                                           << ""
                                                                           << "";
        // After the "~", the expected part continues with the same wording that the errno 2 row
        // expects from systemErrorText.
        QTest::newRow("save into a missing folder") << "save nofolder"
                                                    << "~：\r\n文件或文件夹不存在\r\n"
                                                    << "保存失败";
        QTest::newRow("save under a name too long") << "save longname"
                                                    << "~：\r\n文件名太长\r\n"
                                                    << "保存失败";
        QTest::newRow("close unedited, file deleted") << "close deleted"
                                                      << ""
                                                      << "";
        QTest::newRow("import a binary file") << "import binary"
                                              << "~文件含有控制字符，不是文本文件。"
                                              << "导入失败";
        // The errno rows only check systemErrorText; their title column is never read.
        QTest::newRow("no space") << "errno 28"
                                  << "磁盘空间不足"
                                  << "";
        QTest::newRow("permission") << "errno 13"
                                    << "没有权限"
                                    << "";
        QTest::newRow("not found") << "errno 2"
                                   << "文件或文件夹不存在"
                                   << "";
        QTest::newRow("read-only file system") << "errno 30"
                                               << "文件系统是只读的"
                                               << "";
        QTest::newRow("file too large") << "errno 27"
                                        << "文件太大"
                                        << "";
        QTest::newRow("I/O error") << "errno 5"
                                   << "读写磁盘时出错（输入/输出错误）"
                                   << "";
        QTest::newRow("name too long") << "errno 36"
                                       << "文件名太长"
                                       << "";
        // An error code without its own Chinese text is expected to keep the system's English
        // wording.
        QTest::newRow("anything else stays the system's") << "errno 22"
                                                          << "Invalid argument"
                                                          << "";
    }
    void messagesNameTheTrueReason()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        QFETCH(QString, title);
        // mid(6) drops the six characters of "errno ", so "errno 28" becomes 28.
        if (scenario.startsWith(u"errno ")) {
            QCOMPARE(systemErrorText(scenario.mid(6).toInt()), message);
            return;
        }
        // Keeping the settings file inside the temporary folder keeps the window's settings away
        // from the user's own.
        QSettings settings(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        FakePrompts fakePrompts;
        // The fake prompts record the messages and dialog requests the window makes, and the
        // checks at the end read them.
        MainWindow w(fakePrompts.appPrompts(), settings);
        const QString good = m_dir.filePath(QStringLiteral("good.kvel"));
        // good.kvel is written for every scenario, but only "close deleted" uses it.
        writeAll(good, KvelFormat::pack(KvelFormat::Items{{"a", "1"}}));
        const QString missing = m_dir.filePath(QStringLiteral("missing.kvel"));
        if (scenario == u"open missing" || scenario == u"save failed") {
            w.openFile(missing);
        } else if (scenario == u"open locked") {
            const QString locked = m_dir.filePath(QStringLiteral("locked.kvel"));
            writeAll(locked, KvelFormat::pack(KvelFormat::Items{{"a", "1"}}));
            QVERIFY(QFile::setPermissions(locked, {}));
            // nobody lives only until the end of this branch, so openFile is the only call made
            // under the changed file system user.
            WithoutRights nobody;
            w.openFile(locked);
        } else if (scenario == u"open bad") {
            const QString bad = m_dir.filePath(QStringLiteral("bad.kvel"));
            writeAll(bad, "not a kvel file");
            w.openFile(bad);
        } else if (scenario.startsWith(u"save ")) {
            w.newUntitled();
            const QString target = scenario == u"save nofolder"
                ? m_dir.filePath(QStringLiteral("no folder/x.kvel"))
                : m_dir.filePath(QString(300, u'n') + QStringLiteral(".kvel"));
            // The fake dialog answers the Save As request with this target path.
            fakePrompts.dialogOutcomes = {FakePrompts::chosen(target)};
            w.actions().saveAs->trigger();
        } else if (scenario == u"close deleted") {
            DocumentWindow *doc = w.openFile(good);
            QVERIFY(QFile::remove(good));
            w.mdiArea()->closeAllSubWindows();
            // Either the window list is empty or it no longer holds doc, so the close went through
            // without a question.
            QVERIFY(w.documentWindows().isEmpty() || !w.documentWindows().contains(doc));
        } else if (scenario == u"import binary") {
            w.newUntitled();
            const QString photo = m_dir.filePath(QStringLiteral("photo.jpg"));
            // The explicit length makes QByteArray keep all twelve bytes instead of stopping at
            // the first zero byte.
            writeAll(photo, QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12));
            fakePrompts.dialogOutcomes = {FakePrompts::chosen(photo, 2)};
            w.actions().importText->trigger();
        }
        if (scenario == u"save failed") {
            QCOMPARE(w.activeDocumentWindow()->windowTitle(), QStringLiteral("\"missing.kvel\" 打开失败"));
            // The open failure's message is cleared, so the empty-message check below covers only
            // what Save produced.
            fakePrompts.messages.clear();
            w.actions().save->trigger();
            // Save on a window whose open failed goes through a file dialog, and the name it
            // proposes is the failed file's name.
            QCOMPARE(fakePrompts.dialogRequests.size(), 1);
            QCOMPARE(fakePrompts.dialogRequests[0].initialName, QStringLiteral("missing.kvel"));
        }
        if (message.isEmpty()) {
            QVERIFY(fakePrompts.messages.isEmpty());
            return;
        }
        // Exactly one message is expected, so a duplicated or extra message also fails.
        QCOMPARE(fakePrompts.messages.size(), 1);
        if (message.startsWith(u'~'))
            QVERIFY2(fakePrompts.messages[0].text.contains(message.mid(1)), qPrintable(fakePrompts.messages[0].text));
        else
            QCOMPARE(fakePrompts.messages[0].text, message);
        QCOMPARE(fakePrompts.messages[0].title, title);
    }
};

QTEST_MAIN(TestTrueMessages)
#include "tst_truemessages.moc"
