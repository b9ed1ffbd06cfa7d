#pragma once

#include "core/FileStamp.h"
#include "core/KvelFormat.h"

#include <QByteArray>
#include <QString>
#include <optional>

class ItemModel;

// The recovery record of one open document: what it takes to rebuild the
// document exactly after a crash. Its bytes are a property bag:
//   "/kvel-recovery"  int 1 (format of the record; anything else is foreign)
//   "/path", "/caption", "/current" (int, -1 for none)
//   "/base"     the stamp of the file the record refers to, or empty
//   "/names"    every item name followed by "/", in list order
//   "/origins"  per item, followed by "/": the name under which its text
//               stands in the file at "/path", or empty when the record
//               holds the text itself, under the item's name
// Only edited and new items carry their text, so a record of a large
// document with one edited item stays small; recovery then needs the file
// to be exactly the one stamped in "/base".
namespace RecoveryRecord {

inline constexpr qint32 FormatVersion = 1;

// `path`: the document's file, empty for an untitled one. `base`: the stamp
// of that file when every unedited item still matches it; without one every
// text goes into the record.
QByteArray encode(const ItemModel &model, const QString &path, const QString &caption,
                  const std::optional<FileStamp> &base);

struct RecoveredDocument {
    QString path; // empty for an untitled document
    QString caption;
    int currentPosition = -1;
    KvelFormat::Items items;
};

enum class Status {
    Ok,
    Unreadable,  // the record cannot be read
    Foreign,     // not a recovery record of this format
    Damaged,     // a recovery record that does not hold together
    FileChanged, // it refers to a file that is gone or no longer the same
};

struct Decoded {
    Status status = Status::Damaged;
    QString problem; // for the developer; empty when Ok
    RecoveredDocument document;
};

// Rebuilds the document, reading the file at the recorded path only when
// the record refers to it.
Decoded decode(const QByteArray &bytes);

} // namespace RecoveryRecord
