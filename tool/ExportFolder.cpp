// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/ExportFolder.h"

#include "core/files/SafeFileWriter.h"

#include "core/files/FsPath.h"
#include "core/files/WholeFile.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Of all the names in the folder, prepare treats only this one specially.
const QString Manifest = QStringLiteral("manifest.json");

// The default argument reads errno when the call is made, so it must be called before anything
// else can overwrite errno; writeFile passes a saved value instead.
QString systemReason(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// lstat does not follow links, so a symlink counts as not regular, and an earlier file is never
// read through a link.
bool isRegular(const QByteArray &path)
{
    struct stat st {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// mkdir -p on the bytes of the path.
bool makeFolders(const QByteArray &dir)
{
    // The search starts at index 1 so that an absolute path's leading '/' yields no empty first
    // part: "/a/b" tries "/a", then "/a/b". EEXIST is accepted so existing parents pass.
    for (qsizetype slash = dir.indexOf('/', 1);; slash = dir.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? dir : dir.left(slash);
        if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

} // namespace

ExportFolder::ExportFolder(const QString &dir)
    : m_dir(dir)
{
}

QByteArray ExportFolder::pathOf(const QString &name) const
{
    // A slash is added only when the folder name lacks one, then the path is encoded to bytes for
    // the system calls.
    return FsPath::encode(m_dir.endsWith(u'/') ? m_dir + name : m_dir + u'/' + name);
}

QStringList ExportFolder::entriesOf(const QString &dir, QString &why)
{
    QStringList names;
    DIR *d = ::opendir(FsPath::encode(dir).constData());
    if (!d) {
        why = systemReason();
        return names;
    }
    // readdir gives no set order; prepare sorts the names it gets.
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << FsPath::decode(e->d_name);
    }
    ::closedir(d);
    return names;
}

QByteArray ExportFolder::digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool ExportFolder::isUnchangedEarlierFile(const QString &name, const QHash<QString, QByteArray> &earlier) const
{
    // A name missing from the manifest or not a regular file is never ours. Otherwise the SHA-256
    // hex of its current bytes must equal the recorded one, so a file edited since the export
    // counts as foreign.
    if (!earlier.contains(name) || !isRegular(pathOf(name)))
        return false;
    const std::optional<QByteArray> bytes = readWholeFile(FsPath::decode(pathOf(name)));
    return bytes && digest(*bytes) == earlier.value(name);
}

QString ExportFolder::prepare(bool force, const QStringList &outputs, const EarlierFiles &earlierOf,
                              QStringList *writtenOver)
{
    const QByteArray dir = FsPath::encode(m_dir);
    struct stat st {
    };
    // A missing folder is created with its parents, and there is nothing to sort out. Any other
    // stat failure refuses.
    if (::stat(dir.constData(), &st) != 0) {
        if (errno != ENOENT || !makeFolders(dir))
            return QStringLiteral("cannot create the folder: ") + systemReason();
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    QString why;
    QStringList entries = entriesOf(m_dir, why);
    if (!why.isEmpty())
        return QStringLiteral("cannot list the folder: ") + why;
    // Sorting makes the refusal name the same files every run.
    std::sort(entries.begin(), entries.end());
    QHash<QString, QByteArray> earlier;
    if (entries.contains(Manifest) && isRegular(pathOf(Manifest)))
        earlier = earlierOf(readWholeFile(FsPath::decode(pathOf(Manifest))).value_or(QByteArray()));
    // A manifest that records no files is treated as foreign, so a hand-made one blocks the
    // export.
    const bool ourManifest = !earlier.isEmpty();
    QStringList others;
    for (const QString &name : std::as_const(entries)) {
        // The manifest is foreign unless it is ours, and any other name is foreign unless it is an
        // unchanged earlier file. Earlier files are kept in a list for finish to delete.
        if (name == Manifest ? !ourManifest : !isUnchangedEarlierFile(name, earlier))
            others << name;
        else if (name != Manifest)
            m_earlierFiles << name;
    }
    if (!others.isEmpty() && !force) {
        QStringList named;
        // At most ten names are quoted; with 13 foreign files the message names ten and adds " and
        // 3 more".
        for (const QString &name : others.mid(0, 10))
            named << u'"' + name + u'"';
        return QStringLiteral("the folder holds %1%2, which no earlier export of kvel wrote or which changed "
                              "since; nothing was written or deleted (with --force the export goes beside them)")
            .arg(named.join(QStringLiteral(", ")))
            .arg(others.size() > 10 ? QStringLiteral(" and %1 more").arg(others.size() - 10) : QString());
    }
    if (force) {
        // Nothing is deleted: files of an earlier export stay as well.
        m_earlierFiles.clear();
        for (const QString &name : std::as_const(others))
            if (outputs.contains(name))
                *writtenOver << name;
    }
    // Without a manifest a folder never passes for a whole export while it
    // is being rewritten.
    if (ourManifest && ::unlink(pathOf(Manifest).constData()) != 0)
        return QStringLiteral("cannot remove the earlier manifest: ") + systemReason();
    return {};
}

QString ExportFolder::writeFile(const QString &name, const QByteArray &bytes, bool sync)
{
    const QByteArray target = pathOf(name);
    // The temporary name is hidden behind a leading dot and has 24 random bits in base 36. O_EXCL
    // and O_NOFOLLOW make open fail, not reuse or follow, whatever already has that name.
    const QByteArray temp = pathOf(
        QStringLiteral(".%1.kvel-new-%2").arg(name).arg(QRandomGenerator::global()->generate() & 0xffffff, 0, 36));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemReason();
    bool ok = SafeFileWriter::writeFully(fd, bytes) && (!sync || ::fsync(fd) == 0);
    // errno is saved right after the write and fsync, so close cannot hide it; only the first
    // failure's error is reported.
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename() replaces whatever has the name, a symlink included, itself.
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    // On any failure the temporary file is removed. The target changes only if rename succeeded.
    if (!ok) {
        ::unlink(temp.constData());
        return systemReason(error);
    }
    // finish leaves alone any earlier file whose name this export wrote again.
    m_written.insert(name);
    return {};
}

QString ExportFolder::finish(const QByteArray &manifest)
{
    const int dirFd = ::open(FsPath::encode(m_dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return systemReason();
    // Every item file is on disk before a manifest can name it.
    QString why;
    // syncfs flushes the whole filesystem that holds the folder. The manifest itself is then
    // written with its own fsync.
    if (::syncfs(dirFd) != 0)
        why = systemReason();
    if (why.isEmpty())
        why = writeFile(Manifest, manifest, true);
    // Earlier files are deleted only once the manifest is on disk. The final fsync of the folder
    // makes the renames and deletions durable; its result is ignored.
    if (why.isEmpty()) {
        for (const QString &name : std::as_const(m_earlierFiles)) {
            if (!m_written.contains(name))
                ::unlink(pathOf(name).constData());
        }
        ::fsync(dirFd);
    }
    ::close(dirFd);
    return why;
}

QString ExportFolder::checkInside(const QString &dir, const QString &name)
{
    char base[PATH_MAX], full[PATH_MAX];
    const QByteArray path = FsPath::encode(dir.endsWith(u'/') ? dir + name : dir + u'/' + name);
    // realpath resolves every link in both paths, and it fails when either path does not exist.
    if (!::realpath(FsPath::encode(dir).constData(), base) || !::realpath(path.constData(), full))
        return QStringLiteral("cannot read: ") + systemReason();
    // The trailing slash keeps "/a/bc" from passing as inside "/a/b". The root is special-cased to
    // avoid "//".
    const QByteArray inside = QByteArray(base) == "/" ? QByteArray("/") : QByteArray(base) + '/';
    if (!QByteArray(full).startsWith(inside))
        return QStringLiteral("a link that leads out of the folder, refused");
    struct stat st {
    };
    if (::stat(full, &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file, refused");
    return {};
}
