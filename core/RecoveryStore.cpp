// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RecoveryStore.h"

#include "core/FsPath.h"
#include "core/SafeFileWriter.h"
#include "core/SystemError.h"
#include "core/WholeFile.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kLockSuffix = QStringLiteral(".lock");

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

RecoveryStore::RecoveryStore(const QString &folder)
    : m_folder(QDir::cleanPath(folder))
    , m_session(QUuid::createUuid().toString(QUuid::Id128))
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("cannot create %1").arg(m_folder);
        return;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + m_session + kLockSuffix);
    m_lock->setStaleLockTime(0);
    m_usable = m_lock->tryLock(0);
    if (!m_usable)
        m_error = QStringLiteral("cannot take the lock in %1").arg(m_folder);
    removeLocksOfEditorsGone();
}

// A killed editor leaves its lock file behind; its records (if any) stay
// and are found as records without a running session.
void RecoveryStore::removeLocksOfEditorsGone() const
{
    const QStringList locks = QDir(m_folder).entryList({QStringLiteral("*") + kLockSuffix}, QDir::Files);
    for (const QString &lock : locks) {
        const QString session = lock.chopped(kLockSuffix.size());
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
    const QString lockPath = m_folder + u'/' + session + kLockSuffix;
    if (!QFileInfo::exists(lockPath))
        return false;
    // Only the owner's process decides, never the age of the lock file.
    QLockFile probe(lockPath);
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return probe.error() == QLockFile::LockFailedError;
    probe.unlock(); // the owner is gone: the stale lock file goes with it
    return false;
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
    const std::optional<QByteArray> bytes = readWholeFile(recordPath, &why);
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
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && SafeFileWriter::writeFully(fd, bytes);
    ok = fd >= 0 && ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.constData(), target.constData()) == 0)
        return true;
    if (why)
        *why = systemErrorText(errno);
    ::unlink(temporary.constData());
    return false;
}

bool RecoveryStore::remove(const QString &recordPath)
{
    return ::unlink(FsPath::encode(recordPath).constData()) == 0 || errno == ENOENT;
}
