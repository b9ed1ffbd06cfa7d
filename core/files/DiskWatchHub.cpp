// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/DiskWatchHub.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// One mask for files and folders: adding a watch again replaces its mask,
// and a file of one follower is never the folder of another.
constexpr uint32_t WatchedEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE
    | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

// A slash at position 0 (as in "/a") or no slash at all gives "/"; "/home/u/a" gives "/home/u".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

DiskWatchHub::DiskWatchHub(QObject *parent)
    : QObject(parent)
{
}

DiskWatchHub::~DiskWatchHub()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Made at the first file followed: untitled documents cost nothing.
bool DiskWatchHub::ensureInstance()
{
    if (m_fd >= 0)
        return true;
    // Non-blocking, so readEvents can read until the queue is empty; when the user's instance
    // limit is reached this fails, and every later renew tries again.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DiskWatchHub::readEvents);
    return true;
}

void DiskWatchHub::follow(Follower *follower, const QByteArray &path)
{
    // Forgetting first releases the old watches, so a follower never holds two paths; an empty
    // path leaves it following nothing.
    forget(follower);
    if (path.isEmpty())
        return;
    Followed &followed = m_followed[follower];
    followed.path = path;
    followed.folder = folderOf(path);
    followed.name = path.mid(path.lastIndexOf('/') + 1);
    renew(follower);
}

void DiskWatchHub::renew(Follower *follower)
{
    const auto at = m_followed.find(follower);
    // Without an instance the followed paths stay recorded, and a later renew tries again.
    if (at == m_followed.end() || !ensureInstance())
        return;
    rewatch(at->folderWatch, at->folder, follower);
    rewatch(at->fileWatch, at->path, follower);
}

void DiskWatchHub::rewatch(int &watch, const QByteArray &path, Follower *follower)
{
    // Adding a watch to an inode already watched returns the same descriptor, so the old one is
    // released only when the name now leads to another inode or the add failed (-1); a failed add
    // leaves that slot unwatched until the next renew.
    const int now = addWatch(path, follower);
    if (now != watch)
        release(watch, follower);
    watch = now;
}

void DiskWatchHub::forget(Follower *follower)
{
    const auto at = m_followed.find(follower);
    if (at == m_followed.end())
        return;
    release(at->fileWatch, follower);
    release(at->folderWatch, follower);
    m_followed.erase(at);
}

int DiskWatchHub::addWatch(const QByteArray &path, Follower *follower)
{
    const int watch = ::inotify_add_watch(m_fd, path.constData(), WatchedEvents);
    if (watch >= 0)
        m_followersOf[watch].insert(follower);
    return watch;
}

void DiskWatchHub::release(int watch, Follower *follower)
{
    const auto at = m_followersOf.find(watch);
    // A -1 watch, or one the system already dropped (see concerned), has nothing to release.
    if (watch < 0 || at == m_followersOf.end())
        return;
    at->remove(follower);
    if (!at->isEmpty())
        return;
    m_followersOf.erase(at);
    ::inotify_rm_watch(m_fd, watch);
}

// The followers an event concerns: all of a file's, a folder's only when the
// event names their file or the folder itself went.
QSet<DiskWatchHub::Follower *> DiskWatchHub::concerned(int watch, const QByteArray &name, bool watchGone)
{
    QSet<Follower *> result;
    const QSet<Follower *> followers = m_followersOf.value(watch);
    for (Follower *follower : followers) {
        Followed &followed = m_followed[follower];
        const bool isFolder = followed.folderWatch == watch;
        // An empty name marks an event on the watched object itself, such as IN_DELETE_SELF on the
        // folder, which concerns every follower of that watch.
        if (!isFolder || name.isEmpty() || name == followed.name)
            result.insert(follower);
        // IN_IGNORED means the system dropped the watch: the follower's slot is cleared so that a
        // later release does not touch that descriptor.
        if (watchGone)
            (isFolder ? followed.folderWatch : followed.fileWatch) = -1;
    }
    if (watchGone)
        m_followersOf.remove(watch);
    return result;
}

void DiskWatchHub::readEvents()
{
    // The loop reads until the non-blocking read returns 0 or fails with anything but EINTR, which
    // it retries.
    alignas(struct inotify_event) char buffer[16384];
    QSet<Follower *> toTell;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // Each record is the fixed header plus len bytes of padded name; the next record
            // starts right after them.
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) { // events were lost: everyone looks
                for (auto it = m_followed.cbegin(); it != m_followed.cend(); ++it)
                    toTell.insert(it.key());
                continue;
            }
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            toTell.unite(concerned(event->wd, name, event->mask & IN_IGNORED));
        }
    }
    // Told after reading: a follower renews its watches when told.
    for (Follower *follower : std::as_const(toTell))
        if (m_followed.contains(follower))
            follower->systemNoticed();
}
