// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/PropertyBag.h"

#include "core/bytes/BagIndex.h"
#include "core/bytes/PropertyBagWriter.h"
#include "core/bytes/Utf8Check.h"

namespace {

// Decoding allocates for the worst case; the rest is given back, as a bag
// may keep its texts for a long time.
QString decodedText(QByteArrayView utf8)
{
    QString text = Utf8Check::decodeExact(utf8);
    // Example: 100 characters in a capacity above 100 + 12 + 16 = 128 are squeezed; slack up to
    // that amount is kept.
    if (text.capacity() > text.size() + text.size() / 8 + 16)
        text.squeeze();
    return text;
}

} // namespace

PropertyBag::Entry &PropertyBag::slotFor(const QString &name)
{
    // A name already present keeps its position, so rewriting it replaces the value in place. A
    // new name goes to the end under its index. The returned reference is valid only until the
    // next insertion.
    auto it = m_positions.constFind(name);
    if (it != m_positions.constEnd())
        return m_entries[size_t(*it)];
    m_positions.insert(name, int(m_entries.size()));
    // The entry is created as an empty Text; both callers set the type and value right after.
    m_entries.push_back(Entry{name, PropertyBagLayout::EntryType::Text, 0, {}});
    return m_entries.back();
}

void PropertyBag::writeInt(const QString &name, qint32 value)
{
    Entry &e = slotFor(name);
    e.type = PropertyBagLayout::EntryType::Int32;
    e.number = value;
    // The text is cleared so an entry switched from text to integer keeps no stale string, and
    // contents() estimates no text bytes for it.
    e.text.clear();
}

void PropertyBag::writeText(const QString &name, const QString &value)
{
    Entry &e = slotFor(name);
    e.type = PropertyBagLayout::EntryType::Text;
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

QString PropertyBag::readText(const QString &name) const
{
    auto it = m_positions.constFind(name);
    if (it == m_positions.constEnd())
        return {};
    const Entry &e = m_entries[size_t(*it)];
    return e.type == PropertyBagLayout::EntryType::Int32 ? QString::number(e.number) : e.text;
}

std::optional<qint32> PropertyBag::readInt(const QString &name) const
{
    auto it = m_positions.constFind(name);
    if (it == m_positions.constEnd())
        return std::nullopt;
    const Entry &e = m_entries[size_t(*it)];
    if (e.type == PropertyBagLayout::EntryType::Int32)
        return e.number;
    // A text entry is read through parseInt32, so " 42 " gives 42 and "4x" fails.
    return parseInt32(e.text);
}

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
        // Stopping once the magnitude passes 2^31 keeps a long run of digits from overflowing
        // qint64. The value 2^31 itself is let through because -2147483648 is valid.
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Only the positive side can exceed qint32 here: "2147483648" reaches 2^31 and is refused,
    // while "-2147483648" has already been negated to the minimum.
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QByteArray PropertyBag::contents() const
{
    qsizetype estimate = PropertyBagLayout::HeaderSize;
    // This is a worst-case size per entry: the type byte, two u32 lengths, and three UTF-8 bytes
    // per UTF-16 unit of name and text. Integer entries have empty text, so their second 4 bytes
    // account for the i32.
    for (const Entry &e : m_entries)
        estimate += 1 + 4 + e.name.size() * 3 + 4 + e.text.size() * 3;
    PropertyBagWriter out(quint32(m_entries.size()), estimate);
    for (const Entry &e : m_entries) {
        if (e.type == PropertyBagLayout::EntryType::Int32)
            out.writeInt(e.name, e.number);
        else
            out.writeText(e.name, e.text);
    }
    // This is empty when a name or text exceeded the u32 length limit, since take() drops
    // everything after a failure.
    return out.take();
}

std::optional<PropertyBag> PropertyBag::fromContents(const QByteArray &bytes, quint32 maxEntries)
{
    // The index is the one reader of the layout: it checks the structure,
    // the UTF-8 of every name and text and that no name comes twice; the
    // bag only decodes what it found.
    const std::optional<BagIndex> index = BagIndex::scan(bytes, maxEntries);
    if (!index)
        return std::nullopt;
    PropertyBag bag;
    bag.reserve(index->size());
    for (int i = 0; i < index->size(); ++i) {
        const BagIndex::Entry &entry = index->at(i);
        const QString name = Utf8Check::decodeExact(entry.name);
        // The index refuses duplicate names, so each write here appends and the bag keeps the
        // file's order.
        if (entry.type == PropertyBagLayout::EntryType::Int32)
            bag.writeInt(name, entry.number);
        else
            bag.writeText(name, decodedText(QByteArrayView(bytes).sliced(entry.offset, entry.length)));
    }
    return bag;
}
