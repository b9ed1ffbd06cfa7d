// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/FileStamp.h"
#include "core/recovery/RecoveryRecord.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

class KvelDocument;
class RecoveryStore;

// Keeps the recovery record of one open document. Each change restarts a
// single-shot timer; only when the user has paused for Delay is the record
// written, never on every keystroke. A load or a save makes the document
// clean and removes the record; so does the keeper's end, because a
// document only closes normally once it was saved, unchanged or discarded.
// A crash leaves the record for the next start.
class RecoveryKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int DelayMs = 2000;

    // Follows `document` from now on, taking it as clean when it has a path
    // (as right after a load). Both must outlive the keeper.
    RecoveryKeeper(KvelDocument &document, RecoveryStore &store, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    void setDelay(int ms) { m_timer.setInterval(ms); }
    QString recordPath() const { return m_recordPath; }
    bool hasRecord() const { return m_hasRecord; }
    bool hasUnsavedChanges() const { return m_dirty; }

    // Writes the record at once when the document has unsaved changes
    // (removes it when it has none); false when the write failed.
    bool writeNow();
    // What a pause in typing does: the record is taken on this thread at a
    // cost that does not grow with the texts (see RecoveryRecord::snapshot),
    // then encoded and written on the keeper's writer thread;
    // recordWritten() or writeFailed() follows once it is on disk.
    void writeInBackground();

    // Fills the document with a recovered one: its path, caption, items and
    // current item. It counts as changed, and its record is written at once.
    void adopt(const RecoveryRecord::RecoveredDocument &recovered);

public Q_SLOTS:
    // Another program changed the file: texts the record left in the file
    // may be gone, so the next record (written soon) holds every text.
    void fileChangedOnDisk();

Q_SIGNALS:
    void recordWritten(const QString &recordPath);
    void writeFailed(const QString &reason);

private:
    void contentChanged();
    void becameClean(const QString &path);
    void removeRecord();
    bool needsRecord() const;
    std::optional<RecoveryRecord::Snapshot> takeSnapshot();
    void written(bool ok, const QString &why);
    std::optional<FileStamp> usableBase() const;
    void learnFile(const QString &path);
    const RecoveryRecord::FileDigests *digestsOfBase() const;

    struct FileDigestJob;

    KvelDocument &m_document;
    RecoveryStore &m_store;
    QTimer m_timer;
    QString m_recordPath;
    bool m_hasRecord = false;
    bool m_dirty = false;
    std::optional<FileStamp> m_base; // the file every unedited item matches
    // The digests of that file, for a later start to judge the file by its
    // content; a large file's are made on a worker.
    std::shared_ptr<FileDigestJob> m_digests;
    // One thread that encodes and writes the records in turn; a removal
    // moves the generation on, so that no write waiting behind it lands.
    QThreadPool m_writer;
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
};
