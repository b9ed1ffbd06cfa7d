// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/SettingsFile.h"

#include "core/files/FsPath.h"

#include <QStandardPaths>
#include <sys/stat.h>

namespace {

// What is at the path when it is not a regular file, in the user's words;
// empty for a regular file or nothing at all (a first run).
QString otherKindAt(const QString &path)
{
    struct stat st {
    };
    if (::stat(FsPath::encode(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("命名管道");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("文件夹");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("套接字");
    return QStringLiteral("设备");
}

} // namespace

QString SettingsFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/KvelEditor/KvelEditor.conf");
}

// The file is named, never found by organization and application name:
// that way QSettings reads this one file and none of the system-wide ones
// it would otherwise fall back on.
SettingsFile::SettingsFile(const QString &path)
{
    const QString kind = otherKindAt(path);
    if (kind.isEmpty()) {
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        return;
    }
    m_problem =
        QStringLiteral("设置文件 \"%1\" 不是普通文件（是%2），本次使用默认设置启动，设置不会保存。").arg(path, kind);
    m_fallbackFolder = std::make_unique<QTemporaryDir>();
    m_settings =
        std::make_unique<QSettings>(m_fallbackFolder->filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);
}
