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

struct AppPrompts {
    DocumentPrompts document;
    OpenFilePrompt &openFile;
    AboutPrompt &about;
};
