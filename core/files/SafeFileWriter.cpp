// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/SafeFileWriter.h"

#include "core/files/FsPath.h"
#include "core/files/SystemError.h"
#include "core/files/WholeFile.h"

#include <algorithm>

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace SafeFileWriter {

namespace {

QString systemReason(int error = errno)
{
    return systemErrorText(error);
}

// Closes the descriptor unless it was closed (and checked) on purpose.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f)
        : fd(f)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool closeChecked()
    {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

// The file an existing final symlink points to; the path itself otherwise.
QByteArray resolveTarget(const QByteArray &path)
{
    char resolved[PATH_MAX];
    struct stat st {
    };
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.constData(), resolved))
        return QByteArray(resolved);
    return path;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// ".NAME.what-", the start of the names of files made beside NAME.
QByteArray besidePrefix(const QByteArray &target, const char *what)
{
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    return '.' + name + '.' + what + '-';
}

QByteArray besideName(const QByteArray &target, const char *what)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray prefix = slash < 0 ? QByteArray() : target.left(slash + 1);
    return prefix + besidePrefix(target, what)
        + QByteArray::number(QRandomGenerator::global()->generate64() & 0xffffffffffff, 36);
}

// The backups beside target whose save has ended (nobody holds their
// lock), with their times of change.
std::vector<std::pair<qint64, QByteArray>> leftBackups(const QByteArray &target)
{
    std::vector<std::pair<qint64, QByteArray>> found;
    const QByteArray folder = folderOf(target);
    const QByteArray start = besidePrefix(target, "kvel-backup");
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(start))
            continue;
        const QByteArray path = folder + '/' + name;
        const Descriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {
        };
        if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)
            || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        found.emplace_back(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    return found;
}

// Copies every extended attribute (the ACL in system.posix_acl_access
// included) that this process may set. Attributes the process may not set,
// or that the file system does not keep, are left out as the owner is.
bool copyExtendedAttributes(const QByteArray &from, int to)
{
    const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP || errno == ENODATA;
    std::vector<char> names(size_t(size) + 1);
    const ssize_t got = ::listxattr(from.constData(), names.data(), names.size());
    if (got < 0)
        return false;
    for (ssize_t at = 0; at < got; at += ssize_t(std::strlen(names.data() + at)) + 1) {
        const char *name = names.data() + at;
        const ssize_t length = ::getxattr(from.constData(), name, nullptr, 0);
        if (length < 0) {
            if (errno == ENODATA || errno == EPERM || errno == EACCES)
                continue;
            return false;
        }
        std::vector<char> value(size_t(length) + 1);
        const ssize_t read = ::getxattr(from.constData(), name, value.data(), value.size());
        if (read < 0)
            return false;
        if (::fsetxattr(to, name, value.data(), size_t(read), 0) != 0 && errno != EPERM && errno != ENOTSUP)
            return false;
    }
    return true;
}

