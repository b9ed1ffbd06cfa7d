// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/PropertyBag.h"

#include "core/BagReader.h"
#include "core/PropertyBagWriter.h"

#include <QStringDecoder>
#include <cstring>

namespace {


// Decodes a name or a text. A byte-order mark at the start of a text is
// part of the text; a sequence cut off at the end of a text is an error, not
// left pending.
class TextDecoder
{
public:
    // Reads one string's bytes through in and decodes them as UTF-8; false if the read fails or
    // the bytes hold a decoding error.
    bool string(BagReader &in, QString &out)
    {
        QByteArrayView bytes;
        if (!in.string(bytes))
            return false;
        // Reset for each string, so a bad string cannot carry decoder state into the next one.
        m_decoder.resetState();
        out = m_decoder.decode(bytes);
        // The decoder allocates for the worst case; give the rest back, as a
        // document keeps every text for its whole life.
        if (out.capacity() > out.size() + out.size() / 8 + 16)
            out.squeeze();
        return !m_decoder.hasError();
    }

private:
    QStringDecoder m_decoder{QStringConverter::Utf8,
                             QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless};
};

} // namespace

// Returns the existing entry for name, keeping its place, or appends a new text entry. Entries
// therefore stay in first-write order, which contents() follows.
PropertyBag::Entry &PropertyBag::slotFor(const QString &name)
{
    auto it = m_positions.constFind(name);
    if (it != m_positions.constEnd())
        return m_entries[size_t(*it)];
    m_positions.insert(name, int(m_entries.size()));
    m_entries.push_back(Entry{name, Type::Text, 0, {}});
    return m_entries.back();
}

void PropertyBag::writeInt(const QString &name, qint32 value)
{
    Entry &e = slotFor(name);
    e.type = Type::Int32;
    e.number = value;
    // The unused field is reset, so an entry that switches kind carries no leftover value.
    e.text.clear();
}

void PropertyBag::writeText(const QString &name, const QString &value)
{
    Entry &e = slotFor(name);
    e.type = Type::Text;
    e.number = 0;
    e.text = value;
}

void PropertyBag::reserve(int entries)
{
    m_entries.reserve(size_t(entries));
    m_positions.reserve(entries);
}

bool PropertyBag::contains(const QString &name) const
{
    return m_positions.contains(name);
}

// A missing name and an empty text both give an empty string; contains() tells them apart. An
// Int32 entry comes back in decimal, so -5 reads as "-5".
QString PropertyBag::readText(const QString &name) const
{
    auto it = m_positions.constFind(name);
    if (it == m_positions.constEnd())
        return {};
    const Entry &e = m_entries[size_t(*it)];
    return e.type == Type::Int32 ? QString::number(e.number) : e.text;
}

// nullopt for a missing name. A text entry is parsed, so the text " 7" reads as 7.
std::optional<qint32> PropertyBag::readInt(const QString &name) const
{
    auto it = m_positions.constFind(name);
    if (it == m_positions.constEnd())
        return std::nullopt;
    const Entry &e = m_entries[size_t(*it)];
    if (e.type == Type::Int32)
        return e.number;
    return parseInt32(e.text);
}

// Accepts optional spaces around an optional sign and decimal digits only: " -12 " gives -12,
// while "", "+", "1e3" and "3 4" give nullopt.
std::optional<qint32> PropertyBag::parseInt32(const QString &text)
{
    qsizetype i = 0, end = text.size();
    while (i < end && text[i] == u' ')
        ++i;
    while (end > i && text[end - 1] == u' ')
        --end;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == end)
        return std::nullopt;
    qint64 value = 0;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Stops once the magnitude passes 2^31, so value never overflows qint64. 2^31 itself is
        // kept so that "-2147483648" fits, while "2147483648" is refused below.
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

// Writes the entries in their stored order through PropertyBagWriter. The estimate allows three
// UTF-8 bytes per UTF-16 unit, and the writer grows if that is short.
QByteArray PropertyBag::contents() const
{
    qsizetype estimate = PropertyBagLayout::HeaderSize;
    for (const Entry &e : m_entries)
        estimate += 1 + 4 + e.name.size() * 3 + 4 + e.text.size() * 3;
    PropertyBagWriter out(quint32(m_entries.size()), estimate);
    for (const Entry &e : m_entries) {
        if (e.type == Type::Int32)
            out.writeInt(e.name, e.number);
        else
            out.writeText(e.name, e.text);
    }
    return out.take();
}

// All or nothing: a bad header, an entry count above maxEntries, an unknown type byte, a repeated
// name, broken UTF-8, a short read or any trailing byte gives nullopt.
std::optional<PropertyBag> PropertyBag::fromContents(const QByteArray &bytes, quint32 maxEntries)
{
    BagReader in(bytes);
    TextDecoder decode;
    quint8 version = 0;
    quint32 count = 0;
    if (!in.magic() || !in.u8(version) || version != PropertyBagLayout::Version || !in.u32(count)
        || count > maxEntries)
        return std::nullopt;
    // The smallest entry takes 1 + 4 + 0 + 4 bytes; a count beyond that is a lie.
    if (quint64(count) * 9 > quint64(in.remaining()))
        return std::nullopt;

    PropertyBag bag;
    bag.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        quint8 type = 0;
        QString name;
        if (!in.u8(type) || !decode.string(in, name) || bag.contains(name))
            return std::nullopt;
        if (type == quint8(Type::Int32)) {
            quint32 raw = 0;
            if (!in.u32(raw))
                return std::nullopt;
            bag.writeInt(name, qint32(raw));
        } else if (type == quint8(Type::Text)) {
            QString text;
            if (!decode.string(in, text))
                return std::nullopt;
            bag.writeText(name, text);
        } else {
            return std::nullopt;
        }
    }
    if (in.remaining() != 0)
        return std::nullopt;
    return bag;
}
