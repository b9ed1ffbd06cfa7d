// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/BagIndex.h"
#include "core/document/KvelFormat.h"
#include "core/bytes/PropertyBag.h"

#include <QtTest>

namespace {

// Spaces are dropped, so byte groups can be written apart.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A small valid bag: int "/v" = 0 and text "a" = "1".
QByteArray smallBag()
{
    return hex("50424147 01 02000000"
               "01 02000000 2f76 00000000"
               "02 01000000 61 01000000 31");
}

} // namespace

class TestPropertyBag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Writing in this order must give exactly these bytes. The order of writes decides the order
    // of entries.
    void writesTheDocumentedLayout()
    {
        PropertyBag bag;
        bag.writeInt(QStringLiteral("/v"), 0);
        bag.writeText(QStringLiteral("a"), QStringLiteral("1"));
        QCOMPARE(bag.contents(), smallBag());
    }

    void rewritingANameKeepsItsPlace()
    {
        PropertyBag bag;
        bag.writeText(QStringLiteral("a"), QStringLiteral("first"));
        bag.writeInt(QStringLiteral("b"), 7);
        // The same name is written again with another type.
        bag.writeInt(QStringLiteral("a"), -2);
        // Reading the bag back checks that the rewrite did not add a second "a" entry.
        const auto back = PropertyBag::fromContents(bag.contents());
        QVERIFY(back);
        QCOMPARE(back->count(), 2);
        QCOMPARE(back->readInt(QStringLiteral("a")), std::optional<qint32>(-2));
        QCOMPARE(back->contents().mid(9, 1), QByteArray("\x01", 1)); // "a" first, now an int
    }

    // The rows hold texts that line-end conversion, a NUL terminator, BOM stripping or
    // surrogate-pair splitting would change.
    void textsRoundTripExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("crlf and lone cr") << QStringLiteral("a\r\nb\rc\n");
        QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3);
        // fromUtf16 and fromUtf8 drop a leading BOM; build it from its code unit.
        QTest::newRow("bom first") << QString(QChar(0xFEFF)) + u'x';
        QTest::newRow("chinese, nbsp, u2028") << QString::fromUtf16(u"新建项\u00A0\u2028末");
        QTest::newRow("outside the bmp") << QString::fromUtf16(u"\U0001F600");
    }
    void textsRoundTripExactly()
    {
        QFETCH(QString, text);
        PropertyBag bag;
        // The same string as both name and value tests both encodings.
        bag.writeText(text, text); // as name and as value
        const QByteArray bytes = bag.contents();
        const auto back = PropertyBag::fromContents(bytes);
        QVERIFY(back);
        QCOMPARE(back->readText(text), text);
        // Saving the bag again must give the very same bytes.
        QCOMPARE(back->contents(), bytes);
    }

    void aLeadingBomInTheFileIsPartOfTheText()
    {
        const auto bag = PropertyBag::fromContents(hex("50424147 01 01000000 02 01000000 61 04000000 efbbbf78"));
        QVERIFY(bag);
        // The leading BOM must survive as U+FEFF instead of being removed.
        QCOMPARE(bag->readText(QStringLiteral("a")), QString(QChar(0xFEFF)) + u'x');
    }

    // Each row must be refused by both PropertyBag and BagIndex.
    void refusesMalformedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << hex("50424148 01 00000000");
        QTest::newRow("wrong version") << hex("50424147 02 00000000");
        QTest::newRow("header cut") << hex("50424147 01 0000");
        QTest::newRow("count past end") << hex("50424147 01 01000000");
        QTest::newRow("huge count") << hex("50424147 01 ffffffff 01 00000000 00000000");
        QTest::newRow("name length 4 GB") << hex("50424147 01 01000000 02 ffffffff 61");
        QTest::newRow("text length 4 GB") << hex("50424147 01 01000000 02 01000000 61 ffffffff");
        QTest::newRow("int cut short") << hex("50424147 01 01000000 01 01000000 61 0000");
        QTest::newRow("unknown type") << hex("50424147 01 01000000 03 01000000 61 00000000");
        QTest::newRow("bad utf-8 name") << hex("50424147 01 01000000 01 01000000 ff 00000000");
        QTest::newRow("bad utf-8 text") << hex("50424147 01 01000000 02 01000000 61 02000000 c328");
        QTest::newRow("utf-8 cut short") << hex("50424147 01 01000000 02 01000000 61 01000000 c2");
        QTest::newRow("utf-8 surrogate") << hex("50424147 01 01000000 02 01000000 61 03000000 eda080");
        QTest::newRow("overlong utf-8") << hex("50424147 01 01000000 02 01000000 61 02000000 c0af");
        // Two entries with one name are refused, not merged.
        QTest::newRow("duplicate name") << hex("50424147 01 02000000 01 01000000 61 00000000 01 01000000 61 00000000");
        // A valid bag followed by even one extra byte is refused.
        QTest::newRow("trailing byte") << smallBag() + QByteArray(1, '\0');
        QTest::newRow("count too small") << hex("50424147 01 01000000"
                                                "01 02000000 2f76 00000000"
                                                "02 01000000 61 01000000 31");
    }
    void refusesMalformedBytes()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!PropertyBag::fromContents(bytes));
        // A second reader of the same format must agree and refuse these bytes too.
        QVERIFY(!BagIndex::scan(bytes, 1 << 20)); // the loaded file's reader
    }

    void everyPrefixOfAValidBagIsRefused()
    {
        const QByteArray bytes = smallBag();
        QVERIFY(PropertyBag::fromContents(bytes));
        QVERIFY(BagIndex::scan(bytes, 100));
        // n runs from 0 to size - 1, so every strict prefix is tried and a cut-off bag can never
        // pass. The message names the failing length.
        for (int n = 0; n < bytes.size(); ++n) {
            QVERIFY2(!PropertyBag::fromContents(bytes.left(n)), qPrintable(QString::number(n)));
            QVERIFY2(!BagIndex::scan(bytes.left(n), 100), qPrintable(QString::number(n)));
        }
    }

    // Reads convert types. An int read as text gives its decimal form, and text read as an int
    // ignores the spaces around it. A word gives nullopt, and an absent name gives an empty text
    // or nullopt.
    void readsConvertBetweenTypes()
    {
        PropertyBag bag;
        bag.writeInt(QStringLiteral("n"), -42);
        bag.writeText(QStringLiteral("t"), QStringLiteral(" 17 "));
        bag.writeText(QStringLiteral("word"), QStringLiteral("abc"));
        QCOMPARE(bag.readText(QStringLiteral("n")), QStringLiteral("-42"));
        QCOMPARE(bag.readInt(QStringLiteral("t")), std::optional<qint32>(17));
        QCOMPARE(bag.readInt(QStringLiteral("word")), std::nullopt);
        QCOMPARE(bag.readText(QStringLiteral("absent")), QString());
        QCOMPARE(bag.readInt(QStringLiteral("absent")), std::nullopt);
    }

    void parsesInt32Text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("spaces and sign") << "  -1 " << true << -1;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // -2147483648 written as an int literal would be unary minus applied to a value too large
        // for int. The LL suffix keeps it exact before the cast.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("above max") << "2147483648" << false << 0;
        QTest::newRow("below min") << "-2147483649" << false << 0;
        QTest::newRow("very long") << "99999999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("inner space") << "1 2" << false << 0;
        QTest::newRow("letters") << "1a" << false << 0;
        // Only ASCII digits count, so a fullwidth digit is refused.
        QTest::newRow("fullwidth digit") << "１" << false << 0;
    }
    void parsesInt32Text()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const auto parsed = PropertyBag::parseInt32(text);
        QCOMPARE(parsed.has_value(), ok);
        // The value is checked only for rows that parse.
        if (ok)
            QCOMPARE(*parsed, value);
    }

    // A name or text longer than its u32 length field is refused, not
    // written with a wrapped length (tested with a small limit).
    void aStringLongerThanItsLengthFieldIsRefused_data()
    {
        QTest::addColumn<KvelFormat::Items>("items");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("inName");
        // With a limit of 8 bytes, item gives the index of the item that does not fit, or -1. Here
        // the second text has 9 characters, so item is 1.
        QTest::newRow("a text") << KvelFormat::Items{{"a", "12345678"}, {"b", "123456789"}} << 1 << false;
        QTest::newRow("a name") << KvelFormat::Items{{"123456789", ""}} << 0 << true;
        // Three characters of 3 UTF-8 bytes each make 9 bytes. The limit counts bytes, not
        // characters.
        QTest::newRow("a text in UTF-8 bytes") << KvelFormat::Items{{"a", "名名名"}} << 0 << false;
        // item equals the item count, 2, which marks the index instead of an item.
        QTest::newRow("the index") << KvelFormat::Items{{"1234", ""}, {"5678", ""}} << 2 << false;
        // A name of 7 bytes and a text of exactly 8 fit, so the limit itself is allowed.
        QTest::newRow("everything fits") << KvelFormat::Items{{"1234567", "12345678"}} << -1 << false;
    }
    void aStringLongerThanItsLengthFieldIsRefused()
    {
        QFETCH(KvelFormat::Items, items);
        QFETCH(int, item);
        QFETCH(bool, inName);
        KvelFormat::TooLong tooLong;
        // On refusal, pack returns empty bytes and fills tooLong.
        const QByteArray bytes = KvelFormat::pack(items, &tooLong, 8);
        QCOMPARE(tooLong.item, item);
        QCOMPARE(bytes.isEmpty(), item >= 0);
        if (item >= 0)
            QCOMPARE(tooLong.inName, inName);
        else
            QCOMPARE(KvelFormat::parse(bytes).items, items);
    }
};

QTEST_GUILESS_MAIN(TestPropertyBag)
#include "tst_propertybag.moc"
