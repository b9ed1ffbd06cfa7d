// SPDX-License-Identifier: GPL-3.0-or-later
// The import's JSON reader on its own: what it keeps exactly, what it
// refuses and where, and how it marks text that is no Unicode.
#include "tool/StrictJson.h"

#include <QtTest>

namespace {

// A value written back in one canonical form: strings with every character
// outside printable ASCII as \uXXXX (UTF-16 units), followed by "!" when
// the reader marked them as not valid Unicode.
QString describe(const StrictJson::Value &value)
{
    using T = StrictJson::Value::Type;
    // Only a value outside the listed types reaches the final empty return.
    switch (value.type) {
    case T::Null:
        return QStringLiteral("null");
    case T::Bool:
        return value.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case T::Number:
        // 17 significant digits print a double exactly; -0.5e1 prints as "-5".
        return QString::number(value.number, 'g', 17);
    case T::String: {
        QString out = QStringLiteral("\"");
        // Escaping works per UTF-16 unit, and the quote and the backslash are escaped too.
        for (const QChar c : value.string)
            out += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\')
                ? QString(c)
                : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        // A "!" after the closing quote marks a string the reader flagged as not valid Unicode.
        return out + (value.validUnicode ? QStringLiteral("\"") : QStringLiteral("\"!"));
    }
    case T::Array: {
        QStringList parts;
        for (const StrictJson::Value &element : value.array)
            parts << describe(element);
        return u'[' + parts.join(u',') + u']';
    }
    case T::Object: {
        QStringList parts;
        // Members are printed in the order the object holds them; the row "members keep their
        // order" needs "b" before "a".
        for (const auto &[key, member] : value.object) {
            StrictJson::Value name;
            name.type = T::String;
            name.string = key;
            // The key goes through describe as a string Value, so keys are escaped the same way as
            // strings.
            parts << describe(name) + u':' + describe(member);
        }
        return u'{' + parts.join(u',') + u'}';
    }
    }
    return {};
}

QByteArray nested(const char *open, const char *close, int depth)
{
    // Builds depth openers, then "0", then depth closers; nested("[", "]", 2) gives "[[0]]".
    return QByteArray(open).repeated(depth) + "0" + QByteArray(close).repeated(depth);
}

} // namespace

class TestStrictJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: the JSON text and what the reader makes of it, or "error: "
    // and the reason it gives.
    void readsExactlyOrRefuses_data()
    {
        // Each row gives the JSON text and either what the reader reads from it or "error: "
        // followed by the start of its reason.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("members keep their order")
            << QByteArray(R"({"b":[1,true,null],"a":"x"})") << R"({"b":[1,true,null],"a":"x"})";
        QTest::newRow("white space around") << QByteArray(" \t\r\n[ ] \n") << "[]";

        // Byte 7 is the opening quote of the second "a".
        QTest::newRow("a key twice")
            << QByteArray(R"({"a":1,"a":2})") << R"(error: the key "a" appears twice at byte 7)";
        QTest::newRow("a key twice, spelled differently")
            << QByteArray(R"({"a":1,"\u0061":2})") << R"(error: the key "a" appears twice)";
        QTest::newRow("a key twice in a nested object")
            << QByteArray(R"([{"k":{"x":1,"x":1}}])") << R"(error: the key "x" appears twice)";
        // Keys are checked for repeats only within one object.
        QTest::newRow("one key in two objects") << QByteArray(R"([{"a":1},{"a":2}])") << R"([{"a":1},{"a":2}])";
        // Keys are compared case by case, so "a" and "A" are two different keys.
        QTest::newRow("keys differing in case") << QByteArray(R"({"a":1,"A":2})") << R"({"a":1,"A":2})";

        // A matched pair keeps the string valid; describe prints it as its two UTF-16 units.
        QTest::newRow("a pair of surrogates") << QByteArray(R"("\ud83d\ude00")") << R"("\ud83d\ude00")";
        // A lone or reversed surrogate is kept as it stands but marks the string, and an escape
        // that follows it still decodes.
        QTest::newRow("a lone high surrogate") << QByteArray(R"("x\ud800")") << R"("x\ud800"!)";
        QTest::newRow("a lone low surrogate") << QByteArray(R"("\udc00x")") << R"("\udc00x"!)";
        QTest::newRow("a high surrogate before another escape") << QByteArray(R"("\ud800\u0041")") << R"("\ud800A"!)";
        QTest::newRow("a reversed pair") << QByteArray(R"("\ude00\ud83d")") << R"("\ude00\ud83d"!)";
        // In a key, a lone surrogate is an error rather than a mark.
        QTest::newRow("a lone surrogate in a key")
            << QByteArray(R"({"\udfff":1})") << "error: a key that is not valid Unicode";
        // Bytes that are not UTF-8 become U+FFFD and mark the string; a surrogate encoded in UTF-8
        // gives one replacement per byte.
        QTest::newRow("bytes that are not UTF-8") << QByteArray("[\"a\xff\"]") << R"(["a\ufffd"!])";
        QTest::newRow("a surrogate encoded as UTF-8") << QByteArray("\"\xed\xa0\x80\"") << R"("\ufffd\ufffd\ufffd"!)";

        // A byte-order mark at the very start of the text is skipped.
        QTest::newRow("a byte-order mark before the text") << QByteArray("\xEF\xBB\xBF{\"a\":1}") << R"({"a":1})";
        // Inside a string, U+FEFF is kept wherever it appears, whether raw, after an escape or
        // written as an escape.
        QTest::newRow("U+FEFF opening a string stays") << QByteArray("\"\xEF\xBB\xBFx\"") << R"("\ufeffx")";
        QTest::newRow("U+FEFF after an escape stays") << QByteArray("\"\\n\xEF\xBB\xBF\"") << R"("\u000a\ufeff")";
        QTest::newRow("U+FEFF as an escape stays") << QByteArray(R"("\ufeff")") << R"("\ufeff")";
        // Only one leading mark is skipped; the second one, at byte 3, is not a JSON value.
        QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                            "1")
                                              << "error: not a JSON value at byte 3";

        // describe prints arrays without spaces, so the accepted input reads back exactly as it
        // was written.
        QTest::newRow("64 arrays deep") << nested("[", "]", 64) << QString::fromLatin1(nested("[", "]", 64));
        // The limit is 64 levels; one level more is refused.
        QTest::newRow("65 arrays deep") << nested("[", "]", 65) << "error: nested too deeply at byte 65";
        QTest::newRow("65 objects deep") << nested("{\"k\":", "}", 65) << "error: nested too deeply";
        // A million levels report the same byte as 65, so reading stops at the limit rather than
        // scanning the whole input.
        QTest::newRow("a million arrays deep") << nested("[", "]", 1000000) << "error: nested too deeply at byte 65";

        // The reader does not check which type a member should have; each value keeps the type it
        // was written with.
        QTest::newRow("a number where a string belongs")
            << QByteArray(R"({"name":1,"text":"1"})") << R"({"name":1,"text":"1"})";
        QTest::newRow("true where a string belongs") << QByteArray(R"({"name":true})") << R"({"name":true})";
        QTest::newRow("a negative fraction with exponent") << QByteArray("-0.5e1") << "-5";
        // The reader takes "0" as the whole value, so the "1" at byte 1 counts as text after it.
        QTest::newRow("a leading zero") << QByteArray("01") << "error: unexpected text at byte 1";
        QTest::newRow("a bare minus") << QByteArray("-") << "error: not a JSON value";
        QTest::newRow("a point without digits") << QByteArray("1.") << "error: a number without digits after";
        // A number outside the range of a double is refused.
        QTest::newRow("a number too large") << QByteArray("1e400") << "error: a number out of range";

        // White space after the value is skipped, so the offset points at the "x" at byte 3.
        QTest::newRow("text after the value") << QByteArray("{} x") << "error: unexpected text at byte 3";
        QTest::newRow("a raw tab in a string") << QByteArray("\"a\tb\"") << "error: a control character in a string";
        QTest::newRow("an unknown escape") << QByteArray(R"("\x")") << "error: an unknown escape";
        QTest::newRow("a short \\u escape") << QByteArray(R"("\u12")") << "error: a bad \\u escape";
        QTest::newRow("an unclosed string") << QByteArray("\"abc") << "error: a string without its closing quote";
        // Empty input is refused at byte 0.
        QTest::newRow("nothing") << QByteArray() << "error: not a JSON value at byte 0";
    }
    void readsExactlyOrRefuses()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString why;
        const std::optional<StrictJson::Value> value = StrictJson::parse(json, why);
        if (expected.startsWith(QStringLiteral("error: "))) {
            // If parsing succeeds when it should fail, the message shows what was read.
            QVERIFY2(!value, qPrintable(value ? describe(*value) : QString()));
            // Only the start of the reason is compared, so a row may leave out a trailing detail
            // such as " at byte 7". mid(7) strips the "error: " prefix.
            QVERIFY2(why.startsWith(expected.mid(7)), qPrintable(why));
        } else {
            QVERIFY2(value, qPrintable(why));
            QCOMPARE(describe(*value), expected);
        }
    }

    void aMemberIsFoundByItsExactKey()
    {
        QString why;
        const std::optional<StrictJson::Value> value = StrictJson::parse(R"({"name":"a","Name":"b"})", why);
        QVERIFY(value);
        // member() matches keys exactly, case included. It returns a pointer, which is null when
        // no key matches.
        QCOMPARE(value->member(QStringLiteral("Name"))->string, QStringLiteral("b"));
        QCOMPARE(value->member(QStringLiteral("name"))->string, QStringLiteral("a"));
        QCOMPARE(value->member(QStringLiteral("NAME")), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestStrictJson)
#include "tst_strictjson.moc"
