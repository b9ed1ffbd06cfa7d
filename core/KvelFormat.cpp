#include "core/KvelFormat.h"

#include "core/ItemModel.h"
#include "core/ItemNames.h"
#include "core/PropertyBagWriter.h"

#include <QSet>
#include <new>

namespace KvelFormat {

namespace {

Parsed parseBag(const QByteArray &bytes)
{
    Parsed result;
    // A Kvel file holds at most MaxItems items plus "/version" and "/index";
    // a larger count is refused before a single entry is read.
    const std::optional<PropertyBag> bag = PropertyBag::fromContents(bytes, quint32(ItemModel::MaxItems + 2));
    if (!bag) {
        result.problem = QStringLiteral("not a serialized property bag of at most %1 entries")
                             .arg(ItemModel::MaxItems + 2);
        return result;
    }
    if (bag->readText(VersionKey).isEmpty()) {
        result.problem = QStringLiteral("no \"/version\"");
        return result;
    }
    const std::optional<qint32> version = bag->readInt(VersionKey);
    if (!version) {
        result.problem = QStringLiteral("\"/version\" is not a number");
        return result;
    }
    if (*version > 0) {
        result.status = Status::VersionTooNew;
        result.problem = QStringLiteral("format version %1 is newer than this program reads").arg(*version);
        return result;
    }

    const QString index = bag->readText(IndexKey);
    QSet<QString> seen;
    qsizetype from = 0;
    while (from < index.size()) {
        qsizetype slash = index.indexOf(u'/', from);
        if (slash < 0)
            slash = index.size();
        if (slash == from)
            break; // the first empty piece ends the index
        QString name = index.mid(from, slash - from);
        from = slash + 1;
        if (seen.contains(name) || int(result.items.size()) >= ItemNames::MaxItems) {
            if (result.refusedNames++ == 0)
                result.problem = seen.contains(name)
                                     ? QStringLiteral("the name \"%1\" appears twice in the index").arg(name)
                                     : QStringLiteral("more than %1 items").arg(ItemNames::MaxItems);
            continue;
        }
        seen.insert(name);
        QString text = bag->readText(name);
        result.items.emplace_back(std::move(name), std::move(text));
    }
    result.status = result.items.empty() ? Status::NotLegal : Status::Ok;
    if (result.items.empty())
        result.problem = QStringLiteral("the index names no item");
    return result;
}

} // namespace

Parsed parse(const QByteArray &bytes)
{
    // Running out of memory on the way is a refused file, never an abort.
    try {
        return parseBag(bytes);
    } catch (const std::bad_alloc &) {
        Parsed refused;
        refused.problem = QStringLiteral("not enough memory to read it");
        return refused;
    }
}

namespace {

// Writes the pack in the file's order to a PropertyBag or a PropertyBagWriter.
template <typename Sink, typename NameAt, typename TextAt>
void writePack(Sink &sink, int count, NameAt nameAt, TextAt textAt)
{
    sink.writeInt(VersionKey, 0);
    QString index;
    for (int i = 0; i < count; ++i) {
        const QString &name = nameAt(i);
        sink.writeText(name, textAt(i));
        index += name;
        index += u'/';
    }
    sink.writeText(IndexKey, index);
}

// The bytes of the pack, without building a bag: item names are unique
// already, so no name needs looking up.
template <typename NameAt, typename TextAt>
QByteArray packBytes(int count, NameAt nameAt, TextAt textAt, TooLong *tooLong, quint64 maxStringBytes)
{
    qsizetype estimate = 64;
    for (int i = 0; i < count; ++i)
        estimate += 2 * (nameAt(i).size() + 5) + textAt(i).size() * 2;
    PropertyBagWriter out(quint32(count + 2), estimate, maxStringBytes);
    writePack(out, count, nameAt, textAt);
    if (tooLong) // entry 0 is "/version", entry i + 1 the item at i
        *tooLong = out.failed() ? TooLong{out.overflow().entry - 1, out.overflow().inName} : TooLong{};
    return out.take();
}

} // namespace

void fillPack(PropertyBag &pb, const ItemModel &model)
{
    pb.reserve(model.count() + 2);
    writePack(
        pb, model.count(), [&](int i) -> const QString & { return model.name(i); },
        [&](int i) { return model.text(i).text(); });
}

void fillPack(PropertyBag &pb, const Items &items)
{
    pb.reserve(int(items.size()) + 2);
    writePack(
        pb, int(items.size()), [&](int i) -> const QString & { return items[size_t(i)].first; },
        [&](int i) -> const QString & { return items[size_t(i)].second; });
}

QByteArray pack(const ItemModel &model, TooLong *tooLong, quint64 maxStringBytes)
{
    // An edited item's text is worked out once, not once per pass.
    std::vector<QString> texts;
    texts.reserve(size_t(model.count()));
    for (int i = 0; i < model.count(); ++i)
        texts.push_back(model.text(i).text());
    return packBytes(
        model.count(), [&](int i) -> const QString & { return model.name(i); },
        [&](int i) -> const QString & { return texts[size_t(i)]; }, tooLong, maxStringBytes);
}

QByteArray pack(const Items &items, TooLong *tooLong, quint64 maxStringBytes)
{
    return packBytes(
        int(items.size()), [&](int i) -> const QString & { return items[size_t(i)].first; },
        [&](int i) -> const QString & { return items[size_t(i)].second; }, tooLong, maxStringBytes);
}

} // namespace KvelFormat
