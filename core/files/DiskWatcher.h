// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/DiskWatchHub.h"
#include "core/files/FileStamp.h"

#include <QObject>
#include <QTimer>
#include <memory>

// Watches the file of one document and tells, once per change, when another
// program has written, replaced, moved or deleted it. Every notice is checked
// against the stamp of the file as the document last loaded or saved it, so
// our own saves (followed at once by watch()) never count. Editors that save
// by writing a new file and renaming it over the old one drop the system's
// watch on the file; the folder is watched too and the file's watch renewed.
// The system's watches are the editor's one DiskWatchHub, shared by every
// document; the path is handed to the system as its bytes.
class DiskWatcher : public QObject, private DiskWatchHub::Follower
{
    Q_OBJECT

public:
    // Notices arriving within this time count as one change.
    static constexpr int SettleMs = 100;

    // Watches through the editor's shared hub.
    explicit DiskWatcher(std::shared_ptr<DiskWatchHub> hub, QObject *parent = nullptr);
    // Watches through a hub of its own (a document on its own, as in a tool).
    explicit DiskWatcher(QObject *parent = nullptr);
    ~DiskWatcher() override;

    QString path() const { return m_path; }
    // The file as the document knows it (last load or save).
    FileStamp knownStamp() const { return m_known; }

    // True when the file is no longer the one last loaded or saved: for the
    // question before a save. One stat call.
    bool hasChangedSinceStamp() const;

    // The file as it is now counts as the known one (its bytes were found
    // unchanged: only its time or place moved).
    void acceptCurrent();

    // Checks at once (e.g. when the window is activated): emits
    // changedOnDisk() unless this state of the file was reported already.
    void check();

public Q_SLOTS:
    // Follows `path` from now on, as it is now: after a load and after each
    // of our own saves. An empty path stops watching.
    void watch(const QString &path);

Q_SIGNALS:
    // The file changed behind the document's back; `exists` is false when
    // it was deleted or moved away.
    void changedOnDisk(const QString &path, bool exists);

private:
    void systemNoticed() override;

    std::shared_ptr<DiskWatchHub> m_hub;
    QTimer m_settle;
    QString m_path;
    FileStamp m_known;
    FileStamp m_reported; // the last outside state already reported
};
