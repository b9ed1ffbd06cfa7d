// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/DiskWatcher.h"
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/WholeFile.h"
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

// A document on a file; its own watcher follows its loads and saves.
struct WatchedDocument {
    FakePrompts fakePrompts;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("doc.kvel"));
    KvelDocument doc{fakePrompts.prompts()};
    DiskWatcher &watcher = doc.diskWatcher();
    QSignalSpy changed{&watcher, &DiskWatcher::changedOnDisk};

    WatchedDocument()
    {
        SafeFileWriter::write(path, KvelFormat::pack(Items{{"a", "text"}}));
        doc.load(path);
    }
    // Lets every pending notice arrive, then counts the reports.
    int reportsAfterSettling()
    {
        QTest::qWait(DiskWatcher::SettleMs * 4);
        return int(changed.count());
    }
};

// Messages that let another program change the file while the first
// question is open, and the event loop run while each is open, as a
// dialog's does; then they answer as the scripted prompts do.
struct ChangingWhileAsked final : MessagePrompt {
    FakePrompts &fakePrompts;
    QString path;
    QString how;
    MessageAnswer showMessage(const QString &text, MessageStyle style, const QString &title) override
    {
        if (!how.isEmpty())
            changeOutside(std::exchange(how, QString()), path, 5);
        QTest::qWait(DiskWatcher::SettleMs * 4); // a real question runs the event loop meanwhile
        return fakePrompts.showMessage(text, style, title);
    }
    ChangingWhileAsked(FakePrompts &prompts, const QString &file, const QString &change)
        : fakePrompts(prompts)
        , path(file)
        , how(change)
    {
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
        // With unsaved edits the document keeps its version (the scripted
        // answer), so the watcher's view of the file is not renewed by a reload.
        w.doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        QVERIFY(!w.watcher.hasChangedSinceStamp());
        QVERIFY(changeOutside(how, w.path, 0));
        QVERIFY(w.changed.wait(3000));
        QCOMPARE(w.reportsAfterSettling(), 1);
        QCOMPARE(w.changed.first().at(0).toString(), w.path);
        QCOMPARE(w.changed.first().at(1).toBool(), exists);
        QVERIFY(w.watcher.hasChangedSinceStamp()); // the save check asks
        w.watcher.check();                         // window activation: already told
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

    // A document without unsaved edits follows an outside change silently;
    // one with edits is asked once, told what 重新载入 drops: 重新载入 reads
    // the file again, 保留我的版本 keeps the editor's items and their edits.
    void theDocumentAsksAboutAnOutsideChange_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<FileChangedAnswer>("answer");
        QTest::addColumn<QString>("firstItem");
        QTest::newRow("nothing edited: reloaded without a question") << false << FileChangedAnswer::Keep << "other";
        QTest::newRow("reload over edits") << true << FileChangedAnswer::Reload << "other";
        QTest::newRow("keep my version") << true << FileChangedAnswer::Keep << "a";
    }
    void theDocumentAsksAboutAnOutsideChange()
    {
        QFETCH(bool, edited);
        QFETCH(FileChangedAnswer, answer);
        QFETCH(QString, firstItem);
        WatchedDocument w;
        if (edited)
            w.doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        w.fakePrompts.fileChangedAnswers = {answer};
        QVERIFY(changeOutside(QStringLiteral("replace by rename"), w.path, 0));
        w.doc.checkFileOnDisk();
        QCOMPARE(w.fakePrompts.fileChangedQuestions.size(), edited ? 1 : 0);
        if (edited) {
            QCOMPARE(
                w.fakePrompts.fileChangedQuestions[0].text,
                QStringLiteral("文件 \"") + w.path
                    + QStringLiteral("\" 已被其他程序修改。\r\n重新载入将丢弃您对 \"doc.kvel\" 所做的未保存修改。"));
            QCOMPARE(w.fakePrompts.fileChangedQuestions[0].title, QStringLiteral("文件已被修改"));
        }
        QVERIFY(w.fakePrompts.messages.isEmpty());
        QCOMPARE(w.doc.model().name(0), firstItem);
        QCOMPARE(w.doc.model().contains(QStringLiteral("mine")), edited && firstItem == u"a");
        const bool reloaded = firstItem == u"other";
        QCOMPARE(w.doc.hasUnsavedEdits(), !reloaded);
        QCOMPARE(w.watcher.hasChangedSinceStamp(), !reloaded);
        QCOMPARE(w.reportsAfterSettling(), 1); // asked once, also after the notices arrived
        QCOMPARE(w.fakePrompts.fileChangedQuestions.size(), edited ? 1 : 0);
    }

