// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Captions show a file's name; the save dialog's Kvel type adds ".kvel".
namespace KvelPaths {

enum class Extension { Keep, Drop };

// The last component of a path; with Extension::Drop, only the text before
// its first ".". "/" separates components; on Windows "\" too.
QString fileNameOf(const QString &path, Extension extension = Extension::Keep);

// What a file dialog is offered for a new file named `name`: beside the
// file at `path` (so the dialog starts in its folder), or the name alone
// when there is no path (the dialog starts in the last folder used).
QString offeredName(const QString &path, const QString &name);

// name with ".kvel" appended unless it already ends with ".kvel" (case matters).
QString withKvelExtension(const QString &name);

} // namespace KvelPaths
