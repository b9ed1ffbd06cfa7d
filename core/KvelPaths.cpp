/*
 * Splits a file name off a path, optionally without its extension, and appends ".kvel" to a name
 * that lacks it.
 */
#include "core/KvelPaths.h"

QString FileNameOfPath(const QString &sFullPath, bool bWithExt)
{
    qsizetype cut = sFullPath.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    cut = std::max(cut, sFullPath.lastIndexOf(u'\\'));
#endif
    const QString last = sFullPath.mid(cut + 1);
    if (bWithExt)
        return last;
    // The first dot counts, so "a.tar.kvel" gives "a".
    const qsizetype dot = last.indexOf(u'.');
    return dot < 0 ? last : last.left(dot);
}

QString AddKvelExtension(const QString &sName)
{
    static const QString ext = QStringLiteral(".kvel");
    return sName.endsWith(ext) ? sName : sName + ext;
}
