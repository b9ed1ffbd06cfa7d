/*
 * Turns a document's items, path, caption and current position into a recovery record stored as a
 * property bag, and back again. An item whose text is unchanged from a file that still matches the
 * stored stamp is kept only by its origin name in that file; every other item carries its own
 * text. decode checks the record's shape, rereads the file only when some item refers to it and
 * its stamp still matches, then rebuilds the items in record order.
 */
#include "core/RecoveryRecord.h"

#include "core/ItemModel.h"
#include "core/WholeFile.h"
#include "core/PropertyBag.h"
#include "core/PropertyBagWriter.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace RecoveryRecord {

namespace {

const QString kMagic = QStringLiteral("/kvel-recovery");
const QString kPath = QStringLiteral("/path");
const QString kCaption = QStringLiteral("/caption");
const QString kCurrent = QStringLiteral("/current");
const QString kBase = QStringLiteral("/base");
const QString kNames = QStringLiteral("/names");
const QString kOrigins = QStringLiteral("/origins");
// Magic, path, caption, current, base, names and origins: the entries every record holds ahead of
// the item texts.
constexpr int kFixedEntries = 7;

// Five space-separated numbers, in the order stampFromText reads them back.
QString stampText(const FileStamp &s)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(int(s.exists))
        .arg(s.size)
        .arg(s.modifiedNs)
        .arg(s.inode)
        .arg(s.device);
}

// All five fields must parse, or the result is nullopt; any nonzero first field means exists.
std::optional<FileStamp> stampFromText(const QString &text)
{
    const QStringList parts = text.split(u' ');
    if (parts.size() != 5)
        return std::nullopt;
    bool ok[5] = {};
    FileStamp s;
    s.exists = parts[0].toInt(&ok[0]) != 0;
    s.size = parts[1].toLongLong(&ok[1]);
    s.modifiedNs = parts[2].toLongLong(&ok[2]);
    s.inode = parts[3].toULongLong(&ok[3]);
    s.device = parts[4].toULongLong(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    return s;
}

// Pieces of a list where every piece is followed by "/".
std::optional<QStringList> splitTerminated(const QString &text)
{
    // Every piece must end with "/": "a/b/" gives a and b, "" gives an empty list, and "a/b" is
    // refused.
    if (!text.isEmpty() && !text.endsWith(u'/'))
        return std::nullopt;
    QStringList pieces = text.split(u'/');
    pieces.removeLast();
    return pieces;
}

Decoded failed(Status status, const QString &problem)
{
    Decoded d;
    d.status = status;
    d.problem = problem;
    return d;
}

} // namespace

QByteArray encode(const ItemModel &model, const QString &path, const QString &caption,
                  const std::optional<FileStamp> &base)
{
    const int n = model.count();
    // Without an existing base file and a path, no text can be left in the file.
    const bool fileUsable = base && base->exists && !path.isEmpty();
    std::vector<bool> ownText(static_cast<size_t>(n), false);
    QString names, origins;
    names.reserve(qsizetype(n) * 16);
    origins.reserve(qsizetype(n) * 16);
    qsizetype textChars = 0;
    int ownTexts = 0;
    for (int i = 0; i < n; ++i) {
        const QString &origin = model.origin(i);
        // An item carries its own text when the file cannot supply it, when it has no origin, or
        // when its text is edited.
        const bool own = !fileUsable || origin.isEmpty() || model.text(i).isEdited();
        ownText[size_t(i)] = own;
        names += model.name(i);
        names += u'/';
        // An own text leaves an empty origin piece, so names and origins stay the same length:
        // item a (unchanged, origin a) and item b (edited) give "a/b/" and "a//".
        if (!own)
            origins += origin;
        origins += u'/';
        if (own) {
            ++ownTexts;
            textChars += model.text(i).text().size();
        }
    }
    // The entry count must be known before the first write: seven fixed entries plus one per own
    // text, which is 8 in the example above. The size guess allows three UTF-8 bytes per
    // character.
    PropertyBagWriter out(quint32(kFixedEntries + ownTexts), 3 * (names.size() + origins.size() + textChars) + 256);
    out.writeInt(kMagic, FormatVersion);
    out.writeText(kPath, path);
    out.writeText(kCaption, caption);
    out.writeInt(kCurrent, model.currentPosition());
    out.writeText(kBase, fileUsable ? stampText(*base) : QString());
    out.writeText(kNames, names);
    out.writeText(kOrigins, origins);
    for (int i = 0; i < n; ++i)
        if (ownText[size_t(i)])
            out.writeText(model.name(i), model.text(i).text());
    return out.take();
}

