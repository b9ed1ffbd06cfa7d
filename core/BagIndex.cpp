#include "core/BagIndex.h"

#include "core/BagReader.h"
#include "core/Utf8Check.h"

#include <thread>


namespace {

// A name or a text: its bytes, which must be valid UTF-8.
bool utf8String(BagReader &in, QByteArrayView &out)
{
    return in.string(out) && Utf8Check::isValid(out);
}

bool textsValid(const QByteArray &bytes, const BagIndex::Entry *from, const BagIndex::Entry *to)
{
    for (const BagIndex::Entry *e = from; e != to; ++e) {
        if (e->type == PropertyBag::Type::Text
            && !Utf8Check::isValid(QByteArrayView(bytes.constData() + e->offset, e->length)))
            return false;
    }
    return true;
}

// Checking the texts is most of a load's work: a large file has the later
// texts checked on a second thread while this one checks the earlier ones.
bool allTextsValid(const QByteArray &bytes, const std::vector<BagIndex::Entry> &entries)
{
    constexpr qsizetype SplitFrom = 4 << 20;
    qsizetype total = 0;
    for (const BagIndex::Entry &e : entries)
        total += e.length;
    const BagIndex::Entry *begin = entries.data();
    const BagIndex::Entry *end = begin + entries.size();
    if (total < SplitFrom || std::thread::hardware_concurrency() < 2)
        return textsValid(bytes, begin, end);
    const BagIndex::Entry *split = begin;
    for (qsizetype half = 0; split != end && half < total / 2; ++split)
        half += split->length;
    bool laterValid = false;
    std::thread later([&] { laterValid = textsValid(bytes, split, end); });
    const bool earlierValid = textsValid(bytes, begin, split);
    later.join();
    return earlierValid && laterValid;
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
    index.m_entries.reserve(size_t(count));
    index.m_positions.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        quint8 type = 0;
        QByteArrayView name;
        if (!in.u8(type) || !utf8String(in, name))
            return std::nullopt;
        // Valid UTF-8 names are equal exactly when their bytes are; one
        // hash look-up both files the name and finds a second one.
        const qsizetype known = index.m_positions.size();
        index.m_positions.emplace(name, int(index.m_entries.size()));
        if (index.m_positions.size() == known)
            return std::nullopt;
        Entry entry;
        entry.name = name;
        if (type == quint8(PropertyBag::Type::Int32)) {
            quint32 raw = 0;
            if (!in.u32(raw))
                return std::nullopt;
            entry.type = PropertyBag::Type::Int32;
            entry.number = qint32(raw);
        } else if (type == quint8(PropertyBag::Type::Text)) {
            // Texts are checked as UTF-8 all together once the layout holds.
            QByteArrayView text;
            if (!in.string(text))
                return std::nullopt;
            entry.offset = in.offsetOf(text);
            entry.length = text.size();
        } else {
            return std::nullopt;
        }
        index.m_entries.push_back(entry);
    }
    if (in.remaining() != 0 || !allTextsValid(bytes, index.m_entries))
        return std::nullopt;
    return index;
}

const BagIndex::Entry *BagIndex::find(QByteArrayView name) const
{
    const int position = positionOf(name, -1);
    return position < 0 ? nullptr : &m_entries[size_t(position)];
}

int BagIndex::positionOf(QByteArrayView name, int likely) const
{
    if (likely >= 0 && likely < size() && m_entries[size_t(likely)].name == name)
        return likely;
    return m_positions.value(name, -1);
}
