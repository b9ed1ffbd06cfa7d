// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/bytes/BagLayout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// The entries of a property bag's byte form, found without decoding them:
// each text value is a checked slice of the bytes. This is the one reader
// of the layout: it accepts exactly the byte form PropertyBag writes (every
// name and text valid UTF-8, no name twice, nothing left over), and
// PropertyBag::fromContents decodes what it found.
class BagIndex
{
public:
    struct Entry {
        QByteArrayView name; // into the scanned bytes
        PropertyBagLayout::EntryType type = PropertyBagLayout::EntryType::Text;
        qint32 number = 0;    // an Int32 entry's value
        qsizetype offset = 0; // a Text entry's UTF-8, in the scanned bytes
        qsizetype length = 0;
    };

    // bytes must outlive the index: names are kept as views into it.
    static std::optional<BagIndex> scan(const QByteArray &bytes, quint32 maxEntries);

    // The bytes a bag's header takes: magic, layout version, entry count.
    static constexpr qsizetype HeaderSize = 9;
    // Whether a file of `fileSize` bytes that starts with `head` (its first
    // HeaderSize bytes or fewer) can be such a bag: the magic, the layout
    // version and a count of at most maxEntries that the size can hold.
    // scan() refuses every file this refuses, so a reader asks this first
    // and never reads the rest of a file that is no bag.
    static bool headerFits(QByteArrayView head, qint64 fileSize, quint32 maxEntries);

    // nullptr when no entry has this name (given as UTF-8).
    const Entry *find(QByteArrayView name) const;
    // The position of the entry with this name, or -1. A file written in
    // order has its items where the index lists them, so `likely` is tried
    // first and most names need no hashing.
    int positionOf(QByteArrayView name, int likely) const;
    const Entry &at(int position) const { return m_entries[size_t(position)]; }
    int size() const { return int(m_entries.size()); }

    // The hash that places names in the table. Every byte is fully mixed
    // into it, so which names share a slot depends on the seed (one per
    // process) and a file cannot be made of names that all fall into one.
    static size_t nameHash(QByteArrayView name, size_t seed);

private:
    // Files the entry at `position` under its name; false when an entry of
    // that name is filed already.
    bool file(int position);
    // The slot that holds this name, or the empty slot where it would go.
    size_t slotOf(QByteArrayView name) const;

    std::vector<Entry> m_entries; // in the file's order
    // Entry positions by name, open addressing: a slot holds position + 1,
    // 0 when empty. Qt's byte hash costs more than the rest of the scan.
    std::vector<int> m_slots;
    size_t m_seed = 0;
};
