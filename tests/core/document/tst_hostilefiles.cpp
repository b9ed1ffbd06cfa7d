// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and extreme files: nothing may crash, eat memory, or be half-read.
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "support/BytesRead.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include "core/items/ItemModel.h"
#include "core/files/WholeFile.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray smallFile()
{
    return kvelFixture({{QStringLiteral("甲"), QStringLiteral("1\r\n")}, {QStringLiteral("b"), QString()}});
}

// Either the reader refuses the bytes, or what it accepts packs back to a
// file that reads as the same items.
void checkRefusedOrRoundTrips(const QByteArray &bytes)
{
    if (const auto bag = PropertyBag::fromContents(bytes))
        QCOMPARE(bag->contents(), bytes);
    const KvelFormat::Parsed parsed = KvelFormat::parse(bytes);
    if (parsed.status != KvelFormat::Status::Ok)
        return;
    PropertyBag pb;
    KvelFormat::fillPack(pb, parsed.items);
    const KvelFormat::Parsed again = KvelFormat::parse(pb.contents());
    QCOMPARE(again.items, parsed.items);
}

// A valid file whose bag holds one entry more than a Kvel file can: the
// version, one item, the index and 32,767 unnamed extras.
QByteArray tooManyEntries()
{
    PropertyBag pb;
    pb.writeInt(KvelFormat::VersionKey, 0);
    pb.writeText(QStringLiteral("a"), QStringLiteral("1"));
    for (int i = 0; i < ItemModel::MaxItems; ++i)
        pb.writeText(QString::number(i), QString());
    pb.writeText(KvelFormat::IndexKey, QStringLiteral("a/"));
    return pb.contents();
}

} // namespace

class TestHostileFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePrompts m_prompts;

    // Loads the bytes from a file; returns the titles of the messages shown.
    QStringList load(const QByteArray &bytes, KvelDocument &doc)
    {
        m_prompts.messages.clear();
        const QString path = m_dir.filePath(QStringLiteral("f.kvel"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        doc.load(path);
        QStringList titles;
        for (const auto &m : m_prompts.messages)
            titles << m.title;
        return titles;
    }

    // Puts something that is not a readable Kvel file at `path`.
    bool plant(const QString &kind, const QString &path)
    {
        const QByteArray p = QFile::encodeName(path);
        QFile::remove(path);
        if (kind == u"fifo")
            return ::mkfifo(p.constData(), 0644) == 0;
        if (kind == u"folder")
            return QDir().mkpath(path);
        if (kind == u"sparse") { // 64 GB that take no room on the disk
            writeAll(path, {});
            return ::truncate(p.constData(), qint64(64) << 30) == 0;
        }
        if (kind == u"entries") {
            writeAll(path, tooManyEntries());
            return true;
        }
        return QFile::link(kind, path); // a device, through a symlink
    }

private Q_SLOTS:
    // Special, endless, huge and overfull files are refused at once, by the
    // load, the reload and the close check, without hanging or aborting.
    void specialAndHugeFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO without a writer") << "fifo";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("/dev/urandom") << "/dev/urandom";
        QTest::newRow("folder") << "folder";
        QTest::newRow("sparse 64 GB") << "sparse";
        QTest::newRow("more entries than a Kvel file holds") << "entries";
    }
    void specialAndHugeFilesAreRefusedAtOnce()
    {
        QFETCH(QString, kind);
        const QString path = m_dir.filePath(QStringLiteral("hostile-") + kind.mid(kind.lastIndexOf(u'/') + 1));
        const QString good = m_dir.filePath(QStringLiteral("good.kvel"));
        writeAll(good, smallFile());
        QVERIFY(plant(kind, path));
        if (kind != u"entries")
            QVERIFY(!readWholeFile(path));

        FakePrompts fakePrompts;
        KvelDocument first(fakePrompts.prompts()); // Ctrl+O or the command line
        first.load(path);
        QVERIFY(first.model().isPristineDefault());

        KvelDocument open(fakePrompts.prompts()); // F5 and the close check, after the file changed
        open.load(good);
        QFile::remove(good);
        QFile::rename(path, good);
        open.reload();
        QCOMPARE(open.model().count(), 2);
        QVERIFY(!open.matchesFile(good));
        // Its items are still what it loaded: nothing to lose, nothing asked.
        QVERIFY(open.queryClose());

        QStringList titles;
        for (const auto &m : fakePrompts.messages)
            titles << m.title;
        QCOMPARE(titles, (QStringList{"错误", "错误"}));
        QDir(good).removeRecursively();
        QFile::remove(good);
    }

    // A large file of another kind is refused from its first bytes, never
    // read whole first: the bag's magic, its layout version and an entry
    // count that a Kvel file can have and the file's size can hold. The
    // file is sparse, and what the load read is counted by the system.
    void aLargeFileOfAnotherKindIsRefusedFromItsFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("another kind of file") << QByteArray("\x7f"
                                                            "ELF\2\1\1\0",
                                                            8);
        QTest::newRow("another layout version") << QByteArray::fromHex("504241470204000000");
        QTest::newRow("more entries than a Kvel file holds") << QByteArray::fromHex("504241470102800000");
    }
    void aLargeFileOfAnotherKindIsRefusedFromItsFirstBytes()
    {
        QFETCH(QByteArray, head);
        const QString path = m_dir.filePath(QStringLiteral("large.bin"));
        writeAll(path, head);
        QVERIFY(::truncate(QFile::encodeName(path).constData(), qint64(1) << 30) == 0);
        KvelDocument doc(m_prompts.prompts());
        m_prompts.messages.clear();
        const qint64 read = bytesReadBy([&] { doc.load(path); });
        QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QString::number(read)));
        QCOMPARE(m_prompts.messages.size(), 1);
        QCOMPARE(m_prompts.messages[0].text, "文件 \"" + path + "\" 不是合法的 Kvel 文件！");
        QVERIFY(doc.model().isPristineDefault());
        QFile::remove(path);
    }

    // A name of ten million characters (from a file written elsewhere) is
    // drawn shortened; the item keeps it whole for renaming and searching,
    // and a pack writes it whole (a save refuses it, never cuts it).
    void aHugeNameIsDrawnShortened()
    {
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        const QString huge = QString(10'000'000, u'名') + QStringLiteral("end");
        model.replaceItems(std::vector<std::pair<QString, QString>>{{ItemModel::DefaultName, QString()},
                                                                    {huge, QStringLiteral("text")}});
        const QModelIndex index = model.index(1);
        const QString shown = model.data(index, Qt::DisplayRole).toString();
        QCOMPARE(shown.size(), ItemModel::ShownNameLength + 1);
        QVERIFY(huge.startsWith(shown.chopped(1)));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QCOMPARE(model.name(1), huge);
        QCOMPARE(KvelFormat::parse(KvelFormat::pack(model)).items[1].first, huge);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), ItemModel::DefaultName);
    }

    void everyPrefixIsRefusedWithTheMessage()
    {
        const QByteArray bytes = smallFile();
        for (int n = 0; n < bytes.size(); ++n) {
            KvelDocument doc(m_prompts.prompts());
            QCOMPARE(load(bytes.left(n), doc), QStringList{QStringLiteral("错误")});
            QVERIFY(doc.model().isPristineDefault());
        }
        KvelDocument whole(m_prompts.prompts());
        QVERIFY(load(bytes, whole).isEmpty());
        QCOMPARE(whole.model().count(), 2);
    }

    void everySingleByteChangeIsRefusedOrRoundTrips()
    {
        const QByteArray original = smallFile();
        for (int pos = 0; pos < original.size(); ++pos) {
            for (int value = 0; value < 256; ++value) {
                if (char(value) == original[pos])
                    continue;
                QByteArray changed = original;
                changed[pos] = char(value);
                checkRefusedOrRoundTrips(changed);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("byte %1 set to %2").arg(pos).arg(value)));
            }
        }
    }

    void aChangedByteThroughTheLoaderShowsAMessageOrLoads()
    {
        const QByteArray original = smallFile();
        for (int pos = 0; pos < original.size(); ++pos) {
            QByteArray changed = original;
            changed[pos] = char(changed[pos] ^ 0xff);
            KvelDocument doc(m_prompts.prompts());
            const QStringList titles = load(changed, doc);
            if (titles.isEmpty())
                QVERIFY(doc.model().count() >= 1);
            else
                QVERIFY(titles == QStringList{QStringLiteral("错误")}
                        || titles == QStringList{QStringLiteral("版本不被支持")});
        }
    }

    void aHugeLengthIsRefusedWithoutAllocatingIt()
    {
        // One text entry that claims 4 GB.
        const QByteArray bytes = QByteArray::fromHex("504241470101000000020100000061ffffffff") + QByteArray(16, 'x');
        const size_t before = mallinfo2().uordblks;
        QVERIFY(!PropertyBag::fromContents(bytes));
        const size_t after = mallinfo2().uordblks;
        QVERIFY(after < before + 1024 * 1024);
        KvelDocument doc(m_prompts.prompts());
        QCOMPARE(load(bytes, doc), QStringList{QStringLiteral("错误")});
    }

    void aHundredMegabyteTextLoads()
    {
        const QString big(100 * 1024 * 1024, u'x');
        PropertyBag pb;
        KvelFormat::fillPack(pb, KvelFormat::Items{{QStringLiteral("big"), big}});
        KvelDocument doc(m_prompts.prompts());
        QVERIFY(load(pb.contents(), doc).isEmpty());
        QCOMPARE(doc.model().text(0).text().size(), big.size());
    }

    void theMostItemsWithLongNamesLoad()
    {
        KvelFormat::Items items;
        for (int i = 0; i < 32767; ++i)
            items.emplace_back(QString::number(i).leftJustified(255, u'名'), QString());
        PropertyBag pb;
        KvelFormat::fillPack(pb, items);
        KvelDocument doc(m_prompts.prompts());
        QVERIFY(load(pb.contents(), doc).isEmpty());
        QCOMPARE(doc.model().count(), 32767);
        QCOMPARE(doc.model().name(32766).size(), 255);
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
