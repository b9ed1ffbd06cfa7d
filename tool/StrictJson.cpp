// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/StrictJson.h"

#include <QSet>
#include <QStringDecoder>

namespace StrictJson {

// A linear search that returns the first match; object() rejects duplicate keys, so a parsed
// object holds at most one.
const Value *Value::member(const QString &key) const
{
    for (const auto &[name, value] : object) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

namespace {

// Bounds the recursion of value, object and array: the root is depth 0, so up to 64 levels of
// nesting below it are read and the 65th fails.
constexpr int MaxDepth = 64;

// -1 marks a byte that is not a hex digit, and hex4 then fails.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over the bytes: each method advances m_pos past what it read, and on failure records a
// reason with fail() and returns false, which every caller passes straight up.
class Reader
{
public:
    explicit Reader(const QByteArray &json)
        : m_json(json)
    {
        // Only a mark before the first byte is skipped; the same bytes later in the text are not
        // whitespace and fail as an unexpected value.
        if (m_json.startsWith("\xEF\xBB\xBF"))
            m_pos = 3; // a byte-order mark before the text, not in a string
    }

    std::optional<Value> document(QString &why)
    {
        Value root;
        // The comma expression skips trailing whitespace and then demands the end of input, so "{}
        // " is accepted while "{} x" fails.
        if (!value(root, 0) || (skipSpace(), m_pos != m_json.size())) {
            // Every failing reader step sets m_error, so it is still empty only when a whole value
            // was followed by other text.
            if (m_error.isEmpty())
                m_error = QStringLiteral("unexpected text");
            // m_pos at the failure is added as a byte offset, such as "expected \":\" at byte 7".
            why = m_error + QStringLiteral(" at byte %1").arg(m_pos);
            return std::nullopt;
        }
        return root;
    }

private:
    // Returns '\0' past the end, which no branch below accepts, so an early end fails wherever it
    // occurs.
    char peek() const { return m_pos < m_json.size() ? m_json[m_pos] : '\0'; }

    // Up to n bytes from `from`, fewer at the end of the text.
    QByteArrayView slice(qsizetype from, qsizetype n) const
    {
        from = std::min(from, m_json.size());
        // Clamps both ends: with two bytes left, a 4-byte slice gives those 2, so literal compares
        // "tr" with "true" and fails instead of reading past the end.
        return QByteArrayView(m_json).sliced(from, std::min(n, m_json.size() - from));
    }

    void skipSpace()
    {
        // Only the four JSON whitespace bytes are skipped.
        while (m_pos < m_json.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_pos;
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    // No delimiter is checked after the word; "truex" passes here and fails later on the "x".
    bool literal(const char *word)
    {
        const QByteArrayView w(word);
        if (slice(m_pos, w.size()) != w)
            return fail(QStringLiteral("not a JSON value"));
        m_pos += w.size();
        return true;
    }

    bool value(Value &out, int depth)
    {
        if (depth > MaxDepth)
            return fail(QStringLiteral("nested too deeply"));
        skipSpace();
        // The first byte chooses the kind of value; anything else goes to number, which reports
        // "not a JSON value" for a byte that cannot start one.
        switch (peek()) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.type = Value::Type::String;
            return string(out.string, out.validUnicode);
        case 't':
            out.type = Value::Type::Bool, out.boolean = true;
            return literal("true");
        case 'f':
            out.type = Value::Type::Bool;
            return literal("false");
        case 'n':
            return literal("null");
        default:
            out.type = Value::Type::Number;
            return number(out.number);
        }
    }

    bool object(Value &out, int depth)
    {
        out.type = Value::Type::Object;
        // Skips the '{'; object and array are entered only when peek saw their opening byte.
        ++m_pos;
        skipSpace();
        if (peek() == '}')
            return ++m_pos, true;
        QSet<QString> keys;
        for (;;) {
            skipSpace();
            if (peek() != '"')
                return fail(QStringLiteral("expected a key"));
            QString key;
            bool valid = true;
            // Remembered so that a bad or duplicate key is reported at its opening quote rather
            // than after it.
            const qsizetype keyAt = m_pos;
            if (!string(key, valid))
                return false;
            // A key must be valid Unicode outright, while a string value is only flagged, because
            // member() looks keys up by exact text.
            if (!valid || keys.contains(key)) {
                m_pos = keyAt;
                return fail(valid ? QStringLiteral("the key \"%1\" appears twice").arg(key)
                                  : QStringLiteral("a key that is not valid Unicode"));
            }
            keys.insert(key);
            skipSpace();
            if (peek() != ':')
                return fail(QStringLiteral("expected \":\""));
            ++m_pos;
            Value member;
            if (!value(member, depth + 1))
                return false;
            // Members keep their order in the file, since object is a list of pairs.
            out.object.emplace_back(std::move(key), std::move(member));
            skipSpace();
            if (peek() == '}')
                return ++m_pos, true;
            if (peek() != ',')
                return fail(QStringLiteral("expected \",\" or \"}\""));
            ++m_pos;
        }
    }

    bool array(Value &out, int depth)
    {
        out.type = Value::Type::Array;
        ++m_pos;
        skipSpace();
        if (peek() == ']')
            return ++m_pos, true;
        for (;;) {
            Value element;
            // A trailing comma, as in "[1,]", reaches value at ']' and fails as "not a JSON
            // value".
            if (!value(element, depth + 1))
                return false;
            out.array.push_back(std::move(element));
            skipSpace();
            if (peek() == ']')
                return ++m_pos, true;
            if (peek() != ',')
                return fail(QStringLiteral("expected \",\" or \"]\""));
            ++m_pos;
        }
    }

    bool number(double &out)
    {
        const qsizetype start = m_pos;
        auto digits = [&] {
            const qsizetype from = m_pos;
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
            return m_pos > from;
        };
        // Follows the JSON grammar: an optional minus, then either a single 0 or digits, an
        // optional fraction and an optional exponent; "+1", ".5" and "1." are refused.
        if (peek() == '-')
            ++m_pos;
        // After a leading 0 no digit may follow: in "01" the number ends at "0" and the "1" fails
        // as unexpected text.
        if (peek() == '0')
            ++m_pos;
        else if (!digits())
            return fail(QStringLiteral("not a JSON value"));
        if (peek() == '.' && (++m_pos, !digits()))
            return fail(QStringLiteral("a number without digits after \".\""));
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!digits())
                return fail(QStringLiteral("a number without an exponent"));
        }
        bool ok = false;
        // Only the bytes just checked are converted; a valid form that does not fit a double, such
        // as 1e999, fails the conversion.
        out = m_json.mid(start, m_pos - start).toDouble(&ok);
        return ok || fail(QStringLiteral("a number out of range"));
    }

    int hex4()
    {
        // Fails without moving m_pos when fewer than 4 bytes remain or any byte is not a hex
        // digit.
        if (m_pos + 4 > m_json.size())
            return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(m_json[m_pos + i]);
            if (digit < 0)
                return -1;
            v = v * 16 + digit;
        }
        m_pos += 4;
        return v;
    }

    // \uXXXX, with a following \uXXXX when it is the first half of a pair.
    bool unicodeEscape(QString &out, bool &valid)
    {
        const int unit = hex4();
        if (unit < 0)
            return fail(QStringLiteral("a bad \\u escape"));
        if (QChar::isHighSurrogate(char16_t(unit)) && slice(m_pos, 2) == "\\u") {
            const qsizetype at = m_pos;
            m_pos += 2;
            const int low = hex4();
            if (low < 0)
                return fail(QStringLiteral("a bad \\u escape"));
            if (QChar::isLowSurrogate(char16_t(low))) {
                out += QChar(char16_t(unit));
                out += QChar(char16_t(low));
                return true;
            }
            m_pos = at; // the next escape stands on its own
        }
        if (QChar::isSurrogate(char16_t(unit)))
            valid = false; // a lone half of a pair is no character
        out += QChar(char16_t(unit));
        return true;
    }

    bool string(QString &out, bool &valid)
    {
        // Raw bytes are collected as runs between escapes and decoded a run at a time, so bad
        // UTF-8 only clears valid instead of failing the parse.
        ++m_pos; // the opening quote
        qsizetype runStart = m_pos;
        auto flushRun = [&] {
            // A byte-order mark at the start of a run is text, not a mark.
            QStringDecoder utf8(QStringConverter::Utf8,
                                QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
            // Stateless decoding of each run on its own is enough, because a run ends only at an
            // ASCII quote or backslash, which never falls inside a multibyte UTF-8 sequence.
            out += utf8.decode(slice(runStart, m_pos - runStart));
            if (utf8.hasError())
                valid = false;
        };
        for (;;) {
            if (m_pos >= m_json.size())
                return fail(QStringLiteral("a string without its closing quote"));
            // Read as unsigned, so bytes from 0x80 up, which may be negative as char, are not
            // taken for control characters by the test below.
            const uchar c = uchar(m_json[m_pos]);
            if (c == '"') {
                flushRun();
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return fail(QStringLiteral("a control character in a string"));
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            // The run before the backslash is decoded first so that the escaped character lands
            // after it in order.
            flushRun();
            ++m_pos;
            // At the end of input peek gives '\0', which falls to the unknown-escape failure.
            const char escape = peek();
            ++m_pos;
            switch (escape) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u':
                if (!unicodeEscape(out, valid))
                    return false;
                break;
            default:
                return fail(QStringLiteral("an unknown escape"));
            }
            // The next run starts after the escape, so its bytes are never decoded twice.
            runStart = m_pos;
        }
    }

    // Only a reference is held; parse keeps the caller's array alive for the Reader's whole life.
    const QByteArray &m_json;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace

std::optional<Value> parse(const QByteArray &json, QString &why)
{
    // A fresh Reader for each call, so no position or error carries over between parses.
    return Reader(json).document(why);
}

} // namespace StrictJson
