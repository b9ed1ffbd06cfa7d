// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "core/recovery/RecoveryKeeper.h"
#include "core/recovery/RecoveryStore.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/WholeFile.h"
#include "gui/DocumentWindow.h"
#include "gui/ItemEditor.h"
#include "gui/MainWindow.h"
#include "support/FakePrompts.h"
#include "support/ItemTyping.h"

#include <QAction>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QSettings>
#include <QtTest>
#include <sys/fsuid.h>
#include <unistd.h>

Q_DECLARE_METATYPE(KvelFormat::Items)

namespace {

using Items = KvelFormat::Items;

Items itemsOf(const ItemModel &m)
{
    Items out;
    for (int i = 0; i < m.count(); ++i)
        out.emplace_back(m.name(i), m.text(i).text());
    return out;
}

QString writeKvel(const QString &path, const Items &items)
{
    return SafeFileWriter::write(path, KvelFormat::pack(items)).ok ? path : QString();
}

// Leaves a record in `folder` as an editor does that is killed with
// unsaved edits: the record stays, the session's lock goes.
void leaveRecordOfCrashedEditor(const QString &folder, FakePrompts &fakePrompts, const QString &path,
                                const QString &caption, const std::function<void(ItemModel &)> &edit)
{
    QString record;
    QByteArray bytes;
    {
        RecoveryStore crashed(folder);
        KvelDocument doc(fakePrompts.prompts());
        if (!path.isEmpty())
            QVERIFY(doc.load(path));
        doc.setCaption(caption);
        RecoveryKeeper keeper(doc, crashed);
        edit(doc.model());
        QVERIFY(keeper.writeNow());
        record = keeper.recordPath();
        bytes = readWholeFile(record).value();
    } // a normal end removes the record; a crash would have left it
    QVERIFY(RecoveryStore::write(record, bytes));
}

} // namespace

class TestWorkSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;

