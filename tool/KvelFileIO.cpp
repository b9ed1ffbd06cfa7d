#include "tool/KvelFileIO.h"

#include "core/SafeFileWriter.h"
#include "core/WholeFile.h"


namespace KvelFileIO {

Loaded read(const QString &path)
{
    Loaded loaded;
    QString why;
    const std::optional<QByteArray> bytes = readWholeFile(path, &why);
    if (!bytes) {
        loaded.error = QStringLiteral("cannot read: ") + why;
        return loaded;
    }
    loaded.parsed = KvelFormat::parse(*bytes);
    if (loaded.parsed.status != KvelFormat::Status::Ok)
        loaded.error = QStringLiteral("not a valid Kvel file: ") + loaded.parsed.problem;
    return loaded;
}

QString write(const QString &path, const KvelFormat::Items &items)
{
    const SafeFileWriter::Result result = SafeFileWriter::write(path, KvelFormat::pack(items));
    return result.ok ? QString() : result.error;
}

QString exportFileName(int position, const QString &name)
{
    QString readable;
    for (const QChar c : name) {
        if (readable.size() >= 40)
            break;
        readable += (c.isLetterOrNumber() && !c.isSurrogate()) ? c : u'_';
    }
    return QStringLiteral("%1-%2.txt").arg(position + 1, 5, 10, QLatin1Char('0')).arg(readable);
}

} // namespace KvelFileIO
