// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// The editor's command line. Only "--help", "--version" and "--" mean
// something; every other argument, even one that starts with "-", names a
// file to open, in order.
struct EditorArguments {
    enum class Action { Open, Help, Version };

    Action action = Action::Open;
    QStringList files;

    // The arguments after the program's name.
    static EditorArguments parse(const QStringList &arguments);
    static QStringList fromArgv(int argc, const char *const *argv);
    static QString helpText();
};

// What the editor hands to QApplication: the program's name only, so that Qt
// takes none of the user's arguments (-reverse, -style, ...) as its own
// options. Qt still reads its environment, QT_QPA_PLATFORM among it.
class QtArgv
{
public:
    explicit QtArgv(char *program)
        : m_argv{program, nullptr}
    {
    }
    int &argc() { return m_argc; }
    char **argv() { return m_argv; }

private:
    int m_argc = 1;
    char *m_argv[2];
};
