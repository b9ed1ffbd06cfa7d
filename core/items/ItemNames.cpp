// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemNames.h"

#include <QSet>

namespace ItemNames {

bool fitsIndex(const QString &name)
{
    // fitsIndex only forbids emptiness and "/". Spaces are refused only by isValidUserName.
    return !name.isEmpty() && !name.contains(u'/');
}

bool isValidUserName(const QString &name)
{
    return fitsIndex(name) && !name.contains(u' ');
}

// The checks run in order, and only the first problem found is reported.
QString problemWith(const std::vector<std::pair<QString, QString>> &items)
{
    if (items.empty())
        return QStringLiteral("no items");
    if (items.size() > size_t(MaxItems))
        return QStringLiteral("more than %1 items").arg(MaxItems);
    QSet<QString> seen;
    for (const auto &item : items) {
        const QString &name = item.first;
        // Empty names are checked before fitsIndex so they get their own message.
        if (name.isEmpty())
            return QStringLiteral("an item has an empty name");
        if (!fitsIndex(name))
            return QStringLiteral("the name \"%1\" contains \"/\"").arg(name);
        // The item number counts from 1 by pointer difference, so the third item reports "item 3".
        if (!fitsLength(name))
            return QStringLiteral("the name of item %1 has %2 characters, more than %3")
                .arg(&item - items.data() + 1)
                .arg(name.size())
                .arg(MaxNameLength);
        // Each name is compared with the names before it, and the second time a name appears is
        // the one reported.
        if (seen.contains(name))
            return QStringLiteral("the name \"%1\" appears twice").arg(name);
        seen.insert(name);
    }
    return {};
}

} // namespace ItemNames
