// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/bytes/ByteChain.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Files are read whole, in one call that opens, reads and closes them.
// Only a regular file is read (a final symlink is followed), and exactly as
// many bytes as it holds when it is opened: a FIFO, a device or a folder is
// refused without waiting on it, and a file larger than the memory this
// process can get is refused before anything is allocated for it.
// Returns nothing when the file is refused or cannot be read; `why` then
// holds the reason and `error` the system's error number when a system call
// failed (it stays as it was for a refusal: a folder, a device, too large).
std::optional<QByteArray> readWholeFile(const QString &path, QString *why = nullptr, int *error = nullptr);

// The same for a file of a known format: its first `headSize` bytes (fewer
// when the file is shorter) and its size go to `fits` first, and a file it
// refuses is refused with `refusal` as the reason without reading the rest.
using HeadCheck = std::function<bool(QByteArrayView head, qint64 fileSize)>;
std::optional<QByteArray> readWholeFileIf(const QString &path, qsizetype headSize, const HeadCheck &fits,
                                          const QString &refusal, QString *why = nullptr, int *error = nullptr);

// Whether the file holds exactly these bytes, read a piece at a time under
// the same rules (never held whole, so no size limit applies). Nothing when
// it is refused or cannot be read; `why` then holds the reason.
std::optional<bool> fileEquals(const QString &path, const ByteChain &bytes, QString *why = nullptr);

// A SHA-256 digest of the file, read a piece at a time under the same rules.
// Nothing when it is refused or cannot be read; `why` then holds the reason.
std::optional<QByteArray> fileDigest(const QString &path, QString *why = nullptr);

// The largest file readWholeFile accepts: a load holds the bytes and their
// decoded text (up to twice as many bytes again) at once, so a third of the
// memory that is available to the process.
qint64 wholeFileLimit();
