/*
 * Keeps an on-disk recovery record for one document while it has unsaved changes. A content change
 * marks the document dirty and restarts a single-shot timer, so writeNow runs only after a pause
 * in editing. A load or save stops the timer, clears the mark, stamps the file and removes the
 * record. A record may leave unchanged texts in the file only while that stamp still matches.
 */
#include "core/RecoveryKeeper.h"

#include "core/KvelDocument.h"
#include "core/RecoveryStore.h"

RecoveryKeeper::RecoveryKeeper(KvelDocument &document, RecoveryStore &store, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_store(store)
    , m_recordPath(store.newRecordPath())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryKeeper::writeNow);
    ItemModel &model = document.model();
    connect(&model, &ItemModel::contentChanged, this, &RecoveryKeeper::contentChanged);
    connect(&document, &KvelDocument::fileLoaded, this, &RecoveryKeeper::becameClean);
    connect(&document, &KvelDocument::fileSaved, this, &RecoveryKeeper::becameClean);
    if (!document.path().isEmpty())
        m_base = FileStamp::of(document.path());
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

// While changes are pending, the record is rewritten after the delay, and usableBase() judges the
// file against the stored stamp again.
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
    m_base = FileStamp::of(path);
    removeRecord();
}

std::optional<FileStamp> RecoveryKeeper::usableBase() const
{
    if (!m_base || FileStamp::of(m_document.path()) != *m_base)
        return std::nullopt;
    return m_base;
}

bool RecoveryKeeper::writeNow()
{
    m_timer.stop();
    const ItemModel &model = m_document.model();
    // Nothing worth keeping: no changes, or an untitled document still in its default state. Any
    // older record is removed instead.
    if (!m_dirty || (m_document.path().isEmpty() && model.isPristineDefault())) {
        removeRecord();
        return true;
    }
    QString why;
    if (!m_store.isUsable()) {
        Q_EMIT writeFailed(m_store.error());
        return false;
    }
    const QByteArray bytes = RecoveryRecord::encode(model, m_document.path(), m_document.caption(), usableBase());
    if (!RecoveryStore::write(m_recordPath, bytes, &why)) {
        Q_EMIT writeFailed(why);
        return false;
    }
    m_hasRecord = true;
    Q_EMIT recordWritten(m_recordPath);
    return true;
}

void RecoveryKeeper::adopt(const RecoveryRecord::RecoveredDocument &recovered)
{
    m_document.restore(recovered.path, recovered.caption, recovered.items, recovered.currentPosition);
    m_base.reset(); // the file is not what the document holds
    // Marked dirty so that writeNow writes a record at once instead of removing it; with no base,
    // that record carries every text itself.
    m_dirty = true;
    writeNow();
}

void RecoveryKeeper::removeRecord()
{
    // A failed remove leaves m_hasRecord set, so a later call tries again.
    if (m_hasRecord && RecoveryStore::remove(m_recordPath))
        m_hasRecord = false;
}
