// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/DiskWatcher.h"

#include "core/files/FsPath.h"

DiskWatcher::DiskWatcher(std::shared_ptr<DiskWatchHub> hub, QObject *parent)
    : QObject(parent)
    , m_hub(std::move(hub))
{
    // Single-shot and restarted by each notice, so a burst of events within SettleMs ends in one
    // check.
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &DiskWatcher::check);
}

DiskWatcher::DiskWatcher(QObject *parent)
    : DiskWatcher(std::make_shared<DiskWatchHub>(), parent)
{
}

DiskWatcher::~DiskWatcher()
{
    m_hub->forget(this);
}

void DiskWatcher::watch(const QString &path)
{
    m_settle.stop();
    m_path = FsPath::absolute(path);
    m_known = FileStamp::of(m_path);
    // Reported equals known, so nothing from the previous path counts as already announced.
    m_reported = m_known;
    m_hub->follow(this, FsPath::encode(m_path));
}

void DiskWatcher::acceptCurrent()
{
    m_known = FileStamp::of(m_path);
    m_reported = m_known;
}

bool DiskWatcher::hasChangedSinceStamp() const
{
    return !m_path.isEmpty() && FileStamp::of(m_path) != m_known;
}

void DiskWatcher::systemNoticed()
{
    // A file renamed over ours is another inode: the watch follows the name.
    m_hub->renew(this);
    m_settle.start();
}

void DiskWatcher::check()
{
    if (m_path.isEmpty())
        return;
    m_hub->renew(this);
    const FileStamp now = FileStamp::of(m_path);
    // The stamp compares size, time, inode and device; a file renamed over ours has another inode
    // even with equal size and time.
    if (now == m_known) {
        m_reported = m_known; // changed back, or only the folder changed
        return;
    }
    // This outside state was announced already, so a second check (say, on window activation after
    // a notice) emits nothing.
    if (now == m_reported)
        return;
    m_reported = now;
    Q_EMIT changedOnDisk(m_path, now.exists);
}
