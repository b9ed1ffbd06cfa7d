// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/RecoveryRecord.h"

#include "core/files/FsPath.h"
#include "core/items/ItemModel.h"
#include "core/files/WholeFile.h"
#include "core/bytes/PropertyBag.h"
#include "core/bytes/PropertyBagWriter.h"
#include "core/bytes/Utf8Check.h"

#include <QCryptographicHash>
#include <QHash>
#include <QtEndian>
#include <QSet>
#include <algorithm>

namespace RecoveryRecord {

namespace {

const QString Magic = QStringLiteral("/kvel-recovery");
const QString Path = QStringLiteral("/path");
const QString Caption = QStringLiteral("/caption");
const QString Current = QStringLiteral("/current");
const QString Base = QStringLiteral("/base");
const QString Names = QStringLiteral("/names");
const QString Origins = QStringLiteral("/origins");
const QString FileDigest = QStringLiteral("/file-digest");
const QString OriginDigests = QStringLiteral("/origin-digests");
const QString PathBytes = QStringLiteral("/path-bytes");
const QString CaptionBytes = QStringLiteral("/caption-bytes");
constexpr int FixedEntries = 11;

// A file name's own bytes, percent-encoded: a text entry holds only UTF-8,
// and a name that is not UTF-8 must come back as exactly the same name.
QString bytesText(const QString &name)
{
    return QString::fromLatin1(FsPath::encode(name).toPercentEncoding("/"));
}

// Nothing when the text is not exactly what bytesText() writes.
std::optional<QString> nameFromBytesText(const QString &text)
{
    const QByteArray encoded = text.toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (bytes.toPercentEncoding("/") != encoded)
        return std::nullopt;
    return FsPath::decode(bytes);
}

QString stampText(const FileStamp &s)
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(int(s.exists)).arg(s.size).arg(s.modifiedNs).arg(s.inode).arg(s.device);
}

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
    if (!text.isEmpty() && !text.endsWith(u'/'))
        return std::nullopt;
    QStringList pieces = text.split(u'/');
    pieces.removeLast();
    return pieces;
}

// A digest is only compared, never trusted with anything: a change of the
// file's bytes or of one text is what it has to show.
QByteArray digest(QByteArrayView bytes, int hexDigits)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(hexDigits);
}

const QString EditsPrefix = QStringLiteral("/edits/");
const QString ByteEditsPrefix = QStringLiteral("/byte-edits/");

QString breakName(const QString &lineBreak)
{
    return lineBreak == u"\n" ? QStringLiteral("lf")
        : lineBreak == u"\r"  ? QStringLiteral("cr")
                              : QStringLiteral("crlf");
}

std::optional<QString> breakOfName(QStringView name)
{
    if (name == u"lf")
        return QStringLiteral("\n");
    if (name == u"cr")
        return QStringLiteral("\r");
    if (name == u"crlf")
        return QStringLiteral("\r\n");
    return std::nullopt;
}

QString editsText(const QString &lineBreak, const std::vector<ItemText::Edit> &edits)
{
    QString out = breakName(lineBreak) + u';';
    for (const ItemText::Edit &e : edits)
        out += QStringLiteral("%1,%2,%3;").arg(e.position).arg(e.removed).arg(e.inserted.size()) + e.inserted;
    return out;
}

// The text an edited item had: its journal's base in the document's terms
// (one U+2029 a break), the edits made in turn, and every break written as
// the item writes it, as ItemText::text() does for a text of one break kind.
std::optional<QString> replayEdits(QString base, QStringView edits)
{
    const qsizetype semicolon = edits.indexOf(u';');
    const std::optional<QString> lineBreak = breakOfName(edits.left(std::max<qsizetype>(semicolon, 0)));
    if (semicolon < 0 || !lineBreak)
        return std::nullopt;
    const QChar separator(QChar::ParagraphSeparator);
    base.replace(*lineBreak, separator);
    for (qsizetype at = semicolon + 1; at < edits.size();) {
        const qsizetype end = edits.indexOf(u';', at);
        const QList<QStringView> numbers = end < 0 ? QList<QStringView>() : edits.sliced(at, end - at).split(u',');
        bool ok[3] = {};
        const qsizetype position = numbers.value(0).toLongLong(&ok[0]);
        const qsizetype removed = numbers.value(1).toLongLong(&ok[1]);
        const qsizetype length = numbers.value(2).toLongLong(&ok[2]);
        if (numbers.size() != 3 || !ok[0] || !ok[1] || !ok[2] || position < 0 || removed < 0 || length < 0
            || position + removed > base.size() || length > edits.size() - end - 1)
            return std::nullopt;
        base.replace(position, removed, edits.data() + end + 1, length);
        at = end + 1 + length;
    }
    return base.replace(separator, *lineBreak);
}