    // After 保留我的版本 the user has answered for that version of the file:
    // a new time on the same bytes asks nothing, another change asks again.
    void aVersionAnsweredForIsNotAskedAboutAgain()
    {
        WatchedDocument w;
        w.doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        w.fakePrompts.fileChangedAnswers = {FileChangedAnswer::Keep, FileChangedAnswer::Keep};
        QVERIFY(changeOutside(QStringLiteral("rewrite in place"), w.path, 0));
        w.doc.checkFileOnDisk();
        QCOMPARE(w.fakePrompts.fileChangedQuestions.size(), 1);

        QFile touched(w.path);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        touched.close();
        w.doc.checkFileOnDisk();
        QCOMPARE(w.fakePrompts.fileChangedQuestions.size(), 1);

        QVERIFY(changeOutside(QStringLiteral("rewrite in place"), w.path, 1));
        w.doc.checkFileOnDisk();
        QCOMPARE(w.fakePrompts.fileChangedQuestions.size(), 2);
        QVERIFY(w.doc.model().contains(QStringLiteral("mine")));
    }

    void aDeletedFileIsReportedAndTheItemsStay()
    {
        WatchedDocument w;
        QVERIFY(changeOutside(QStringLiteral("delete"), w.path, 0));
        w.doc.checkFileOnDisk();
        QCOMPARE(w.fakePrompts.messages.size(), 1);
        QCOMPARE(w.fakePrompts.messages[0].text,
                 QStringLiteral("文件 \"") + w.path
                     + QStringLiteral("\" 已被其他程序移动或删除。\r\n编辑器中的内容仍在，保存将重新写入该文件。"));
        QCOMPARE(w.fakePrompts.messages[0].style, MessageStyle::WarningOk);
        QVERIFY(w.fakePrompts.fileChangedQuestions.isEmpty());
        QCOMPARE(w.doc.model().name(0), QStringLiteral("a"));
        QVERIFY(!w.doc.hasUnsavedEdits()); // nothing typed is lost by closing
        QVERIFY(w.doc.queryClose());
        QCOMPARE(w.fakePrompts.messages.size(), 1);
    }