private Q_SLOTS:
    // Each test starts with no stored window place and no recent files.
    void init()
    {
        const QString path = m_dir.filePath(QStringLiteral("settings.ini"));
        QFile::remove(path);
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    void cleanup() { m_settings.reset(); }

    // 撤销删除 sits in the edit menu after the other entries; Ctrl+Z in the
    // focused list undoes removals newest first, in the text editor it is
    // the editor's own undo.
    void ctrlZInTheListUndoesRemovals()
    {
        FakePrompts fakePrompts;
        MainWindow w(fakePrompts.appPrompts(), *m_settings);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const QString path =
            writeKvel(m_dir.filePath(QStringLiteral("undo.kvel")), {{"a", "A\r\n"}, {"b", "B\r\n"}, {"c", "C\r\n"}});
        DocumentWindow *doc = w.openFile(path);
        QAction *undo = w.actions().undoRemoval;
        QCOMPARE(undo->text(), QStringLiteral("撤销删除(&U)"));
        const QList<QAction *> entries = w.editMenu()->actions();
        QVERIFY(entries.indexOf(undo) > entries.indexOf(w.actions().findNextItem)); // after the old entries
        QVERIFY(!undo->isEnabled());

        doc->model().setCurrentPosition(1);
        typeInto(doc->model(), 1, QStringLiteral("未保存\n的字"));
        const QString typed = doc->model().text(1).text();
        w.actions().removeItem->trigger();
        doc->model().setCurrentPosition(0);
        w.actions().removeItem->trigger();
        QCOMPARE(namesOf(doc->model()), QStringList{"c"});
        QVERIFY(undo->isEnabled());

        // The editor keeps Ctrl+Z for its text.
        doc->textEditor().widget()->setFocus();
        QTest::keyClicks(doc->textEditor().widget(), QStringLiteral("x"));
        QTest::keyClick(doc->textEditor().widget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(namesOf(doc->model()), QStringList{"c"});
        QCOMPARE(doc->model().text(0).text(), QStringLiteral("C\r\n"));

        doc->itemList()->setFocus();
        QVERIFY(doc->itemList()->hasFocus());
        QTest::keyClick(doc->itemList(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(namesOf(doc->model()), (QStringList{"a", "c"}));
        QTest::keyClick(doc->itemList(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(namesOf(doc->model()), (QStringList{"a", "b", "c"}));
        QCOMPARE(doc->model().currentPosition(), 1);
        QCOMPARE(doc->model().text(1).text(), typed);
        QCOMPARE(doc->itemList()->currentIndex().row(), 1);
        QVERIFY(!undo->isEnabled());
        QCOMPARE(fakePrompts.beeps, 0);
    }

    // Undo of 删除全部 through the menu's action; a name taken meanwhile
    // refuses the undo with a beep and keeps the step.
    void undoOfRemoveAllAndANameClash()
    {
        FakePrompts fakePrompts;
        MainWindow w(fakePrompts.appPrompts(), *m_settings);
        const QString path = writeKvel(m_dir.filePath(QStringLiteral("all.kvel")), {{"a", "1"}, {"b", "2"}});
        DocumentWindow *doc = w.openFile(path);
        fakePrompts.answers = {MessageAnswer::Yes}; // the question before removing everything
        w.actions().removeAllItems->trigger();
        QCOMPARE(doc->model().count(), 1);
        doc->model().addItem(QStringLiteral("b"), QStringLiteral("mine"));
        w.actions().undoRemoval->trigger();
        QCOMPARE(fakePrompts.beeps, 1);
        QCOMPARE(doc->model().removalUndoDepth(), 1);
        QVERIFY(w.actions().undoRemoval->isEnabled());
        doc->model().setCurrentPosition(doc->model().count() - 1);
        QCOMPARE(doc->model().commitRename(QStringLiteral("b2")), ItemModel::RenameResult::Renamed);
        w.actions().undoRemoval->trigger();
        QCOMPARE(namesOf(doc->model()), (QStringList{"a", "b", "b2"})); // the untouched placeholder went
        QCOMPARE(doc->model().count(), 3);
        QCOMPARE(doc->model().text(1).text(), QStringLiteral("2"));
        QVERIFY(!w.actions().undoRemoval->isEnabled());
    }

    // Bringing a document with unsaved edits to the front looks at its file:
    // the question, which says the edits go with a reload, is asked once.
    void activatingADocumentAsksAboutItsChangedFile_data()
    {
        QTest::addColumn<FileChangedAnswer>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("reload") << FileChangedAnswer::Reload << QStringList{"theirs"};
        QTest::newRow("keep my version") << FileChangedAnswer::Keep << QStringList{"a", "mine"};
    }
    void activatingADocumentAsksAboutItsChangedFile()
    {
        QFETCH(FileChangedAnswer, answer);
        QFETCH(QStringList, names);
        FakePrompts fakePrompts;
        MainWindow w(fakePrompts.appPrompts(), *m_settings);
        const QString path = writeKvel(m_dir.filePath(QStringLiteral("watched.kvel")), {{"a", "1"}});
        DocumentWindow *doc = w.openFile(path);
        doc->model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        w.newUntitled();
        QVERIFY(writeKvel(path, {{"theirs", "other"}}) == path);
        fakePrompts.fileChangedAnswers = {answer};
        w.mdiArea()->setActiveSubWindow(w.mdiArea()->subWindowList().constFirst());
        QCOMPARE(fakePrompts.fileChangedQuestions.size(), 1);
        QCOMPARE(
            fakePrompts.fileChangedQuestions[0].text,
            QStringLiteral("文件 \"") + path
                + QStringLiteral("\" 已被其他程序修改。\r\n重新载入将丢弃您对 \"watched.kvel\" 所做的未保存修改。"));
        QVERIFY(fakePrompts.messages.isEmpty());
        QCOMPARE(namesOf(doc->model()), names);
        QCOMPARE(doc->windowTitle(), QStringLiteral("watched.kvel"));
        // Later notices and activations do not ask again about the same change.
        QTest::qWait(300);
        w.mdiArea()->activateNextSubWindow();
        w.mdiArea()->activatePreviousSubWindow();
        QCOMPARE(fakePrompts.fileChangedQuestions.size(), 1);
    }

    // 保存 over a file another program wrote asks; No leaves their file.
    void savingOverAnOutsideChangeAsks()
    {
        FakePrompts fakePrompts;
        MainWindow w(fakePrompts.appPrompts(), *m_settings);
        const QString path = writeKvel(m_dir.filePath(QStringLiteral("theirs.kvel")), {{"a", "1"}});
        DocumentWindow *doc = w.openFile(path);
        doc->model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        const QByteArray theirs = KvelFormat::pack(Items{{"theirs", "other"}});
        QVERIFY(SafeFileWriter::write(path, theirs).ok);
        fakePrompts.answers = {MessageAnswer::No};
        w.actions().save->trigger();
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text,
                 QStringLiteral("文件 \"") + path
                     + QStringLiteral("\" 已被其他程序修改，\r\n保存将覆盖其他程序所做的修改，是否继续？"));
        QCOMPARE(readWholeFile(path).value(), theirs);
        fakePrompts.answers = {MessageAnswer::Yes};
        w.actions().save->trigger();
        QCOMPARE(readWholeFile(path).value(), doc->document().pack());
        QCOMPARE(fakePrompts.messages.size(), 2);
    }

    // At start-up the work of an editor that is no longer running is offered
    // Recovery that cannot write its folder says so once per run, with the
    // reason, at the start and not again when a record fails to be written.
    // The folder is made read-only for a user without rights (the file
    // system user and group of this thread, also when the tests run as root).
    void unavailableRecoveryIsToldOnceWithTheReason_data()
    {
        QTest::addColumn<QString>("readOnly"); // relative to the temporary folder
        QTest::addColumn<QString>("reason");   // %1: the recovery folder
        QTest::newRow("read-only data folder") << "data" << QStringLiteral("无法创建文件夹 \"%1\"：没有权限");
        QTest::newRow("read-only recovery folder")
            << "data/recovery" << QStringLiteral("无法在文件夹 \"%1\" 中写入：没有权限");
    }
    void unavailableRecoveryIsToldOnceWithTheReason()
    {
        QFETCH(QString, readOnly);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data/recovery"));
        QVERIFY(QDir().mkpath(dir.filePath(readOnly)));
        QVERIFY(QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("data")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther
                                          | (readOnly == u"data" ? QFile::Permissions() : QFile::WriteOther)));
        QVERIFY(QFile::setPermissions(dir.filePath(readOnly),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        const bool root = ::geteuid() == 0;
        if (root) {
            ::setfsgid(65534);
            ::setfsuid(65534);
        }
        auto store = std::make_unique<RecoveryStore>(folder);
        FakePrompts fakePrompts;
        {
            MainWindow w(fakePrompts.appPrompts(), *m_settings, store.get());
            w.openAtStart({});
            typeInto(w.activeDocumentWindow()->model(), 0, QStringLiteral("x"));
            QVERIFY(!w.activeDocumentWindow()->recoveryKeeper()->writeNow());
        }
        store.reset();
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("恢复未保存的工作"));
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::WarningOk);
        QCOMPARE(
            fakePrompts.messages[0].text,
            QStringLiteral("崩溃恢复不可用：") + reason.arg(folder)
                + QStringLiteral("。\r\n这次运行不会留下恢复记录，编辑器崩溃时未保存的修改无法找回，请及时保存。"));
    }

    // in one question; 恢复 opens each document with its path, caption and
    // exact texts as changed, 丢弃 removes the records, 以后再说 keeps them.
    void startUpOffersRecoveredWork_data()
    {
        QTest::addColumn<RecoveryAnswer>("answer");
        QTest::newRow("恢复") << RecoveryAnswer::Recover;
        QTest::newRow("丢弃") << RecoveryAnswer::Discard;
        QTest::newRow("以后再说") << RecoveryAnswer::Later;
    }
    void startUpOffersRecoveredWork()
    {
        QFETCH(RecoveryAnswer, answer);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString path =
            writeKvel(dir.filePath(QStringLiteral("notes.kvel")), {{"a", "一\r\n二\r三\n"}, {"b", "unchanged\n"}});
        leaveRecordOfCrashedEditor(folder, fakePrompts, path, QStringLiteral("notes.kvel"),
                                   [](ItemModel &m) { typeInto(m, 0, QStringLiteral("四\n五")); });
        // The first record is the older one even when both fall in one clock tick.
        for (const QFileInfo &record : QDir(folder).entryInfoList(QDir::Files)) {
            QFile file(record.absoluteFilePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(record.lastModified().addSecs(-10), QFileDevice::FileModificationTime));
        }
        leaveRecordOfCrashedEditor(folder, fakePrompts, {}, QStringLiteral("未标题-2"), [](ItemModel &m) {
            m.addItem(QStringLiteral("新"), QStringLiteral("x\r\ny\rz\n"));
        });
        const Items wantFile{{"a", "一\r\n二\r三\n四\r\n五"}, {"b", "unchanged\n"}};
        const Items wantUntitled{{"Default", "DefaultText\r\n"}, {"新", "x\r\ny\rz\n"}};

        RecoveryStore store(folder);
        QCOMPARE(store.staleRecords().size(), 2);
        fakePrompts.recoveryAnswers = {answer};
        MainWindow w(fakePrompts.appPrompts(), *m_settings, &store);
        w.openAtStart({});
        QCOMPARE(fakePrompts.recoveryQuestions.size(), 1);
        QCOMPARE(fakePrompts.recoveryQuestions[0].title, QStringLiteral("恢复未保存的工作"));
        QCOMPARE(fakePrompts.recoveryQuestions[0].text,
                 QStringLiteral("编辑器上次没有正常退出，以下文档有未保存的修改：\r\n“notes.kvel”（") + path
                     + QStringLiteral("）\r\n“未标题-2”（从未保存）\r\n\r\n"
                                      "恢复：打开这些文档；丢弃：删除这些修改；以后再说：下次启动时再问。"));
        QVERIFY(fakePrompts.messages.isEmpty());

        const QList<DocumentWindow *> windows = w.documentWindows();
        if (answer != RecoveryAnswer::Recover) {
            QCOMPARE(windows.size(), 1); // the usual untitled document
            QCOMPARE(windows[0]->windowTitle(), QStringLiteral("未标题-1"));
            QCOMPARE(store.staleRecords().size(), answer == RecoveryAnswer::Later ? 2 : 0);
            return;
        }
        QCOMPARE(windows.size(), 2);
        QCOMPARE(store.staleRecords().size(), 0);
        KvelDocument &file = windows[0]->document();
        QCOMPARE(file.path(), path);
        QCOMPARE(windows[0]->windowTitle(), QStringLiteral("notes.kvel"));
        QCOMPARE(itemsOf(file.model()), wantFile);
        QVERIFY(file.hasUnsavedEdits());
        QVERIFY(!file.matchesFile(path));
        QVERIFY(windows[0]->recoveryKeeper()->hasRecord()); // written again at once, in this session
        KvelDocument &untitled = windows[1]->document();
        QVERIFY(untitled.path().isEmpty());
        QCOMPARE(windows[1]->windowTitle(), QStringLiteral("未标题-2"));
        QCOMPARE(itemsOf(untitled.model()), wantUntitled);
        // Closing asks as for any changed document.
        fakePrompts.answers = {MessageAnswer::Cancel};
        QVERIFY(!w.close());
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text, QStringLiteral("文件 \"notes.kvel\" 已发生变化，\r\n是否保存文件？"));
    }

    // A recovered untitled document keeps its number when it is free, takes
    // a fresh one when another recovered document holds it, and the next new
    // document counts on past them all.
    void recoveredUntitledDocumentsTakeTheirNumbers()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        for (const char *caption : {"未标题-1", "未标题-1", "未标题-4"})
            leaveRecordOfCrashedEditor(folder, fakePrompts, {}, QString::fromUtf8(caption),
                                       [](ItemModel &m) { m.addItem(QStringLiteral("新"), QStringLiteral("x")); });
        RecoveryStore store(folder);
        fakePrompts.recoveryAnswers = {RecoveryAnswer::Recover};
        MainWindow w(fakePrompts.appPrompts(), *m_settings, &store);
        w.openAtStart({});
        QStringList captions;
        for (DocumentWindow *window : w.documentWindows())
            captions << window->document().caption();
        captions.sort();
        QCOMPARE(captions, (QStringList{"未标题-1", "未标题-4", "未标题-5"}));
        QCOMPARE(w.newUntitled()->document().caption(), QStringLiteral("未标题-6"));
    }

    // Work recovered for a file that changed or went after the crash opens
    // as a changed document, and one sentence says what became of the file
    // and names the texts the record only referred to.
    void recoveryTellsWhatBecameOfTheFile_data()
    {
        QTest::addColumn<bool>("deleteFile");
        QTest::addColumn<Items>("want");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("rewritten") << false << Items{{"a", "一\r\n四"}, {"b", "theirs"}, {"z", "new"}}
                                   << "在崩溃后已被修改，恢复的内容已合并，请检查后保存；"
                                      "项 “b” 的文字只记在原来的文件中，未能按崩溃前的样子恢复。";
        QTest::newRow("deleted") << true << Items{{"a", "一\r\n四"}}
                                 << "在崩溃后已不存在，恢复的内容已单独打开，请检查后保存；"
                                    "项 “b” 的文字只记在原来的文件中，未能按崩溃前的样子恢复。";
    }
    void recoveryTellsWhatBecameOfTheFile()
    {
        QFETCH(bool, deleteFile);
        QFETCH(Items, want);
        QFETCH(QString, sentence);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        const QString path = writeKvel(dir.filePath(QStringLiteral("notes.kvel")), {{"a", "一\r\n"}, {"b", "mine\n"}});
        leaveRecordOfCrashedEditor(folder, fakePrompts, path, QStringLiteral("notes.kvel"),
                                   [](ItemModel &m) { typeInto(m, 0, QStringLiteral("四")); });
        if (deleteFile)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(!writeKvel(path, {{"a", "一\r\n"}, {"b", "theirs"}, {"z", "new"}}).isEmpty());
        RecoveryStore store(folder);
        fakePrompts.recoveryAnswers = {RecoveryAnswer::Recover};
        MainWindow w(fakePrompts.appPrompts(), *m_settings, &store);
        w.openAtStart({});
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text, QStringLiteral("文件 \"") + path + QStringLiteral("\" ") + sentence);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("恢复未保存的工作"));
        const QList<DocumentWindow *> windows = w.documentWindows();
        QCOMPARE(windows.size(), 1);
        KvelDocument &doc = windows[0]->document();
        QCOMPARE(doc.path(), path);
        QCOMPARE(itemsOf(doc.model()), want);
        QVERIFY(doc.hasUnsavedEdits());
        fakePrompts.answers = {MessageAnswer::Cancel};
        QVERIFY(!w.close()); // the close asks
        QCOMPARE(fakePrompts.messages.size(), 2);
    }

    // A record that cannot be used is reported and set aside; the editor starts as usual.
    void aDamagedRecordIsReportedAndSetAside()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        QVERIFY(QDir().mkpath(folder));
        const QString record = folder + QStringLiteral("/gone-1.kvelrec");
        QVERIFY(RecoveryStore::write(record, QByteArray(300, '\x7f')));
        RecoveryStore store(folder);
        MainWindow w(fakePrompts.appPrompts(), *m_settings, &store);
        w.openAtStart({});
        QVERIFY(fakePrompts.recoveryQuestions.isEmpty());
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text,
                 QStringLiteral("以下恢复记录已损坏，无法恢复，已放在一旁（在文件夹 ") + store.folder()
                     + QStringLiteral(" 中，命令 kvel recover 能读出其中的文字）：\r\ngone-1.kvelrec.damaged"));
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::WarningOk);
        QVERIFY(QFileInfo::exists(record + QStringLiteral(".damaged")));
        QVERIFY(store.staleRecords().isEmpty());
        QCOMPARE(w.documentWindows().size(), 1);
    }

    // Every document window keeps its record while it has unsaved changes;
    // closing it with 否 (discard) removes the record.
    void aDiscardingCloseRemovesTheRecord()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        MainWindow w(fakePrompts.appPrompts(), *m_settings, &store);
        DocumentWindow *doc = w.newUntitled();
        doc->recoveryKeeper()->setDelay(50);
        doc->model().addItem(QStringLiteral("typed"), QStringLiteral("text"));
        const QString record = doc->recoveryKeeper()->recordPath();
        QTRY_VERIFY(QFileInfo::exists(record));
        fakePrompts.answers = {MessageAnswer::No};
        w.actions().closeWindow->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!QFileInfo::exists(record));
    }
};

QTEST_MAIN(TestWorkSafety)
#include "tst_worksafety.moc"
