// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/RecoveryKeeper.h"

#include "core/document/KvelDocument.h"
#include "core/recovery/RecoveryStore.h"
#include "core/files/WholeFile.h"

#include <QThreadPool>
#include <atomic>

namespace {

// Files up to this size get their digests at once; larger ones on a worker.
constexpr qint64 DigestOnTheSpot = 1 << 20;
// How soon a record written before the digests were ready is written again.
constexpr int DigestRetryMs = 100;

} // namespace

// Made by one thread and then only read: `done` hands the result over.
struct RecoveryKeeper::FileDigestJob {
    std::atomic<bool> done{false};
    FileStamp stamp;
    std::optional<RecoveryRecord::FileDigests> digests;

    void run(const QString &path)
    {
        const FileStamp before = FileStamp::of(path);
        const std::optional<QByteArray> bytes = readWholeFile(path);
        // A file that changed while it was read is not the one loaded.
        if (bytes && FileStamp::of(path) == before) {
            stamp = before;
            digests = RecoveryRecord::digestsOf(*bytes);
        }
        done.store(true, std::memory_order_release);
    }
};

RecoveryKeeper::RecoveryKeeper(KvelDocument &document, RecoveryStore &store, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_store(store)
    , m_recordPath(store.newRecordPath())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryKeeper::writeInBackground);
    m_writer.setMaxThreadCount(1); // records are written in the order they were taken
    ItemModel &model = document.model();
    connect(&model, &ItemModel::contentChanged, this, &RecoveryKeeper::contentChanged);
    connect(&document, &KvelDocument::fileLoaded, this, &RecoveryKeeper::becameClean);
    connect(&document, &KvelDocument::fileSaved, this, &RecoveryKeeper::becameClean);
    if (!document.path().isEmpty())
        learnFile(document.path());
}

RecoveryKeeper::~RecoveryKeeper()
{
    removeRecord();
}

void RecoveryKeeper::contentChanged()
{
    m_dirty = true;
    m_timer.start(); // restarts: written only after a pause
}

void RecoveryKeeper::fileChangedOnDisk()
{
    if (m_dirty)
        m_timer.start();
}

void RecoveryKeeper::becameClean(const QString &path)
{
    m_timer.stop();
    m_dirty = false;
    m_document.model().takeNamesAsOrigins();
    learnFile(path);
    removeRecord();
}

void RecoveryKeeper::learnFile(const QString &path)
{
    m_base = FileStamp::of(path);
    auto job = std::make_shared<FileDigestJob>();
    m_digests = job;
    if (m_base->size <= DigestOnTheSpot)
        job->run(path);
    else
        QThreadPool::globalInstance()->start([job, path] { job->run(path); });
}

const RecoveryRecord::FileDigests *RecoveryKeeper::digestsOfBase() const
{
    if (!m_digests || !m_digests->done.load(std::memory_order_acquire) || !m_digests->digests || !m_base
        || m_digests->stamp != *m_base)
        return nullptr;
    return &*m_digests->digests;
}

std::optional<FileStamp> RecoveryKeeper::usableBase() const
{
    if (!m_base || FileStamp::of(m_document.path()) != *m_base)
        return std::nullopt;
    return m_base;
}

// Whether there is anything to keep; without, the record goes.
bool RecoveryKeeper::needsRecord() const
{
    return m_dirty && !(m_document.path().isEmpty() && m_document.model().isPristineDefault());
}

std::optional<RecoveryRecord::Snapshot> RecoveryKeeper::takeSnapshot()
{
    m_timer.stop();
    if (!m_store.isUsable()) {
        Q_EMIT writeFailed(m_store.error());
        return std::nullopt;
    }
    const std::optional<FileStamp> base = usableBase();
    const RecoveryRecord::FileDigests *digests = base ? digestsOfBase() : nullptr;
    // Without the digests a later start judges the file by its stamp only:
    // the record is written again as soon as they are there.
    if (base && !digests && m_digests && !m_digests->done.load(std::memory_order_acquire))
        QTimer::singleShot(DigestRetryMs, this, [this] {
            if (m_dirty && !m_timer.isActive())
                writeInBackground();
        });
    return RecoveryRecord::snapshot(m_document.model(), m_document.path(), m_document.caption(), base, digests);
}

void RecoveryKeeper::writeInBackground()
{
    if (!needsRecord()) {
        m_timer.stop();
        removeRecord();
        return;
    }
    std::optional<RecoveryRecord::Snapshot> snapshot = takeSnapshot();
    if (!snapshot)
        return;
    // A removal (save, close) moves the generation on: a write still waiting
    // then writes nothing, so no record comes back after it went.
    const int generation = m_generation->load();
    m_writer.start([this, generation, shared = m_generation, path = m_recordPath,
                    snapshot = std::make_shared<RecoveryRecord::Snapshot>(std::move(*snapshot))] {
        if (shared->load() != generation)
            return;
        QString why;
        const bool ok = RecoveryStore::write(path, RecoveryRecord::encode(*snapshot), &why);
        // The keeper waits for its writer before it goes, so it is there.
        QMetaObject::invokeMethod(
            this,
            [this, ok, why, generation] {
                if (m_generation->load() == generation)
                    written(ok, why);
            },
            Qt::QueuedConnection);
    });
}

void RecoveryKeeper::written(bool ok, const QString &why)
{
    if (!ok) {
        Q_EMIT writeFailed(why);
        return;
    }
    m_hasRecord = true;
    Q_EMIT recordWritten(m_recordPath);
}

bool RecoveryKeeper::writeNow()
{
    if (!needsRecord()) {
        m_timer.stop();
        removeRecord();
        return true;
    }
    m_writer.waitForDone(); // a write under way lands first, then this one
    const std::optional<RecoveryRecord::Snapshot> snapshot = takeSnapshot();
    if (!snapshot)
        return false;
    QString why;
    const bool ok = RecoveryStore::write(m_recordPath, RecoveryRecord::encode(*snapshot), &why);
    written(ok, why);
    return ok;
}

void RecoveryKeeper::adopt(const RecoveryRecord::RecoveredDocument &recovered)
{
    m_document.restore(recovered.path, recovered.caption, recovered.items, recovered.currentPosition, recovered.origins,
                       recovered.recordNamesFile, recovered.fileFoundAsRecorded);
    // The record describes the file the work was recovered against, as it
    // was read then: after another crash a file changed since is merged
    // again, and the texts the record leaves in it are judged by it.
    m_base = recovered.fileStamp;
    m_digests.reset();
    if (m_base) {
        auto job = std::make_shared<FileDigestJob>();
        job->stamp = *m_base;
        job->digests = recovered.fileDigests;
        job->done.store(true, std::memory_order_release);
        m_digests = job;
    }
    m_dirty = true;
    writeNow();
}

void RecoveryKeeper::removeRecord()
{
    m_generation->fetch_add(1);
    m_writer.waitForDone();
    if (RecoveryStore::remove(m_recordPath))
        m_hasRecord = false;
}