    // A save to the document's own file asks first when another program
    // wrote, replaced or deleted it since the last load or save; No keeps
    // the other program's file untouched.
    void saveOverAnOutsideChangeAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<QString>("question");
        const QString changed = QStringLiteral(" 已被其他程序修改，\r\n保存将覆盖其他程序所做的修改，是否继续？");
        const QString gone = QStringLiteral(" 已被其他程序移动或删除，\r\n是否仍保存到原来的位置？");
        QTest::newRow("rewritten, overwrite") << "rewrite in place" << MessageAnswer::Yes << changed;
        QTest::newRow("rewritten, keep theirs") << "rewrite in place" << MessageAnswer::No << changed;
        QTest::newRow("replaced, keep theirs") << "replace by rename" << MessageAnswer::No << changed;
        QTest::newRow("deleted, save anyway") << "delete" << MessageAnswer::Yes << gone;
        QTest::newRow("deleted, do not") << "delete" << MessageAnswer::No << gone;
        QTest::newRow("untouched: no question") << "" << MessageAnswer::Yes << QString();
    }
    void saveOverAnOutsideChangeAsks()
    {
        QFETCH(QString, how);
        QFETCH(MessageAnswer, answer);
        QFETCH(QString, question);
        WatchedDocument w;
        w.doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        if (!how.isEmpty())
            QVERIFY(changeOutside(how, w.path, 3));
        const std::optional<QByteArray> theirs = readWholeFile(w.path);
        w.fakePrompts.answers = {answer};
        QCOMPARE(w.doc.save(), answer == MessageAnswer::Yes);
        if (question.isEmpty()) {
            QVERIFY(w.fakePrompts.messages.isEmpty());
        } else {
            QCOMPARE(w.fakePrompts.messages.size(), 1);
            QCOMPARE(w.fakePrompts.messages[0].text, QStringLiteral("文件 \"") + w.path + u'"' + question);
            QCOMPARE(w.fakePrompts.messages[0].style, MessageStyle::WarningYesNo);
            QCOMPARE(w.fakePrompts.messages[0].title, QStringLiteral("保存文件"));
        }
        if (answer == MessageAnswer::Yes) {
            QCOMPARE(readWholeFile(w.path), std::optional(w.doc.pack()));
            QVERIFY(!w.watcher.hasChangedSinceStamp());
        } else {
            QCOMPARE(readWholeFile(w.path), theirs);
        }
    }

    // Another program puts a symlink where the loaded regular file was: an
    // outside change whose questions name the file behind the link, never
    // read in silently; Yes to the save replaces the link with a regular
    // file and leaves the file behind it as it was.
    // The save looks at the file when it begins: a version another program
    // writes after that (here while the overwrite question is open) is not
    // replaced unasked, and the new bytes are kept beside it. The save's
    // questions are the only ones: the watcher's notice of that change
    // does not open another question over them.
    void aChangeAfterTheSaveLookedIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("replace by rename") << "replace by rename";
        QTest::newRow("rewrite in place") << "rewrite in place";
    }
    void aChangeAfterTheSaveLookedIsNotOverwritten()
    {
        QFETCH(QString, how);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.kvel"));
        ChangingWhileAsked messages(fakePrompts, path, how);
        KvelDocument doc({messages, fakePrompts, fakePrompts, fakePrompts, fakePrompts});
        SafeFileWriter::write(path, KvelFormat::pack(Items{{"a", "text"}}));
        doc.load(path);
        doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        QVERIFY(changeOutside(QStringLiteral("replace by rename"), path, 1));
        fakePrompts.answers = {MessageAnswer::Yes, MessageAnswer::No}; // overwrite the first change, not the second
        QVERIFY(!doc.save());
        QCOMPARE(fakePrompts.messages.size(), 2);
        QVERIFY2(fakePrompts.messages[1].text.contains(QStringLiteral("在保存期间已被其他程序修改")),
                 qPrintable(fakePrompts.messages[1].text));
        QCOMPARE(readWholeFile(path), std::optional(KvelFormat::pack(Items{{"other", QString(6, u'x')}})));
        const QStringList kept =
            QDir(dir.path()).entryList({QStringLiteral(".doc.kvel.kvel-new-*")}, QDir::Hidden | QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readWholeFile(dir.filePath(kept[0])), std::optional(doc.pack()));
        QVERIFY(fakePrompts.fileChangedQuestions.isEmpty());
    }

    void aFileReplacedByALinkIsAnOutsideChange_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<MessageAnswer>("saveAnswer");
        QTest::newRow("edited, save") << true << MessageAnswer::Yes;
        QTest::newRow("edited, do not save") << true << MessageAnswer::No;
        QTest::newRow("nothing edited, save") << false << MessageAnswer::Yes;
    }
    void aFileReplacedByALinkIsAnOutsideChange()
    {
        QFETCH(bool, edited);
        QFETCH(MessageAnswer, saveAnswer);
        WatchedDocument w;
        const QString behind = w.dir.filePath(QStringLiteral("behind.kvel"));
        const QByteArray behindBytes = KvelFormat::pack(Items{{"behind", "another file"}});
        QVERIFY(writeRaw(behind, behindBytes));
        if (edited)
            w.doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        const QString link = w.path + QStringLiteral(".link");
        QVERIFY(QFile::link(behind, link));
        QVERIFY(::rename(QFile::encodeName(link), QFile::encodeName(w.path)) == 0);

        QVERIFY(w.changed.wait(3000));
        QCOMPARE(w.fakePrompts.fileChangedQuestions.size(), 1);
        const QString changed = QStringLiteral("文件 \"") + w.path + QStringLiteral("\" 已被其他程序换成指向 \"")
            + behind + QStringLiteral("\" 的链接");
        QCOMPARE(
            w.fakePrompts.fileChangedQuestions[0].text,
            changed + QStringLiteral("。\r\n重新载入将读入 \"") + behind + QStringLiteral("\" 的内容")
                + (edited ? QStringLiteral("，并丢弃您对 \"doc.kvel\" 所做的未保存修改。") : QStringLiteral("。")));
        QCOMPARE(w.doc.model().name(0), QStringLiteral("a")); // kept, not read from behind the link

        w.fakePrompts.answers = {saveAnswer};
        QCOMPARE(w.doc.save(), saveAnswer == MessageAnswer::Yes);
        QCOMPARE(w.fakePrompts.messages.size(), 1);
        QCOMPARE(w.fakePrompts.messages[0].text,
                 changed + QStringLiteral("，\r\n保存将用普通文件替换这个链接，不会写入 \"") + behind
                     + QStringLiteral("\"，是否继续？"));
        QCOMPARE(readWholeFile(behind), std::optional(behindBytes));
        QCOMPARE(QFileInfo(w.path).isSymLink(), saveAnswer != MessageAnswer::Yes);
        if (saveAnswer == MessageAnswer::Yes) {
            QCOMPARE(readWholeFile(w.path), std::optional(w.doc.pack()));
            QVERIFY(!w.watcher.hasChangedSinceStamp());
        }
    }

    // A link that leads nowhere: the file reads as gone, and the save's
    // question names where the link points before it replaces the link.
    void aDanglingLinkIsNamedByWhereItPoints()
    {
        WatchedDocument w;
        const QString nowhere = w.dir.filePath(QStringLiteral("nowhere.kvel"));
        QVERIFY(QFile::remove(w.path));
        QVERIFY(QFile::link(nowhere, w.path));
        w.doc.checkFileOnDisk();
        QCOMPARE(w.fakePrompts.messages.size(), 1); // moved or deleted
        w.fakePrompts.answers = {MessageAnswer::Yes};
        QVERIFY(w.doc.save());
        QCOMPARE(w.fakePrompts.messages.size(), 2);
        QCOMPARE(w.fakePrompts.messages[1].text,
                 QStringLiteral("文件 \"") + w.path + QStringLiteral("\" 已被其他程序换成指向 \"") + nowhere
                     + QStringLiteral("\" 的链接，\r\n保存将用普通文件替换这个链接，不会写入 \"") + nowhere
                     + QStringLiteral("\"，是否继续？"));
        QVERIFY(!QFileInfo(w.path).isSymLink());
        QVERIFY(!QFileInfo::exists(nowhere));
        QCOMPARE(readWholeFile(w.path), std::optional(w.doc.pack()));
    }

    // A document opened through a link keeps writing through it, as
    // editors do: the link stays, the file behind it takes the save.
    void aDocumentOpenedThroughALinkWritesThroughIt()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString behind = dir.filePath(QStringLiteral("behind.kvel"));
        const QString link = dir.filePath(QStringLiteral("link.kvel"));
        QVERIFY(SafeFileWriter::write(behind, KvelFormat::pack(Items{{"a", "text"}})).ok);
        QVERIFY(QFile::link(behind, link));
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(link));
        for (int i = 0; i < 2; ++i) {
            doc.model().addItem(QStringLiteral("mine%1").arg(i), QStringLiteral("typed"));
            QVERIFY(doc.save());
            QVERIFY(fakePrompts.messages.isEmpty());
            QVERIFY(QFileInfo(link).isSymLink());
            QCOMPARE(readWholeFile(behind), std::optional(doc.pack()));
        }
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
