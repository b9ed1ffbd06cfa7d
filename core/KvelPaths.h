#pragma once

#include <QString>

// Captions show a file's name; the save dialog's Kvel type adds ".kvel".
namespace KvelPaths {

enum class Extension { Keep, Drop };

// The last component of a path; with Extension::Drop, only the text before
// its first ".". "/" separates components; on Windows "\" too.
QString fileNameOf(const QString &path, Extension extension = Extension::Keep);

// name with ".kvel" appended unless it already ends with ".kvel" (case matters).
QString withKvelExtension(const QString &name);

} // namespace KvelPaths
