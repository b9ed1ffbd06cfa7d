// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "core/bytes/PropertyBag.h"
#include "core/items/TextBuffer.h"
#include "core/recovery/RecoveryKeeper.h"
#include "core/recovery/RecoveryStore.h"
#include "core/recovery/RecoveryRecord.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/WholeFile.h"
#include "support/BytesRead.h"
#include "support/FakePrompts.h"
#include "support/ItemTyping.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Registers the item list with Qt's meta-type system so it can serve as a QTest data column and be
// read back with QFETCH in the recovery tests below.
Q_DECLARE_METATYPE(KvelFormat::Items)

namespace {

using Items = KvelFormat::Items;

// Texts with every line-break style, mixed.
Items sampleItems()
{
    // Five items, each with its own line-break style: CRLF in "a", LF in "b", CR in "c", none in
    // "d", and a mix in "e". Several tests rely on these names and texts: the damaged name list
    // "a/b/c/d/e/", the unedited text "alpha\r\nsecond" that may or may not travel in a record,
    // and the lists of lost names.
    return {{QStringLiteral("a"), QStringLiteral("alpha\r\nsecond\r\n")},
            {QStringLiteral("b"), QStringLiteral("beta\nunix\n")},
            {QStringLiteral("c"), QStringLiteral("gamma\rold mac\r")},
            {QStringLiteral("d"), QStringLiteral("delta")},
            {QStringLiteral("e"), QStringLiteral("混合\r\n一\r二\n")}};
}

// Shows a text as the editor does: a document with a layout, which Qt
// needs to report where each change was.
QTextDocument *showWithLayout(ItemText &text)
{
    auto document = std::make_unique<QTextDocument>();
    document->documentLayout();
    // The moved unique_ptr hands the document to the ItemText. The returned pointer lets the
    // caller edit through cursors while the text holds the document.
    return text.adoptDocument(std::move(document));
}

// Writes the packed items to folder/doc.kvel with SafeFileWriter. On failure it returns an empty
// string, so a following doc.load or QVERIFY fails instead of using a stale path.
QString writeKvel(const QString &folder, const Items &items)
{
    const QString path = folder + QStringLiteral("/doc.kvel");
    // The writer reports success in its `ok` field; any failure turns into the empty path above.
    if (!SafeFileWriter::write(path, KvelFormat::pack(items)).ok)
        return {};
    return path;
}

// Runs the child editor with `args` and kills it with SIGKILL once it says
// its record is written; `ready` is what it said.
void killChildOnceItsRecordIsWritten(const QStringList &args, QByteArray &ready)
{
    // A QVERIFY in this helper only returns from the helper, so every caller checks
    // QTest::currentTestFailed() before going on.
    QProcess child;
    // The macro supplies the child program's path as a string literal. The argument list is
    // FOLDER, FILE or "-", EXPECTED and an optional kind of edits.
    child.start(QStringLiteral(KVEL_RECOVERY_CHILD), args);
    QVERIFY(child.waitForStarted());
    // The wait also ends if the child exits early. Then the next lines show its standard error
    // instead of running into the 20 s timeout with no message.
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() == QProcess::NotRunning, 20000);
    // The first line is "ready N", where N is the child's current item position when its record
    // was written.
    ready = child.readLine().trimmed();
    // On failure the message joins the line with the child's standard error, so a usage error or a
    // failed EXPECTED write is visible.
    QVERIFY2(ready.startsWith("ready"), (ready + child.readAllStandardError()).constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    // CrashExit confirms the child died from the signal. No destructor ran, so its record and lock
    // stay in FOLDER as after a real crash.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

// Lists the model's (name, text) pairs in order. This is the form a decoded record and
// KvelFormat::parse both give, so they can be compared directly.
Items itemsOf(const ItemModel &m)
{
    Items out;
    for (int i = 0; i < m.count(); ++i)
        out.emplace_back(m.name(i), m.text(i).text());
    return out;
}

} // namespace

// Each test slot with a _data twin runs once per row. Every test makes its own QTemporaryDir, so
// records, locks and files from one row never reach another.
class TestRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The record appears after a pause and goes when the document is clean
    // again or closes.
    void recordFollowsTheDocument_data()
    {
        // Each row names one of the three ways the document can stop needing its record.
        QTest::addColumn<QString>("ending");
        QTest::newRow("save") << "save";
        QTest::newRow("reload") << "reload";
        QTest::newRow("close that discards") << "close";
    }
    void recordFollowsTheDocument()
    {
        // With five keys 20 ms apart, all typing ends before the 150 ms delay could run out for
        // the first key.
        QFETCH(QString, ending);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        QVERIFY(store.isUsable());
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(writeKvel(dir.path(), sampleItems())));
        // The keeper lives in a unique_ptr so the "close" row can destroy it and see that this
        // alone removes the record.
        auto keeper = std::make_unique<RecoveryKeeper>(doc, store);
        // A 150 ms pause stands in for the keeper's normal delay, which keeps the test short.
        keeper->setDelay(150);
        QSignalSpy written(keeper.get(), &RecoveryKeeper::recordWritten);
        for (int i = 0; i < 5; ++i) { // typing: one record after the pause, not one per key
            typeInto(doc.model(), 0, QStringLiteral("k"));
            QTest::qWait(20);
        }
        // About 100 ms after the first key no record exists yet, because the delay is longer than
        // the whole burst of typing.
        QVERIFY(!keeper->hasRecord());
        // Waits up to 2 s for the single write the pause leads to.
        QVERIFY(written.wait(2000));
        // A further 300 ms, twice the delay, with no new change must bring no second write. This
        // shows the five keys gave exactly one record.
        QTest::qWait(300);
        QCOMPARE(written.count(), 1);
        const QString record = keeper->recordPath();
        QVERIFY(QFileInfo::exists(record));
        // Records are made inside the store's own folder, the one later starts search.
        QVERIFY(record.startsWith(store.folder()));