QByteArray byteEditsText(const std::vector<ItemText::ByteEdit> &edits)
{
    QByteArray out;
    for (const ItemText::ByteEdit &e : edits)
        out += QByteArray::number(e.position) + ',' + QByteArray::number(e.removed) + ','
            + QByteArray::number(e.inserted.size()) + ';' + e.inserted;
    return out;
}

std::optional<qsizetype> countIn(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 18)
        return std::nullopt;
    qsizetype n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The text an item edited as bytes had: the edits made to its base's UTF-8
// in turn. Nothing when an edit does not fit the text or the bytes it
// leaves are no valid UTF-8.
std::optional<QString> replayByteEdits(const QString &base, const QString &editsText)
{
    QByteArray bytes = base.toUtf8();
    const QByteArray edits = editsText.toUtf8();
    for (qsizetype at = 0; at < edits.size();) {
        const qsizetype end = edits.indexOf(';', at);
        const QList<QByteArray> numbers = end < 0 ? QList<QByteArray>() : edits.sliced(at, end - at).split(',');
        if (numbers.size() != 3)
            return std::nullopt;
        const std::optional<qsizetype> position = countIn(numbers[0]);
        const std::optional<qsizetype> removed = countIn(numbers[1]);
        const std::optional<qsizetype> length = countIn(numbers[2]);
        if (!position || !removed || !length || *position > bytes.size() || *removed > bytes.size() - *position
            || *length > edits.size() - end - 1)
            return std::nullopt;
        bytes.replace(*position, *removed, QByteArrayView(edits).sliced(end + 1, *length));
        at = end + 1 + *length;
    }
    if (!Utf8Check::isValid(bytes))
        return std::nullopt;
    return Utf8Check::decodeExact(bytes);
}

// One text the record holds: shared as it is when nobody edited it, as its
// journal when it keeps one, otherwise whole (and its journal starts anew).
Snapshot::OwnText ownText(const QString &name, ItemText &text)
{
    Snapshot::OwnText own;
    own.name = name;
    if (const Utf8Slice *slice = text.storedSlice()) {
        own.bytes = *slice;
        own.isBytes = true;
        return own;
    }
    if (!text.isEdited()) {
        own.text = text.text(); // a shared string: the text was given as one
        return own;
    }
    if (text.hasTextBuffer()) {
        own.isBytes = true;
        if (const ItemText::ByteJournal *journal = text.byteJournal()) {
            own.bytes = journal->base;
            own.byteJournaled = true;
            own.byteEdits = journal->edits;
        } else {
            own.bytes = text.restartByteJournal();
        }
        return own;
    }
    if (const ItemText::EditJournal *journal = text.editJournal()) {
        own.text = journal->baseText;
        own.bytes = journal->baseBytes;
        own.isBytes = journal->baseIsBytes;
        own.journaled = true;
        own.lineBreak = journal->lineBreak;
        own.edits = journal->edits;
        return own;
    }
    own.text = text.text();
    text.restartJournal(own.text);
    return own;
}

Decoded failed(Status status, const QString &problem)
{
    Decoded d;
    d.status = status;
    d.problem = problem;
    return d;
}

} // namespace

namespace {

FileDigests digestsOf(const QByteArray &fileBytes, const KvelFormat::Stored &stored)
{
    FileDigests out;
    out.file = digest(fileBytes, 40);
    if (stored.status != KvelFormat::Status::Ok)
        return out;
    out.texts.reserve(qsizetype(stored.items.size()));
    for (const StoredItem &item : stored.items)
        if (const Utf8Slice *slice = item.text->storedSlice())
            out.texts.insert(item.name, textDigest(slice->bytes()));
        else
            out.texts.insert(item.name, textDigest(item.text->text().toUtf8()));
    return out;
}

} // namespace

FileDigests digestsOf(const QByteArray &fileBytes)
{
    return digestsOf(fileBytes, KvelFormat::parseStored(fileBytes));
}

QByteArray textDigest(QByteArrayView utf8)
{
    return digest(utf8, 16);
}

