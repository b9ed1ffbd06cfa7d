#pragma once

#include <QString>

// The last component of a path, with or without its extension (the text
// before the first "."). "/" separates components; on Windows "\" too.
QString FileNameOfPath(const QString &sFullPath, bool bWithExt);

// sName with ".kvel" appended unless it already ends with ".kvel" (case matters).
QString AddKvelExtension(const QString &sName);
