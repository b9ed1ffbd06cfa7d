// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/BagIndex.h"

#include "core/bytes/BagReader.h"
#include "core/bytes/Utf8Check.h"

#include <QHashFunctions>

#include <bit>
#include <cstring>
#include <thread>

namespace {

// Spreads every bit of x over all 64 (a bijection, so distinct words stay
// distinct).
quint64 mixed(quint64 x)
{
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    return x ^ (x >> 32);
}

// A name or a text: its bytes, which must be valid UTF-8.
bool utf8String(BagReader &in, QByteArrayView &out)
{
    return in.string(out) && Utf8Check::isValid(out);
}

bool textsValid(const QByteArray &bytes, const BagIndex::Entry *from, const BagIndex::Entry *to)
{
    for (const BagIndex::Entry *e = from; e != to; ++e) {
        if (e->type == PropertyBagLayout::EntryType::Text
            && !Utf8Check::isValid(QByteArrayView(bytes.constData() + e->offset, e->length)))
            return false;
    }
    return true;
}

// Checking the texts is most of a load's work: a large file has the later
// texts checked on a second thread while this one checks the earlier ones.
bool allTextsValid(const QByteArray &bytes, const std::vector<BagIndex::Entry> &entries)
{
    // 4 << 20 is 4 MiB of summed entry lengths. Below that, or on one hardware thread, a single
    // pass checks everything.
    constexpr qsizetype SplitFrom = 4 << 20;
    qsizetype total = 0;
    for (const BagIndex::Entry &e : entries)
        total += e.length;
    const BagIndex::Entry *begin = entries.data();
    const BagIndex::Entry *end = begin + entries.size();
    if (total < SplitFrom || std::thread::hardware_concurrency() < 2)
        return textsValid(bytes, begin, end);
    // Walks until half the total is passed. With lengths of 3, 3 and 4 MiB (total 10), the split
    // falls before the third entry: this thread checks 6 MiB, the other 4.
    const BagIndex::Entry *split = begin;
    for (qsizetype half = 0; split != end && half < total / 2; ++split)
        half += split->length;
    bool laterValid = false;
    // The lambda captures by reference, so `laterValid` is read only after join().
    std::thread later([&] { laterValid = textsValid(bytes, split, end); });
    const bool earlierValid = textsValid(bytes, begin, split);
    later.join();
    return earlierValid && laterValid;
}

} // namespace

namespace {

// The header's rules, shared by scan() and headerFits(): the entry count
// on success.
std::optional<quint32> readHeader(BagReader &in, qint64 bytesAfterHeader, quint32 maxEntries)
{
    quint8 version = 0;
    quint32 count = 0;
    // The header is the magic, a version byte equal to PropertyBagLayout::Version, and a count of
    // at most `maxEntries`. A count of 100 then needs at least 900 bytes after the header.
    if (!in.magic() || !in.u8(version) || version != PropertyBagLayout::Version || !in.u32(count) || count > maxEntries)
        return std::nullopt;
    // The smallest entry takes 1 + 4 + 0 + 4 bytes; a count beyond that is a lie.
    if (quint64(count) * 9 > quint64(bytesAfterHeader))
        return std::nullopt;
    return count;
}

} // namespace

bool BagIndex::headerFits(QByteArrayView head, qint64 fileSize, quint32 maxEntries)
{
    // At most HeaderSize bytes of `head` are read, and the file size stands in for the bytes that
    // follow.
    const QByteArray header = head.first(std::min(head.size(), HeaderSize)).toByteArray();
    BagReader in(header);
    return readHeader(in, fileSize - HeaderSize, maxEntries).has_value();
}

std::optional<BagIndex> BagIndex::scan(const QByteArray &bytes, quint32 maxEntries)
{
    BagReader in(bytes);
    const std::optional<quint32> headerCount = readHeader(in, bytes.size() - HeaderSize, maxEntries);
    if (!headerCount)
        return std::nullopt;
    const quint32 count = *headerCount;

    BagIndex index;
    index.m_entries.reserve(size_t(count));
    // A power of two at least 2 * count + 2 slots: 5 entries give 12, rounded up to 16. Slots stay
    // at most half full, so probing always reaches an empty one. 0 means empty; any other value is
    // a position + 1.
    index.m_slots.assign(std::bit_ceil(size_t(count) * 2 + 2), 0);
    index.m_seed = QHashSeed::globalSeed();
    for (quint32 i = 0; i < count; ++i) {
        quint8 type = 0;
        QByteArrayView name;
        if (!in.u8(type) || !utf8String(in, name))
            return std::nullopt;
        Entry entry;
        entry.name = name;
        if (type == quint8(PropertyBagLayout::EntryType::Int32)) {
            quint32 raw = 0;
            if (!in.u32(raw))
                return std::nullopt;
            entry.type = PropertyBagLayout::EntryType::Int32;
            entry.number = qint32(raw);
        } else if (type == quint8(PropertyBagLayout::EntryType::Text)) {
            // Texts are checked as UTF-8 all together once the layout holds.
            QByteArrayView text;
            if (!in.string(text))
                return std::nullopt;
            // A text is kept as an offset and a length into `bytes`, not copied. That is why
            // `bytes` must outlive the index.
            entry.offset = in.offsetOf(text);
            entry.length = text.size();
        } else {
            return std::nullopt;
        }
        index.m_entries.push_back(entry);
        // A name already filed makes the whole scan fail.
        if (!index.file(int(index.m_entries.size()) - 1))
            return std::nullopt;
    }
    // Bytes left after the last entry reject the bag, as do invalid texts.
    if (in.remaining() != 0 || !allTextsValid(bytes, index.m_entries))
        return std::nullopt;
    return index;
}

size_t BagIndex::nameHash(QByteArrayView name, size_t seed)
{
    // Mixing the length in first keeps "ab" and "ab\0" apart, although both leave the same
    // zero-padded tail.
    quint64 h = mixed(seed ^ quint64(name.size()));
    const char *p = name.data();
    qsizetype left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        h = mixed(h ^ word);
    }
    quint64 tail = 0;
    if (left > 0)
        std::memcpy(&tail, p, size_t(left));
    return size_t(mixed(h ^ tail));
}

const BagIndex::Entry *BagIndex::find(QByteArrayView name) const
{
    const int position = positionOf(name, -1);
    return position < 0 ? nullptr : &m_entries[size_t(position)];
}

int BagIndex::positionOf(QByteArrayView name, int likely) const
{
    // The `likely` hint is compared first, so a caller reading names in their stored order never
    // hashes.
    if (likely >= 0 && likely < size() && m_entries[size_t(likely)].name == name)
        return likely;
    // An empty slot holds 0 and so gives -1. A default-built index, with no slots, also gives -1.
    return m_slots.empty() ? -1 : m_slots[slotOf(name)] - 1;
}

bool BagIndex::file(int position)
{
    // Valid UTF-8 names are equal exactly when their bytes are.
    int &slot = m_slots[slotOf(m_entries[size_t(position)].name)];
    if (slot != 0)
        return false;
    slot = position + 1;
    return true;
}

size_t BagIndex::slotOf(QByteArrayView name) const
{
    // Linear probing with a mask, which works because the size is a power of two. It stops at an
    // empty slot or at the slot holding the same name.
    const size_t mask = m_slots.size() - 1;
    for (size_t at = nameHash(name, m_seed) & mask;; at = (at + 1) & mask) {
        const int held = m_slots[at];
        if (held == 0 || m_entries[size_t(held - 1)].name == name)
            return at;
    }
}
