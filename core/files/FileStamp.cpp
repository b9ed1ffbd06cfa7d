// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/FileStamp.h"

#include "core/files/FsPath.h"

#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    FileStamp stamp;
    if (path.isEmpty())
        return stamp;
    // The name's own bytes: Qt's conversion would stat another name when
    // the file's is not UTF-8.
    struct stat info {
    };
    if (::stat(FsPath::encode(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    stamp.inode = quint64(info.st_ino);
    stamp.device = quint64(info.st_dev);
    return stamp;
}
