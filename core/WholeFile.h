#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Files are read whole, in one call that opens, reads and closes them.
// Returns nothing when the file cannot be opened or read; `why` then holds
// the system's reason.
std::optional<QByteArray> readWholeFile(const QString &path, QString *why = nullptr);
