// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/bytes/BagLayout.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

// A store of named, typed values with a deterministic byte form (see
// BagLayout.h). Entries are kept in the order of their first write;
// writing a name again replaces its value in place. Names compare
// case-sensitively.
class PropertyBag
{
public:
    void writeInt(const QString &name, qint32 value);
    void writeText(const QString &name, const QString &value);

    bool contains(const QString &name) const;
    // An absent name reads as "", an integer as its decimal text.
    QString readText(const QString &name) const;
    // Absent names and texts that are not a 32-bit decimal number fail.
    std::optional<qint32> readInt(const QString &name) const;

    int count() const { return int(m_entries.size()); }
    void reserve(int entries);

    QByteArray contents() const;
    // Strict: anything but exactly the layout above is refused, and so is a
    // count of entries above maxEntries, before any entry is read.
    static std::optional<PropertyBag> fromContents(const QByteArray &bytes,
                                                   quint32 maxEntries = std::numeric_limits<quint32>::max());

    // Integer reading of a text: optional surrounding spaces, optional sign,
    // decimal digits that fit in 32 bits.
    static std::optional<qint32> parseInt32(const QString &text);

private:
    struct Entry {
        QString name;
        PropertyBagLayout::EntryType type;
        qint32 number = 0;
        QString text;
    };
    Entry &slotFor(const QString &name);

    std::vector<Entry> m_entries;
    QHash<QString, int> m_positions;
};
