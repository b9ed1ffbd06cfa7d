/*
 * Reads and writes the Kvel format: a serialized property bag holding a version number, one text
 * entry per item keyed by the item's name, and an index entry listing the names, each followed by
 * '/'. parse checks the bag and its version and rebuilds the item list in index order. The
 * fillPack overloads write that layout into a PropertyBag from the model or from a plain item
 * list. pack builds the same bytes directly with PropertyBagWriter.
 */
#include "document/KvelFormat.h"

#include "document/ItemModel.h"
#include "platform/PropertyBagWriter.h"

#include <QSet>

namespace KvelFormat {

Parsed parse(const QByteArray &bytes)
{
    Parsed result;
    const std::optional<PropertyBag> bag = PropertyBag::fromContents(bytes);
    if (!bag) {
        result.problem = QStringLiteral("not a serialized property bag");
        return result;
    }
    // A missing or empty version entry is rejected before any attempt to read it as a number.
    if (bag->readText(VersionKey).isEmpty()) {
        result.problem = QStringLiteral("no \"/version\"");
        return result;
    }
    const std::optional<qint32> version = bag->readInt(VersionKey);
    if (!version) {
        result.problem = QStringLiteral("\"/version\" is not a number");
        return result;
    }
    // Only versions 0 and below are read; any positive version gets the VersionTooNew status.
    if (*version > 0) {
        result.status = Status::VersionTooNew;
        result.problem = QStringLiteral("format version %1 is newer than this program reads").arg(*version);
        return result;
    }

    const QString index = bag->readText(IndexKey);
    QSet<QString> seen;
    qsizetype from = 0;
    // The index is split on '/': "a/b/" gives "a" and "b", while "a//b" gives only "a", because
    // reading stops at the first empty piece.
    while (from < index.size()) {
        qsizetype slash = index.indexOf(u'/', from);
        if (slash < 0)
            slash = index.size();
        if (slash == from)
            break; // the first empty piece ends the index
        QString name = index.mid(from, slash - from);
        from = slash + 1;
        // Duplicates and names beyond ItemModel::MaxItems are counted in refusedNames, and only
        // the first refusal sets `problem`; the rest of the index is still read.
        if (seen.contains(name) || int(result.items.size()) >= ItemModel::MaxItems) {
            if (result.refusedNames++ == 0)
                result.problem = seen.contains(name)
                                     ? QStringLiteral("the name \"%1\" appears twice in the index").arg(name)
                                     : QStringLiteral("more than %1 items").arg(ItemModel::MaxItems);
            continue;
        }
        seen.insert(name);
        QString text = bag->readText(name);
        result.items.emplace_back(std::move(name), std::move(text));
    }
    // A file is legal only if at least one item survives.
    result.status = result.items.empty() ? Status::NotLegal : Status::Ok;
    if (result.items.empty())
        result.problem = QStringLiteral("the index names no item");
    return result;
}

namespace {

template <typename NameAt, typename TextAt>
int fill(PropertyBag &pb, int count, NameAt nameAt, TextAt textAt)
{
    // Room for count item entries plus the version and the index.
    pb.reserve(count + 2);
    pb.writeInt(VersionKey, 0);
    QString index;
    for (int i = 0; i < count; ++i) {
        const QString &name = nameAt(i);
        pb.writeText(name, textAt(i));
        // Each name, the last one included, is followed by '/', which is the form parse splits.
        index += name;
        index += u'/';
    }
    pb.writeText(IndexKey, index);
    return 0;
}

} // namespace

int fillPack(PropertyBag &pb, const ItemModel &model)
{
    return fill(
        pb, model.count(), [&](int i) -> const QString & { return model.name(i); },
        [&](int i) { return model.text(i).text(); });
}

int fillPack(PropertyBag &pb, const Items &items)
{
    return fill(
        pb, int(items.size()), [&](int i) -> const QString & { return items[size_t(i)].first; },
        [&](int i) -> const QString & { return items[size_t(i)].second; });
}

// The same bytes as fillPack + contents(), without building the bag: item
// names are unique already, so no name needs looking up.
QByteArray pack(const ItemModel &model)
{
    // Texts are collected first so that the size estimate can include them before the writer is
    // created.
    const int n = model.count();
    std::vector<QString> texts;
    texts.reserve(size_t(n));
    qsizetype estimate = 64;
    for (int i = 0; i < n; ++i) {
        texts.push_back(model.text(i).text());
        // The estimate only presizes the output: 64 units, plus for each item twice the name
        // length plus 5, plus twice the text length.
        estimate += 2 * (model.name(i).size() + 5) + texts.back().size() * 2;
    }
    // The entry count n + 2 covers the version and index entries, as in fill.
    PropertyBagWriter out(quint32(n + 2), estimate);
    out.addInt(VersionKey, 0);
    QString index;
    for (int i = 0; i < n; ++i) {
        const QString &name = model.name(i);
        out.addText(name, texts[size_t(i)]);
        index += name;
        index += u'/';
    }
    out.addText(IndexKey, index);
    return out.take();
}

} // namespace KvelFormat
