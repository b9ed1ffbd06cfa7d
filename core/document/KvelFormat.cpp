// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"

#include "core/items/ItemModel.h"
#include "core/items/ItemNames.h"
#include "core/bytes/BagIndex.h"
#include "core/bytes/PropertyBagWriter.h"
#include "core/bytes/Utf8Check.h"
#include "core/files/WholeFile.h"

#include <QSet>
#include <new>

namespace KvelFormat {

namespace {

// The text of an entry as the file gives it: "" when absent, an integer as
// its decimal text.
Utf8Slice textOf(const QByteArray &bytes, const BagIndex::Entry *entry)
{
    if (!entry)
        return {};
    if (entry->type == PropertyBagLayout::EntryType::Int32) {
        const QByteArray number = QByteArray::number(entry->number);
        return {number, 0, number.size()};
    }
    return {bytes, entry->offset, entry->length};
}

std::optional<qint32> versionOf(const QByteArray &bytes, const BagIndex::Entry &entry)
{
    if (entry.type == PropertyBagLayout::EntryType::Int32)
        return entry.number;
    return PropertyBag::parseInt32(Utf8Check::decodeExact(textOf(bytes, &entry).bytes()));
}

// What a scan found besides the items, which go to `onItem(name, text)`.
struct ScanResult {
    Status status = Status::NotLegal;
    int items = 0;
    int refusedNames = 0;
    QString problem;
};

template<typename OnItem>
ScanResult scan(const QByteArray &bytes, qsizetype &itemCountHint, OnItem onItem)
{
    ScanResult result;
    // A Kvel file holds at most MaxItems items plus "/version" and "/index";
    // a larger count is refused before a single entry is read.
    const std::optional<BagIndex> bag = BagIndex::scan(bytes, quint32(ItemModel::MaxItems + 2));
    if (!bag) {
        result.problem =
            QStringLiteral("not a serialized property bag of at most %1 entries").arg(ItemModel::MaxItems + 2);
        return result;
    }
    const BagIndex::Entry *versionEntry = bag->find("/version");
    if (!versionEntry || (versionEntry->type == PropertyBagLayout::EntryType::Text && versionEntry->length == 0)) {
        result.problem = QStringLiteral("no \"/version\"");
        return result;
    }
    const std::optional<qint32> version = versionOf(bytes, *versionEntry);
    if (!version) {
        result.problem = QStringLiteral("\"/version\" is not a number");
        return result;
    }
    if (*version > 0) {
        result.status = Status::VersionTooNew;
        result.problem = QStringLiteral("format version %1 is newer than this program reads").arg(*version);
        return result;
    }

    // The index is split on '/' as bytes: in valid UTF-8 that byte is never
    // part of another character, and equal names have equal bytes.
    const Utf8Slice indexText = textOf(bytes, bag->find("/index"));
    const QByteArrayView index = indexText.bytes();
    itemCountHint = std::min<qsizetype>(index.count('/'), ItemNames::MaxItems);
    // A name seen before is marked on its entry; names without an entry
    // (an empty text) are few and kept apart.
    std::vector<bool> listed(size_t(bag->size()), false);
    QSet<QByteArrayView> listedWithoutEntry;
    qsizetype from = 0;
    while (from < index.size()) {
        qsizetype slash = index.indexOf('/', from);
        if (slash < 0)
            slash = index.size();
        if (slash == from)
            break; // the first empty piece ends the index
        const QByteArrayView name = index.sliced(from, slash - from);
        from = slash + 1;
        // Entry 0 is "/version" in a file written in order, so item k is entry k + 1.
        const int position = bag->positionOf(name, result.items + 1);
        const bool twice = position >= 0 ? bool(listed[size_t(position)]) : listedWithoutEntry.contains(name);
        if (twice || result.items >= ItemNames::MaxItems) {
            if (result.refusedNames++ == 0)
                result.problem = twice
                    ? QStringLiteral("the name \"%1\" appears twice in the index").arg(Utf8Check::decodeExact(name))
                    : QStringLiteral("more than %1 items").arg(ItemNames::MaxItems);
            continue;
        }
        if (position >= 0)
            listed[size_t(position)] = true;
        else
            listedWithoutEntry.insert(name);
        onItem(Utf8Check::decodeExact(name), textOf(bytes, position >= 0 ? &bag->at(position) : nullptr));
        ++result.items;
    }
    result.status = result.items == 0 ? Status::NotLegal : Status::Ok;
    if (result.items == 0)
        result.problem = QStringLiteral("the index names no item");
    return result;
}

// A scan into `Result` (Stored or Parsed); running out of memory on the way
// is a refused file, never an abort.
template<typename Result, typename MakeItem>
Result scanInto(const QByteArray &bytes, MakeItem makeItem)
{
    try {
        Result result;
        qsizetype hint = 0;
        const ScanResult found = scan(bytes, hint, [&](QString name, Utf8Slice text) {
            if (result.items.empty())
                result.items.reserve(size_t(hint));
            result.items.push_back(makeItem(std::move(name), std::move(text)));
        });
        result.status = found.status;
        result.refusedNames = found.refusedNames;
        result.problem = found.problem;
        if (found.status != Status::Ok)
            result.items.clear();
        return result;
    } catch (const std::bad_alloc &) {
        Result refused;
        refused.problem = QStringLiteral("not enough memory to read it");
        return refused;
    }
}

} // namespace

Stored parseStored(const QByteArray &bytes)
{
    return scanInto<Stored>(bytes, [](QString name, Utf8Slice text) {
        QString origin = name;
        return StoredItem{std::move(name), std::make_unique<ItemText>(std::move(text)), std::move(origin)};
    });
}

QString headerRefusal()
{
    return QStringLiteral("its first bytes are not the header of a property bag of at most %1 entries")
        .arg(ItemModel::MaxItems + 2);
}

std::optional<QByteArray> readFile(const QString &path, QString *why, int *error)
{
    const auto maxEntries = quint32(ItemModel::MaxItems + 2);
    return readWholeFileIf(
        path, BagIndex::HeaderSize,
        [maxEntries](QByteArrayView head, qint64 size) { return BagIndex::headerFits(head, size, maxEntries); },
        headerRefusal(), why, error);
}

Parsed parse(const QByteArray &bytes)
{
    return scanInto<Parsed>(bytes, [](QString name, Utf8Slice text) {
        return std::pair{std::move(name), Utf8Check::decodeExact(text.bytes())};
    });
}

namespace {

// Writes the pack in the file's order to a PropertyBag or a PropertyBagWriter.
template<typename Sink, typename NameAt, typename TextAt>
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

void reportTooLong(const PropertyBagWriter &out, TooLong *tooLong)
{
    if (tooLong) // entry 0 is "/version", entry i + 1 the item at i
        *tooLong = out.failed() ? TooLong{out.overflow().entry - 1, out.overflow().inName} : TooLong{};
}

// The bytes of the pack, without building a bag: item names are unique
// already, so no name needs looking up.
template<typename NameAt, typename TextAt>
QByteArray packBytes(int count, NameAt nameAt, TextAt textAt, TooLong *tooLong, quint64 maxStringBytes)
{
    qsizetype estimate = 64;
    for (int i = 0; i < count; ++i)
        estimate += 2 * (nameAt(i).size() + 5) + textAt(i).size() * 2;
    PropertyBagWriter out(quint32(count + 2), estimate, maxStringBytes);
    writePack(out, count, nameAt, textAt);
    reportTooLong(out, tooLong);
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

namespace {

// The pack of a model into a writer: an untouched loaded text goes in as
// the file held it (copied, or borrowed into a chain); only the others are
// encoded, each worked out once.
enum class StoredTexts { Copied, Borrowed };

PropertyBagWriter packWriter(const ItemModel &model, StoredTexts storedTexts, quint64 maxStringBytes)
{
    const int count = model.count();
    std::vector<QString> texts;
    texts.resize(size_t(count));
    qsizetype estimate = 64;
    for (int i = 0; i < count; ++i) {
        const Utf8Slice *stored = model.text(i).storedSlice();
        const TextBuffer *edited = stored ? nullptr : model.text(i).editedBuffer();
        if (!stored && !edited)
            texts[size_t(i)] = model.text(i).text();
        const qsizetype textBytes = !stored && !edited ? 3 * texts[size_t(i)].size()
            : storedTexts == StoredTexts::Borrowed     ? 0
            : stored                                   ? stored->length
                                                       : edited->byteSize();
        estimate += 2 * (9 + 3 * model.name(i).size()) + textBytes;
    }
    PropertyBagWriter out(quint32(count + 2), estimate, maxStringBytes);
    out.writeInt(VersionKey, 0);
    QString index;
    for (int i = 0; i < count; ++i) {
        const QString &name = model.name(i);
        if (const Utf8Slice *stored = model.text(i).storedSlice()) {
            if (storedTexts == StoredTexts::Borrowed)
                out.writeBorrowedUtf8Text(name, stored->bytes(), stored->store);
            else
                out.writeUtf8Text(name, stored->bytes());
        } else if (const TextBuffer *edited = model.text(i).editedBuffer()) {
            // A text edited in the own view goes in as its buffer's pieces.
            out.writeUtf8Pieces(
                name, edited->byteSize(), [edited](auto &&visit) { edited->forEachPiece(visit); },
                storedTexts == StoredTexts::Borrowed);
        } else {
            out.writeText(name, texts[size_t(i)]);
        }
        index += name;
        index += u'/';
    }
    out.writeText(IndexKey, index);
    return out;
}

} // namespace

QByteArray pack(const ItemModel &model, TooLong *tooLong, quint64 maxStringBytes)
{
    PropertyBagWriter out = packWriter(model, StoredTexts::Copied, maxStringBytes);
    reportTooLong(out, tooLong);
    return out.take();
}

ByteChain packChain(const ItemModel &model, TooLong *tooLong, quint64 maxStringBytes)
{
    PropertyBagWriter out = packWriter(model, StoredTexts::Borrowed, maxStringBytes);
    reportTooLong(out, tooLong);
    return out.takeChain();
}

QByteArray pack(const Items &items, TooLong *tooLong, quint64 maxStringBytes)
{
    return packBytes(
        int(items.size()), [&](int i) -> const QString & { return items[size_t(i)].first; },
        [&](int i) -> const QString & { return items[size_t(i)].second; }, tooLong, maxStringBytes);
}

} // namespace KvelFormat
