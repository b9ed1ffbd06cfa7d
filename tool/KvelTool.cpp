#include "tool/KvelTool.h"

#include "tool/KvelFileIO.h"
#include "core/ItemNames.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <functional>

namespace {

const QString kManifest = QStringLiteral("manifest.json");

QJsonObject documentJson(const KvelFormat::Items &items, const QString &valueKey,
                         const std::function<QString(int, const QString &, const QString &)> &value)
{
    QJsonArray array;
    for (int i = 0; i < int(items.size()); ++i) {
        const auto &[name, text] = items[size_t(i)];
        array.append(QJsonObject{{QStringLiteral("name"), name}, {valueKey, value(i, name, text)}});
    }
    return QJsonObject{{QStringLiteral("version"), 0}, {QStringLiteral("items"), array}};
}

// Reads {"version":0,"items":[{"name":..., key:...}, ...]}; the second of each
// pair is the value under `key`.
std::optional<KvelFormat::Items> itemsFromJson(const QByteArray &json, const QString &key, QString &why)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        why = QStringLiteral("not a JSON object: ") + error.errorString();
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("version")) != QJsonValue(0)) {
        why = QStringLiteral("\"version\" must be 0");
        return std::nullopt;
    }
    KvelFormat::Items items;
    for (const QJsonValue &entry : root.value(QStringLiteral("items")).toArray()) {
        const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
        const QJsonValue value = entry.toObject().value(key);
        if (!name.isString() || !value.isString()) {
            why = QStringLiteral("every item needs the texts \"name\" and \"%1\"").arg(key);
            return std::nullopt;
        }
        items.emplace_back(name.toString(), value.toString());
    }
    return items;
}

// A manifest may only name plain files inside the export folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}

} // namespace

KvelTool::KvelTool(QIODevice &out, QIODevice &err)
    : m_out(out)
    , m_err(err)
{
}

QString KvelTool::usage()
{
    return QStringLiteral(
        "Usage: kvel COMMAND ...\n"
        "  kvel list FILE                      the item names, one a line\n"
        "  kvel cat FILE NAME                  one item's text, exactly\n"
        "  kvel export FILE [--json | --dir DIR]\n"
        "                                      JSON on standard output, or one file per item\n"
        "  kvel import (--json JSON | --dir DIR) -o FILE\n"
        "                                      write a Kvel file from an export\n"
        "  kvel check FILE                     exit 0 when FILE is a valid Kvel file\n"
        "  kvel textconv FILE                  a readable form for git diff\n"
        "Exit codes: 0 success, 1 refused or invalid file, 2 wrong usage.\n");
}

void KvelTool::print(const QString &text)
{
    m_out.write(text.toUtf8());
}

int KvelTool::wrongUsage(const QString &why)
{
    m_err.write((QStringLiteral("kvel: ") + why + u'\n' + usage()).toUtf8());
    return 2;
}

int KvelTool::refuse(const QString &path, const QString &why)
{
    m_err.write((QStringLiteral("kvel: ") + path + QStringLiteral(": ") + why + u'\n').toUtf8());
    return 1;
}

int KvelTool::run(const QStringList &args)
{
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        print(usage());
        return 0;
    }
    if (args.contains(QStringLiteral("--version")) || args.contains(QStringLiteral("-v"))) {
        print(QStringLiteral("kvel " KVEL_VERSION "\n"));
        return 0;
    }
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == u"list" && rest.size() == 1)
        return list(rest[0]);
    if (command == u"cat" && rest.size() == 2)
        return cat(rest[0], rest[1]);
    if (command == u"check" && rest.size() == 1)
        return check(rest[0]);
    if (command == u"textconv" && rest.size() == 1)
        return textconv(rest[0]);
    if (command == u"export" && (rest.size() == 1 || (rest.size() == 2 && rest[1] == u"--json")))
        return exportJson(rest[0]);
    if (command == u"export" && rest.size() == 3 && rest[1] == u"--dir")
        return exportDir(rest[0], rest[2]);
    if (command == u"import" && rest.size() == 4 && (rest[0] == u"--json" || rest[0] == u"--dir") && rest[2] == u"-o")
        return importFile(rest[0], rest[1], rest[3]);
    if (command.isEmpty())
        return wrongUsage(QStringLiteral("no command given"));
    return wrongUsage(QStringLiteral("wrong arguments for \"%1\"").arg(command));
}