Decoded decode(const QByteArray &bytes)
{
    const std::optional<PropertyBag> bag = PropertyBag::fromContents(bytes);
    if (!bag)
        return failed(Status::Foreign, QStringLiteral("not a serialized property bag"));
    // A missing or non-integer magic entry also fails this test, because an empty optional differs
    // from any number.
    if (bag->readInt(kMagic) != FormatVersion)
        return failed(Status::Foreign, QStringLiteral("no recovery record of format %1").arg(FormatVersion));

    Decoded d;
    d.document.path = bag->readText(kPath);
    d.document.caption = bag->readText(kCaption);
    const std::optional<QStringList> names = splitTerminated(bag->readText(kNames));
    const std::optional<QStringList> origins = splitTerminated(bag->readText(kOrigins));
    const std::optional<qint32> current = bag->readInt(kCurrent);
    // current may be -1 or any index below the item count; an empty item list counts as damaged.
    if (!names || !origins || names->size() != origins->size() || names->isEmpty()
        || names->size() > ItemModel::MaxItems || !current || *current < -1 || *current >= names->size())
        return failed(Status::Damaged, QStringLiteral("the item list does not hold together"));
    d.document.currentPosition = *current;

    // Texts that the record leaves in the file come from the file only when
    // it is still exactly the file the record was made against.
    QHash<QString, qsizetype> inFile;
    KvelFormat::Parsed file;
    if (std::any_of(origins->cbegin(), origins->cend(), [](const QString &o) { return !o.isEmpty(); })) {
        const std::optional<FileStamp> base = stampFromText(bag->readText(kBase));
        if (!base || d.document.path.isEmpty())
            return failed(Status::Damaged, QStringLiteral("texts refer to a file the record does not name"));
        // Any difference in the stamp means the stored origins may no longer point at the same
        // texts.
        if (FileStamp::of(d.document.path) != *base)
            return failed(Status::FileChanged, QStringLiteral("the file is no longer the one the record was made against"));
        const std::optional<QByteArray> fileBytes = readWholeFile(d.document.path);
        // An unreadable file leaves file at its default NotLegal status, so it is treated like a
        // changed one.
        if (fileBytes)
            file = KvelFormat::parse(*fileBytes);
        if (file.status != KvelFormat::Status::Ok)
            return failed(Status::FileChanged, QStringLiteral("the file cannot be read as it was"));
        inFile.reserve(qsizetype(file.items.size()));
        for (size_t i = 0; i < file.items.size(); ++i)
            inFile.insert(file.items[i].first, qsizetype(i));
    }

    QSet<QString> seen;
    d.document.items.reserve(size_t(names->size()));
    for (qsizetype i = 0; i < names->size(); ++i) {
        const QString &name = names->at(i);
        const QString &origin = origins->at(i);
        // Names are checked here too, because the name list itself could repeat a name or hold an
        // empty piece.
        if (name.isEmpty() || seen.contains(name))
            return failed(Status::Damaged, QStringLiteral("an empty or repeated item name"));
        seen.insert(name);
        if (origin.isEmpty()) {
            // An own text must be an entry of its own; contains() tells a missing entry from an
            // empty text.
            if (!bag->contains(name))
                return failed(Status::Damaged, QStringLiteral("the text of \"%1\" is missing").arg(name));
            d.document.items.emplace_back(name, bag->readText(name));
        } else {
            const auto at = inFile.constFind(origin);
            if (at == inFile.cend())
                return failed(Status::FileChanged, QStringLiteral("the file has no item \"%1\"").arg(origin));
            // The text is looked up by origin, so an item whose name differs from its origin still
            // finds its text in the file.
            d.document.items.emplace_back(name, file.items[size_t(*at)].second);
        }
    }
    d.status = Status::Ok;
    return d;
}

} // namespace RecoveryRecord
