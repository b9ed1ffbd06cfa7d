// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/RecentFiles.h"

#include "core/files/FsPath.h"

#include <QDir>
#include <QSettings>

RecentFiles::RecentFiles(QSettings &settings)
    : m_settings(settings)
{
}

QString RecentFiles::normalized(const QString &path)
{
    const QString canonical = FsPath::canonical(path);
    // When no canonical form comes back, as for a removed file, the cleaned absolute path still
    // gives one spelling to compare against.
    return canonical.isEmpty() ? QDir::cleanPath(FsPath::absolute(path)) : canonical;
}

QStringList RecentFiles::list() const
{
    // An INI file gives a one-entry list back as a plain string.
    const QVariant value = m_settings.value(Key);
    QVariantList entries;
    // Any other stored type, such as a number or a map, yields an empty list.
    if (value.typeId() == QMetaType::QString)
        entries = {value};
    else if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        entries = value.toList();

    QStringList paths;
    for (const QVariant &entry : std::as_const(entries)) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString path = entry.toString();
        // Empty, relative and repeated entries are skipped. The first occurrence is kept, so the
        // newer position wins.
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || paths.contains(path))
            continue;
        paths.append(path);
        // The list is capped at MaxCount, even when the settings hold more entries.
        if (paths.size() == MaxCount)
            break;
    }
    return paths;
}

void RecentFiles::add(const QString &path)
{
    const QString entry = normalized(path);
    QStringList paths = list();
    // Removing before prepending keeps each path once.
    paths.removeAll(entry);
    paths.prepend(entry);
    store(paths.mid(0, MaxCount));
}

void RecentFiles::remove(const QString &path)
{
    QStringList paths = list();
    const qsizetype before = paths.size();
    paths.removeAll(path);
    // Both the given spelling and its normalized form are removed, since an entry may match
    // either. The settings are written only when something was actually removed.
    paths.removeAll(normalized(path));
    if (paths.size() != before)
        store(paths);
}

void RecentFiles::clear()
{
    m_settings.remove(Key);
}

void RecentFiles::store(const QStringList &paths)
{
    m_settings.setValue(Key, paths);
}

QString RecentFiles::menuText(int position, const QString &path)
{
    QString escaped = path;
    // "&" is doubled so the menu shows it instead of taking it as a shortcut marker. Position 0
    // gives "&1 path".
    escaped.replace(u'&', QStringLiteral("&&"));
    return u'&' + QString::number(position + 1) + u' ' + escaped;
}

QString RecentFiles::missingFileMessage(const QString &path)
{
    return QStringLiteral("文件 \"") + path + QStringLiteral("\" 已被移动或删除，\r\n已将它从最近的文件列表中移除。");
}

QString RecentFiles::missingFileTitle()
{
    return QStringLiteral("文件未找到");
}

QString RecentFiles::clearActionText()
{
    return QStringLiteral("清除列表(&C)");
}
