// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/FsPath.h"
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "core/recovery/RecoveryKeeper.h"
#include "core/recovery/RecoveryStore.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/WholeFile.h"
#include "support/FakePrompts.h"
#include "support/ItemTyping.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A file whose name is not UTF-8 is protected like any other: the outside
// change is noticed and asked about, and its recovery record brings back
// the very same name. Qt's own conversion turns such a byte into U+FFFD,
// which names another file: one of that name lies beside it as a decoy
// and must never be read or written.
namespace {

using Items = KvelFormat::Items;

bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return fd >= 0 && ::close(fd) == 0 && ok;
}

QByteArray readBytes(const QByteArray &path)
{
    return readWholeFile(FsPath::decode(path)).value_or(QByteArray("<unreadable>"));
}

Items itemsOf(const ItemModel &m)
{
    Items out;
    for (int i = 0; i < m.count(); ++i)
        out.emplace_back(m.name(i), m.text(i).text());
    return out;
}

// The file, and the decoy at the name Qt's conversion would make of it.
struct NamedFile {
    QTemporaryDir dir;
    QByteArray bytes; // the file's name as the file system has it
    QString path;     // the same as the editor holds it
    QByteArray decoy;
    QByteArray decoyBytes = KvelFormat::pack(Items{{"decoy", "not yours"}});

    explicit NamedFile(const QByteArray &relative)
    {
        const QByteArray folder = QFile::encodeName(dir.path());
        if (relative.contains('/'))
            ::mkdir((folder + '/' + relative.left(relative.indexOf('/'))).constData(), 0755);
        bytes = folder + '/' + relative;
        path = FsPath::decode(bytes);
        decoy = QFile::encodeName(path);
        if (decoy != bytes) {
            ::mkdir(decoy.left(decoy.lastIndexOf('/')).constData(), 0755);
            writeBytes(decoy, decoyBytes);
        }
    }
    bool decoyUntouched() const { return decoy == bytes || readBytes(decoy) == decoyBytes; }
};

} // namespace

class TestFileNameBytes : public QObject
{
    Q_OBJECT

    static void names()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("plain.kvel");
        QTest::newRow("Chinese") << QByteArray("名字.kvel");
        QTest::newRow("not UTF-8") << QByteArray("n\xff.kvel");
        QTest::newRow("folder not UTF-8") << QByteArray("d\xfe\xc3/n.kvel");
    }

private Q_SLOTS:
    // Another program renames a new version over the file: the system's
    // notice arrives, the document asks, and Ctrl+S asks before it would
    // write over the other version.
    void outsideChangeIsNoticedAndAsked_data() { names(); }
    void outsideChangeIsNoticedAndAsked()
    {
        QFETCH(QByteArray, name);
        NamedFile file(name);
        QVERIFY(SafeFileWriter::write(file.path, KvelFormat::pack(Items{{"a", "text"}})).ok);
        QVERIFY(::access(file.bytes.constData(), F_OK) == 0);
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(file.path));
        QSignalSpy changed(&doc.diskWatcher(), &DiskWatcher::changedOnDisk);
        doc.model().addItem(QStringLiteral("mine"), QStringLiteral("typed"));

        const QByteArray theirs = KvelFormat::pack(Items{{"theirs", "other program"}});
        QVERIFY(writeBytes(file.bytes + ".new", theirs));
        QVERIFY(std::rename((file.bytes + ".new").constData(), file.bytes.constData()) == 0);
        QVERIFY(changed.wait(3000)); // told by the system, not by a look
        QCOMPARE(fakePrompts.fileChangedQuestions.size(), 1);
        QVERIFY(fakePrompts.fileChangedQuestions[0].text.startsWith(QStringLiteral("文件 \"") + file.path
                                                                    + QStringLiteral("\" 已被其他程序修改。")));

        fakePrompts.answers = {MessageAnswer::No};
        QVERIFY(!doc.save());
        QCOMPARE(fakePrompts.messages.size(), 1);
        QVERIFY(fakePrompts.messages[0].text.contains(QStringLiteral("已被其他程序修改，\r\n保存将覆盖")));
        QCOMPARE(readBytes(file.bytes), theirs);
        fakePrompts.answers = {MessageAnswer::Yes};
        QVERIFY(doc.save());
        QCOMPARE(readBytes(file.bytes), doc.pack());
        QVERIFY(file.decoyUntouched());
    }

    // The record names the file by its bytes: recovered, the document has
    // the same path, finds its unedited texts in that file, and saves there.
    void recoveryKeepsTheName_data() { names(); }
    void recoveryKeepsTheName()
    {
        QFETCH(QByteArray, name);
        NamedFile file(name);
        QVERIFY(SafeFileWriter::write(file.path, KvelFormat::pack(Items{{"a", "alpha"}, {"b", "beta"}})).ok);
        FakePrompts fakePrompts;
        RecoveryStore store(file.dir.filePath(QStringLiteral("recovery")));
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(file.path));
        RecoveryKeeper keeper(doc, store);
        typeInto(doc.model(), 1, QStringLiteral(" typed")); // "a" stays the file's
        QVERIFY(keeper.writeNow());

        const RecoveryStore::Loaded loaded = store.load(keeper.recordPath());
        QCOMPARE(loaded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(FsPath::encode(loaded.document.path), file.bytes);
        QCOMPARE(loaded.document.caption, doc.caption());
        QCOMPARE(loaded.document.fileState, RecoveryRecord::FileState::AsRecorded);
        QCOMPARE(loaded.document.items, itemsOf(doc.model()));

        KvelDocument restored(fakePrompts.prompts());
        RecoveryKeeper restoredKeeper(restored, store);
        restoredKeeper.adopt(loaded.document);
        QVERIFY(restored.save());
        QVERIFY(fakePrompts.messages.isEmpty());
        QCOMPARE(KvelFormat::parse(readBytes(file.bytes)).items, itemsOf(doc.model()));
        QVERIFY(file.decoyUntouched());
    }
};

QTEST_GUILESS_MAIN(TestFileNameBytes)
#include "tst_filenamebytes.moc"
