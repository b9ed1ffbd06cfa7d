// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EditorArguments.h"

#include "core/files/FsPath.h"

// Walks the arguments in order. The first "--help" or "--version" seen before any "--" returns at
// once, and the files gathered so far are dropped. After "--", every argument is a file, even
// another "--" or "--help". For example, ["a", "--", "--help"] gives Open with the files "a" and
// "--help".
EditorArguments EditorArguments::parse(const QStringList &arguments)
{
    // An empty argument list leaves the Open action with no files.
    EditorArguments parsed;
    bool onlyFiles = false;
    for (const QString &argument : arguments) {
        if (!onlyFiles && argument == u"--help")
            return {Action::Help, {}};
        if (!onlyFiles && argument == u"--version")
            return {Action::Version, {}};
        if (!onlyFiles && argument == u"--")
            onlyFiles = true;
        else
            parsed.files << argument;
    }
    return parsed;
}

QStringList EditorArguments::fromArgv(int argc, const char *const *argv)
{
    QStringList arguments;
    // Starts at 1, so the program's name is skipped; parse takes only the arguments after it.
    for (int i = 1; i < argc; ++i)
        arguments << FsPath::decode(argv[i]); // every byte of a path survives
    return arguments;
}

QString EditorArguments::helpText()
{
    return QStringLiteral("用法：kvel-editor [FILE...]\n"
                          "KvelEditor：Kvel 文件编辑器\n"
                          "\n"
                          "每个文件在它自己的窗口中打开；没有文件时打开一个新的未标题文档。\n"
                          "以 \"-\" 开头的参数也是文件名。\n"
                          "\n"
                          "  --help     显示此帮助并退出\n"
                          "  --version  显示版本并退出\n"
                          "  --         其后的参数都是文件名\n");
}
