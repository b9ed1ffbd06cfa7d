#include "core/BagIndex.h"

#include "core/BagReader.h"
#include "core/Utf8Check.h"


namespace {

// A name or a text: its bytes, which must be valid UTF-8.
bool utf8String(BagReader &in, QByteArrayView &out)
{
    return in.string(out) && Utf8Check::isValid(out);
}

} // namespace

std::optional<BagIndex> BagIndex::scan(const QByteArray &bytes, quint32 maxEntries)
{
    BagReader in(bytes);
    quint8 version = 0;
    quint32 count = 0;
    if (!in.magic() || !in.u8(version) || version != PropertyBagLayout::Version || !in.u32(count)
        || count > maxEntries)
        return std::nullopt;
    // The smallest entry takes 1 + 4 + 0 + 4 bytes; a count beyond that is a lie.
    if (quint64(count) * 9 > quint64(in.remaining()))
        return std::nullopt;

    BagIndex index;
    index.m_entries.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        quint8 type = 0;
        QByteArrayView name;
        if (!in.u8(type) || !utf8String(in, name))
            return std::nullopt;
        // Valid UTF-8 names are equal exactly when their bytes are.
        if (index.m_entries.contains(name))
            return std::nullopt;
        Entry entry;
        if (type == quint8(PropertyBag::Type::Int32)) {
            quint32 raw = 0;
            if (!in.u32(raw))
                return std::nullopt;
            entry.type = PropertyBag::Type::Int32;
            entry.number = qint32(raw);
        } else if (type == quint8(PropertyBag::Type::Text)) {
            QByteArrayView text;
            if (!utf8String(in, text))
                return std::nullopt;
            entry.offset = in.offsetOf(text);
            entry.length = text.size();
        } else {
            return std::nullopt;
        }
        index.m_entries.insert(name, entry);
    }
    if (in.remaining() != 0)
        return std::nullopt;
    return index;
}

const BagIndex::Entry *BagIndex::find(QByteArrayView name) const
{
    const auto it = m_entries.constFind(name);
    return it == m_entries.constEnd() ? nullptr : &*it;
}
