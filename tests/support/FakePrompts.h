// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/AppPrompts.h"

#include <QList>

// Scripted prompts: record every message, beep and dialog and answer from
// queues. Hand prompts() to a document or appPrompts() to a main window.
class FakePrompts final : public AllPrompts
{
public:
    // One recorded prompt. Messages, file-changed questions and recovery questions all use this
    // shape, so a test checks text, style and title the same way for each.
    struct Message {
        QString text;
        MessageStyle style;
        QString title;
    };
    // Appended before any outcome is taken, so a cancelled dialog is still recorded.
    struct DialogRequest {
        enum class Kind { Open, Save, OpenText, SaveText };
        Kind kind;
        QString title;
        QString initialName;
        QList<FileFilter> filters; // only for the text dialogs
    };
    // A default-built outcome means cancel; nextOutcome returns one when the queue is empty.
    struct DialogOutcome {
        bool accepted = false;
        QString path;
        int filterIndex = 1; // 1: the Kvel (or text) type, 2: every file
    };

    QList<Message> messages;
    QList<MessageAnswer> answers; // taken front first; when empty the answer is unscripted
    int unscripted = 0;           // questions asked without a scripted answer
    int beeps = 0;
    QString now = QStringLiteral("2014/6/28 13:45:10");
    QList<DialogRequest> dialogRequests;
    QList<DialogOutcome> dialogOutcomes; // when empty: cancelled
    QList<QPair<QString, QString>> abouts;
    QList<Message> fileChangedQuestions;         // style is always WarningOk
    QList<FileChangedAnswer> fileChangedAnswers; // when empty: Keep
    QList<Message> recoveryQuestions;            // style is always QuestionYesNoCancel
    QList<RecoveryAnswer> recoveryAnswers;       // when empty: Later

    DocumentPrompts prompts() { return documentPrompts(); }

    // The message is recorded before it is answered. With no scripted answer, the question is
    // counted and a WarningOk message gets Ok while any other style gets Cancel, so an unexpected
    // save question cancels instead of choosing for the test.
    MessageAnswer showMessage(const QString &text, MessageStyle style, const QString &title) override
    {
        messages.append({text, style, title});
        if (!answers.isEmpty())
            return answers.takeFirst();
        ++unscripted;
        return style == MessageStyle::WarningOk ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    void beep() override { ++beeps; }
    QString nowText() override { return now; }
    // The second SaveChoice value is true only when filter 1 was picked: chosen(p) gives true,
    // chosen(p, 2) gives false.
    std::optional<SaveChoice> askSaveTarget(const QString &title, const QString &initialName) override
    {
        dialogRequests.append({DialogRequest::Kind::Save, title, initialName});
        const DialogOutcome outcome = nextOutcome();
        if (!outcome.accepted)
            return std::nullopt;
        return SaveChoice{trimDialogPath(outcome.path), outcome.filterIndex == 1};
    }
    std::optional<QString> askOpenPath(const QString &title) override
    {
        dialogRequests.append({DialogRequest::Kind::Open, title, {}});
        const DialogOutcome outcome = nextOutcome();
        if (!outcome.accepted)
            return std::nullopt;
        return trimDialogPath(outcome.path);
    }
    void showAbout(const QString &title, const QString &text) override { abouts.append({title, text}); }
    std::optional<FileChoice> askTextFile(Purpose purpose, const QString &title, const QString &initialName,
                                          const QList<FileFilter> &filters) override
    {
        // Purpose::Save records SaveText; any other purpose records OpenText.
        const auto kind = purpose == Purpose::Save ? DialogRequest::Kind::SaveText : DialogRequest::Kind::OpenText;
        dialogRequests.append({kind, title, initialName, filters});
        const DialogOutcome outcome = nextOutcome();
        if (!outcome.accepted)
            return std::nullopt;
        // Text dialogs return the filter zero-based, so 1 becomes 0 and 2 becomes 1. askSaveTarget
        // instead reduces the filter to a flag.
        return FileChoice{trimDialogPath(outcome.path), outcome.filterIndex - 1};
    }
    // A test that scripts nothing gets Keep, so nothing is reloaded, but the question is still
    // recorded for counting.
    FileChangedAnswer askFileChanged(const QString &text, const QString &title) override
    {
        fileChangedQuestions.append({text, MessageStyle::WarningOk, title});
        return fileChangedAnswers.isEmpty() ? FileChangedAnswer::Keep : fileChangedAnswers.takeFirst();
    }
    // With no scripted answer the reply is Later, so stale records stay in the store unless a test
    // chooses otherwise.
    RecoveryAnswer askRecovery(const RecoveryQuestion &question) override
    {
        recoveryQuestions.append({question.text(), MessageStyle::QuestionYesNoCancel, question.title});
        return recoveryAnswers.isEmpty() ? RecoveryAnswer::Later : recoveryAnswers.takeFirst();
    }

    // Shorthand for an accepted dialog: chosen(path) picks the Kvel or text type, chosen(path, 2)
    // picks every file.
    static DialogOutcome chosen(const QString &path, int filter = 1) { return {true, path, filter}; }

private:
    DialogOutcome nextOutcome() { return dialogOutcomes.isEmpty() ? DialogOutcome{} : dialogOutcomes.takeFirst(); }
};
