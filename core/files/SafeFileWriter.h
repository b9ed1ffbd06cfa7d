// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/bytes/ByteChain.h"
#include "core/files/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces a file without ever destroying the old one first: the bytes go to
// a temporary file beside it, which takes the old file's owner, group, mode
// (setgid included), extended attributes and ACL, is read back and compared,
// and only then is moved over the target in one step, unless another
// program changed the target while the bytes were written: its version
// then stays and the new file is kept beside it. A file with
// more than one hard link keeps its inode (and so its links): a verified
// backup copy goes beside it (locked while the save runs), the new bytes are
// written into the file, and the backup is removed once they read back right.
// The target must be a regular file or not exist; a final symlink is
// followed unless the caller says to replace it. Anything else (a device, a
// FIFO, a folder) is refused.
namespace SafeFileWriter {

// What is on disk at the target after a failed write.
enum class Disk {
    Unchanged, // the old file is there, exactly as it was
    Absent,    // there is no file at the target, and none was written
    Replaced,  // the new bytes are in place (a write that succeeded)
    Damaged,   // the file holds neither; the old bytes are in the backup file
    // Another program changed the file while the new bytes were written:
    // its version is there, untouched; the new bytes are kept in keptPath
    // (empty when nothing was written).
    ChangedMeanwhile,
};

struct Result {
    bool ok = false;
    QString error; // the reason when !ok
    Disk disk = Disk::Unchanged;
    QString backupPath; // where the old bytes are kept, when they are
    QString keptPath;   // ChangedMeanwhile: the file beside the target holding the new bytes
};

// What a final symlink at the path means for the save.
enum class Links {
    Follow,  // the link's target is replaced (a file opened through a link)
    Replace, // the link itself is replaced by a regular file; its target is
             // never written (the file was a regular one when loaded)
};

Result write(const QString &path, const QByteArray &bytes, Links links = Links::Follow);
// The same for bytes kept in pieces (a pack that borrows the loaded file's
// texts): they are written and read back piece by piece, never joined.
// `found` is the file as the caller last looked at it (before it asked or
// packed): a file that is no longer so is treated as changed meanwhile.
Result write(const QString &path, const ByteChain &bytes, Links links = Links::Follow,
             const std::optional<FileStamp> &found = std::nullopt);

// Puts new bytes kept after ChangedMeanwhile in the target's place (the
// user chose them over the other program's version), where the save that
// kept them would have put them.
Result replaceWithKept(const QString &keptPath, const QString &path, Links links = Links::Follow);

// The backups that in-place saves of the file at path left beside it
// (killed before they could remove them), newest first. A backup whose save
// is still running holds a lock and is not listed.
QStringList leftBackupsOf(const QString &path);
// Removes those backups: for a save that just wrote the file its document
// had loaded whole, so they hold nothing the file did not.
void removeLeftBackupsOf(const QString &path);

// Every byte to an open file descriptor, or false with errno set.
bool writeFully(int fd, const QByteArray &bytes);
bool writeFully(int fd, const ByteChain &bytes);

// The reason given when the target is not a regular file.
QString notRegularReason();

} // namespace SafeFileWriter