// Owner and group where this process may set them, the extended attributes,
// then the mode (last, since a change of owner clears setuid and setgid).
bool copyMetadata(const QByteArray &from, const struct stat &old, int to)
{
    if (::fchown(to, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return false;
    if (::fchown(to, uid_t(-1), old.st_gid) != 0 && errno != EPERM)
        return false;
    if (!copyExtendedAttributes(from, to))
        return false;
    return ::fchmod(to, old.st_mode & 07777) == 0;
}

Result failed(const QString &reason, Disk disk, const QString &backup = {})
{
    return Result{false, reason, disk, backup, {}};
}

// After a failure before the swap: is the old file still there?
Disk untouchedState(const QByteArray &target)
{
    struct stat st {
    };
    return ::stat(target.constData(), &st) == 0 ? Disk::Unchanged : Disk::Absent;
}

// Whether the file at target is no longer the one found when the save
// began (`old`, or none): another program wrote, replaced or created it.
// A file deleted meanwhile is no change a save could overwrite. With
// `itself`, target names a symlink that the save replaces, and the link
// itself is compared.
bool changedSince(const QByteArray &target, const struct stat *old, bool itself = false)
{
    struct stat now {
    };
    if ((itself ? ::lstat(target.constData(), &now) : ::stat(target.constData(), &now)) != 0)
        return false;
    return !old || now.st_dev != old->st_dev || now.st_ino != old->st_ino || now.st_size != old->st_size
        || now.st_mtim.tv_sec != old->st_mtim.tv_sec || now.st_mtim.tv_nsec != old->st_mtim.tv_nsec;
}

QString changedMeanwhileReason()
{
    return QStringLiteral("保存期间该文件已被其他程序修改");
}

// The new name is durable once the folder is.
void syncFolderOf(const QByteArray &target)
{
    const Descriptor folder(::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0)
        ::fsync(folder.fd);
}

// The reason the bytes at path are not the ones written, or an empty string.
QString readBackFailure(const QString &path, const ByteChain &bytes)
{
    QString why;
    const std::optional<bool> same = fileEquals(path, bytes, &why);
    if (!same)
        return QStringLiteral("写入后无法读回：") + why;
    if (!*same)
        return QStringLiteral("写入后读回的内容与要保存的内容不一致");
    return {};
}

// An unnamed file in the folder (O_TMPFILE), or a named one where the file
// system has none; `named` is set when the file already has its name.
int createTemporary(const QByteArray &target, QByteArray &name, bool &named)
{
    named = false;
    name = besideName(target, "kvel-new");
    const int fd = ::open(folderOf(target).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    named = true;
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// The usual save: a new file beside the target, moved over it. `link` is
// the symlink at target when the new file takes its place (and `old` none).
Result replace(const QByteArray &target, const struct stat *old, const ByteChain &bytes,
               const struct stat *link = nullptr, bool changedBefore = false)
{
    QByteArray tempName;
    bool named = false;
    Descriptor temp(createTemporary(target, tempName, named));
    if (temp.fd < 0)
        return failed(systemReason(), untouchedState(target));
    auto abandon = [&](int error) {
        if (named)
            ::unlink(tempName.constData());
        return failed(systemReason(error), untouchedState(target));
    };
    if (!writeFully(temp.fd, bytes) || (old && !copyMetadata(target, *old, temp.fd)) || ::fsync(temp.fd) != 0)
        return abandon(errno);
    if (!named) {
        const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(temp.fd);
        if (::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, tempName.constData(), AT_SYMLINK_FOLLOW) != 0)
            return abandon(errno);
        named = true;
    }
    if (!temp.closeChecked())
        return abandon(errno);
    // The new bytes are read back before they take the old file's place.
    const QString mismatch = readBackFailure(FsPath::decode(tempName), bytes);
    if (!mismatch.isEmpty()) {
        ::unlink(tempName.constData());
        return failed(mismatch, untouchedState(target));
    }
    // Another program's version that arrived while we wrote is not replaced
    // unasked: the new bytes stay beside it.
    if (changedBefore || (link ? changedSince(target, link, true) : changedSince(target, old))) {
        Result kept = failed(changedMeanwhileReason(), Disk::ChangedMeanwhile);
        kept.keptPath = FsPath::decode(tempName);
        return kept;
    }
    if (::rename(tempName.constData(), target.constData()) != 0)
        return abandon(errno);
    syncFolderOf(target); // the swap is done either way
    return Result{true, {}, Disk::Replaced, {}, {}};
}

bool writeInto(const QByteArray &target, const ByteChain &bytes)
{
    Descriptor file(::open(target.constData(), O_WRONLY | O_CLOEXEC));
    return file.fd >= 0 && writeFully(file.fd, bytes) && ::ftruncate(file.fd, bytes.size()) == 0
        && ::fsync(file.fd) == 0 && file.closeChecked();
}

// A file with several hard links: the bytes go into the same inode, with a
// checked copy of the old bytes beside it until the new ones read back.
Result rewriteInPlace(const QString &path, const QByteArray &target, const struct stat &old, const ByteChain &bytes,
                      bool changedBefore)
{
    QString why;
    const std::optional<QByteArray> oldBytes = readWholeFile(path, &why);
    if (!oldBytes)
        return failed(why, Disk::Unchanged);
    const QByteArray backup = besideName(target, "kvel-backup");
    const QString backupPath = FsPath::decode(backup);
    // Held while this save runs, so that no other save takes the backup
    // for one left by a save that was killed.
    Descriptor backupLock(-1);
    {
        Descriptor copy(::open(backup.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (copy.fd < 0)
            return failed(systemReason(), Disk::Unchanged);
        ::flock(copy.fd, LOCK_EX);
        backupLock.fd = ::dup(copy.fd);
        if (!writeFully(copy.fd, *oldBytes) || ::fsync(copy.fd) != 0 || !copy.closeChecked()) {
            const int error = errno;
            ::unlink(backup.constData());
            return failed(systemReason(error), Disk::Unchanged);
        }
    }
    if (readWholeFile(backupPath) != oldBytes) {
        ::unlink(backup.constData());
        return failed(QStringLiteral("备份副本读回的内容不一致"), Disk::Unchanged);
    }
    // Written in place, the new bytes have no file of their own to be kept in.
    if (changedBefore || changedSince(target, &old)) {
        ::unlink(backup.constData());
        return failed(changedMeanwhileReason(), Disk::ChangedMeanwhile);
    }
    const QString reason = writeInto(target, bytes) ? readBackFailure(path, bytes) : systemReason();
    if (reason.isEmpty()) {
        ::unlink(backup.constData());
        return Result{true, {}, Disk::Replaced, {}, {}};
    }
    // Put the old bytes back; the backup goes only once they read back.
    if (writeInto(target, ByteChain(*oldBytes)) && readWholeFile(path) == oldBytes) {
        ::unlink(backup.constData());
        return failed(reason, Disk::Unchanged);
    }
    return failed(reason, Disk::Damaged, backupPath);
}

} // namespace

QString notRegularReason()
{
    return QStringLiteral("目标不是普通文件（而是设备、管道或文件夹），不能用保存的文件替换它");
}

Result write(const QString &path, const QByteArray &bytes, Links links)
{
    return write(path, ByteChain(bytes), links);
}

Result write(const QString &path, const ByteChain &bytes, Links links, const std::optional<FileStamp> &found)
{
    if (path.isEmpty())
        return failed(QStringLiteral("没有路径"), Disk::Absent);
    const QByteArray named = FsPath::encode(path);
    // Asked after this save's own look at the file, so that a change since
    // the caller's look is seen here or at the last look. A file deleted
    // meanwhile is no change a save could overwrite.
    const auto changedSinceFound = [&] {
        const FileStamp now = FileStamp::of(path);
        return found && now.exists && now != *found;
    };
    // The new file takes the link's place like a file written anew: the
    // link's target, and whatever it would lend (owner, mode), stay out.
    struct stat self {
    };
    if (links == Links::Replace && ::lstat(named.constData(), &self) == 0 && S_ISLNK(self.st_mode))
        return replace(named, nullptr, bytes, &self, changedSinceFound());
    const QByteArray target = resolveTarget(named);
    struct stat old {
    };
    if (::stat(target.constData(), &old) != 0) {
        if (errno != ENOENT)
            return failed(systemReason(), Disk::Unchanged);
        return replace(target, nullptr, bytes, nullptr, changedSinceFound());
    }
    if (!S_ISREG(old.st_mode))
        return failed(notRegularReason(), Disk::Unchanged);
    // A file its owner made read-only is not replaced behind its back.
    if (::access(target.constData(), W_OK) != 0)
        return failed(systemReason(), Disk::Unchanged);
    const bool changedBefore = changedSinceFound();
    if (old.st_nlink > 1)
        return rewriteInPlace(path, target, old, bytes, changedBefore);
    return replace(target, &old, bytes, nullptr, changedBefore);
}

QStringList leftBackupsOf(const QString &path)
{
    QStringList paths;
    for (const auto &[time, backup] : leftBackups(resolveTarget(FsPath::encode(path))))
        paths << FsPath::decode(backup);
    return paths;
}

void removeLeftBackupsOf(const QString &path)
{
    for (const auto &[time, backup] : leftBackups(resolveTarget(FsPath::encode(path))))
        ::unlink(backup.constData());
}

Result replaceWithKept(const QString &keptPath, const QString &path, Links links)
{
    const QByteArray named = FsPath::encode(path);
    const QByteArray target = links == Links::Replace ? named : resolveTarget(named);
    if (::rename(FsPath::encode(keptPath).constData(), target.constData()) != 0)
        return failed(systemReason(), untouchedState(target));
    syncFolderOf(target);
    return Result{true, {}, Disk::Replaced, {}, {}};
}

// Retries interrupted and partial writes; a write that makes no progress
// fails with EIO rather than looping.
bool writeFully(int fd, const ByteChain &bytes)
{
    const std::vector<QByteArrayView> pieces = bytes.pieces();
    std::vector<struct iovec> vectors;
    vectors.reserve(pieces.size());
    for (QByteArrayView piece : pieces)
        vectors.push_back({const_cast<char *>(piece.data()), size_t(piece.size())});
    // Many pieces go in one call; a partial write resumes inside its piece.
    size_t first = 0;
    while (first < vectors.size()) {
        const int count = int(std::min<size_t>(vectors.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, vectors.data() + first, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        while (first < vectors.size() && size_t(n) >= vectors[first].iov_len) {
            n -= ssize_t(vectors[first].iov_len);
            ++first;
        }
        if (n > 0) {
            vectors[first].iov_base = static_cast<char *>(vectors[first].iov_base) + n;
            vectors[first].iov_len -= size_t(n);
        }
    }
    return true;
}

bool writeFully(int fd, const QByteArray &bytes)
{
    return writeFully(fd, ByteChain(bytes));
}

} // namespace SafeFileWriter
