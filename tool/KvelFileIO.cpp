#include "tool/KvelFileIO.h"

#include "core/ItemModel.h"
#include "core/SafeFileWriter.h"
#include "core/WholeFile.h"

#include <QSet>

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

QString checkNames(const KvelFormat::Items &items)
{
    if (items.empty())
        return QStringLiteral("no items");
    if (items.size() > size_t(ItemModel::MaxItems))
        return QStringLiteral("more than %1 items").arg(ItemModel::MaxItems);
    QSet<QString> seen;
    for (const auto &[name, text] : items) {
        if (name.isEmpty())
            return QStringLiteral("an item has an empty name");
        if (name.contains(u'/'))
            return QStringLiteral("the name \"%1\" contains \"/\"").arg(name);
        if (seen.contains(name))
            return QStringLiteral("the name \"%1\" appears twice").arg(name);
        seen.insert(name);
    }
    return {};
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
