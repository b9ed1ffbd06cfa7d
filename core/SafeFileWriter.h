#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file without ever destroying the old one first: the bytes go to
// a temporary file beside it, which is moved over the target in one step,
// and the result is read back and compared.
namespace SafeFileWriter {

struct Result {
    bool ok = false;
    QString error; // the system's reason when !ok
};

Result write(const QString &path, const QByteArray &bytes);

} // namespace SafeFileWriter
