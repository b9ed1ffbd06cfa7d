// Damaged and extreme files: nothing may crash, eat memory, or be half-read.
#include "core/KvelDocument.h"
#include "core/KvelFormat.h"
#include "support/FakePrompts.h"

#include <QTemporaryDir>
#include <QtTest>
#include <malloc.h>

namespace {

// Builds the file through the same fillPack path a save uses. One item has a non-ASCII name and a
// text ending in CRLF, the other has an empty text. The result stays short, which matters because
// the byte-change test below tries 255 values at every position.
QByteArray smallFile()
{
    KvelFormat::Items items{{QStringLiteral("甲"), QStringLiteral("1\r\n")}, {QStringLiteral("b"), QString()}};
    PropertyBag pb;
    KvelFormat::fillPack(pb, items);
    return pb.contents();
}

// Either the reader refuses the bytes, or what it accepts packs back to a
// file that reads as the same items.
void checkRefusedOrRoundTrips(const QByteArray &bytes)
{
    // If the bag layer accepts the bytes, packing them again must give the same bytes. parse then
    // runs whatever the bag result was, so the item layer is held to the rule on its own.
    if (const auto bag = PropertyBag::fromContents(bytes))
        QCOMPARE(bag->contents(), bytes);
    const KvelFormat::Parsed parsed = KvelFormat::parse(bytes);
    // A refusal is an accepted outcome; only items that were accepted must come through a
    // pack-and-parse cycle unchanged.
    if (parsed.status != KvelFormat::Status::Ok)
        return;
    PropertyBag pb;
    KvelFormat::fillPack(pb, parsed.items);
    const KvelFormat::Parsed again = KvelFormat::parse(pb.contents());
    QCOMPARE(again.items, parsed.items);
}

} // namespace

class TestHostileFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Records every message shown instead of displaying it; load() reads the titles back from
    // here.
    FakePrompts m_prompts;

    // Loads the bytes from a file; returns the titles of the messages shown.
    QStringList load(const QByteArray &bytes, KvelDocument &doc)
    {
        // Cleared first, so the returned titles belong to this load only and not to an earlier
        // one.
        m_prompts.messages.clear();
        const QString path = m_dir.filePath(QStringLiteral("f.kvel"));
        QFile f(path);
        // Truncate stops a short prefix from keeping the tail of a longer file written earlier to
        // the same f.kvel.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        doc.load(path);
        QStringList titles;
        for (const auto &m : m_prompts.messages)
            titles << m.title;
        return titles;
    }

private Q_SLOTS:
    void everyPrefixIsRefusedWithTheMessage()
    {
        const QByteArray bytes = smallFile();
        // n runs from 0 to size-1, so every strict prefix is tried, the empty file included. Each
        // one must raise exactly one 错误 message and leave the model in its default state, so no
        // half-read items survive.
        for (int n = 0; n < bytes.size(); ++n) {
            KvelDocument doc(m_prompts.prompts());
            QCOMPARE(load(bytes.left(n), doc), QStringList{QStringLiteral("错误")});
            QVERIFY(doc.model().isPristineDefault());
        }
        KvelDocument whole(m_prompts.prompts());
        QVERIFY(load(bytes, whole).isEmpty());
        // Two items, matching what smallFile writes.
        QCOMPARE(whole.model().count(), 2);
    }

    void everySingleByteChangeIsRefusedOrRoundTrips()
    {
        const QByteArray original = smallFile();
        for (int pos = 0; pos < original.size(); ++pos) {
            // The 255 values that differ from the original at each position; a 100-byte file gives
            // 25,500 cases.
            for (int value = 0; value < 256; ++value) {
                if (char(value) == original[pos])
                    continue;
                QByteArray changed = original;
                changed[pos] = char(value);
                checkRefusedOrRoundTrips(changed);
                // A failed QCOMPARE inside the helper only returns from the helper. The failure is
                // therefore caught here and reported with the position and the value that caused
                // it.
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
            // XOR with 0xff changes every bit, so each position gets one value that surely
            // differs. A silent load must yield at least one item; otherwise exactly one of the
            // two titles must appear.
            changed[pos] = char(changed[pos] ^ 0xff);
            KvelDocument doc(m_prompts.prompts());
            const QStringList titles = load(changed, doc);
            if (titles.isEmpty())
                QVERIFY(doc.model().count() >= 1);
            else
                QVERIFY(titles == QStringList{QStringLiteral("错误")} || titles == QStringList{QStringLiteral("版本不被支持")});
        }
    }

    void aHugeLengthIsRefusedWithoutAllocatingIt()
    {
        // One text entry that claims 4 GB.
        const QByteArray bytes = QByteArray::fromHex("504241470101000000020100000061ffffffff") + QByteArray(16, 'x');
        // uordblks is glibc's count of bytes in use by malloc. Growth below 1 MiB shows the
        // refusal came without allocating the claimed size.
        const size_t before = mallinfo2().uordblks;
        QVERIFY(!PropertyBag::fromContents(bytes));
        const size_t after = mallinfo2().uordblks;
        QVERIFY(after < before + 1024 * 1024);
        KvelDocument doc(m_prompts.prompts());
        QCOMPARE(load(bytes, doc), QStringList{QStringLiteral("错误")});
    }

    void aHundredMegabyteTextLoads()
    {
        // 100 Mi QChars; the loaded text must keep every one of them.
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
        // Each name is the index padded with 名 to 255 QChars; item 7, for example, is "7" followed
        // by 254 名.
        for (int i = 0; i < 32767; ++i)
            items.emplace_back(QString::number(i).leftJustified(255, u'名'), QString());
        PropertyBag pb;
        KvelFormat::fillPack(pb, items);
        KvelDocument doc(m_prompts.prompts());
        QVERIFY(load(pb.contents(), doc).isEmpty());
        QCOMPARE(doc.model().count(), 32767);
        // The last index, 32766, shows the final item arrived with its full name length.
        QCOMPARE(doc.model().name(32766).size(), 255);
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
