#pragma once

#include "core/Toolkit.h"

#include <QList>
#include <QObject>

// A scripted toolkit: records every prompt, beep and dialog and answers from
// queues. Installs itself for its lifetime.
class FakeToolkit : public Toolkit
{
public:
    struct Message {
        QString text;
        int style;
        QString title;
    };

    QList<Message> messages;
    QList<int> answers; // taken front first; when empty the answer is unscripted
    int unscripted = 0; // questions asked without a scripted answer
    int beeps = 0;
    QString now = QStringLiteral("2014/6/28 13:45:10");
    QList<FileDialogRequest> dialogRequests;
    QList<FileDialogOutcome> dialogOutcomes; // when empty: cancelled, filter 1
    QList<QPair<QString, QString>> abouts;

    FakeToolkit() { Toolkit::install(this); }
    ~FakeToolkit() override { Toolkit::install(nullptr); }

    int messageBox(const QString &text, int style, const QString &title) override
    {
        messages.append({text, style, title});
        if (!answers.isEmpty())
            return answers.takeFirst();
        ++unscripted;
        return style == MsgStyle::WarningOk ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
    void beep() override { ++beeps; }
    QString nowText() override { return now; }
    FileDialogOutcome fileDialog(const FileDialogRequest &request) override
    {
        dialogRequests.append(request);
        return dialogOutcomes.isEmpty() ? FileDialogOutcome{} : dialogOutcomes.takeFirst();
    }
    void aboutBox(QObject *, const QString &title, const QString &text) override
    {
        abouts.append({title, text});
    }

    static FileDialogOutcome chosen(const QString &path, int filter = 1)
    {
        return FileDialogOutcome{true, path, filter};
    }
};
