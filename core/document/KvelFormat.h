// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemText.h"
#include "core/items/StoredItem.h"
#include "core/bytes/PropertyBag.h"
#include "core/bytes/PropertyBagWriter.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class ItemModel;

// What a Kvel file holds: "/version" (int32 0), one text per item under the
// item's name in list order, then "/index" (every name followed by "/").
namespace KvelFormat {

inline const QString VersionKey = QStringLiteral("/version");
inline const QString IndexKey = QStringLiteral("/index");

using Items = std::vector<std::pair<QString, QString>>;

enum class Status { Ok, NotLegal, VersionTooNew };

struct Parsed {
    Status status = Status::NotLegal;
    Items items;          // in index order, unique names
    int refusedNames = 0; // duplicates in the index, or names past the item limit
    QString problem;      // why the file is refused, or the first refused name
};

// Validates the whole file before anything uses it.
Parsed parse(const QByteArray &bytes);

// A Kvel file's bytes, read as readWholeFile() reads them, but a file whose
// first bytes are no bag header a Kvel file can have is refused after
// reading those alone (a large file of another kind is never read whole).
std::optional<QByteArray> readFile(const QString &path, QString *why = nullptr, int *error = nullptr);
// The reason readFile() gives for such a file.
QString headerRefusal();

// The same reading, but the texts stay in the file's bytes: each item's
// text is a slice of `bytes` (checked, not decoded); only the names are
// decoded. A text that is not a slice of the file (an integer entry, or no
// entry at all) gets a small buffer of its own. The items are made as the
// model keeps them (with the file's names as their origins), so a load
// hands them over without copying.
using StoredItems = std::vector<StoredItem>;
struct Stored {
    Status status = Status::NotLegal;
    StoredItems items;
    int refusedNames = 0;
    QString problem;
};
Stored parseStored(const QByteArray &bytes);

// Fills pb in the file's order.
void fillPack(PropertyBag &pb, const ItemModel &model);
void fillPack(PropertyBag &pb, const Items &items);

// A name or text that does not fit the u32 length field of the file.
struct TooLong {
    int item = -1;       // its position; the item count for "/index"; -1: none
    bool inName = false; // the name rather than the text
    bool any() const { return item >= 0; }
};

// The bytes of a fresh pack: exactly fillPack followed by contents(). When a
// name or text does not fit (more than maxStringBytes of UTF-8), the result
// is empty and `tooLong` says which.
QByteArray pack(const ItemModel &model, TooLong *tooLong = nullptr,
                quint64 maxStringBytes = PropertyBagLayout::MaxStringBytes);
// The same bytes as a chain: untouched loaded texts stay views of the
// loaded file's bytes instead of being copied (what a save writes).
ByteChain packChain(const ItemModel &model, TooLong *tooLong = nullptr,
                    quint64 maxStringBytes = PropertyBagLayout::MaxStringBytes);
QByteArray pack(const Items &items, TooLong *tooLong = nullptr,
                quint64 maxStringBytes = PropertyBagLayout::MaxStringBytes);

} // namespace KvelFormat
