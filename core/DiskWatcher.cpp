// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DiskWatcher.h"

#include <QFileInfo>

// Each watcher event only restarts the single-shot settle timer, so check runs once events have
// been quiet for SettleMs and a burst of writes ends in one comparison.
DiskWatcher::DiskWatcher(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &DiskWatcher::check);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DiskWatcher::noticeEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DiskWatcher::noticeEvent);
}

void DiskWatcher::watch(const QString &path)
{
    // Stopping the timer first keeps a check still pending from the previous path's events from
    // running against the new one.
    m_settle.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    // An empty path watches nothing: renewWatches and check return at once and
    // hasChangedSinceStamp stays false.
    m_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    m_known = FileStamp::of(m_path);
    m_reported = m_known;
    renewWatches();
}

// The folder is watched besides the file, so a file created or renamed into place is seen even
// while the file itself has no watch; the file watch is added again whenever it has lapsed.
void DiskWatcher::renewWatches()
{
    if (m_path.isEmpty())
        return;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

// Takes the file as it now stands as known, so a change made on purpose, such as the program's own
// save, is not reported.
void DiskWatcher::acceptCurrent()
{
    m_known = FileStamp::of(m_path);
    m_reported = m_known;
}

bool DiskWatcher::hasChangedSinceStamp() const
{
    return !m_path.isEmpty() && FileStamp::of(m_path) != m_known;
}

void DiskWatcher::noticeEvent()
{
    // A file renamed over ours ends the system's watch on the old one.
    renewWatches();
    m_settle.start();
}

void DiskWatcher::check()
{
    if (m_path.isEmpty())
        return;
    renewWatches();
    const FileStamp now = FileStamp::of(m_path);
    if (now == m_known) {
        m_reported = m_known; // changed back, or only the folder changed
        return;
    }
    // A changed stamp is reported once; later events that leave it the same emit nothing until it
    // differs again.
    if (now == m_reported)
        return;
    m_reported = now;
    Q_EMIT changedOnDisk(m_path, now.exists);
}
