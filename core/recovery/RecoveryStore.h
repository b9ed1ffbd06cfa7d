// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/recovery/RecoveryRecord.h"

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>

// The folder of recovery records, never beside the user's files. Each
// running editor is one session: it holds a lock file named after the
// session id (QLockFile, with the process id inside) and names its records
// "<session>-<n>.kvelrec". Records whose session lock nobody holds were left
// by an editor that is no longer running.
class RecoveryStore
{
public:
    static constexpr auto RecordSuffix = ".kvelrec";
    static constexpr auto SetAsideSuffix = ".damaged";
    // A record larger than this is set aside unread: a document whose
    // edited texts come near it could not be shown by the editor anyway,
    // and reading a huge file would hold up the start.
    static constexpr qint64 MaxRecordBytes = qint64(1) << 30;

    // AppLocalDataLocation + "/recovery".
    static QString defaultFolder();

    // Creates the folder when needed and takes this session's lock.
    explicit RecoveryStore(const QString &folder = defaultFolder());
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    QString folder() const { return m_folder; }
    QString sessionId() const { return m_session; }
    // False when the folder cannot be made or written or the lock not
    // taken; records can then not be written, and error() says why (in the
    // user's words, naming the folder and the system's reason).
    bool isUsable() const { return m_usable; }
    QString error() const { return m_error; }

    // A fresh record path for one open document of this session.
    QString newRecordPath();

    // Records of editors that are no longer running, oldest first.
    QStringList staleRecords() const;

    struct Loaded {
        RecoveryRecord::Status status = RecoveryRecord::Status::Unreadable;
        QString problem;
        RecoveryRecord::RecoveredDocument document; // when status is Ok
        QString setAsidePath;                       // where a refused record went
    };
    // Reads and rebuilds one record, whatever became of its file since. A
    // record that is itself damaged, or larger than MaxRecordBytes, is
    // renamed to "<record>.damaged", so it
    // is reported once and never offered again (`kvel recover` still reads
    // what it holds).
    Loaded load(const QString &recordPath) const;

    // Replaces a record atomically (a new file renamed over it); false
    // with `why` on failure.
    static bool write(const QString &recordPath, const QByteArray &bytes, QString *why = nullptr);
    static bool remove(const QString &recordPath);

private:
    // Also removes the session's lock file when its editor is gone.
    bool sessionIsRunning(const QString &session) const;
    void removeLocksOfEditorsGone() const;
    static bool removeUnheldLock(const QString &lockPath);
    static Loaded setAside(const QString &recordPath, Loaded result);

    QString m_folder;
    QString m_session;
    std::unique_ptr<QLockFile> m_lock;
    bool m_usable = false;
    QString m_error;
    int m_nextRecord = 1;
};
