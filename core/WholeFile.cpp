#include "core/WholeFile.h"

#include <QFile>

std::optional<QByteArray> readWholeFile(const QString &path, QString *why)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = path.isEmpty() ? QStringLiteral("no path") : file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    return bytes;
}