Snapshot snapshot(const ItemModel &model, const QString &path, const QString &caption,
                  const std::optional<FileStamp> &base, const FileDigests *digests)
{
    const int n = model.count();
    const bool fileUsable = base && base->exists && !path.isEmpty();
    const bool withDigests = fileUsable && digests;
    Snapshot s;
    s.path = path;
    s.caption = caption;
    s.current = model.currentPosition();
    s.base = fileUsable ? stampText(*base) : QString();
    s.fileDigest = withDigests ? QString::fromLatin1(digests->file) : QString();
    s.names.reserve(qsizetype(n) * 16);
    s.origins.reserve(qsizetype(n) * 16);
    for (int i = 0; i < n; ++i) {
        const QString &origin = model.origin(i);
        ItemText &text = model.text(i);
        const bool own = !fileUsable || origin.isEmpty() || text.isEdited();
        s.names += model.name(i);
        s.names += u'/';
        if (!own) {
            s.origins += origin;
            if (withDigests)
                s.originDigests += QString::fromLatin1(digests->texts.value(origin));
        }
        s.origins += u'/';
        if (withDigests)
            s.originDigests += u'/';
        if (own)
            s.texts.push_back(ownText(model.name(i), text));
    }
    return s;
}

QByteArray encode(const Snapshot &s)
{
    qsizetype textBytes = 0;
    int journals = 0;
    for (const Snapshot::OwnText &own : s.texts) {
        textBytes += own.isBytes ? own.bytes.length : 3 * own.text.size();
        journals += own.journaled || own.byteJournaled ? 1 : 0;
    }
    PropertyBagWriter out(quint32(FixedEntries + s.texts.size() + journals),
                          3 * (s.names.size() + s.origins.size() + s.originDigests.size()) + textBytes + 256);
    out.writeInt(Magic, FormatVersion);
    // "/path" and "/caption" stay readable; the byte forms are what counts.
    out.writeText(Path, s.path);
    out.writeText(Caption, s.caption);
    out.writeText(PathBytes, bytesText(s.path));
    out.writeText(CaptionBytes, bytesText(s.caption));
    out.writeInt(Current, s.current);
    out.writeText(Base, s.base);
    out.writeText(FileDigest, s.fileDigest);
    out.writeText(Names, s.names);
    out.writeText(Origins, s.origins);
    out.writeText(OriginDigests, s.originDigests);
    for (const Snapshot::OwnText &own : s.texts) {
        if (own.isBytes)
            out.writeUtf8Text(own.name, own.bytes.bytes());
        else
            out.writeText(own.name, own.text);
        if (own.journaled)
            out.writeText(EditsPrefix + own.name, editsText(own.lineBreak, own.edits));
        if (own.byteJournaled)
            out.writeUtf8Text(ByteEditsPrefix + own.name, byteEditsText(own.byteEdits));
    }
    return out.take();
}

QByteArray encode(const ItemModel &model, const QString &path, const QString &caption,
                  const std::optional<FileStamp> &base, const FileDigests *digests)
{
    return encode(snapshot(model, path, caption, base, digests));
}

