// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// What the file system says about a file at one moment: enough to tell that
// another program has written, replaced, moved or deleted it since. Taken
// when a document is loaded and after each of our own saves.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, nanoseconds since the epoch
    quint64 inode = 0;
    quint64 device = 0;

    // One stat call; a missing or unreadable path gives a stamp that does not exist.
    static FileStamp of(const QString &path);

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
