// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelPaths.h"

namespace KvelPaths {

QString fileNameOf(const QString &path, Extension extension)
{
    // With no separator lastIndexOf gives -1, so mid(0) keeps the whole path.
    qsizetype cut = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    cut = std::max(cut, path.lastIndexOf(u'\\'));
#endif
    const QString last = path.mid(cut + 1);
    if (extension == Extension::Keep)
        return last;
    // The cut is at the first dot: "b.tar.gz" gives "b", and ".kvel" gives an empty name.
    const qsizetype dot = last.indexOf(u'.');
    return dot < 0 ? last : last.left(dot);
}

QString withKvelExtension(const QString &name)
{
    static const QString ext = QStringLiteral(".kvel");
    return name.endsWith(ext) ? name : name + ext;
}

QString offeredName(const QString &path, const QString &name)
{
    // Only "/" is looked for here, even on Windows; "dir/a.kvel" with "new.kvel" gives
    // "dir/new.kvel".
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? name : path.left(slash + 1) + name;
}

} // namespace KvelPaths
