// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File names are bytes; QString is UTF-16. Qt's own conversion turns every
// byte that is not UTF-8 into U+FFFD, so such a file could not be reached
// again. These two keep every byte: a byte that is not part of valid UTF-8
// becomes the lone surrogate U+DC80..U+DCFF, and encode() turns it back.
namespace FsPath {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView path);

// Whether something exists at the path (a final symlink is followed).
bool exists(const QString &path);
// Whether the path itself is a symbolic link (not followed).
bool isSymlink(const QString &path);
// The path made absolute against the current folder, as plain string work:
// the name's bytes stay as they are, and nothing is resolved.
QString absolute(const QString &path);
// The folder part of a path ("/" for a file at the root, "." for a bare name).
QString folderOf(const QString &path);
// The file the path leads to with every link resolved (realpath), or an
// empty string when it leads nowhere.
QString canonical(const QString &path);
// Where a symlink at the path leads: the file behind it, or the link's own
// text when nothing is there (a dangling link); empty for no link.
QString linkTarget(const QString &path);

} // namespace FsPath
