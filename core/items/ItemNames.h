// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <utility>
#include <vector>

// The rules for item names, shared by the model, the file reader and the tool.
namespace ItemNames {

// Item counts and positions are 16-bit in the file's world.
constexpr int MaxItems = 32767;

// The longest name, in UTF-16 units, that the editor makes or writes: what
// a line edit holds, so a name is never cut on its way into the rename box.
constexpr int MaxNameLength = 32767;
inline bool fitsLength(const QString &name)
{
    return name.size() <= MaxNameLength;
}

// The index separates names with "/", so a stored name may hold anything
// but that, and may not be empty.
bool fitsIndex(const QString &name);

// A name typed by the user: also no space.
bool isValidUserName(const QString &name);

// A key that never reaches the rename box.
inline bool isRefusedKey(QChar key)
{
    return key == u' ' || key == u'/';
}

// Why these items cannot be written as one file, or an empty string.
QString problemWith(const std::vector<std::pair<QString, QString>> &items);

} // namespace ItemNames
