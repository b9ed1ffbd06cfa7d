// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

class QSocketNotifier;

// The editor's one watch on the file system, shared by every document:
// one inotify instance, whatever the number of open files. (A watch per
// document would take one of the user's few instances each, and other
// programs would then find none left.) Paths are the file system's bytes,
// so a file whose name is not UTF-8 is watched like any other.
//
// A follower is told of every event on its file (the inode that has the
// name when the watch is renewed) and of events in its folder that name its
// file; it then decides by the file's stamp whether anything changed.
class DiskWatchHub : public QObject
{
    Q_OBJECT

public:
    class Follower
    {
    public:
        // Something happened to the file, or to its name in the folder.
        virtual void systemNoticed() = 0;

    protected:
        ~Follower() = default;
    };

    explicit DiskWatchHub(QObject *parent = nullptr);
    ~DiskWatchHub() override;
    DiskWatchHub(const DiskWatchHub &) = delete;
    DiskWatchHub &operator=(const DiskWatchHub &) = delete;

    // Follows the file at `path` (absolute, as bytes) and its folder from
    // now on, instead of what the follower followed before.
    void follow(Follower *follower, const QByteArray &path);
    // Watches the inodes that have the names now: a file renamed over the
    // old one is another inode, and a deleted one has none.
    void renew(Follower *follower);
    // Ends everything the follower followed.
    void forget(Follower *follower);

    // Whether the system gave the hub its instance (false when the user has
    // none left: the documents then notice changes only when they look).
    bool isWatching() const { return m_fd >= 0; }

private:
    struct Followed {
        QByteArray path, folder, name;
        int fileWatch = -1;
        int folderWatch = -1;
    };

    bool ensureInstance();
    int addWatch(const QByteArray &path, Follower *follower);
    void rewatch(int &watch, const QByteArray &path, Follower *follower);
    void release(int watch, Follower *follower);
    void readEvents();
    QSet<Follower *> concerned(int watch, const QByteArray &name, bool watchGone);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<Follower *, Followed> m_followed;
    // Two documents on one file, or files in one folder, share the system's
    // watch: it goes only when its last follower does.
    QHash<int, QSet<Follower *>> m_followersOf;
};
