// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "support/FakePrompts.h"
#include "support/FileSizeLimit.h"

#include <QTemporaryDir>
#include "support/TestFiles.h"

#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Exercises KvelDocument's load, reload, save, save-as and close check against real files in a
// temporary folder, with FakePrompts recording every message, beep and dialog request and handing
// back queued answers and dialog outcomes. Each file is built by kvelFile into a PropertyBag,
// written with writeAll, and loaded; the test then changes the disk or the model and checks the
// document's path, caption, model and the bytes left on disk. Every slot makes its own FakePrompts
// and KvelDocument, so message counts start at zero. The folder m_dir is shared by all slots of
// one run, so most paths carry the data tag or the row's value to keep rows apart.
QByteArray kvelFile(const KvelFormat::Items &items, const QString &index, qint32 version = 0)
{
    // Entries go in a fixed order: the version int first, then each item as a text entry in the
    // given order, then the index text. The callers write the index as names each ended by '/', as
    // "甲/b/". The version defaults to 0; the "newer version" row passes 1 to get the
    // unsupported-version refusal.
    PropertyBag bag;
    bag.writeInt(KvelFormat::VersionKey, version);
    for (const auto &[n, t] : items)
        bag.writeText(n, t);
    bag.writeText(KvelFormat::IndexKey, index);
    return bag.contents();
}

// A multi-character name with a CRLF text and a one-letter name with an empty text; several tests
// compare the disk against these exact bytes to show a file was left untouched.
QByteArray twoItems()
{
    return kvelFile({{QStringLiteral("甲"), QStringLiteral("one\r\n")}, {QStringLiteral("b"), QString()}},
                    QStringLiteral("甲/b/"));
}

// Puts the bytes in a file and loads it into the document.
void writeAndLoad(KvelDocument &doc, const QString &path, const QByteArray &bytes)
{
    // The file is replaced before the load, so the document reads exactly these bytes.
    writeAll(path, bytes);
    doc.load(path);
}

// The refusal text embeds the path as given, so callers must pass the same absolute path that was
// loaded.
QString notLegal(const QString &path)
{
    return QStringLiteral("文件 \"") + path + QStringLiteral("\" 不是合法的 Kvel 文件！");
}

} // namespace

class TestKvelDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Files sit directly in m_dir, which lives as long as the test object, so files from earlier
    // slots are still there.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void aNewDocumentHoldsTheDefaultItem()
    {
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        // A fresh document holds one item named Default with the text "DefaultText\r\n", and
        // position 0 is current.
        QCOMPARE(doc.model().count(), 1);
        QCOMPARE(doc.model().name(0), QStringLiteral("Default"));
        QCOMPARE(doc.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
        QCOMPARE(doc.model().currentPosition(), 0);
        // An untouched document closes with no question, shown by the empty message list on the
        // next line.
        QVERIFY(doc.queryClose()); // untouched: closes silently
        QVERIFY(fakePrompts.messages.isEmpty());
    }

    void loadsAFile()
    {
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("two.kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p, twoItems());
        QCOMPARE(doc.model().count(), 2);
        QCOMPARE(doc.model().name(0), QStringLiteral("甲"));
        QCOMPARE(doc.model().text(0).text(), QStringLiteral("one\r\n"));
        QCOMPARE(doc.model().currentPosition(), 0);
        // path() keeps the full path while caption() holds only the file name.
        QCOMPARE(doc.path(), p);
        QCOMPARE(doc.caption(), QStringLiteral("two.kvel"));
        QVERIFY(fakePrompts.messages.isEmpty());
        // Right after a load from the same bytes the document matches its file;
        // compareSeesEveryDifference shows what breaks the match.
        QVERIFY(doc.matchesFile(p));
        QVERIFY(doc.queryClose());
    }

    void anEmptyPathLoadsNothing()
    {
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        doc.setCaption(QStringLiteral("未标题-1"));
        // An empty path does nothing: no message, the caption set above stays, and the model is
        // still the default.
        doc.load(QString());
        QCOMPARE(doc.caption(), QStringLiteral("未标题-1"));
        QVERIFY(doc.model().isPristineDefault());
        QVERIFY(fakePrompts.messages.isEmpty());
    }

    void failedLoadsResetTheDocument_data()
    {
        // Rows: a file never created, an empty file, the bag magic alone, a bag with no items and
        // an empty index, and version 1. Every row but the last expects the 错误 title.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("title");
        QTest::newRow("missing file") << QByteArray() << false << "错误";
        QTest::newRow("empty file") << QByteArray() << true << "错误";
        QTest::newRow("not a bag") << QByteArray("PBAG") << true << "错误";
        QTest::newRow("no items") << kvelFile({}, QString()) << true << "错误";
        QTest::newRow("newer version") << kvelFile({}, QStringLiteral("a/"), 1) << true << "版本不被支持";
    }
    void failedLoadsResetTheDocument()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, create);
        QFETCH(QString, title);
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("bad %1.kvel").arg(QTest::currentDataTag()));
        if (create)
            writeAll(p, bytes);
        KvelDocument doc(fakePrompts.prompts());
        // The extra item makes the reset visible: after the failed load the model must be back to
        // the pristine default, not keep "x".
        doc.model().addItem(QStringLiteral("x"), QStringLiteral("y"));
        doc.load(p);
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::WarningOk);
        QCOMPARE(fakePrompts.messages[0].title, title);
        if (!create)
            QCOMPARE(fakePrompts.messages[0].text, QStringLiteral("找不到文件 \"") + p + QStringLiteral("\"。"));
        else if (title == QStringLiteral("错误"))
            QCOMPARE(fakePrompts.messages[0].text, notLegal(p));
        else
            QCOMPARE(fakePrompts.messages[0].text,
                     QStringLiteral("您所打开的 Kvel 文件版本高于当前编辑器所支持的版本！\r\n您需要更高版本的 "
                                    "KvelEditor 才能打开该文件"));
        // A failed load turns the caption into the quoted file name plus a failure suffix, and the
        // path is cleared below.
        QCOMPARE(doc.caption(), u'"' + QFileInfo(p).fileName() + QStringLiteral("\" 打开失败"));
        QVERIFY(doc.model().isPristineDefault());
        // The current position after a failed load is -1, unlike the 0 of a new document, although
        // both count as the pristine default.
        QCOMPARE(doc.model().currentPosition(), -1);
        QVERIFY(doc.path().isEmpty());
        // Loading never creates the file, so the "missing file" row still finds nothing on disk.
        QCOMPARE(QFileInfo::exists(p), create); // nothing created on disk
        QVERIFY(doc.queryClose());              // the reset document closes silently
    }

    void aFailedReloadKeepsTheUsersWork()
    {
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("reload.kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p, twoItems());
        doc.model().addItem(QStringLiteral("unsaved"), QStringLiteral("work"));
        writeAll(p, QByteArray("broken"));
        // Unlike load, a reload that fails keeps the model: the two loaded items plus the unsaved
        // one give the count of 3, and path and caption stay.
        doc.reload();
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text, notLegal(p));
        QCOMPARE(doc.model().count(), 3);
        QCOMPARE(doc.path(), p);
        QCOMPARE(doc.caption(), QStringLiteral("reload.kvel"));

        writeAll(p, twoItems()); // a good file reloads and replaces the items
        doc.reload();
        QCOMPARE(doc.model().count(), 2);
        QCOMPARE(doc.path(), p);
    }

    void reloadingAnUntitledDocumentDoesNothing()
    {
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        doc.setCaption(QStringLiteral("未标题-3"));
        doc.model().addItem(QStringLiteral("kept"), QString());
        // Without a path, reload returns false, shows nothing and keeps the added item.
        QVERIFY(!doc.reload());
        QVERIFY(fakePrompts.messages.isEmpty());
        QCOMPARE(doc.caption(), QStringLiteral("未标题-3"));
        QCOMPARE(doc.model().count(), 2);
        QVERIFY(doc.path().isEmpty());
    }

    // Dropped names beep once per load, however many the index repeats.
    void duplicateNamesBeepOnceAndMakeTheDocumentDiffer_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::newRow("one name twice") << 2;
        // The index names "a" 100,000 times; the model still gets one item and one beep.
        QTest::newRow("one name a hundred thousand times") << 100'000;
    }
    void duplicateNamesBeepOnceAndMakeTheDocumentDiffer()
    {
        QFETCH(int, repeats);
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("dup.kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p,
                     kvelFile({{QStringLiteral("a"), QStringLiteral("1")}}, QStringLiteral("a/").repeated(repeats)));
        QCOMPARE(doc.model().count(), 1);
        QCOMPARE(fakePrompts.beeps, 1);
        // After names are dropped on load, the document no longer matches the file it came from.
        QVERIFY(!doc.matchesFile(p));
    }

    // The save is the last guard: a name longer than 32,767 characters (one
    // a file from elsewhere held) is never written, cut or whole; the
    // message names the item and the limit, and the file stays as it was.
    void aNameOverTheLimitIsNeverSaved()
    {
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("longname.kvel"));
        // The name is 40,000 characters, over the 32,767 limit that the save message states, and
        // the index names it once.
        const QByteArray before =
            kvelFile({{QString(40'000, u'n'), QStringLiteral("1")}}, QString(40'000, u'n') + u'/');
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p, before);
        QCOMPARE(doc.model().name(0).size(), 40'000);
        // The added item makes the document edited, so the save has something to write.
        doc.model().addItem(QStringLiteral("b"), QStringLiteral("2"));
        QVERIFY(!doc.save(KvelDocument::SaveMode::ToOwnPath));
        // The refused save leaves the file byte for byte as it was.
        QCOMPARE(readAll(p), before);
        QCOMPARE(fakePrompts.messages.size(), 1);
        // Items are counted from 1 in the message, and the counts are written with thousands
        // separators.
        QVERIFY2(fakePrompts.messages[0].text.contains(
                     QStringLiteral("第 1 项的名称有 40,000 个字符，超过了 32,767 个字符的上限")),
                 qPrintable(fakePrompts.messages[0].text));
    }

    void compareSeesEveryDifference()
    {
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("cmp.kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p, twoItems());
        QVERIFY(doc.matchesFile(p));
        // Each change below breaks the match: one extra byte, an emptied file, a missing path, and
        // the folder m_dir itself.
        writeAll(p, twoItems() + QByteArray(1, 'x'));
        QVERIFY(!doc.matchesFile(p)); // one byte longer
        writeAll(p, QByteArray());
        QVERIFY(!doc.matchesFile(p)); // emptied
        QVERIFY(!doc.matchesFile(path(QStringLiteral("absent.kvel"))));
        QVERIFY(!doc.matchesFile(m_dir.path())); // exists, cannot be read as a file
        writeAll(p, twoItems());
        // After a load the current item is at position 0, so the rename applies to "甲"; with the
        // disk bytes restored, the mismatch comes only from the model.
        QVERIFY(doc.model().commitRename(QStringLiteral("renamed")) == ItemModel::RenameResult::Renamed);
        QVERIFY(!doc.matchesFile(p));
    }

    void plainSaveWritesWithoutADialog()
    {
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("plain.kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p, twoItems());
        // A longer file on disk than the new pack shows the save cuts the old tail, since the
        // bytes must equal the pack.
        writeAll(p, twoItems() + QByteArray(100, 'z')); // longer than the new pack
        doc.model().addItem(QStringLiteral("new"), QStringLiteral("text"));
        // The outside write is asked about under the 保存文件 title; answering Yes lets the save go on
        // without a dialog.
        fakePrompts.answers = {MessageAnswer::Yes}; // the outside write above is asked about
        QVERIFY(doc.save());
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("保存文件"));
        QVERIFY(fakePrompts.dialogRequests.isEmpty());
        QCOMPARE(readAll(p), KvelFormat::pack(doc.model()));
        QCOMPARE(doc.caption(), QStringLiteral("plain.kvel"));
        // After the save the close check asks nothing: the message count is still 1.
        QVERIFY(doc.queryClose());
        QCOMPARE(fakePrompts.messages.size(), 1);
        // Only one file with "plain" in its name exists, so the save leaves nothing beside the
        // target.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("plain")).size(), 1);
    }

    void savingAnUntitledDocumentAsksForAPath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        // Filter 1 appends ".kvel" unless the name already ends with it; filter 2 keeps the name
        // as typed.
        QTest::newRow("filter 1 adds the extension") << "a" << 1 << "a.kvel";
        QTest::newRow("filter 2 keeps the name") << "b" << 2 << "b";
        QTest::newRow("filter 1, already there") << "c.kvel" << 1 << "c.kvel";
        QTest::newRow("spaces trimmed") << "  d  " << 2 << "d";
    }
    void savingAnUntitledDocumentAsksForAPath()
    {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, written);
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        doc.setCaption(QStringLiteral("未标题-1"));
        const QString folder = m_dir.filePath(QTest::currentDataTag());
        QDir().mkpath(folder);
        // In the spaces row the whole dialog path is padded with one space on each side, e.g. "
        // <folder>/d ", and the save must trim it to "<folder>/d".
        const QString dialogPath =
            chosen.startsWith(u' ') ? u' ' + folder + u'/' + chosen.trimmed() + u' ' : folder + u'/' + chosen;
        fakePrompts.dialogOutcomes << FakePrompts::chosen(dialogPath, filter);
        QVERIFY(doc.save());
        QCOMPARE(fakePrompts.dialogRequests.size(), 1);
        const FakePrompts::DialogRequest &req = fakePrompts.dialogRequests[0];
        QCOMPARE(req.title, QStringLiteral("保存 Kvel 文件"));
        // An untitled document offers its caption as the initial name;
        // saveAsMovesTheDocumentAndKeepsTheOldFile shows a document with a path offering that
        // path.
        QCOMPARE(req.initialName, QStringLiteral("未标题-1"));
        QCOMPARE(req.kind, FakePrompts::DialogRequest::Kind::Save);
        const QString target = folder + u'/' + written;
        QCOMPARE(doc.path(), target);
        QCOMPARE(doc.caption(), written);
        QCOMPARE(readAll(target), KvelFormat::pack(doc.model()));
        // The folder holds exactly the one written file.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{written});
    }

    void cancellingTheDialogChangesNothing()
    {
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        doc.setCaption(QStringLiteral("未标题-2"));
        // No dialog outcome is queued, and save returns false after one dialog request, leaving
        // path and caption as they were.
        QVERIFY(!doc.save());
        QCOMPARE(fakePrompts.dialogRequests.size(), 1);
        QVERIFY(doc.path().isEmpty());
        QCOMPARE(doc.caption(), QStringLiteral("未标题-2"));
    }

    void anExistingTargetAsksBeforeReplacing_data()
    {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("no") << MessageAnswer::No;
        QTest::newRow("yes") << MessageAnswer::Yes;
    }
    void anExistingTargetAsksBeforeReplacing()
    {
        QFETCH(MessageAnswer, answer);
        FakePrompts fakePrompts;
        // int(answer) in the file name keeps the two rows' targets apart.
        const QString target = path(QStringLiteral("exists-%1.kvel").arg(int(answer)));
        writeAll(target, QByteArray("old"));
        KvelDocument doc(fakePrompts.prompts());
        doc.setCaption(QStringLiteral("未标题-1"));
        fakePrompts.dialogOutcomes << FakePrompts::chosen(target);
        fakePrompts.answers << answer;
        // The save succeeds only with Yes; with No the target keeps its "old" bytes and the
        // document stays untitled.
        QCOMPARE(doc.save(), answer == MessageAnswer::Yes);
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text,
                 QStringLiteral("文件 \"") + target + QStringLiteral("\" 已存在，\r\n是否继续？"));
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::QuestionYesNo);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("保存文件"));
        if (answer == MessageAnswer::Yes) {
            QCOMPARE(readAll(target), KvelFormat::pack(doc.model()));
            QCOMPARE(doc.path(), target);
        } else {
            QCOMPARE(readAll(target), QByteArray("old"));
            QVERIFY(doc.path().isEmpty());
        }
    }

    void saveAsMovesTheDocumentAndKeepsTheOldFile()
    {
        FakePrompts fakePrompts;
        const QString oldPath = path(QStringLiteral("old.kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, oldPath, twoItems());
        doc.model().addItem(QStringLiteral("added"), QString());
        const QString newPath = path(QStringLiteral("new"));
        // Filter 1 adds the extension, so the document moves to "new.kvel" while the old file
        // keeps the original two items.
        fakePrompts.dialogOutcomes << FakePrompts::chosen(newPath, 1);
        QVERIFY(doc.save(KvelDocument::SaveMode::AskForPath));
        QCOMPARE(fakePrompts.dialogRequests[0].title, QStringLiteral("另存为 Kvel 文件"));
        QCOMPARE(fakePrompts.dialogRequests[0].initialName, oldPath); // the dialog starts in the file's folder
        QCOMPARE(readAll(oldPath), twoItems());
        QCOMPARE(doc.path(), newPath + QStringLiteral(".kvel"));
        QCOMPARE(doc.caption(), QStringLiteral("new.kvel"));
    }

    void aFailingSaveKeepsTheOldFileAndTheDocument_data()
    {
        QTest::addColumn<QString>("how");
        // The first two rows fail through the save-as dialog; "disk full" fails a plain save to
        // the loaded path.
        QTest::newRow("folder missing") << "missing";
        QTest::newRow("parent is a file") << "parent-file";
        QTest::newRow("disk full") << "fsize";
    }
    void aFailingSaveKeepsTheOldFileAndTheDocument()
    {
        QFETCH(QString, how);
        FakePrompts fakePrompts;
        const QString original = path(how + QStringLiteral(".kvel"));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, original, twoItems());
        // 4,000 characters of text make the pack larger than the 1000 given to FileSizeLimit
        // below.
        doc.model().addItem(QStringLiteral("big"), QString(4000, u'x'));

        bool saved = true;
        QString target = original;
        if (how == QStringLiteral("fsize")) {
            // The limit is scoped to this block, so the readAll and writeAll calls after it are
            // not affected.
            FileSizeLimit limit(1000);
            saved = doc.save();
        } else {
            // "missing" names folders that do not exist; "parent-file" puts the target under the
            // loaded file itself, so one path part is a regular file.
            target = how == QStringLiteral("missing") ? path(QStringLiteral("no/such/dir/x.kvel"))
                                                      : original + QStringLiteral("/x.kvel");
            fakePrompts.dialogOutcomes << FakePrompts::chosen(target, 2);
            saved = doc.save(KvelDocument::SaveMode::AskForPath);
        }
        QVERIFY(!saved);
        QCOMPARE(readAll(original), twoItems());
        // A failed save moves nothing: the path and caption still name the original file.
        QCOMPARE(doc.path(), original);
        QCOMPARE(doc.caption(), how + QStringLiteral(".kvel"));
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::WarningOk);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("保存失败"));
        QVERIFY(fakePrompts.messages[0].text.contains(target));
        // Filtering by the row's name finds only the original file, so a failed save leaves no
        // extra file beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(how).size(), 1); // no leftovers

        // At the close question, Yes with a failing save keeps the window.
        if (how == QStringLiteral("fsize")) {
            FileSizeLimit limit(1000);
            fakePrompts.answers << MessageAnswer::Yes;
            // Yes to the close question starts a save; the save fails under the limit, so
            // queryClose returns false and the window stays.
            QVERIFY(!doc.queryClose());
        }
    }

    void closeCheckAsksWhenSomethingWouldBeLost_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("dialogShown");
        // For an untitled document, No closes without saving, Cancel keeps the window, and Yes
        // opens the save dialog; with no outcome queued that save fails, so the close is refused.
        QTest::newRow("renamed, no") << "rename" << MessageAnswer::No << true << false;
        QTest::newRow("second item, cancel") << "add" << MessageAnswer::Cancel << false << false;
        QTest::newRow("renamed, yes, dialog cancelled") << "rename" << MessageAnswer::Yes << false << true;
    }
    void closeCheckAsksWhenSomethingWouldBeLost()
    {
        QFETCH(QString, change);
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, closes);
        QFETCH(bool, dialogShown);
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        doc.setCaption(QStringLiteral("未标题-4"));
        if (change == QStringLiteral("rename"))
            doc.model().commitRename(QStringLiteral("x"));
        else
            doc.model().addItem(QStringLiteral("second"), QString());
        fakePrompts.answers << answer;
        QCOMPARE(doc.queryClose(), closes);
        QCOMPARE(fakePrompts.messages.size(), 1);
        // The question quotes the caption, as the document has no path.
        QCOMPARE(fakePrompts.messages[0].text, QStringLiteral("文件 \"未标题-4\" 已发生变化，\r\n是否保存文件？"));
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::QuestionYesNoCancel);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("保存文件"));
        QCOMPARE(fakePrompts.dialogRequests.size(), dialogShown ? 1 : 0);
    }

    void closeCheckOfADocumentWithAPath_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("title"); // "" when no question
        // An unedited document closes silently whether its file is unchanged, rewritten or
        // deleted; only edits bring a question.
        QTest::newRow("unchanged") << "same" << false << MessageAnswer::Cancel << true << "";
        QTest::newRow("changed on disk, not edited") << "other" << false << MessageAnswer::Cancel << true << "";
        QTest::newRow("deleted, not edited") << "deleted" << false << MessageAnswer::Cancel << true << "";
        QTest::newRow("edited, cancel") << "same" << true << MessageAnswer::Cancel << false << "保存文件";
        QTest::newRow("changed on disk, edited, no") << "other" << true << MessageAnswer::No << true << "保存文件";
        // With the file deleted the question changes: No keeps the window and Yes closes, giving
        // up the edits.
        QTest::newRow("deleted, edited, no") << "deleted" << true << MessageAnswer::No << false << "文件未找到";
        QTest::newRow("deleted, edited, yes") << "deleted" << true << MessageAnswer::Yes << true << "文件未找到";
    }
    void closeCheckOfADocumentWithAPath()
    {
        QFETCH(QString, onDisk);
        QFETCH(bool, edited);
        QFETCH(MessageAnswer, answer);
        QFETCH(bool, closes);
        QFETCH(QString, title);
        FakePrompts fakePrompts;
        const QString p = path(QStringLiteral("close-%1.kvel").arg(QTest::currentDataTag()));
        KvelDocument doc(fakePrompts.prompts());
        writeAndLoad(doc, p, twoItems());
        if (edited)
            doc.model().commitRename(QStringLiteral("renamed"));
        if (onDisk == QStringLiteral("other"))
            writeAll(p, kvelFile({{QStringLiteral("z"), QString()}}, QStringLiteral("z/")));
        else if (onDisk == QStringLiteral("deleted"))
            QFile::remove(p);
        // Answers are queued only for rows that expect a question.
        if (!title.isEmpty())
            fakePrompts.answers << answer;
        QCOMPARE(doc.queryClose(), closes);
        QCOMPARE(fakePrompts.messages.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty())
            QCOMPARE(fakePrompts.messages[0].title, title);
        if (onDisk == QStringLiteral("deleted") && edited)
            QCOMPARE(fakePrompts.messages[0].text,
                     QStringLiteral("文件 \"") + p
                         + QStringLiteral("\" 已被移动或删除，\r\n现在关闭将失去已编辑的内容，是否继续？"));
        // A document with a path never opens a save dialog here, even for the rows that answer a
        // question.
        QCOMPARE(fakePrompts.dialogRequests.size(), 0);
    }

    // A failed save says what is on disk now; a special file is never
    // replaced.
    void aFailedSaveSaysWhatIsOnDisk_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("onDisk");
        const QString unchanged = QStringLiteral("磁盘上原有的文件没有改动。");
        // A FIFO, a device node and a folder are refused as not regular files, and the message
        // says the disk is unchanged.
        QTest::newRow("a FIFO") << "fifo"
                                << "目标不是普通文件" << unchanged;
        QTest::newRow("a device node") << "device"
                                       << "目标不是普通文件" << unchanged;
        QTest::newRow("a folder") << "folder"
                                  << "目标不是普通文件" << unchanged;
        // When the folder is gone there is no reason line, and the message says no file exists and
        // nothing was written.
        QTest::newRow("its folder was deleted") << "deleted"
                                                << ""
                                                << "磁盘上没有这个文件，也没有写入任何内容。";
    }
    void aFailedSaveSaysWhatIsOnDisk()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(QString, onDisk);
        FakePrompts fakePrompts;
        // A private temporary folder holds the FIFO and device node, so they are removed with it
        // at the end of the slot.
        QTemporaryDir dir;
        const QString where = dir.filePath(QStringLiteral("sub/") + target);
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        const QByteArray bytes = QFile::encodeName(where);
        KvelDocument doc(fakePrompts.prompts());
        if (target == u"deleted") {
            // The file is loaded from "sub", then "sub" is deleted, so the save to the old path
            // finds neither the file nor its folder.
            writeAndLoad(doc, where, twoItems());
            QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively());
            fakePrompts.answers << MessageAnswer::Yes; // save to the old place although the file went away
        } else {
            if (target == u"fifo")
                QVERIFY(::mkfifo(bytes.constData(), 0644) == 0);
            else if (target == u"folder")
                QVERIFY(QDir().mkpath(where));
            else if (::mknod(bytes.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("mknod is not allowed here");
            fakePrompts.dialogOutcomes << FakePrompts::chosen(where, 2);
            fakePrompts.answers << MessageAnswer::Yes; // replace the existing "file"
        }
        struct stat before {
        };
        ::lstat(bytes.constData(), &before);
        QVERIFY(
            !doc.save(target != u"deleted" ? KvelDocument::SaveMode::AskForPath : KvelDocument::SaveMode::ToOwnPath));
        // The last message is checked, since a question about the existing target or the missing
        // file comes before it.
        const FakePrompts::Message &shown = fakePrompts.messages.last();
        QCOMPARE(shown.title, QStringLiteral("保存失败"));
        // The text starts with the quoted path, a CRLF and the reason; for the deleted row the
        // reason is empty.
        QVERIFY2(shown.text.startsWith(QStringLiteral("无法保存文件 \"") + where + QStringLiteral("\"：\r\n") + reason),
                 qPrintable(shown.text));
        QVERIFY2(shown.text.endsWith(QStringLiteral("\r\n") + onDisk), qPrintable(shown.text));
        struct stat after {
        };
        if (target == u"deleted") {
            // The failed save recreated neither the folder nor the file.
            QVERIFY(!QFileInfo::exists(where));
        } else {
            QCOMPARE(::lstat(bytes.constData(), &after), 0);
            QCOMPARE(after.st_mode, before.st_mode);
            // The same inode and mode show the special file was neither replaced nor written over.
            QCOMPARE(after.st_ino, before.st_ino);
            // A failed save-as leaves the untitled document without a path.
            QVERIFY(doc.path().isEmpty());
        }
    }
};

// Runs the slots with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestKvelDocument)
#include "tst_kveldocument.moc"
