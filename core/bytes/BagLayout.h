// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The byte form of a property bag, shared by its one reader (BagIndex) and
// its one writer (PropertyBagWriter). All integers little-endian:
//   "PBAG"  u8 version(=1)  u32 entryCount
//   entryCount x { u8 type  u32 nameLength  name(UTF-8)  value }
//   value: type 1 -> i32;  type 2 -> u32 byteLength + UTF-8 bytes
namespace PropertyBagLayout {
inline constexpr char Magic[4] = {'P', 'B', 'A', 'G'};
inline constexpr quint8 Version = 1;
inline constexpr int HeaderSize = 4 + 1 + 4;
// A name or a text is stored with a u32 byte length.
inline constexpr quint64 MaxStringBytes = 0xffffffffu;

enum class EntryType : quint8 { Int32 = 1, Text = 2 };
} // namespace PropertyBagLayout