int KvelTool::list(const QString &path)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    for (const auto &[name, text] : loaded.parsed.items)
        print(name + u'\n');
    return 0;
}

int KvelTool::cat(const QString &path, const QString &name)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    for (const auto &[itemName, text] : loaded.parsed.items) {
        if (itemName == name) {
            print(text);
            return 0;
        }
    }
    return refuse(path, QStringLiteral("no item named \"%1\"").arg(name));
}

int KvelTool::check(const QString &path)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    if (loaded.parsed.refusedNames > 0)
        return refuse(path, QStringLiteral("not a valid Kvel file: ") + loaded.parsed.problem);
    print(QStringLiteral("%1: valid, %2 items\n").arg(path).arg(loaded.parsed.items.size()));
    return 0;
}

int KvelTool::textconv(const QString &path)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    for (const auto &[name, text] : loaded.parsed.items) {
        print(QStringLiteral("=== %1 ===\n").arg(name));
        print(text);
        if (!text.endsWith(u'\n') && !text.endsWith(u'\r'))
            print(QStringLiteral("\n"));
    }
    return 0;
}

int KvelTool::exportJson(const QString &path)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    const QJsonObject json = documentJson(loaded.parsed.items, QStringLiteral("text"),
                                          [](int, const QString &, const QString &text) { return text; });
    m_out.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
    return 0;
}

int KvelTool::exportDir(const QString &path, const QString &dir)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    if (!QDir().mkpath(dir))
        return refuse(dir, QStringLiteral("cannot create the folder"));
    const KvelFormat::Items &items = loaded.parsed.items;
    for (int i = 0; i < int(items.size()); ++i) {
        QFile file(QDir(dir).filePath(KvelFileIO::exportFileName(i, items[size_t(i)].first)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(items[size_t(i)].second.toUtf8()) < 0)
            return refuse(file.fileName(), QStringLiteral("cannot write: ") + file.errorString());
    }
    const QJsonObject manifest = documentJson(items, QStringLiteral("file"), [](int i, const QString &name, const QString &) {
        return KvelFileIO::exportFileName(i, name);
    });
    QFile file(QDir(dir).filePath(kManifest));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(manifest).toJson()) < 0)
        return refuse(file.fileName(), QStringLiteral("cannot write: ") + file.errorString());
    return 0;
}

int KvelTool::importFile(const QString &mode, const QString &source, const QString &target)
{
    QString why;
    const bool fromDir = mode == u"--dir";
    const QString jsonPath = fromDir ? QDir(source).filePath(kManifest) : source;
    const std::optional<QByteArray> json = readWholeFile(jsonPath, &why);
    if (!json)
        return refuse(jsonPath, QStringLiteral("cannot read: ") + why);
    std::optional<KvelFormat::Items> items = itemsFromJson(*json, fromDir ? QStringLiteral("file") : QStringLiteral("text"), why);
    if (!items)
        return refuse(jsonPath, why);
    if (fromDir) {
        for (auto &[name, file] : *items) {
            if (!isPlainFileName(file))
                return refuse(jsonPath, QStringLiteral("\"%1\" is not a file name inside the folder").arg(file));
            const std::optional<QByteArray> bytes = readWholeFile(QDir(source).filePath(file), &why);
            if (!bytes)
                return refuse(QDir(source).filePath(file), QStringLiteral("cannot read: ") + why);
            QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
            file = strict.decode(*bytes);
            if (strict.hasError())
                return refuse(QDir(source).filePath(name), QStringLiteral("not valid UTF-8"));
        }
    }
    why = ItemNames::problemWith(*items);
    if (!why.isEmpty())
        return refuse(jsonPath, why);
    why = KvelFileIO::write(target, *items);
    if (!why.isEmpty())
        return refuse(target, QStringLiteral("cannot save: ") + why);
    return 0;
}