namespace {

// The record's own description of the document, checked to hold together.
struct Parts {
    QString path, caption;
    QStringList names, origins, originDigests; // originDigests empty: none recorded
    int current = -1;
    std::optional<FileStamp> base;
    QByteArray fileDigest;
    bool refersToFile = false;
    // The texts of items kept as a journal, replayed once.
    QHash<QString, QString> journaledTexts;
};

// The text an item's journal gives, or nothing when the journal does not
// fit its text; the item's own entry when it keeps none.
std::optional<QString> replayedText(const PropertyBag &bag, const QString &name)
{
    const bool byLines = bag.contains(EditsPrefix + name);
    const bool byBytes = bag.contains(ByteEditsPrefix + name);
    if (byLines && byBytes)
        return std::nullopt;
    if (byLines)
        return replayEdits(bag.readText(name), bag.readText(EditsPrefix + name));
    if (byBytes)
        return replayByteEdits(bag.readText(name), bag.readText(ByteEditsPrefix + name));
    return bag.readText(name);
}

std::optional<Parts> partsOf(const PropertyBag &bag, QString &problem)
{
    Parts p;
    p.path = bag.readText(Path);
    p.caption = bag.readText(Caption);
    // Records of earlier versions have the readable forms only.
    for (auto [key, into] : {std::pair{&PathBytes, &p.path}, std::pair{&CaptionBytes, &p.caption}}) {
        if (!bag.contains(*key))
            continue;
        const std::optional<QString> name = nameFromBytesText(bag.readText(*key));
        if (!name) {
            problem = QStringLiteral("the entry %1 is no percent-encoded name").arg(*key);
            return std::nullopt;
        }
        *into = *name;
    }
    const std::optional<QStringList> names = splitTerminated(bag.readText(Names));
    const std::optional<QStringList> origins = splitTerminated(bag.readText(Origins));
    const std::optional<QStringList> digests = splitTerminated(bag.readText(OriginDigests));
    const std::optional<qint32> current = bag.readInt(Current);
    if (!names || !origins || !digests || names->size() != origins->size() || names->isEmpty()
        || (!digests->isEmpty() && digests->size() != names->size()) || names->size() > ItemModel::MaxItems || !current
        || *current < -1 || *current >= names->size()) {
        problem = QStringLiteral("the item list does not hold together");
        return std::nullopt;
    }
    // A relative path would name a file wherever the editor happens to start.
    if (!p.path.isEmpty() && !p.path.startsWith(u'/')) {
        problem = QStringLiteral("the path is not absolute");
        return std::nullopt;
    }
    p.names = *names;
    p.origins = *origins;
    p.originDigests = *digests;
    p.current = *current;
    p.base = stampFromText(bag.readText(Base));
    p.fileDigest = bag.readText(FileDigest).toLatin1();
    QSet<QString> seen;
    for (qsizetype i = 0; i < p.names.size(); ++i) {
        const QString &name = p.names[i];
        if (name.isEmpty() || seen.contains(name)) {
            problem = QStringLiteral("an empty or repeated item name");
            return std::nullopt;
        }
        seen.insert(name);
        if (p.origins[i].isEmpty() && !bag.contains(name)) {
            problem = QStringLiteral("the text of \"%1\" is missing").arg(name);
            return std::nullopt;
        }
        if (bag.contains(EditsPrefix + name) || bag.contains(ByteEditsPrefix + name)) {
            std::optional<QString> text = replayedText(bag, name);
            if (!text) {
                problem = QStringLiteral("the edits of \"%1\" do not fit its text").arg(name);
                return std::nullopt;
            }
            p.journaledTexts.insert(name, std::move(*text));
        }
        p.refersToFile = p.refersToFile || !p.origins[i].isEmpty();
    }
    if (p.refersToFile && (p.path.isEmpty() || !p.base)) {
        problem = QStringLiteral("texts refer to a file the record does not name");
        return std::nullopt;
    }
    return p;
}

// The file at the record's path as it is now.
struct PresentFile {
    bool exists = false;
    std::optional<FileStamp> stamp; // when the bytes are the file's at that stamp
    std::optional<QByteArray> bytes;
    KvelFormat::Stored stored; // status Ok when it reads as a Kvel file
    QHash<QString, qsizetype> positions;

