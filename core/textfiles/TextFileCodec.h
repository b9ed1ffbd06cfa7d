// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Turns the bytes of a text file into text, choosing the encoding by the
// bytes alone (never by the locale): a UTF-8 or UTF-16 byte-order mark;
// otherwise valid UTF-8; otherwise valid GB18030, the encoding of files from
// Chinese Windows programs. Bytes that are valid UTF-8 but for a last
// character cut off are refused as such, never read as GB18030. Line
// breaks are kept exactly as in the bytes.
// Anything else, or text holding control characters other than tab, line
// feed, carriage return and form feed, is refused.
namespace TextFileCodec {

enum class Encoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE, Gb18030 };

// The largest file readTextFile accepts.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

struct Decoded {
    std::optional<QString> text; // empty when refused
    Encoding encoding = Encoding::Utf8;
    QString reason; // why it was refused, one Chinese sentence
    bool ok() const { return text.has_value(); }
};

Decoded decode(const QByteArray &bytes);

// Reads a regular file of at most MaxFileBytes and decodes it. A folder, a
// device or a pipe is refused without blocking.
Decoded readTextFile(const QString &path);

} // namespace TextFileCodec
