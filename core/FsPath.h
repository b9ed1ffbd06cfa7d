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

} // namespace FsPath
