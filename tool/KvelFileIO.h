// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/document/KvelFormat.h"

#include <QString>
#include <optional>

// Reading and writing whole Kvel files for the command-line tool, with the
// editor's strict reader, its pack and its safe save.
namespace KvelFileIO {

struct Loaded {
    KvelFormat::Parsed parsed;
    QString error; // empty when the file was read and is a Kvel file
};

Loaded read(const QString &path);

// Writes the items as a Kvel file; returns the system's reason on failure.
QString write(const QString &path, const KvelFormat::Items &items);

// A file name for the item at `position` in an export folder: its number
// first, then the letters and digits of its name; never a path.
QString exportFileName(int position, const QString &name);

} // namespace KvelFileIO
