// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/RecoveryStore.h"

#include "core/files/FsPath.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/SystemError.h"
#include "core/files/WholeFile.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString LockSuffix = QStringLiteral(".lock");

// "<session>-<n>.kvelrec" → "<session>".
QString sessionOfRecord(const QString &fileName)
{
    return fileName.left(fileName.lastIndexOf(u'-'));
}

} // namespace

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recovery");
}

namespace {

// Makes the folder and those above it; 0 or the system's error number.
// Only a part that is missing is made, so the error names the real
// obstacle (a folder that exists in a read-only parent is no obstacle).
int makeFolder(const QString &folder)
{
    const QByteArray path = FsPath::encode(folder);
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        struct stat st {
        };
        if (::stat(part.constData(), &st) != 0
            && (errno != ENOENT || ::mkdir(part.constData(), 0700) != 0 || ::stat(part.constData(), &st) != 0))
            return errno;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
        if (slash < 0)
            return 0;
    }
}

// Whether a file can be made in the folder; 0 or the system's error number.
int canWriteIn(const QString &folder, const QString &session)
{
    const QByteArray probe = FsPath::encode(folder + u'/' + session + QStringLiteral(".probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

} // namespace

RecoveryStore::RecoveryStore(const QString &folder)
    : m_folder(QDir::cleanPath(folder))
    , m_session(QUuid::createUuid().toString(QUuid::Id128))
{
    if (const int error = makeFolder(m_folder)) {
        m_error = QStringLiteral("无法创建文件夹 \"%1\"：%2").arg(m_folder, systemErrorText(error));
        return;
    }
    if (const int error = canWriteIn(m_folder, m_session)) {
        m_error = QStringLiteral("无法在文件夹 \"%1\" 中写入：%2").arg(m_folder, systemErrorText(error));
        return;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + m_session + LockSuffix);
    m_lock->setStaleLockTime(0);
    m_usable = m_lock->tryLock(0);
    if (!m_usable)
        m_error = QStringLiteral("无法在文件夹 \"%1\" 中建立锁文件").arg(m_folder);
    removeLocksOfEditorsGone();
}

// A killed editor leaves its lock file behind; its records (if any) stay
// and are found as records without a running session.
void RecoveryStore::removeLocksOfEditorsGone() const
{
    const QStringList locks = QDir(m_folder).entryList({QStringLiteral("*") + LockSuffix}, QDir::Files);
    for (const QString &lock : locks) {
        const QString session = lock.chopped(LockSuffix.size());
        if (session != m_session)
            sessionIsRunning(session);
    }
}

RecoveryStore::~RecoveryStore() = default;

QString RecoveryStore::newRecordPath()
{
    return QStringLiteral("%1/%2-%3%4").arg(m_folder, m_session).arg(m_nextRecord++).arg(QLatin1String(RecordSuffix));
}

bool RecoveryStore::sessionIsRunning(const QString &session) const
{
    if (session == m_session)
        return true;
    const QString lockPath = m_folder + u'/' + session + LockSuffix;
    if (!QFileInfo::exists(lockPath))
        return false;
    // Only the owner's process decides, never the age of the lock file.
    QLockFile probe(lockPath);
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0)) {
        if (probe.error() != QLockFile::LockFailedError)
            return false;
        qint64 pid = 0;
        QString host, application;
        return probe.getLockInfo(&pid, &host, &application) || !removeUnheldLock(lockPath);
    }
    probe.unlock(); // the owner is gone: the stale lock file goes with it
    return false;
}

// A lock file that names no owner (empty, or garbage) was left by an
// editor that died while writing it; Qt never calls such a lock stale. A
// running editor holds its lock file with flock() from the moment it makes
// it, so a lock file nobody holds is removed; one being made right now is
// held and stays.
bool RecoveryStore::removeUnheldLock(const QString &lockPath)
{
    const QByteArray path = FsPath::encode(lockPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = unheld && ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
}

QStringList RecoveryStore::staleRecords() const
{
    QFileInfoList records =
        QDir(m_folder).entryInfoList({QStringLiteral("*") + QLatin1String(RecordSuffix)}, QDir::Files);
    // Oldest first; records written within one clock tick keep the order in
    // which their editor made them (session, then its running number).
    const auto number = [](const QFileInfo &record) {
        const QString base = record.completeBaseName();
        return base.mid(base.lastIndexOf(u'-') + 1).toLongLong();
    };
    std::sort(records.begin(), records.end(), [&](const QFileInfo &a, const QFileInfo &b) {
        const qint64 ta = a.lastModified().toMSecsSinceEpoch(), tb = b.lastModified().toMSecsSinceEpoch();
        if (ta != tb)
            return ta < tb;
        const QString sa = sessionOfRecord(a.fileName()), sb = sessionOfRecord(b.fileName());
        if (sa != sb)
            return sa < sb;
        return number(a) < number(b);
    });
    QStringList stale;
    for (const QFileInfo &record : records)
        if (!sessionIsRunning(sessionOfRecord(record.fileName())))
            stale << record.absoluteFilePath();
    return stale;
}

RecoveryStore::Loaded RecoveryStore::load(const QString &recordPath) const
{
    Loaded result;
    QString why;
    bool tooLarge = false;
    const std::optional<QByteArray> bytes = readWholeFileIf(
        recordPath, 0, [&tooLarge](QByteArrayView, qint64 size) { return !(tooLarge = size > MaxRecordBytes); },
        QStringLiteral("larger than %1 bytes, more than an editor writes").arg(MaxRecordBytes), &why);
    if (tooLarge) {
        result.problem = why;
        return setAside(recordPath, std::move(result));
    }
    if (!bytes) {
        result.problem = why;
        return result;
    }
    RecoveryRecord::Decoded decoded = RecoveryRecord::decode(*bytes);
    result.status = decoded.status;
    result.problem = decoded.problem;
    if (decoded.status == RecoveryRecord::Status::Ok) {
        result.document = std::move(decoded.document);
        return result;
    }
    return setAside(recordPath, std::move(result));
}

RecoveryStore::Loaded RecoveryStore::setAside(const QString &recordPath, Loaded result)
{
    const QString aside = recordPath + QLatin1String(SetAsideSuffix);
    if (std::rename(FsPath::encode(recordPath).constData(), FsPath::encode(aside).constData()) == 0)
        result.setAsidePath = aside;
    return result;
}

bool RecoveryStore::write(const QString &recordPath, const QByteArray &bytes, QString *why)
{
    // A new file renamed over the old record: a reader sees the old record
    // or the new one, never half of one. No sync: the record guards against
    // a crash of the editor, which leaves the system's caches intact, and a
    // sync on every pause in typing would cost more than the whole record.
    // The folder's name is handed to the system as its own bytes.
    const QByteArray target = FsPath::encode(recordPath);
    const QByteArray temporary = target + ".tmp";
    int error = 0;
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        if (!SafeFileWriter::writeFully(fd, bytes))
            error = errno ? errno : EIO;
        if (::close(fd) != 0 && !error)
            error = errno;
    }
    if (!error && std::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (!error)
        return true;
    if (why)
        *why = QStringLiteral("无法写入恢复记录 \"%1\"：%2").arg(recordPath, systemErrorText(error));
    ::unlink(temporary.constData());
    return false;
}

bool RecoveryStore::remove(const QString &recordPath)
{
    return ::unlink(FsPath::encode(recordPath).constData()) == 0 || errno == ENOENT;
}
