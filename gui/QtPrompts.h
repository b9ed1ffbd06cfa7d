// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/AppPrompts.h"

#include <QStringList>

// The real prompts: Qt's message boxes and file dialogs, the system beep and
// clock, each shown over the active window.
class QtPrompts final : public AllPrompts
{
public:
    MessageAnswer showMessage(const QString &text, MessageStyle style, const QString &title) override;
    void beep() override;
    QString nowText() override;
    std::optional<SaveChoice> askSaveTarget(const QString &title, const QString &initialName) override;
    std::optional<QString> askOpenPath(const QString &title) override;
    void showAbout(const QString &title, const QString &text) override;
    std::optional<FileChoice> askTextFile(Purpose purpose, const QString &title, const QString &initialName,
                                          const QList<FileFilter> &filters) override;

    FileChangedAnswer askFileChanged(const QString &text, const QString &title) override;
    RecoveryAnswer askRecovery(const RecoveryQuestion &question) override;

    // Qt's own name filters for the file types; "*.*" means every file,
    // which on this platform is "*".
    static QStringList nameFilters(const QList<FileFilter> &filters);
};
