// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/FileStamp.h"
#include "core/items/ItemText.h"
#include "core/document/KvelFormat.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class ItemModel;

// The recovery record of one open document: what it takes to rebuild the
// document exactly after a crash. Its bytes are a property bag:
//   "/kvel-recovery"  int 1 (format of the record; anything else is foreign)
//   "/path", "/caption", "/current" (int, -1 for none)
//   "/path-bytes", "/caption-bytes"  the path and caption as the file
//               system's bytes, percent-encoded: a name that is not UTF-8
//               comes back exactly (records without them use "/path")
//   "/base"     the stamp of the file the record refers to, or empty
//   "/file-digest"  the digest of that file's bytes, or empty
//   "/names"    every item name followed by "/", in list order
//   "/origins"  per item, followed by "/": the name under which its text
//               stands in the file at "/path", or empty when the record
//               holds the text itself, under the item's name
//   "/origin-digests"  per item, followed by "/": the digest of the text it
//               refers to in the file, or empty
//   "/edits/<name>"  for an edited text kept as a journal: the line break
//               ("lf", "crlf" or "cr") and the edits to make to the text
//               under <name>, each as "position,removed,length;" and the
//               inserted characters (U+2029 a line break)
//   "/byte-edits/<name>"  for a text edited as bytes (the own text view):
//               the edits to make to the UTF-8 bytes of the text under
//               <name>, each as "position,removed,length;" in bytes and the
//               inserted bytes; every break is kept as it is
// Only edited and new items carry their text, so a record of a large
// document with one edited item stays small. The digests let a later start
// tell by content whether the file is still the one the record refers to,
// and which of its texts are: a file touched, rewritten, moved or deleted
// after a crash never makes the typed work unreachable.
namespace RecoveryRecord {

inline constexpr qint32 FormatVersion = 1;

// What the record knows of the file a document was loaded from or saved to:
// the digest of its bytes and of each item's text, by the item's name.
struct FileDigests {
    QByteArray file;
    QHash<QString, QByteArray> texts;
};
FileDigests digestsOf(const QByteArray &fileBytes);
QByteArray textDigest(QByteArrayView utf8);

// What a record holds, taken on the window's thread at a cost that does
// not grow with the texts: unedited texts are shared, an edited one that
// keeps an edit journal gives the journal. Encoding and writing it can then
// run on a worker.
struct Snapshot {
    QString path, caption, base, fileDigest;
    QString names, origins, originDigests;
    qint32 current = -1;
    struct OwnText {
        QString name;
        QString text;    // the text, or the base of its journal
        Utf8Slice bytes; // or as stored UTF-8
        bool isBytes = false;
        bool journaled = false;
        QString lineBreak;
        std::vector<ItemText::Edit> edits;
        bool byteJournaled = false; // the bytes are the base of a byte journal
        std::vector<ItemText::ByteEdit> byteEdits;
    };
    std::vector<OwnText> texts;
};

// `path`: the document's file, empty for an untitled one. `base`: the stamp
// of that file when every unedited item still matches it; without one every
// text goes into the record. `digests`, when known, are the base file's.
// An edited text without a journal is asked for whole, once, and its
// journal starts again from there.
Snapshot snapshot(const ItemModel &model, const QString &path, const QString &caption,
                  const std::optional<FileStamp> &base, const FileDigests *digests = nullptr);
QByteArray encode(const Snapshot &snapshot);
QByteArray encode(const ItemModel &model, const QString &path, const QString &caption,
                  const std::optional<FileStamp> &base, const FileDigests *digests = nullptr);

// How the recovered document relates to the file at its path.
enum class FileState {
    AsRecorded, // the file is as the record knew it, or the record needs none of it
    Changed,    // the file was changed after the record was written
    Gone,       // no file at the path any more
};

struct RecoveredDocument {
    QString path; // empty for an untitled one
    QString caption;
    int currentPosition = -1;
    KvelFormat::Items items;
    FileState fileState = FileState::AsRecorded;
    // The file's present items with the recovered ones laid over them
    // (Changed only; otherwise the record's items alone).
    bool mergedWithFile = false;
    // Items whose text the record only referred to in the file and that
    // the file no longer holds as it was: not in `items`.
    QStringList lostItems;
    // What the recovered document was rebuilt against, so that its own
    // record can be judged by the same file after another crash: the file
    // at `path` as it was read here (its stamp and digests; none when it was
    // not read, is gone or is no Kvel file), and per item of `items` the
    // name under which that file holds exactly the item's text, or empty
    // when the text is the record's own.
    std::optional<FileStamp> fileStamp;
    FileDigests fileDigests;
    QStringList origins;
    // For the first save, which replaces no file unasked: whether the record
    // was made against a version of the file at `path`, and the file's
    // stamp as found here when it is exactly that version (by its digest,
    // or by its stamp for a record without one).
    bool recordNamesFile = false;
    std::optional<FileStamp> fileFoundAsRecorded;
};

enum class Status {
    Ok,
    Unreadable, // the record cannot be read
    Foreign,    // not a recovery record of this format
    Damaged,    // a recovery record that does not hold together
};

struct Decoded {
    Status status = Status::Damaged;
    QString problem; // for the developer; empty when Ok
    RecoveredDocument document;
};

// Rebuilds the document, reading the file at the recorded path only when
// the record refers to it.
Decoded decode(const QByteArray &bytes);

// Whatever typed text a record that cannot be decoded still holds: every
// whole text entry up to the first damaged byte, in the record's order.
KvelFormat::Items salvage(const QByteArray &bytes);

} // namespace RecoveryRecord
