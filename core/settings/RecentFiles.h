// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The last Kvel files opened or saved, newest first, kept in the settings
// under "recentFiles". Paths are stored canonical and absolute, each once,
// at most MaxCount of them. Whatever else the settings hold under the key
// (a damaged or hand-edited file) is ignored.
class RecentFiles
{
public:
    static constexpr int MaxCount = 8;
    static inline const QString Key = QStringLiteral("recentFiles");

    // The settings must outlive this object.
    explicit RecentFiles(QSettings &settings);

    QStringList list() const;
    // Moves the path to the front (adds it when new) and drops the oldest
    // beyond MaxCount.
    void add(const QString &path);
    void remove(const QString &path);
    void clear();

    // The canonical absolute form of a path; for a path that does not exist
    // (any more), its cleaned absolute form.
    static QString normalized(const QString &path);

    // The menu entry for position (0-based) in list(): "&1 path".
    static QString menuText(int position, const QString &path);
    // The message when a chosen entry's file is gone; warning icon, OK,
    // missingFileTitle(). The entry is then removed.
    static QString missingFileMessage(const QString &path);
    static QString missingFileTitle();
    static QString clearActionText(); // "清除列表(&C)"

private:
    void store(const QStringList &paths);

    QSettings &m_settings;
};
