// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ByteChain.h"

#include <QByteArray>
#include <QString>

// Replaces a file without ever destroying the old one first: the bytes go to
// a temporary file beside it, which takes the old file's owner, group, mode
// (setgid included), extended attributes and ACL, is read back and compared,
// and only then is moved over the target in one step. A file with
// more than one hard link keeps its inode (and so its links): a verified
// backup copy goes beside it, the new bytes are written into the file, and
// the backup is removed once they read back right.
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
};

struct Result {
    bool ok = false;
    QString error;      // the reason when !ok
    Disk disk = Disk::Unchanged;
    QString backupPath; // where the old bytes are kept, when they are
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
Result write(const QString &path, const ByteChain &bytes, Links links = Links::Follow);

// Every byte to an open file descriptor, or false with errno set.
bool writeFully(int fd, const QByteArray &bytes);
bool writeFully(int fd, const ByteChain &bytes);

// The reason given when the target is not a regular file.
QString notRegularReason();

} // namespace SafeFileWriter