        // Saving and reloading make the document match its file again. Resetting the keeper is the
        // close that discards.
        if (ending == u"save")
            QVERIFY(doc.save());
        else if (ending == u"reload")
            QVERIFY(doc.reload());
        else
            keeper.reset();
        // Each ending removes the record file at once, without waiting for a timer.
        QVERIFY(!QFileInfo::exists(record));
        // In the close row the keeper is gone. The other rows check that a clean document gets no
        // new record while nothing changes.
        if (keeper) { // clean again: no record until the next change
            QTest::qWait(300);
            QVERIFY(!QFileInfo::exists(record));
        }
    }

    // What the keeper writes rebuilds the document exactly, whether the
    // record holds every text or refers to the unchanged file.
    void recordRebuildsTheDocument_data()
    {
        // withFile loads the sample from disk; without it the same items are put straight into an
        // untitled model.
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("fileChangedMeanwhile");
        QTest::newRow("untitled: every text in the record") << false << false;
        QTest::newRow("with a file: unedited texts from the file") << true << false;
        QTest::newRow("file replaced by another program: every text in the record") << true << true;
    }
    // The edits below touch each kind of change a record must carry: typing, a rename, a removal,
    // a new item and the current position.
    void recordRebuildsTheDocument()
    {
        QFETCH(bool, withFile);
        QFETCH(bool, fileChangedMeanwhile);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        KvelDocument doc(fakePrompts.prompts());
        // The file is written in every row, but only the withFile rows load it or later replace
        // it.
        const QString path = writeKvel(dir.path(), sampleItems());
        if (withFile)
            QVERIFY(doc.load(path));
        else
            doc.model().replaceItems(sampleItems());
        doc.setCaption(QStringLiteral("标题"));
        RecoveryKeeper keeper(doc, store);
        ItemModel &m = doc.model();
        // Typing goes at the end of item 1 ("b"), as the expected text "beta\nunix\ntyped\nhere"
        // below confirms.
        typeInto(m, 1, QStringLiteral("typed\nhere"));
        // Item 2 "c" becomes "c2" and item 3 "d" is removed, leaving a, b, c2, e, new, with
        // position 2 current.
        m.setCurrentPosition(2);
        m.commitRename(QStringLiteral("c2"));
        m.setCurrentPosition(3);
        m.removeCurrent();
        m.addItem(QStringLiteral("new"), QStringLiteral("n\r\n\rx"));
        m.setCurrentPosition(2);
        // The file is replaced after loading and before the write, so the keeper finds a file
        // other than the one loaded and must put every text into the record.
        if (fileChangedMeanwhile) // another program replaces the file
            QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"z", "other"}})).ok);
        // writeNow writes the record at once, without the delay, and reports whether it worked.
        QVERIFY(keeper.writeNow());

        // The raw bytes show which texts travel. Item a was never edited, so its text
        // "alpha\r\nsecond" is in the record only when there is no file or the file changed. The
        // new item's text is always there, with its mixed breaks kept byte for byte.
        const QByteArray record = readWholeFile(keeper.recordPath()).value();
        // Only edited and new texts travel while the file is the one loaded.
        QCOMPARE(record.contains("alpha\r\nsecond"), !withFile || fileChangedMeanwhile);
        QVERIFY(record.contains("n\r\n\rx"));
        // Loading through the store rebuilds the whole document: every item, the current position,
        // the caption and the path. The path is empty for the untitled row.
        const RecoveryStore::Loaded loaded = store.load(keeper.recordPath());
        QCOMPARE(loaded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(loaded.document.items, itemsOf(m));
        QCOMPARE(loaded.document.items[1].second, QStringLiteral("beta\nunix\ntyped\nhere"));
        QCOMPARE(loaded.document.currentPosition, 2);
        QCOMPARE(loaded.document.caption, QStringLiteral("标题"));
        QCOMPARE(loaded.document.path, withFile ? path : QString());

        // Adopted into a fresh document: path, caption, texts; it counts as changed.
        KvelDocument restored(fakePrompts.prompts());
        // A second keeper on the same store, as a fresh start would make after choosing to
        // recover.
        RecoveryKeeper restoredKeeper(restored, store);
        // Adopting copies path, caption, items and position into the empty document and marks it
        // changed.
        restoredKeeper.adopt(loaded.document);
        QCOMPARE(itemsOf(restored.model()), itemsOf(m));
        QCOMPARE(restored.path(), loaded.document.path);
        QCOMPARE(restored.caption(), QStringLiteral("标题"));
        QCOMPARE(restored.model().currentPosition(), 2);
        // The record exists right after adopt, with no pause, so the recovered work is kept before
        // the old record could be removed.
        QVERIFY(restoredKeeper.hasRecord());
        // A recovered document never counts as matching the file, so it is not treated as clean.
        if (withFile)
            QVERIFY(!restored.matchesFile(path));
    }

    // Records that cannot be used are refused with a reason and set aside.
    void unusableRecordsAreSetAside_data()
    {
        // The first four damages make bytes that cannot be read as a record at all (Foreign). The
        // last two give a readable record that fails a check (Damaged).
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("status");
        QTest::newRow("truncated") << "truncate" << int(RecoveryRecord::Status::Foreign);
        QTest::newRow("random bytes") << "random" << int(RecoveryRecord::Status::Foreign);
        QTest::newRow("a Kvel file, not a record") << "kvel" << int(RecoveryRecord::Status::Foreign);
        QTest::newRow("empty file") << "empty" << int(RecoveryRecord::Status::Foreign);
        QTest::newRow("a name list that does not hold together") << "names" << int(RecoveryRecord::Status::Damaged);
        // It would name a file relative to wherever the editor starts.
        QTest::newRow("a relative path") << "relative" << int(RecoveryRecord::Status::Damaged);
    }
    // One typed key makes a real record, which each row then damages in its own way.
    void unusableRecordsAreSetAside()
    {
        QFETCH(QString, damage);
        QFETCH(int, status);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        KvelDocument doc(fakePrompts.prompts());
        const QString path = writeKvel(dir.path(), sampleItems());
        QVERIFY(doc.load(path));
        RecoveryKeeper keeper(doc, store);
        typeInto(doc.model(), 0, QStringLiteral("x"));
        QVERIFY(keeper.writeNow());
        const QString record = keeper.recordPath();
        QByteArray bytes = readWholeFile(record).value();

        // Damages: cut the last three bytes; 500 bytes of 0x7f; a plain Kvel file; nothing; the
        // name list "a/b/c/d/e/" with "a" twice and no "e"; or a well-formed record whose path is
        // relative, built with a caption and no stamp.
        if (damage == u"truncate")
            bytes.chop(3);
        else if (damage == u"random")
            bytes = QByteArray(500, '\x7f');
        else if (damage == u"kvel")
            bytes = KvelFormat::pack(sampleItems());
        else if (damage == u"empty")
            bytes.clear();
        else if (damage == u"names")
            bytes.replace("a/b/c/d/e/", "a/b/c/d/a/");
        else if (damage == u"relative")
            bytes = RecoveryRecord::encode(doc.model(), QStringLiteral("folder/doc.kvel"), QStringLiteral("doc.kvel"),
                                           std::nullopt);
        // Writes the damaged bytes back over the record, at the same path the keeper used.
        QVERIFY(RecoveryStore::write(record, bytes));

        // Load refuses the record: it gives the status and a problem text, returns no items, and
        // moves the file to its path plus ".damaged", so it is no longer at the record path.
        const RecoveryStore::Loaded loaded = store.load(record);
        QCOMPARE(int(loaded.status), status);
        QVERIFY(!loaded.problem.isEmpty());
        QVERIFY(loaded.document.items.empty());
        QVERIFY(!QFileInfo::exists(record));
        QCOMPARE(loaded.setAsidePath, record + QStringLiteral(".damaged"));
        QVERIFY(QFileInfo::exists(loaded.setAsidePath));
    }

    // The first save of a recovered document replaces no file the record
    // does not know as the one it was made against: a file changed since (or
    // one the record names no version of) is asked about as an outside
    // change, a deleted one before it is written again, and a file that is
    // no Kvel file gets the replace question, whatever the record says.
    void firstSaveOfARecoveredDocumentAsks_data()
    {
        // A record can hold the file's digests and stamp, only its stamp, or nothing. With
        // nothing, it names no version of the file.
        QTest::addColumn<QString>("recordKnows"); // "digests", "stamp" or "nothing" of the file
        QTest::addColumn<bool>("kvelFile");
        QTest::addColumn<QString>("afterCrash");
        QTest::addColumn<QString>("question"); // a part of it; empty: none
        // The part of the outside-change question the "changed" rows expect, including its CRLF
        // break.
        const QString changed = QStringLiteral("已被其他程序修改，\r\n保存将覆盖其他程序所做的修改");
        // No change after the crash: with digests the first save writes without a question.
        QTest::newRow("file as recorded") << "digests" << true << ""
                                          << "";
        // A new modification time over the same bytes: the digests still match, so no question.
        QTest::newRow("file touched, same bytes") << "digests" << true << "touch"
                                                  << "";
        // With only a stamp, an untouched file matches it.
        QTest::newRow("stamp only, file as recorded") << "stamp" << true << ""
                                                      << "";
        // New bytes match neither digests nor stamp, so the save asks about the outside change.
        QTest::newRow("file rewritten") << "digests" << true << "rewrite" << changed;
        QTest::newRow("stamp only, file rewritten") << "stamp" << true << "rewrite" << changed;
        // The file is rewritten only after adopt, which shows the check runs at save time.
        QTest::newRow("file rewritten after the recovery") << "digests" << true << "rewrite later" << changed;
        // A record that names no version cannot vouch for an existing file, so the save asks.
        QTest::newRow("no version named") << "nothing" << true << "" << changed;
        // A file that is gone gets its own question before it is written again.
        QTest::newRow("file deleted") << "digests" << true << "delete"
                                      << "已被其他程序移动或删除";
        // Nothing known and no file: there is nothing to replace, so the save goes ahead.
        QTest::newRow("no version named, no file") << "nothing" << true << "delete"
                                                   << "";
        // A file that is not a Kvel file gets the replace question instead of the outside-change
        // one.
        QTest::newRow("no Kvel file") << "nothing" << false << ""
                                      << "已存在，\r\n是否继续？";
        // A recorded stamp makes no difference for a file that is no Kvel file.
        QTest::newRow("no Kvel file, its stamp recorded") << "stamp" << false << ""
                                                          << "已存在，\r\n是否继续？";
    }
    void firstSaveOfARecoveredDocumentAsks()
    {
        QFETCH(QString, recordKnows);
        QFETCH(bool, kvelFile);
        QFETCH(QString, afterCrash);
        QFETCH(QString, question);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.kvel"));
        // The file's bytes before the crash: either the packed sample or a plain script that no
        // Kvel parser accepts.
        const QByteArray original = kvelFile ? KvelFormat::pack(sampleItems()) : QByteArray("a shell script\n");
        QVERIFY(SafeFileWriter::write(path, original).ok);
        FakePrompts fakePrompts;
        KvelDocument crashed(fakePrompts.prompts());
        // The crashed document is untitled with one item of its own. Only the record below links
        // it to the path.
        crashed.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));
        // Digests of the original bytes. They are passed only in the "digests" rows and stay alive
        // until encode has used them.
        const RecoveryRecord::FileDigests digests = RecoveryRecord::digestsOf(original);
        // The stamp is taken now, before any change the row applies, so a later rewrite or touch
        // no longer matches it.
        const QByteArray record = RecoveryRecord::encode(
            crashed.model(), path, QStringLiteral("doc.kvel"),
            recordKnows == u"nothing" ? std::nullopt : std::optional<FileStamp>(FileStamp::of(path)),
            recordKnows == u"digests" ? &digests : nullptr);
        // QVERIFY inside this lambda returns only from the lambda; a failure is still recorded for
        // the test.
        const auto change = [&](QStringView what) {
            if (what == u"touch") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // Moving the modification time 30 s ahead changes the stamp but not one byte.
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
            } else if (what == u"rewrite") {
                // A different packed item makes new bytes through the same safe writer.
                QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"z", "another program's"}})).ok);
            } else if (what == u"delete") {
                QVERIFY(QFile::remove(path));
            }
        };
        // Rows ending in " later" change the file after adopt instead of before it.
        const bool later = afterCrash.endsWith(u" later");
        if (!later)
            change(afterCrash);

        // Decoded directly, without a store, so no file is set aside and no lock is involved.
        const RecoveryRecord::Decoded decoded = RecoveryRecord::decode(record);
        QCOMPARE(decoded.status, RecoveryRecord::Status::Ok);
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        KvelDocument doc(fakePrompts.prompts());
        RecoveryKeeper keeper(doc, store);
        keeper.adopt(decoded.document);
        if (later)
            change(QStringView(afterCrash).chopped(6));
        // The bytes before the save, used to show that a refused save leaves the file untouched.
        const QByteArray onDisk = readWholeFile(path).value_or(QByteArray());
        // The first question is answered No, so every row that asks must refuse the save.
        fakePrompts.answers << MessageAnswer::No;
        const bool saved = doc.save();
        if (question.isEmpty()) {
            QVERIFY(saved);
            // A save without a question shows no message at all and leaves the document matching
            // its file.
            QVERIFY(fakePrompts.messages.isEmpty());
            QVERIFY(doc.matchesFile(path));
            return;
        }
        QVERIFY(!saved);
        // Exactly one question, naming the file's path in double quotes.
        QCOMPARE(fakePrompts.messages.size(), 1);
        QVERIFY2(fakePrompts.messages[0].text.contains(question), qPrintable(fakePrompts.messages[0].text));
        QVERIFY2(fakePrompts.messages[0].text.contains(u'"' + path + u'"'), qPrintable(fakePrompts.messages[0].text));
        QCOMPARE(readWholeFile(path).value_or(QByteArray()), onDisk);
        // A refused save does not bring back a deleted file.
        QCOMPARE(FileStamp::of(path).exists, afterCrash != u"delete");
        // Yes writes it; from then on the document is its file's.
        fakePrompts.answers << MessageAnswer::Yes;
        // With Yes the save writes, and from then on the document counts as its file's.
        QVERIFY(doc.save());
        QVERIFY(doc.matchesFile(path));
        QCOMPARE(fakePrompts.messages.size(), 2);
        // A further edit and save ask nothing: the two messages so far stay two.
        doc.model().addItem(QStringLiteral("more"), QStringLiteral("text"));
        QVERIFY(doc.save());
        QCOMPARE(fakePrompts.messages.size(), 2);
    }

    // A lock file nobody can read (empty, or not what a lock holds) is the
    // lock of an editor that died while making it, unless a running editor
    // still holds it: it goes at the start and its records are offered.
    void anUnreadableLockIsStaleUnlessHeld_data()
    {
        // Two kinds of unreadable lock that nobody holds, and an empty one that a descriptor here
        // still holds with flock.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("held");
        QTest::newRow("empty lock") << QByteArray() << false;
        QTest::newRow("garbage lock") << QByteArray("\x01garbage\n\xff") << false;
        QTest::newRow("empty lock still held") << QByteArray() << true;
    }
    void anUnreadableLockIsStaleUnlessHeld()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        auto gone = std::make_unique<RecoveryStore>(folder);
        // The session's lock lives in the folder as "<sessionId>.lock".
        const QString lock = folder + u'/' + gone->sessionId() + QStringLiteral(".lock");
        KvelDocument doc(fakePrompts.prompts());
        RecoveryKeeper keeper(doc, *gone);
        doc.model().addItem(QStringLiteral("x"), QStringLiteral("y"));
        // The record belongs to the session of the store named gone.
        QVERIFY(keeper.writeNow());
        // Destroying the store removes its lock but keeps its record. The next lines write a lock
        // with the row's content at the same path.
        gone.reset();
        QFile file(lock);
        // The open QFile stays alive for the rest of the test, so a lock taken on its handle lasts
        // through the next start.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.flush();
        // A non-blocking exclusive flock on this handle holds the lock as a running editor would.
        if (held)
            QCOMPARE(::flock(file.handle(), LOCK_EX | LOCK_NB), 0);

        // A store made on the folder acts as the next editor starting.
        RecoveryStore next(folder);
        // A held lock hides its session's records. An unheld unreadable lock lets the gone
        // session's record be offered.
        QCOMPARE(next.staleRecords(), held ? QStringList{} : QStringList{keeper.recordPath()});
        // The unheld lock file is removed at the start; a held one stays.
        QCOMPARE(QFileInfo::exists(lock), held);
    }

    // A record far larger than any editor writes (a sparse file of 3 GB) is
    // set aside from its size alone, without reading it.
    void aHugeRecordIsSetAsideUnread()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        KvelDocument doc(fakePrompts.prompts());
        RecoveryKeeper keeper(doc, store);
        doc.model().addItem(QStringLiteral("x"), QStringLiteral("y"));
        // A real record first, so the file to grow has a record's start.
        QVERIFY(keeper.writeNow());
        const QString record = keeper.recordPath();
        // Truncating to 3 << 30 bytes, 3 GiB, grows the file with holes that use no disk space.
        QVERIFY(::truncate(QFile::encodeName(record).constData(), qint64(3) << 30) == 0);
        RecoveryStore::Loaded loaded;
        // Counts the bytes read while load runs.
        const qint64 read = bytesReadBy([&] { loaded = store.load(record); });
        // Under 1 MiB was read, so the size alone decided, while the file's start still looks like
        // a record.
        QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QString::number(read)));
        QVERIFY(loaded.status != RecoveryRecord::Status::Ok);
        QVERIFY(!loaded.problem.isEmpty());
        QCOMPARE(loaded.setAsidePath, record + QStringLiteral(".damaged"));
        QVERIFY(!QFileInfo::exists(record));
        // Removes the set-aside 3 GiB file.
        QFile::remove(loaded.setAsidePath);
    }

    // Records of a running editor are never offered; without their lock they are.
    void onlyRecordsOfEditorsNoLongerRunningAreOffered()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        // The running store is in a unique_ptr so the test can end it part way, as a crash would.
        auto running = std::make_unique<RecoveryStore>(folder);
        KvelDocument doc(fakePrompts.prompts());
        RecoveryKeeper keeper(doc, *running);
        doc.model().addItem(QStringLiteral("x"), QStringLiteral("y"));
        QVERIFY(keeper.writeNow());
        // A second store on the same folder, as a second editor starting while the first still
        // runs.
        RecoveryStore starting(folder);
        QVERIFY(starting.staleRecords().isEmpty());
        // A store does not offer its own session's records either.
        QVERIFY(running->staleRecords().isEmpty());
        running.reset(); // its lock goes, its record stays (as after a crash)
        // With the lock gone, the starting store offers the record even though it began before the
        // lock went.
        QCOMPARE(starting.staleRecords(), QStringList{keeper.recordPath()});
    }

    // A killed editor's record, found by the next start, gives back exactly
    // what was typed, whatever became of the file after the crash: the same
    // bytes under a new stamp recover as before; a file another program
    // rewrote gets the recovered items laid over its own; a file deleted or
    // moved gives a document of what the record holds. Texts the record only
    // referred to in a changed file are listed, never taken silently.
    void killedEditorIsRecovered_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("afterCrash");
        QTest::addColumn<int>("fileState");
        QTest::addColumn<Items>("want");
        QTest::addColumn<QStringList>("lost");
        // What the child's file edits leave: b typed into, c renamed c2, d removed, and "new"
        // added.
        const Items asTyped{{"a", "alpha\r\nsecond\r\n"},
                            {"b", "beta\nunix\nadded\nline"},
                            {"c2", "gamma\rold mac\r"},
                            {"e", "混合\r\n一\r二\n"},
                            {"new", "x\r\ny\rz\n"}};
        // The only texts the record holds itself, the edited b and the new item. Every other item
        // only refers to the file.
        const Items ownOnly{{"b", "beta\nunix\nadded\nline"}, {"new", "x\r\ny\rz\n"}};
        const auto asRecorded = int(RecoveryRecord::FileState::AsRecorded);
        // The untitled child: its first item with the typed lines after its starting text, then
        // the two added items, and nothing lost.
        QTest::newRow("untitled document")
            << false << "" << asRecorded
            << Items{{"Default", "DefaultText\r\n打字\r\n第二行"}, {"混合", "一\r\n二\r三\n四\r\n"}, {"空", ""}}
            << QStringList{};
        QTest::newRow("file as it was") << true << "" << asRecorded << asTyped << QStringList{};
        QTest::newRow("file touched, same bytes") << true << "touch" << asRecorded << asTyped << QStringList{};
        // After a rewrite the file's own a, d and z come back, and the record's b, c2 and new are
        // laid over them. a and e were only referred to and now differ or are missing, so they are
        // listed. c's text is the same in the new file, so c2 keeps it.
        QTest::newRow("file rewritten by another program")
            << true << "rewrite" << int(RecoveryRecord::FileState::Changed) << Items{{"a", "a from elsewhere"},
                                                                                     {"b", "beta\nunix\nadded\nline"},
                                                                                     {"c2", "gamma\rold mac\r"},
                                                                                     {"d", "delta"},
                                                                                     {"z", "zeta"},
                                                                                     {"new", "x\r\ny\rz\n"}}
            << QStringList{"a", "e"};
        // With the file deleted or moved only the record's own texts return, and every text it
        // only referred to (a, c2, e) is named as lost.
        QTest::newRow("file deleted")
            << true << "delete" << int(RecoveryRecord::FileState::Gone) << ownOnly << QStringList{"a", "c2", "e"};
        QTest::newRow("file moved")
            << true << "move" << int(RecoveryRecord::FileState::Gone) << ownOnly << QStringList{"a", "c2", "e"};
    }
    void killedEditorIsRecovered()
    {
        QFETCH(bool, withFile);
        QFETCH(QString, afterCrash);
        QFETCH(int, fileState);
        QFETCH(Items, want);
        QFETCH(QStringList, lost);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        // Without a file the child gets "-" and the record's path stays empty.
        const QString path = withFile ? writeKvel(dir.path(), sampleItems()) : QString();
        const QString expectedPath = dir.filePath(QStringLiteral("expected.kvel"));
        QByteArray ready;
        // With no fourth argument the child makes its default edits for an untitled document or a
        // file.
        killChildOnceItsRecordIsWritten({folder, withFile ? path : QStringLiteral("-"), expectedPath}, ready);
        // The helper's QVERIFY only left the helper, so stop here if it failed.
        if (QTest::currentTestFailed())
            return;

        // The change the row makes while no editor runs.
        if (afterCrash == u"touch") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        } else if (afterCrash == u"rewrite") {
            // Another program's file: a changed, b back to its original text, c and d unchanged, z
            // new.
            const Items other{{"a", "a from elsewhere"},
                              {"b", "beta\nunix\n"},
                              {"c", "gamma\rold mac\r"},
                              {"d", "delta"},
                              {"z", "zeta"}};
            QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(other)).ok);
        } else if (afterCrash == u"delete") {
            QVERIFY(QFile::remove(path));
        } else if (afterCrash == u"move") {
            // Renaming leaves no file at the recorded path, which counts the same as deleting it.
            QVERIFY(QFile::rename(path, dir.filePath(QStringLiteral("elsewhere.kvel"))));
        }

        RecoveryStore next(folder);
        // The lock files right after the start, before staleRecords looks at anything.
        const QStringList locksAtStart = QDir(folder).entryList({"*.lock"}, QDir::Files);
        const QStringList stale = next.staleRecords();
        QCOMPARE(stale.size(), 1);
        // There is exactly one stale record, the one the killed child left.
        const RecoveryStore::Loaded loaded = next.load(stale.first());
        QCOMPARE(loaded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(loaded.document.items, want);
        QCOMPARE(int(loaded.document.fileState), fileState);
        QCOMPARE(loaded.document.lostItems, lost);
        QCOMPARE(loaded.document.mergedWithFile, afterCrash == u"rewrite");
        QCOMPARE(loaded.document.path, path);
        // When the file is as it was, the record must equal what the child saved to EXPECTED when
        // the record was written, and the current position it printed.
        if (afterCrash.isEmpty() || afterCrash == u"touch") {
            const KvelFormat::Parsed expected = KvelFormat::parse(readWholeFile(expectedPath).value());
            QCOMPARE(loaded.document.items, expected.items);
            // The second word of "ready N" is the position.
            QCOMPARE(loaded.document.currentPosition, ready.split(' ').value(1).toInt());
        }
        // Loading the file set the caption to its name, over the child's "untlt". The untitled
        // child set its own caption.
        QCOMPARE(loaded.document.caption, withFile ? QStringLiteral("doc.kvel") : QStringLiteral("未标题-3"));
        // Once removed, the record is no longer offered. Only the new store's own lock was found
        // at its start.
        QVERIFY(RecoveryStore::remove(stale.first()));
        QVERIFY(next.staleRecords().isEmpty());
        // The killed editor's lock went at the start, before its records were looked at.
        QCOMPARE(locksAtStart, QStringList{next.sessionId() + ".lock"});
    }

    // A document recovered after one crash and lost in a second: its record
    // says what it was recovered against, so a file rewritten after the
    // second crash is merged again, and the texts only that file held are
    // named, never replaced by what the first round saw.
    void secondCrashAfterRecovery_data()
    {
        QTest::addColumn<Items>("afterFirst");
        QTest::addColumn<QString>("afterSecond");
        QTest::addColumn<int>("fileState");
        QTest::addColumn<Items>("want");
        QTest::addColumn<QStringList>("lost");
        // What the file holds after the first crash: "c" is dropped and a new "d" is added.
        const Items abd{{"a", "alpha"}, {"b", "beta"}, {"d", "delta"}};
        // "alpha" with the first child's " FIRST" and the recovering child's " SECOND" appended.
        const QString typed = QStringLiteral("alpha FIRST SECOND");
        // "b" was typed into before the first crash only: after the second
        // it is the recovered document's own text, not the file's.
        const std::pair<QString, QString> b{"b", "beta ONE"};
        // The second record knows it was merged with the abd file. When that file is rewritten
        // again, d, which came only from that file, is named lost.
        QTest::newRow("rewritten, then rewritten again")
            << abd << "rewrite" << int(RecoveryRecord::FileState::Changed) << Items{{"a", typed}, {"e", "epsilon"}, b}
            << QStringList{"d"};
        // The file the second record was made against is unchanged, so its d is taken from it as
        // recorded.
        QTest::newRow("rewritten, then left alone") << abd << "" << int(RecoveryRecord::FileState::AsRecorded)
                                                    << Items{{"a", typed}, b, {"d", "delta"}} << QStringList{};
        // A deleted file leaves the two typed texts and names d.
        QTest::newRow("rewritten, then deleted")
            << abd << "delete" << int(RecoveryRecord::FileState::Gone) << Items{{"a", typed}, b} << QStringList{"d"};
        // A touch keeps the first file as recorded, so its c is what the second record refers to,
        // and the final rewrite loses c.
        QTest::newRow("touched, then rewritten") << Items{} << "rewrite" << int(RecoveryRecord::FileState::Changed)
                                                 << Items{{"a", typed}, {"e", "epsilon"}, b} << QStringList{"c"};
    }
    void secondCrashAfterRecovery()
    {
        QFETCH(Items, afterFirst);
        QFETCH(QString, afterSecond);
        QFETCH(int, fileState);
        QFETCH(Items, want);
        QFETCH(QStringList, lost);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        // Three items, so the first child can type into a and b.
        const QString path = writeKvel(dir.path(), {{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}});
        const QString expectedPath = dir.filePath(QStringLiteral("expected.kvel"));
        QByteArray ready;
        killChildOnceItsRecordIsWritten({folder, path, expectedPath, QStringLiteral("type")}, ready);
        if (QTest::currentTestFailed())
            return;
        // An empty afterFirst row stands for a touch, not a rewrite.
        if (afterFirst.empty()) { // touched: the same bytes, a new time
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
        } else {
            QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(afterFirst)).ok);
        }
        // The second child recovers the first record, types " SECOND" and is killed once its own
        // record is written.
        killChildOnceItsRecordIsWritten({folder, path, expectedPath, QStringLiteral("recover")}, ready);
        if (QTest::currentTestFailed())
            return;
        // The change the row makes after the second crash.
        if (afterSecond == u"rewrite")
            QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"a", "alpha"}, {"e", "epsilon"}})).ok);
        else if (afterSecond == u"delete")
            QVERIFY(QFile::remove(path));

        RecoveryStore next(folder);
        const QStringList stale = next.staleRecords();
        QCOMPARE(stale.size(), 1);
        const RecoveryStore::Loaded loaded = next.load(stale.first());
        QCOMPARE(loaded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(loaded.document.items, want);
        QCOMPARE(int(loaded.document.fileState), fileState);
        QCOMPARE(loaded.document.lostItems, lost);
        QCOMPARE(loaded.document.mergedWithFile, afterSecond == u"rewrite");
        QCOMPARE(loaded.document.path, path);
        // With no change after the second crash, the record must equal what the second editor
        // held.
        if (afterSecond.isEmpty()) // exactly what the second editor held
            QCOMPARE(loaded.document.items, KvelFormat::parse(readWholeFile(expectedPath).value()).items);
    }

    // An edited text goes into the record as its edit journal (the text it
    // started from and the edits since), and the record gives back exactly
    // what text() gives, for every kind of edit; a text with mixed line
    // breaks, or one whose journal outgrew it, goes in whole.
    void journalRebuildsTheText_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<bool>("journaled");
        // A CRLF text with Chinese and ASCII lines, so journal positions cross multi-unit lines.
        const QString crlf = QStringLiteral("一行\r\ntwo\r\nthree 三\r\n");
        // Every row but the last two must be journaled.
        QTest::newRow("typing at the end") << crlf << false << "end" << true;
        QTest::newRow("typing in the middle, then backspace") << crlf << false << "middle" << true;
        QTest::newRow("Enter in a CRLF text") << crlf << false << "enter" << true;
        QTest::newRow("Enter in an LF text") << QStringLiteral("a\nb\n") << false << "enter" << true;
        QTest::newRow("Enter in a CR text") << QStringLiteral("a\rb") << false << "enter" << true;
        QTest::newRow("Enter in a text without breaks") << QStringLiteral("ab") << false << "enter" << true;
        QTest::newRow("deletion across lines") << crlf << false << "across" << true;
        QTest::newRow("select all, type") << crlf << false << "all" << true;
        QTest::newRow("delete everything") << crlf << false << "clear" << true;
        QTest::newRow("undo and redo") << crlf << false << "undo" << true;
        QTest::newRow("paste with mixed breaks") << crlf << false << "paste" << true;
        // Loaded rows take their text from a file, so the journal's base is the loaded text.
        QTest::newRow("a loaded text") << crlf << true << "middle" << true;
        QTest::newRow("a loaded text, select all, type") << crlf << true << "all" << true;
        // Typing and then backspacing to the loaded text must still rebuild it exactly.
        QTest::newRow("typed back to the loaded text") << crlf << true << "back" << true;
        // 400 copies of the text and 300 edits.
        QTest::newRow("many edits") << crlf.repeated(400) << true << "many" << true;
        // 400 inserts of 27 characters into "x" outgrow the text, so it goes whole.
        QTest::newRow("edits larger than the text") << QStringLiteral("x") << false << "large" << false;
        // A text with mixed line breaks always goes whole.
        QTest::newRow("mixed line breaks") << QStringLiteral("a\r\nb\nc\r") << true << "middle" << false;
    }
    void journalRebuildsTheText()
    {
        QFETCH(QString, start);
        QFETCH(bool, loaded);
        QFETCH(QString, edits);
        QFETCH(bool, journaled);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        KvelDocument doc(fakePrompts.prompts());
        // The second item "other" stays unedited throughout.
        if (loaded)
            QVERIFY(doc.load(writeKvel(dir.path(), {{"t", start}, {"other", "x"}})));
        else
            doc.model().replaceItems(Items{{"t", start}, {"other", "x"}});
        ItemModel &m = doc.model();
        // Edits go through a shown document with a layout, as in the editor.
        QTextDocument *text = showWithLayout(m.text(0));
        QTextCursor c(text);
        // at() moves the one shared cursor and returns it, so the calls that follow, such as
        // deletePreviousChar, act where the last edit ended.
        const auto at = [&](int position) {
            c.setPosition(position);
            return &c;
        };
        if (edits == u"end") {
            typeInto(m, 0, QStringLiteral("新的"));
        } else if (edits == u"middle") {
            // Inserts two characters at position 4 and backspaces one of them.
            at(4)->insertText(QStringLiteral("插入"));
            c.deletePreviousChar();
        } else if (edits == u"enter") {
            // Enter as a new block at position 1, then a break typed at the end. The row with no
            // breaks checks that the journal still rebuilds the text.
            at(1)->insertBlock();
            typeInto(m, 0, QStringLiteral("\n末"));
        } else if (edits == u"across") {
            // A selection from 1 to 9 spans block boundaries before it is removed.
            at(1)->setPosition(9, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        } else if (edits == u"all" || edits == u"clear") {
            // Select-all then replaced by new text, or by nothing for "clear".
            c.select(QTextCursor::Document);
            c.insertText(edits == u"all" ? QStringLiteral("全新\n的") : QString());
        } else if (edits == u"undo") {
            // Two edits, two undos and one redo: the journal must follow the undo stack too.
            typeInto(m, 0, QStringLiteral("一"));
            at(2)->insertText(QStringLiteral("二\n"));
            text->undo();
            text->undo();
            text->redo();
        } else if (edits == u"paste") {
            // Pasting text with CRLF, LF and CR into a CRLF text still keeps it journaled.
            at(3)->insertText(QStringLiteral("p\r\nq\nr\rs"));
        } else if (edits == u"back") {
            // Two characters typed and both backspaced leave the text as it started.
            at(2)->insertText(QStringLiteral("xy"));
            c.deletePreviousChar();
            c.deletePreviousChar();
        } else if (edits == u"many") {
            // Positions step by 37 modulo the text's length. Every seventh insert is a line break,
            // and every fifth is followed by a backspace.
            for (int i = 0; i < 300; ++i) {
                at((i * 37) % (text->characterCount() - 1))
                    ->insertText(i % 7 == 0 ? QStringLiteral("\n") : QStringLiteral("字"));
                if (i % 5 == 0)
                    c.deletePreviousChar();
            }
        } else if (edits == u"large") {
            // Every insert goes at the start.
            for (int i = 0; i < 400; ++i)
                at(0)->insertText(QStringLiteral("long typing somewhere else "));
        }
        // Item 1 is renamed, so the snapshot also carries a rename beside the edited text.
        m.setCurrentPosition(1);
        m.commitRename(QStringLiteral("renamed"));
        // The snapshot takes the path, the caption and no file stamp.
        const RecoveryRecord::Snapshot snapshot = RecoveryRecord::snapshot(m, doc.path(), doc.caption(), std::nullopt);
        // One entry for each of the two items.
        QCOMPARE(snapshot.texts.size(), size_t(2));
        QCOMPARE(snapshot.texts[0].journaled, journaled);
        // Encoding and decoding in memory must give back the model exactly.
        const RecoveryRecord::Decoded decoded = RecoveryRecord::decode(RecoveryRecord::encode(snapshot));
        QCOMPARE(decoded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(decoded.document.items, itemsOf(m));
        // After the text went whole, one more key gives a journal of exactly one edit over that
        // whole text.
        if (!journaled && edits == u"large") { // the text went whole and its journal starts again
            typeInto(m, 0, QStringLiteral("再"));
            // An empty path and caption are enough for this check.
            const RecoveryRecord::Snapshot again = RecoveryRecord::snapshot(m, {}, {}, std::nullopt);
            QVERIFY(again.texts[0].journaled);
            QCOMPARE(again.texts[0].edits.size(), size_t(1));
            QCOMPARE(RecoveryRecord::decode(RecoveryRecord::encode(again)).document.items, itemsOf(m));
        }
    }

    // A killed editor that edited a large text, or made many edits, leaves
    // a journal that gives back exactly what the document held. The large
    // text is 4 MB, to keep the test fast; the bench measures 100 MB.
    void killedEditorWithAJournalIsRecovered_data()
    {
        QTest::addColumn<QString>("edits");
        QTest::newRow("a 4 MB item") << "large";
        QTest::newRow("600 edits") << "many";
    }
    void killedEditorWithAJournalIsRecovered()
    {
        QFETCH(QString, edits);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("recovery"));
        QString big;
        // Lines are added until about 3.3 million characters; every third line is Chinese. In
        // UTF-8 this is over 4 MB, as the check below confirms.
        for (int line = 0; big.size() < 3300 * 1000; ++line)
            big += line % 3 == 0 ? QStringLiteral("第%1行，中文的一行字，还有一些别的字。\r\n").arg(line)
                                 : QStringLiteral("line %1 of plain ASCII text, long enough to wrap.\r\n").arg(line);
        // The sample items plus "big" and "medium", where "medium" is the first 40000 characters
        // of big.
        Items items = sampleItems();
        items.emplace_back(QStringLiteral("big"), big);
        items.emplace_back(QStringLiteral("medium"), big.left(40000));
        const QString path = writeKvel(dir.path(), items);
        QVERIFY(QFileInfo(path).size() > 4 * 1000 * 1000);
        const QString expectedPath = dir.filePath(QStringLiteral("expected.kvel"));
        QProcess child;
        // The child is killed once its record is written, like the helper does, but with a longer
        // wait for the large file.
        child.start(QStringLiteral(KVEL_RECOVERY_CHILD), {folder, path, expectedPath, edits});
        QVERIFY(child.waitForStarted());
        // Up to 30 s for the child to load more than 4 MB and write its record.
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 30000);
        QVERIFY(child.readLine().startsWith("ready"));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());

        // Another program rewrites the file: the journal's base is in the record.
        QVERIFY(SafeFileWriter::write(path, KvelFormat::pack(Items{{"z", "other"}})).ok);
        RecoveryStore next(folder);
        const QStringList stale = next.staleRecords();
        QCOMPARE(stale.size(), 1);
        // The record holds line journals ("/edits/").
        QVERIFY(readWholeFile(stale.first()).value().contains("/edits/"));
        const RecoveryStore::Loaded loaded = next.load(stale.first());
        QCOMPARE(loaded.status, RecoveryRecord::Status::Ok);
        // What the child held when its record was written.
        const Items expected = KvelFormat::parse(readWholeFile(expectedPath).value()).items;
        const QString edited = edits == u"large" ? QStringLiteral("big") : QStringLiteral("medium");
        const auto textOf = [&](const Items &of) {
            for (const auto &[name, text] : of)
                if (name == edited)
                    return text;
            return QStringLiteral("(none)");
        };
        // The edits really changed the text, so matching EXPECTED proves the journal was replayed.
        QVERIFY(textOf(expected) != textOf(items));
        // The rebuilt text equals the child's text even though the file now holds only "z".
        QCOMPARE(textOf(loaded.document.items), textOf(expected));
    }

    // A text edited in the own view (a TextBuffer) goes into the record as
    // a journal of byte edits over the bytes it started from, built from the
    // buffer's edits, undos and redos; the record gives back the buffer's
    // bytes exactly, whatever the line breaks and characters.
    void byteJournalRebuildsTheBuffer_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<bool>("journaled");
        // Three starts: every break style, Chinese, and surrogate pairs with CRLF and CR.
        const QString mixed = QStringLiteral("a\r\nb\nc\rd\r\n");
        const QString chinese = QStringLiteral("中文一行\r\n第二行\n三\r");
        const QString pairs = QStringLiteral("😀x😀\r\n𝄞y\r𝄞");
        const QStringList scripts{"typing", "enter", "across", "all", "pair", "undo", "paste", "backspace", "many"};
        // Three starts times nine scripts, each loaded and given, make 54 rows, all
        // byte-journaled.
        for (const auto &[name, text] :
             {std::pair{"mixed breaks", mixed}, std::pair{"Chinese", chinese}, std::pair{"surrogate pairs", pairs}}) {
            for (const QString &script : scripts) {
                QTest::addRow("%s, loaded, %s", name, qPrintable(script)) << text << true << script << true;
                QTest::addRow("%s, given, %s", name, qPrintable(script)) << text << false << script << true;
            }
        }
        // Every edit undone: the stored bytes themselves go in.
        QTest::newRow("undone to the loaded text") << mixed << true << "undone" << false;
        // 200 inserts of 27 characters outgrow a text of about a dozen units.
        QTest::newRow("edits larger than the text") << pairs << false << "large" << false;
    }
    void byteJournalRebuildsTheBuffer()
    {
        QFETCH(QString, start);
        QFETCH(bool, loaded);
        QFETCH(QString, edits);
        QFETCH(bool, journaled);
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        KvelDocument doc(fakePrompts.prompts());
        if (loaded)
            QVERIFY(doc.load(writeKvel(dir.path(), {{"t", start}, {"other", "x"}})));
        else
            doc.model().replaceItems(Items{{"t", start}, {"other", "x"}});
        ItemModel &m = doc.model();
        // The text buffer of item 0, the own view's way of holding it.
        TextBuffer &b = *m.text(0).textBuffer();
        // at() clamps to [0, size] and lets the buffer snap the position, so scripts never pick a
        // spot the buffer would not allow.
        const auto at = [&](qsizetype position) {
            return b.snappedPosition(std::clamp<qsizetype>(position, 0, b.size()));
        };
        // One insert per UTF-16 unit, as separate key presses, starting at the given position.
        const auto type = [&](qsizetype position, const QString &typed) {
            for (const QChar c : typed)
                b.insert(position++, QString(c));
        };
        if (edits == u"typing") {
            type(b.size(), QStringLiteral("新的 words"));
        } else if (edits == u"enter") {
            // Line breaks in the middle, at the end and at the start.
            b.insertLineBreak(at(b.size() / 2));
            b.insertLineBreak(b.size());
            b.insertLineBreak(0);
        } else if (edits == u"across") {
            // A removal from position 1 to near the end, across the lines.
            b.remove(at(1), at(b.size() - 1) - at(1));
        } else if (edits == u"all") {
            // Replaces everything with text holding LF, CRLF and a surrogate pair.
            b.replace(0, b.size(), QStringLiteral("全新\n的😀\r\n"));
        } else if (edits == u"pair") { // the first character, a pair in some texts
            // Removes 2 units when position 2 is a place the buffer keeps, else 1, then inserts a
            // pair at the start.
            b.remove(0, at(2) == 2 ? 2 : 1);
            b.insert(0, QStringLiteral("𝄞"));
        } else if (edits == u"undo" || edits == u"undone") {
            // Typing, an insert with CRLF, and a removal, then two undos and one redo.
            type(b.size(), QStringLiteral("一二"));
            b.insert(at(3), QStringLiteral("x\r\ny"));
            b.remove(at(1), 2);
            b.undo();
            b.undo();
            b.redo();
            // For "undone", undo continues until nothing is left to undo.
            if (edits == u"undone")
                while (b.canUndo())
                    b.undo();
        } else if (edits == u"paste") {
            // Paste with every break style and a pair in the middle.
            b.insert(at(b.size() / 2), QStringLiteral("p\r\nq\nr\rs😀"));
        } else if (edits == u"backspace") { // typing, then a removal where it ended
            // endTyping ends the typing run, so the "c" after it is a new edit.
            type(b.size(), QStringLiteral("ab字"));
            b.remove(b.size() - 1, 1);
            b.endTyping();
            type(b.size(), QStringLiteral("c"));
        } else if (edits == u"many") {
            // Each of 60 rounds ends typing first, so every insert is its own edit. Every seventh
            // insert is a CR, and every fifth round also removes one unit.
            for (int i = 0; i < 60; ++i) {
                b.endTyping();
                b.insert(at((i * 37) % (b.size() + 1)), i % 7 == 0 ? QStringLiteral("\r") : QStringLiteral("字"));
                if (i % 5 == 0)
                    b.remove(at(i % b.size()), 1);
            }
        } else if (edits == u"large") {
            for (int i = 0; i < 200; ++i)
                b.insert(0, QStringLiteral("long typing somewhere else "));
        }
        // The same rename as in the line-journal test.
        m.setCurrentPosition(1);
        m.commitRename(QStringLiteral("renamed"));
        const RecoveryRecord::Snapshot snapshot = RecoveryRecord::snapshot(m, doc.path(), doc.caption(), std::nullopt);
        QCOMPARE(snapshot.texts.size(), size_t(2));
        // Byte journaling is reported on the snapshot's own text entry.
        QCOMPARE(snapshot.texts[0].byteJournaled, journaled);
        const RecoveryRecord::Decoded decoded = RecoveryRecord::decode(RecoveryRecord::encode(snapshot));
        QCOMPARE(decoded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(decoded.document.items.size(), size_t(2));
        // The rebuilt UTF-8 must equal the buffer's bytes exactly, not just equal them as text.
        QCOMPARE(decoded.document.items[0].second.toUtf8(), b.toBytes());
        QCOMPARE(decoded.document.items, itemsOf(m));
        // After a whole write, one typed unit leaves a byte journal of exactly one edit.
        if (edits == u"large") { // the text went whole and its journal starts again from it
            type(0, QStringLiteral("再"));
            const RecoveryRecord::Snapshot again = RecoveryRecord::snapshot(m, {}, {}, std::nullopt);
            QVERIFY(again.texts[0].byteJournaled);
            QCOMPARE(again.texts[0].byteEdits.size(), size_t(1));
            QCOMPARE(RecoveryRecord::decode(RecoveryRecord::encode(again)).document.items[0].second.toUtf8(),
                     b.toBytes());
        }
    }

    // A few edits in a large loaded text cost what was typed: the snapshot
    // borrows the loaded bytes as the journal's base, and the record is the
    // base and the typing, not a second copy of the text.
    void byteJournalOfALargeTextStaysSmall()
    {
        FakePrompts fakePrompts;
        QTemporaryDir dir;
        KvelDocument doc(fakePrompts.prompts());
        QString big;
        // About a million characters that alternate LF ASCII lines and CRLF Chinese lines.
        for (int line = 0; big.size() < 1000 * 1000; ++line)
            big += line % 2 ? QStringLiteral("第%1行，中文的一行字。\r\n").arg(line)
                            : QStringLiteral("line %1\n").arg(line);
        QVERIFY(doc.load(writeKvel(dir.path(), {{"big", big}})));
        const QByteArray bigBytes = big.toUtf8();
        // The loaded bytes the buffer started from, kept to compare storage pointers.
        const Utf8Slice stored = *doc.model().text(0).storedSlice();
        TextBuffer &b = *doc.model().text(0).textBuffer();
        // Typing appends "输入 typed" one unit at a time, then comes a break at 5 and a removal of 9
        // in the middle.
        for (const QChar c : QStringLiteral("输入 typed"))
            b.insert(b.size(), QString(c));
        b.insertLineBreak(5);
        b.remove(b.size() / 2, 9);
        const RecoveryRecord::Snapshot snapshot = RecoveryRecord::snapshot(doc.model(), {}, {}, std::nullopt);
        const RecoveryRecord::Snapshot::OwnText &own = snapshot.texts.at(0);
        QVERIFY(own.byteJournaled);
        // The snapshot's base uses the very store the loaded slice uses, so no copy was made.
        QCOMPARE(own.bytes.store.constData(), stored.store.constData()); // borrowed, not joined
        QCOMPARE(own.bytes.bytes(), QByteArrayView(bigBytes));
        qsizetype journalBytes = 0;
        for (const ItemText::ByteEdit &e : own.byteEdits)
            journalBytes += e.inserted.size();
        // The inserted bytes are the typed characters plus one "\n" for the line break, like the
        // text's first line.
        QCOMPARE(journalBytes, QByteArray("输入 typed\n").size());
        const QByteArray record = RecoveryRecord::encode(snapshot);
        // The whole record is the base plus less than 1 KB.
        QVERIFY2(record.size() < bigBytes.size() + 1024, QByteArray::number(record.size()));
        QCOMPARE(RecoveryRecord::decode(record).document.items.at(0).second.toUtf8(), b.toBytes());
    }

    // What a damaged record still holds comes back with its byte journal
    // made: the text as the buffer held it.
    void salvageReplaysAByteJournal()
    {
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        ItemModel &m = doc.model();
        // A CRLF and a CR text, with a second item whose text will be cut.
        m.replaceItems(Items{{"t", "一二\r\nx\ry"}, {"u", "last"}});
        TextBuffer &b = *m.text(0).textBuffer();
        // Inserts a pair and a LF at 1, then removes 2 units at 5.
        b.insert(1, QStringLiteral("😀\n"));
        b.remove(5, 2);
        // Encodes straight from the model, without a stamp.
        QByteArray record = RecoveryRecord::encode(m, {}, {}, std::nullopt);
        record.chop(2); // the last text, "u", is cut
        // A record cut short does not decode; it counts as Foreign.
        QCOMPARE(RecoveryRecord::decode(record).status, RecoveryRecord::Status::Foreign);
        // Salvage still returns every complete item: "t" with its byte journal replayed, and
        // without the cut "u".
        QCOMPARE(RecoveryRecord::salvage(record), Items({{"t", b.toString()}}));
    }

    // A byte journal that does not fit its text makes the record damaged.
    void malformedByteJournalIsDamaged_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // After "a" is inserted after "一", the journal is "3,0,1;a": byte position 3 (UTF-8 takes
        // 3 bytes for "一"), 0 removed, 1 inserted, then the byte.
        QTest::newRow("intact") << "/byte-edits/t"
                                << "3,0,1;a";
        QTest::newRow("position past the end") << "/byte-edits/t"
                                               << "99,0,1;a";
        // Byte 1 falls inside the 3 bytes of "一".
        QTest::newRow("position inside a character") << "/byte-edits/t"
                                                     << "1,0,1;a";
        QTest::newRow("removal past the end") << "/byte-edits/t"
                                              << "3,99,1;a";
        // The journal claims 5 inserted bytes but gives only one.
        QTest::newRow("inserted bytes cut short") << "/byte-edits/t"
                                                  << "3,0,5;a";
        QTest::newRow("no number") << "/byte-edits/t"
                                   << "x,0,1;a";
        QTest::newRow("a negative number") << "/byte-edits/t"
                                           << "-3,0,1;a";
        QTest::newRow("two numbers") << "/byte-edits/t"
                                     << "3,1;a";
        QTest::newRow("no semicolon") << "/byte-edits/t"
                                      << "3,0,1";
        // A line journal for the same text, next to its byte journal.
        QTest::newRow("a journal by lines too") << "/edits/t"
                                                << "lf;";
    }
    void malformedByteJournalIsDamaged()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        ItemModel &m = doc.model();
        m.replaceItems(Items{{"t", "一二\r\nx"}});
        m.text(0).textBuffer()->insert(1, QStringLiteral("a"));
        // The record read as a property bag, so single keys can be rewritten.
        std::optional<PropertyBag> bag = PropertyBag::fromContents(RecoveryRecord::encode(m, {}, {}, std::nullopt));
        QVERIFY(bag);
        // Confirms the journal as encoded before the row changes it.
        QCOMPARE(bag->readText(QStringLiteral("/byte-edits/t")), QStringLiteral("3,0,1;a"));
        bag->writeText(key, value);
        const RecoveryRecord::Decoded decoded = RecoveryRecord::decode(bag->contents());
        // Only the untouched row decodes, to "一a二\r\nx". Every other row is Damaged, with a
        // problem text about the edits.
        if (QTest::currentDataTag() == QByteArray("intact")) {
            QCOMPARE(decoded.status, RecoveryRecord::Status::Ok);
            QCOMPARE(decoded.document.items, Items({{"t", "一a二\r\nx"}}));
        } else {
            QCOMPARE(decoded.status, RecoveryRecord::Status::Damaged);
            QVERIFY(decoded.problem.contains(u"edits"));
        }
    }
};

// Creates the application and runs every private slot, once for each of its data rows.
QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
