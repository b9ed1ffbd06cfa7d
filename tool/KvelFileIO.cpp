// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/KvelFileIO.h"

#include "core/files/FsPath.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/WholeFile.h"

#include <QSet>
#include <sys/stat.h>

namespace KvelFileIO {

Loaded read(const QString &path)
{
    Loaded loaded;
    QString why;
    const std::optional<QByteArray> bytes = KvelFormat::readFile(path, &why);
    if (!bytes) {
        // headerRefusal tells a file that is not Kvel apart from one that could not be read. A
        // parse failure below is also reported as invalid, so callers go by error being empty.
        loaded.error = (why == KvelFormat::headerRefusal() ? QStringLiteral("not a valid Kvel file: ")
                                                           : QStringLiteral("cannot read: "))
            + why;
        return loaded;
    }
    loaded.parsed = KvelFormat::parse(*bytes);
    if (loaded.parsed.status != KvelFormat::Status::Ok)
        loaded.error = QStringLiteral("not a valid Kvel file: ") + loaded.parsed.problem;
    return loaded;
}

QString write(const QString &path, const KvelFormat::Items &items)
{
    struct stat st {
    };
    // stat follows links. A missing path passes, and only an existing non-regular file is refused,
    // before anything is packed.
    if (::stat(FsPath::encode(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file (a device, FIFO or folder); it is left as it is");
    KvelFormat::TooLong tooLong;
    const QByteArray bytes = KvelFormat::pack(items, &tooLong);
    if (tooLong.any()) {
        // An item index at or past the count means the names together overflowed the index, not
        // one item. Items are reported from 1, so item 0 shows as "item 1".
        if (tooLong.item >= int(items.size()))
            return QStringLiteral("the names together are more than 4 GiB of UTF-8, more than a Kvel index holds");
        return QStringLiteral("item %1: its %2 is more than 4 GiB of UTF-8, more than a Kvel file holds")
            .arg(tooLong.item + 1)
            .arg(tooLong.inName ? QStringLiteral("name") : QStringLiteral("text"));
    }
    const SafeFileWriter::Result result = SafeFileWriter::write(path, bytes);
    if (result.ok)
        return {};
    // The message joins the writer's error with the state left on disk, for example "…; the file
    // on disk is unchanged; its old bytes are in P".
    QString onDisk;
    switch (result.disk) {
    case SafeFileWriter::Disk::Unchanged:
        onDisk = QStringLiteral("the file on disk is unchanged");
        break;
    case SafeFileWriter::Disk::Absent:
        onDisk = QStringLiteral("no file was written");
        break;
    case SafeFileWriter::Disk::Replaced:
        onDisk = QStringLiteral("the file was replaced, but the check after writing failed");
        break;
    case SafeFileWriter::Disk::Damaged:
        onDisk = QStringLiteral("the file no longer holds its old bytes");
        break;
    case SafeFileWriter::Disk::ChangedMeanwhile:
        onDisk = QStringLiteral("another program changed the file meanwhile; its version was kept");
        if (!result.keptPath.isEmpty())
            onDisk += QStringLiteral(" and the new bytes are in ") + result.keptPath;
        break;
    }
    if (!result.backupPath.isEmpty())
        onDisk += QStringLiteral("; its old bytes are in ") + result.backupPath;
    return result.error + QStringLiteral("; ") + onDisk;
}

QString exportFileName(int position, const QString &name)
{
    QString readable;
    for (const QChar c : name) {
        // At most 40 characters are kept. Anything that is not a letter or digit becomes '_', and
        // each half of a surrogate pair is replaced, so one emoji becomes "__".
        if (readable.size() >= 40)
            break;
        readable += (c.isLetterOrNumber() && !c.isSurrogate()) ? c : u'_';
    }
    // The position is zero-based and padded to five digits: position 0 and name "a b" give
    // "00001-a_b.txt". Positions past 99998 simply grow longer.
    return QStringLiteral("%1-%2.txt").arg(position + 1, 5, 10, QLatin1Char('0')).arg(readable);
}

} // namespace KvelFileIO
