#include "core/SafeFileWriter.h"

#include "core/WholeFile.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace SafeFileWriter {

namespace {

Result failure(const QString &reason)
{
    return Result{false, reason};
}

} // namespace

Result write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered: in buffered mode a small file is only written inside
    // commit(), where a full disk can go unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return failure(reason);
        }
        done += n;
    }
#ifdef Q_OS_UNIX
    // QSaveFile ignores a failing sync; the old file must not be replaced
    // before the new bytes are on the disk.
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return failure(reason);
    }
#endif
    if (!file.commit())
        return failure(file.errorString());

    QString why;
    const std::optional<QByteArray> written = readWholeFile(path, &why);
    if (!written)
        return failure(why);
    if (*written != bytes)
        return failure(QStringLiteral("写入后读回的内容与要保存的内容不一致"));
    return Result{true, {}};
}

} // namespace SafeFileWriter
