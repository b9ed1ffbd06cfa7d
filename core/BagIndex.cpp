#include "core/BagIndex.h"

#include "core/PropertyBagWriter.h"
#include "core/Utf8Check.h"

#include <cstring>

namespace {

// Walks the byte form front to back; every length is checked against what
// remains before it is used.
class Scanner
{
public:
    explicit Scanner(const QByteArray &bytes)
        : m_data(bytes.constData()), m_size(bytes.size())
    {
    }

    qsizetype remaining() const { return m_size - m_pos; }

    bool u8(quint8 &v)
    {
        if (remaining() < 1)
            return false;
        v = quint8(m_data[m_pos++]);
        return true;
    }

    bool u32(quint32 &v)
    {
        if (remaining() < 4)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_data + m_pos);
        v = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        m_pos += 4;
        return true;
    }

    // A length-prefixed UTF-8 string: where it starts and how long it is.
    bool string(qsizetype &offset, qsizetype &length)
    {
        quint32 n = 0;
        if (!u32(n) || quint64(n) > quint64(remaining()))
            return false;
        offset = m_pos;
        length = qsizetype(n);
        m_pos += length;
        return Utf8Check::isValid(QByteArrayView(m_data + offset, length));
    }

    bool magic()
    {
        if (remaining() < 4 || std::memcmp(m_data, PropertyBagLayout::Magic, 4) != 0)
            return false;
        m_pos += 4;
        return true;
    }

    QByteArrayView view(qsizetype offset, qsizetype length) const { return {m_data + offset, length}; }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<BagIndex> BagIndex::scan(const QByteArray &bytes, quint32 maxEntries)
{
    Scanner in(bytes);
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
        qsizetype nameOffset = 0, nameLength = 0;
        if (!in.u8(type) || !in.string(nameOffset, nameLength))
            return std::nullopt;
        // Valid UTF-8 names are equal exactly when their bytes are.
        const QByteArrayView name = in.view(nameOffset, nameLength);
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
            if (!in.string(entry.offset, entry.length))
                return std::nullopt;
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
