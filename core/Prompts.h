// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <optional>

// The questions and signals the document engine needs from whoever shows it.
// Each seam is one method, so a window hands in the real Qt prompts and a
// test hands in a scripted fake.

enum class MessageStyle { WarningOk, QuestionYesNo, QuestionYesNoCancel, WarningYesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class MessagePrompt
{
public:
    virtual ~MessagePrompt() = default;
    virtual MessageAnswer showMessage(const QString &text, MessageStyle style, const QString &title) = 0;
};

class Beeper
{
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

class Clock
{
public:
    virtual ~Clock() = default;
    // Local date in the system's short format, a space, then H:mm:ss.
    virtual QString nowText() = 0;
};

// One entry of a file dialog's type list: "Kvel 文件 (*.kvel)" and "*.kvel".
struct FileFilter {
    QString description;
    QString pattern;
    bool operator==(const FileFilter &) const = default;
};

// The Kvel type first, then every file.
QList<FileFilter> kvelFileFilters();

// A path typed into a file dialog without the spaces around it.
QString trimDialogPath(const QString &path);

struct SaveChoice {
    QString path;
    // The Kvel type was selected in the dialog, so ".kvel" is added when missing.
    bool kvelTypeChosen = true;
};

class SaveTargetPrompt
{
public:
    virtual ~SaveTargetPrompt() = default;
    // Nothing when the user cancels. A whole path as `initialName` starts
    // the dialog in its folder; a name alone, in the last folder used.
    virtual std::optional<SaveChoice> askSaveTarget(const QString &title, const QString &initialName) = 0;
};

// Another program changed the document's file: read it again, or keep
// what the editor holds. Escape or closing the question keeps.
enum class FileChangedAnswer { Reload, Keep };

class FileChangedPrompt
{
public:
    virtual ~FileChangedPrompt() = default;
    virtual FileChangedAnswer askFileChanged(const QString &text, const QString &title) = 0;
};

// Everything a document asks of its surroundings.
struct DocumentPrompts {
    MessagePrompt &messages;
    Beeper &beeper;
    Clock &clock;
    SaveTargetPrompt &saveTarget;
    FileChangedPrompt &fileChanged;
};
