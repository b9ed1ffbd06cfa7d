#pragma once

#include "core/PropertyBag.h"

#include <QByteArray>
#include <QString>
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

// Fills pb in the file's order.
void fillPack(PropertyBag &pb, const ItemModel &model);
void fillPack(PropertyBag &pb, const Items &items);

// The bytes of a fresh pack: exactly fillPack followed by contents().
QByteArray pack(const ItemModel &model);
QByteArray pack(const Items &items);

} // namespace KvelFormat
