// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Prompts.h"

QList<FileFilter> kvelFileFilters()
{
    return {{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("*.kvel")},
            {QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")}};
}

// Only U+0020 spaces are removed, not tabs or other blanks: "  a b  " becomes "a b", and an
// all-space path becomes empty.
QString trimDialogPath(const QString &path)
{
    qsizetype from = 0, to = path.size();
    while (from < to && path[from] == u' ')
        ++from;
    while (to > from && path[to - 1] == u' ')
        --to;
    return path.mid(from, to - from);
}
