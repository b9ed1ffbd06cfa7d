#pragma once

#include "core/Prompts.h"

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

// At start-up: work left by an editor that is no longer running. Escape or
// closing the question answers Later, which keeps the records for next time.
enum class RecoveryAnswer { Recover, Discard, Later };

class RecoveryPrompt
{
public:
    virtual ~RecoveryPrompt() = default;
    virtual RecoveryAnswer askRecovery(const QString &text, const QString &title) = 0;
};

struct AppPrompts {
    DocumentPrompts document;
    OpenFilePrompt &openFile;
    AboutPrompt &about;
    RecoveryPrompt &recovery;
};
