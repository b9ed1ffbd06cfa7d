// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Prompts.h"

#include <QStringList>

// The questions the main window asks besides those of its documents.
class OpenFilePrompt
{
public:
    virtual ~OpenFilePrompt() = default;
    // The chosen file, or nothing when the user cancels.
    virtual std::optional<QString> askOpenPath(const QString &title) = 0;
};

class AboutPrompt
{
public:
    virtual ~AboutPrompt() = default;
    virtual void showAbout(const QString &title, const QString &text) = 0;
};

// A file chosen in a dialog, and which entry of the type list handed to
// the dialog was selected (0 for the first; -1 when unknown).
struct FileChoice {
    QString path;
    int filterIndex = 0;
};

// The file dialogs of text import and export; the type list is handed in.
class TextFilePrompt
{
public:
    enum class Purpose { Open, Save };
    virtual ~TextFilePrompt() = default;
    // Nothing when the user cancels. A whole path as `initialName` starts
    // the dialog in its folder; a name alone, in the last folder used.
    virtual std::optional<FileChoice> askTextFile(Purpose purpose, const QString &title, const QString &initialName,
                                                  const QList<FileFilter> &filters) = 0;
};

// At start-up: work left by an editor that is no longer running. Escape or
// closing the question answers Later, which keeps the records for next time.
enum class RecoveryAnswer { Recover, Discard, Later };

// The question lists the documents apart from its sentences, so that a
// long list can scroll while the sentences and the buttons stay in view.
struct RecoveryQuestion {
    QString title;
    QString intro;         // above the list
    QStringList documents; // one line each
    QString closing;       // under the list: what each answer does

    // The whole question as one text.
    QString text() const
    {
        return intro + QStringLiteral("\r\n") + documents.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")
            + closing;
    }
};

class RecoveryPrompt
{
public:
    virtual ~RecoveryPrompt() = default;
    virtual RecoveryAnswer askRecovery(const RecoveryQuestion &question) = 0;
};

struct AppPrompts {
    DocumentPrompts document;
    OpenFilePrompt &openFile;
    AboutPrompt &about;
    TextFilePrompt &textFile;
    RecoveryPrompt &recovery;
};

// Every prompt in one object, for those that answer them all alike: the Qt
// prompts, the tests' scripted ones and the benchmark's silent ones.
class AllPrompts : public MessagePrompt,
                   public Beeper,
                   public Clock,
                   public SaveTargetPrompt,
                   public FileChangedPrompt,
                   public OpenFilePrompt,
                   public AboutPrompt,
                   public TextFilePrompt,
                   public RecoveryPrompt
{
public:
    DocumentPrompts documentPrompts() { return {*this, *this, *this, *this, *this}; }
    AppPrompts appPrompts() { return {documentPrompts(), *this, *this, *this, *this}; }
};
