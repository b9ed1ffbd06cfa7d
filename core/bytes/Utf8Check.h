// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

// Strict UTF-8 checking without decoding: the same bytes are accepted as
// by the reader's decoder (no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut off at the end; a byte-order mark is a
// character like any other).
namespace Utf8Check {

// The length of the longest valid start of bytes: bytes.size() when all of
// it is valid UTF-8.
qsizetype validPrefixLength(QByteArrayView bytes);

inline bool isValid(QByteArrayView bytes)
{
    return validPrefixLength(bytes) == bytes.size();
}

} // namespace Utf8Check

#include <QString>

namespace Utf8Check {

// Decodes valid UTF-8 exactly: a leading byte-order mark stays a character.
QString decodeExact(QByteArrayView validUtf8);

} // namespace Utf8Check
