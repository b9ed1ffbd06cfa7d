// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The per-user settings file, used only when it is a regular file or not
// there yet. QSettings opens the file as it is made and would wait for ever
// on a FIFO; a folder, a device or a FIFO there is left alone, this run
// keeps its settings in a temporary file instead (they start empty and are
// not saved), and problem() says so.
class SettingsFile
{
public:
    // Where the editor keeps its settings ($XDG_CONFIG_HOME/KvelEditor/KvelEditor.conf).
    static QString defaultPath();

    explicit SettingsFile(const QString &path = defaultPath());
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    QSettings &settings() { return *m_settings; }
    // Empty when the file is used; otherwise the sentence to show once.
    QString problem() const { return m_problem; }

private:
    std::unique_ptr<QTemporaryDir> m_fallbackFolder;
    std::unique_ptr<QSettings> m_settings;
    QString m_problem;
};