    const Utf8Slice *slice(const QString &name) const
    {
        const auto at = positions.constFind(name);
        return at == positions.cend() ? nullptr : stored.items[size_t(*at)].text->storedSlice();
    }
    QString text(const QString &name) const { return stored.items[size_t(positions.value(name))].text->text(); }
};

PresentFile presentFile(const QString &path)
{
    PresentFile f;
    if (path.isEmpty())
        return f;
    const FileStamp before = FileStamp::of(path);
    f.exists = before.exists;
    f.bytes = readWholeFile(path);
    if (!f.bytes)
        return f;
    if (FileStamp::of(path) == before) // not changed while it was read
        f.stamp = before;
    f.stored = KvelFormat::parseStored(*f.bytes);
    if (f.stored.status != KvelFormat::Status::Ok)
        return f;
    f.positions.reserve(qsizetype(f.stored.items.size()));
    for (size_t i = 0; i < f.stored.items.size(); ++i)
        f.positions.insert(f.stored.items[i].name, qsizetype(i));
    return f;
}

// Whether the file holds exactly the bytes the record was made against: by
// their digest, or (a record without one) by the file's stamp.
bool isTheRecordedFile(const Parts &p, const PresentFile &f)
{
    if (!f.bytes)
        return false;
    if (!p.fileDigest.isEmpty())
        return digest(*f.bytes, 40) == p.fileDigest;
    return p.base && FileStamp::of(p.path) == *p.base;
}

// The file's stamp when it is still the one recorded; nothing otherwise.
std::optional<FileStamp> stampIfUnchanged(const QString &path, const FileStamp &recorded)
{
    const FileStamp now = FileStamp::of(path);
    return now == recorded ? std::optional<FileStamp>(now) : std::nullopt;
}

// A text the record refers to, when the file still holds it as it was.
std::optional<QString> intactText(const Parts &p, qsizetype i, const PresentFile &f, bool sameFile)
{
    const QString &origin = p.origins[i];
    const Utf8Slice *slice = f.slice(origin);
    if (!f.positions.contains(origin))
        return std::nullopt;
    if (!sameFile) {
        const QByteArray stored = slice ? textDigest(slice->bytes()) : textDigest(f.text(origin).toUtf8());
        if (p.originDigests.isEmpty() || p.originDigests[i].toLatin1() != stored)
            return std::nullopt;
    }
    return f.text(origin);
}

// Items laid over a list: a name already there takes the new text in its
// place, a new name goes to the end. Each item keeps the name under which
// the file holds its text, or none once a text of the record's own is laid
// over it.
class ItemList
{
public:
    // The file's items, each its own origin.
    explicit ItemList(KvelFormat::Items items = {})
        : m_items(std::move(items))
    {
        for (size_t i = 0; i < m_items.size(); ++i) {
            m_at.insert(m_items[i].first, i);
            m_origins << m_items[i].first;
        }
    }
    void layOver(const QString &name, QString text, const QString &origin = {})
    {
        const auto at = m_at.constFind(name);
        if (at != m_at.cend()) {
            m_items[*at].second = std::move(text);
            m_origins[qsizetype(*at)] = origin;
            return;
        }
        m_at.insert(name, m_items.size());
        m_items.emplace_back(name, std::move(text));
        m_origins << origin;
    }
    // A text the file holds under `from`, for the item named `to`: an item
    // renamed in the editor keeps its place in the file's order.
    void takeFromFile(const QString &from, const QString &to, QString text)
    {
        const auto at = m_at.constFind(from);
        if (from == to || at == m_at.cend() || m_at.contains(to))
            return layOver(to, std::move(text), from);
        const size_t position = *at;
        m_at.remove(from);
        m_at.insert(to, position);
        m_items[position] = {to, std::move(text)};
        m_origins[qsizetype(position)] = from;
    }
    bool contains(const QString &name) const { return m_at.contains(name); }
    KvelFormat::Items take() { return std::move(m_items); }
    QStringList takeOrigins() { return std::move(m_origins); }

private:
    KvelFormat::Items m_items;
    QStringList m_origins;
    QHash<QString, size_t> m_at;
};

// The file's present items (when it still reads as a Kvel file), with what
// the record can rebuild laid over them; texts it only referred to that the
// file no longer holds are listed as lost.
void rebuild(const PropertyBag &bag, const Parts &p, const PresentFile &f, bool sameFile, RecoveredDocument &d)
{
    const bool merge = !sameFile && f.stored.status == KvelFormat::Status::Ok;
    ItemList list;
    if (merge) {
        KvelFormat::Items present;
        present.reserve(f.stored.items.size());
        for (const StoredItem &item : f.stored.items)
            present.emplace_back(item.name, item.text->text());
        list = ItemList(std::move(present));
    }
    const auto ownText = [&](const QString &name) {
        // partsOf() has replayed each journal once already.
        const auto journaled = p.journaledTexts.constFind(name);
        return journaled != p.journaledTexts.cend() ? *journaled : bag.readText(name);
    };
    const auto takeFromFile = [&](qsizetype i) {
        if (std::optional<QString> text = intactText(p, i, f, sameFile))
            list.takeFromFile(p.origins[i], p.names[i], std::move(*text));
        else
            d.lostItems << p.names[i];
    };
    if (!merge) { // the record's items in its order
        for (qsizetype i = 0; i < p.names.size(); ++i)
            if (p.origins[i].isEmpty())
                list.layOver(p.names[i], ownText(p.names[i]));
            else
                takeFromFile(i);
    } else {
        // Texts from the file first, so that a recovered rename takes the
        // place of the file's item before new and edited texts are laid over.
        for (qsizetype i = 0; i < p.names.size(); ++i)
            if (!p.origins[i].isEmpty())
                takeFromFile(i);
        for (qsizetype i = 0; i < p.names.size(); ++i)
            if (p.origins[i].isEmpty())
                list.layOver(p.names[i], ownText(p.names[i]));
    }
    d.items = list.take();
    d.origins = list.takeOrigins();
    d.mergedWithFile = merge;
    // The recovered document stands on the file as it was read here.
    d.fileStamp.reset();
    d.fileDigests = {};
    if (f.stamp && f.stored.status == KvelFormat::Status::Ok) {
        d.fileStamp = f.stamp;
        d.fileDigests = digestsOf(*f.bytes, f.stored);
    }
}

int positionOf(const KvelFormat::Items &items, const QString &name)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].first == name)
            return int(i);
    return items.empty() ? -1 : 0;
}

} // namespace

