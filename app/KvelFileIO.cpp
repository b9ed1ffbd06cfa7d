/*
 * Reads, checks and writes Kvel files. read turns a file's bytes into parsed items or an error
 * text. checkNames applies the rules on item names. write packs items into a property bag and
 * hands its bytes to SafeFileWriter. exportFileName builds the file name for one item's text.
 * Every function reports failure as a non-empty text, and an empty text means success.
 */
#include "app/KvelFileIO.h"

#include "document/ItemModel.h"
#include "document/SafeFileWriter.h"

#include <QFile>
#include <QSet>

namespace KvelFileIO {

Loaded read(const QString &path)
{
    Loaded loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.error = QStringLiteral("cannot read: ") + file.errorString();
        return loaded;
    }
    const QByteArray bytes = file.readAll();
    // A read can fail after a successful open, so the error is checked again and a partial read is
    // never parsed.
    if (file.error() != QFileDevice::NoError) {
        loaded.error = QStringLiteral("cannot read: ") + file.errorString();
        return loaded;
    }
    loaded.parsed = KvelFormat::parse(bytes);
    // loaded.parsed stays filled even when parsing fails; only the error text says the file was
    // refused.
    if (loaded.parsed.status != KvelFormat::Status::Ok)
        loaded.error = QStringLiteral("not a valid Kvel file: ") + loaded.parsed.problem;
    return loaded;
}

QString checkNames(const KvelFormat::Items &items)
{
    // The checks run in order and report the first rule broken: no items, too many items, then for
    // each name in turn an empty name, a "/" in it, or a repeat.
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
    PropertyBag pb;
    KvelFormat::fillPack(pb, items);
    const SafeFileWriter::Result result = SafeFileWriter::write(path, pb.contents());
    return result.ok ? QString() : result.error;
}

QString exportFileName(int position, const QString &name)
{
    QString readable;
    for (const QChar c : name) {
        if (readable.size() >= 40)
            break;
        // For example, position 0 and name "a b/c" give "00001-a_b_c.txt". Each half of a
        // surrogate pair becomes its own '_', and only the first 40 characters of the name are
        // used.
        readable += (c.isLetterOrNumber() && !c.isSurrogate()) ? c : u'_';
    }
    return QStringLiteral("%1-%2.txt").arg(position + 1, 5, 10, QLatin1Char('0')).arg(readable);
}

} // namespace KvelFileIO
