#pragma once

#include "core/Toolkit.h"

class QWidget;

// The real toolkit: Qt's message boxes, file dialogs, beep and clock.
class QtToolkit final : public Toolkit
{
public:
    int messageBox(const QString &text, int style, const QString &title) override;
    void beep() override;
    QString nowText() override;
    FileDialogOutcome fileDialog(const FileDialogRequest &request) override;
    void aboutBox(QObject *owner, const QString &title, const QString &text) override;

    // Qt's own name filters for the (description, pattern) pairs; "*.*"
    // means every file, which on this platform is "*".
    static QStringList nameFilters(const QList<QPair<QString, QString>> &filters);
};