Decoded decode(const QByteArray &bytes)
{
    const std::optional<PropertyBag> bag = PropertyBag::fromContents(bytes);
    if (!bag)
        return failed(Status::Foreign, QStringLiteral("not a serialized property bag"));
    if (bag->readInt(Magic) != FormatVersion)
        return failed(Status::Foreign, QStringLiteral("no recovery record of format %1").arg(FormatVersion));
    QString problem;
    const std::optional<Parts> parts = partsOf(*bag, problem);
    if (!parts)
        return failed(Status::Damaged, problem);

    Decoded d;
    d.status = Status::Ok;
    d.document.path = parts->path;
    d.document.caption = parts->caption;
    // The file is read only when the record needs it or can tell whether it changed.
    const bool judgeFile = parts->refersToFile || !parts->fileDigest.isEmpty();
    const PresentFile file = judgeFile ? presentFile(parts->path) : PresentFile{};
    const bool sameFile = !judgeFile || isTheRecordedFile(*parts, file);
    if (!sameFile)
        d.document.fileState = file.exists ? FileState::Changed : FileState::Gone;
    rebuild(*bag, *parts, file, sameFile, d.document);
    if (d.document.items.size() > size_t(ItemModel::MaxItems)) { // too many with the file's: the record's alone
        d.document.lostItems.clear();
        rebuild(*bag, *parts, PresentFile{}, false, d.document);
    }
    d.document.currentPosition = parts->current < 0 ? -1 : positionOf(d.document.items, parts->names[parts->current]);
    d.document.recordNamesFile = !parts->path.isEmpty() && parts->base;
    if (d.document.recordNamesFile)
        d.document.fileFoundAsRecorded =
            judgeFile ? (sameFile ? file.stamp : std::nullopt) : stampIfUnchanged(parts->path, *parts->base);
    return d;
}

KvelFormat::Items salvage(const QByteArray &bytes)
{
    // The bag's layout read leniently: entries are taken while they are whole.
    KvelFormat::Items items;
    QSet<QString> seen;
    QHash<QString, QString> edits, byteEdits;
    const auto u32At = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    if (bytes.size() < 9 || !bytes.startsWith("PBAG"))
        return items;
    for (qsizetype at = 9; at + 5 <= bytes.size();) {
        const quint8 type = quint8(bytes[at]);
        const qsizetype nameLength = u32At(at + 1);
        const qsizetype nameAt = at + 5;
        if (nameLength > bytes.size() - nameAt)
            break;
        const QString name = QString::fromUtf8(bytes.constData() + nameAt, nameLength);
        const qsizetype valueAt = nameAt + nameLength;
        if (type == 1) {
            at = valueAt + 4;
            continue;
        }
        if (type != 2 || valueAt + 4 > bytes.size())
            break;
        const qsizetype length = u32At(valueAt);
        if (length > bytes.size() - valueAt - 4)
            break;
        const QString text = QString::fromUtf8(bytes.constData() + valueAt + 4, length);
        if (name.startsWith(EditsPrefix))
            edits.insert(name.mid(EditsPrefix.size()), text);
        else if (name.startsWith(ByteEditsPrefix))
            byteEdits.insert(name.mid(ByteEditsPrefix.size()), text);
        else if (!name.isEmpty() && !name.startsWith(u'/') && !seen.contains(name)) {
            seen.insert(name);
            items.emplace_back(name, text);
        }
        at = valueAt + 4 + length;
    }
    // A text whose edits are whole too gets them made.
    for (auto &[name, text] : items)
        if (edits.contains(name))
            text = replayEdits(text, edits.value(name)).value_or(text);
        else if (byteEdits.contains(name))
            text = replayByteEdits(text, byteEdits.value(name)).value_or(text);
    return items;
}

} // namespace RecoveryRecord
