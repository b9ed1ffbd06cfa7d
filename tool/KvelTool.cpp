// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/KvelTool.h"

#include "tool/ExportFolder.h"
#include "tool/KvelFileIO.h"
#include "tool/StrictJson.h"
#include "core/files/FsPath.h"
#include "core/items/ItemNames.h"
#include "core/recovery/RecoveryRecord.h"
#include "core/textfiles/TextFileCodec.h"
#include "core/files/WholeFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace {

// The manifest's name is used three ways: exportDir lists it among its outputs and writes it last,
// and importFile takes its presence in a --dir folder to mean an earlier export rather than a
// folder of plain text files.
const QString Manifest = QStringLiteral("manifest.json");
// The order of this list is what the unknown-command message shows, with the last name joined by
// "and": "list, cat, export, import, check, recover and textconv".
const QStringList Commands{QStringLiteral("list"),    QStringLiteral("cat"),   QStringLiteral("export"),
                           QStringLiteral("import"),  QStringLiteral("check"), QStringLiteral("recover"),
                           QStringLiteral("textconv")};

// Builds {"version":0,"items":[{"name":N, valueKey:V}, ...]} in item order, where V is whatever
// the callback returns for the item's position, name and text; itemsFromJson reads the same shape
// back when given the same key.
QJsonObject documentJson(const KvelFormat::Items &items, const QString &valueKey,
                         const std::function<QString(int, const QString &, const QString &)> &value)
{
    QJsonArray array;
    for (int i = 0; i < int(items.size()); ++i) {
        // Items is indexed with size_t, so the int loop counter is cast; the int itself is what
        // the callback receives as the position.
        const auto &[name, text] = items[size_t(i)];
        array.append(QJsonObject{{QStringLiteral("name"), name}, {valueKey, value(i, name, text)}});
    }
    // Version 0 is the only version itemsFromJson accepts, so output from here can be imported
    // again.
    return QJsonObject{{QStringLiteral("version"), 0}, {QStringLiteral("items"), array}};
}

QString joinPath(const QString &dir, const QString &name)
{
    // Avoids a doubled slash: "out/" and "out" both give "out/a.txt" for the name "a.txt".
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

// Reads {"version":0,"items":[{"name":..., key:...}, ...]}; the second of each
// pair is the value under `key`. Every name and value must be valid Unicode.
std::optional<KvelFormat::Items> itemsFromJson(const QByteArray &json, const QString &key, QString &why)
{
    const std::optional<StrictJson::Value> doc = StrictJson::parse(json, why);
    if (!doc || doc->type != StrictJson::Value::Type::Object) {
        // Both failures get the same prefix: a parse error keeps StrictJson's reason, such as
        // "expected a key at byte 1", while valid JSON that is not an object, such as a top-level
        // array, gives "not a JSON object: another value".
        why = QStringLiteral("not a JSON object: ") + (doc ? QStringLiteral("another value") : why);
        return std::nullopt;
    }
    const StrictJson::Value *version = doc->member(QStringLiteral("version"));
    // The version is compared as a double, so "0", "-0", "0.0" and "0e5" all pass, while "1" or
    // the string "0" fail.
    if (!version || version->type != StrictJson::Value::Type::Number || version->number != 0) {
        why = QStringLiteral("\"version\" must be 0");
        return std::nullopt;
    }
    const StrictJson::Value *array = doc->member(QStringLiteral("items"));
    KvelFormat::Items items;
    // When "items" is absent, array is null, the loop never runs and an empty list is returned.
    for (size_t i = 0; array && i < array->array.size(); ++i) {
        const StrictJson::Value *name = array->array[i].member(QStringLiteral("name"));
        const StrictJson::Value *value = array->array[i].member(key);
        if (!name || !value || name->type != StrictJson::Value::Type::String
            || value->type != StrictJson::Value::Type::String) {
            // The count is one-based for the user: a bad first entry is reported as "item 1".
            why = QStringLiteral("item %1: every item needs the texts \"name\" and \"%2\"").arg(i + 1).arg(key);
            return std::nullopt;
        }
        // StrictJson clears validUnicode for a string with a lone surrogate escape or bytes that
        // are not UTF-8, rather than failing the parse; such strings are refused here so that only
        // whole text reaches an item.
        if (!name->validUnicode || !value->validUnicode) {
            why = QStringLiteral("item %1: its %2 is not valid Unicode (a lone surrogate or bytes that are not UTF-8)")
                      .arg(i + 1)
                      .arg(name->validUnicode ? QStringLiteral("\"%1\"").arg(key) : QStringLiteral("name"));
            return std::nullopt;
        }
        // With the key "file", the second of the pair is still a file name at this point;
        // importFile replaces it with that file's decoded contents.
        items.emplace_back(name->string, value->string);
    }
    return items;
}

// What an earlier export's manifest records: each file's name and the digest
// of the bytes written to it. A manifest without a digest for every file was
// not written by this tool (or by one before digests), so it vouches for none.
QHash<QString, QByteArray> earlierExport(const QByteArray &manifest)
{
    QString ignored;
    // The parse error is dropped on purpose: a manifest that does not parse yields an empty hash,
    // which vouches for no file.
    const std::optional<StrictJson::Value> doc = StrictJson::parse(manifest, ignored);
    const StrictJson::Value *array = doc ? doc->member(QStringLiteral("items")) : nullptr;
    QHash<QString, QByteArray> files;
    for (size_t i = 0; array && i < array->array.size(); ++i) {
        const StrictJson::Value *file = array->array[i].member(QStringLiteral("file"));
        const StrictJson::Value *digest = array->array[i].member(QStringLiteral("sha256"));
        // This test is all-or-nothing: a single entry without both strings discards the entries
        // gathered before it as well.
        if (!file || !digest || file->type != StrictJson::Value::Type::String
            || digest->type != StrictJson::Value::Type::String)
            return {};
        // The digest is kept as Latin-1 bytes, the same form exportDir stored it in via
        // QString::fromLatin1 of ExportFolder::digest.
        files.insert(file->string, digest->string.toLatin1());
    }
    return files;
}

bool isFolder(const QString &path)
{
    struct stat st {
    };
    // stat follows symbolic links, so a link that points to a folder counts as a folder and
    // importTextFolder skips it.
    return ::stat(FsPath::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existsAsEntry(const QString &path)
{
    struct stat st {
    };
    // lstat does not follow a symbolic link, so a link named manifest.json counts as present even
    // when it points nowhere, and the folder is then read as an export rather than as plain text
    // files.
    return ::lstat(FsPath::encode(path).constData(), &st) == 0;
}

// A manifest may only name plain files inside the export folder.
bool isPlainFileName(const QString &name)
{
    // Rejects anything that could name a place outside the folder or not be a single name: "",
    // ".", "..", "../x" and "a\\b" all fail, and so does a NUL character, which no file name on
    // the system can hold.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}

// An argument of a command that the command knows as an option; the value
// says whether it takes the next argument as its value.
using OptionTable = QHash<QString, bool>;

// An argument that is missing from a command's table is an operand: "kvel list --json f" gives
// list two operands, so dispatch answers with wrong usage instead of treating --json as an option.
OptionTable optionsOf(const QString &command)
{
    // export's --json is a flag for output on standard output, while import's --json takes the
    // path of the JSON file, so the same word has a different arity for each command.
    if (command == u"export")
        return {{QStringLiteral("--json"), false}, {QStringLiteral("--dir"), true}, {QStringLiteral("--force"), false}};
    if (command == u"import")
        return {{QStringLiteral("--json"), true}, {QStringLiteral("--dir"), true}, {QStringLiteral("-o"), true}};
    if (command == u"recover")
        return {{QStringLiteral("-o"), true}};
    return {};
}

} // namespace

// Only references are kept; both devices must outlive the tool.
KvelTool::KvelTool(QIODevice &out, QIODevice &err)
    : m_out(out)
    , m_err(err)
{
}

QString KvelTool::usage()
{
    return QStringLiteral("Usage: kvel COMMAND [OPTIONS] [--] OPERANDS\n"
                          "  kvel list FILE                      the item names, one a line\n"
                          "  kvel cat FILE NAME                  one item's text, exactly\n"
                          "  kvel export [--json | --dir DIR [--force]] FILE\n"
                          "                                      JSON on standard output, or one file per item and\n"
                          "                                      manifest.json; DIR must be new, empty or an earlier\n"
                          "                                      export whose files are as it wrote them (the\n"
                          "                                      manifest records a digest of each); only those are\n"
                          "                                      replaced or removed. Other files make it refuse;\n"
                          "                                      --force writes beside them, over those with an\n"
                          "                                      output's name (saying which), and deletes nothing\n"
                          "  kvel import (--json JSON | --dir DIR) -o FILE\n"
                          "                                      write a Kvel file from an export; a DIR without\n"
                          "                                      manifest.json gives one item per text file (UTF-8,\n"
                          "                                      UTF-16 with BOM, GB18030), named by the file name\n"
                          "                                      without its extension, in name order\n"
                          "  kvel check FILE                     exit 0 when FILE is a valid Kvel file\n"
                          "  kvel recover RECORD -o FILE         the work in an editor's recovery record\n"
                          "                                      (also one set aside as damaged) as a Kvel file\n"
                          "  kvel textconv FILE                  a readable form for git diff\n"
                          "  kvel --help | --version\n"
                          "Only a command's own options are options; \"--\" ends them, so a file or\n"
                          "item may be named like one.\n"
                          "Exit codes: 0 success, 1 refused or invalid file or failed output, 2 wrong usage.\n");
}

// After the first failed write, later output is dropped and m_outError keeps that first reason for
// run to report once; a short write counts as a failure, and empty input is skipped without
// touching the device.
void KvelTool::emitOut(const QByteArray &bytes)
{
    if (!m_outError.isEmpty() || bytes.isEmpty())
        return;
    if (m_out.write(bytes) != bytes.size())
        m_outError = m_out.errorString();
}

void KvelTool::print(const QString &text)
{
    emitOut(text.toUtf8());
}

int KvelTool::wrongUsage(const QString &why)
{
    // Every usage error repeats the full usage text after the reason and gives exit code 2; writes
    // to the error device are not checked.
    m_err.write((QStringLiteral("kvel: ") + why + u'\n' + usage()).toUtf8());
    return 2;
}

int KvelTool::refuse(const QString &path, const QString &why)
{
    // The path goes through FsPath::encode so it appears as the system's bytes, while the reason
    // is written as UTF-8.
    m_err.write("kvel: " + FsPath::encode(path) + ": " + why.toUtf8() + '\n');
    return 1;
}

int KvelTool::run(const QStringList &args)
{
    // QStringList::value gives an empty string for an empty list, so a run with no arguments
    // reaches "no command given".
    const QString command = args.value(0);
    // Help and version are recognized only as the first argument; "kvel list --help" passes --help
    // to list as an operand.
    if (command == u"--help" || command == u"-h") {
        print(usage());
    } else if (command == u"--version" || command == u"-v") {
        print(QStringLiteral("kvel " KVEL_VERSION "\n"));
    } else if (command.isEmpty()) {
        return wrongUsage(QStringLiteral("no command given"));
    } else if (!Commands.contains(command)) {
        return wrongUsage(
            QStringLiteral("unknown command \"%1\" (the commands are %2 and %3)")
                .arg(command, Commands.mid(0, Commands.size() - 1).join(QStringLiteral(", ")), Commands.constLast()));
    } else {
        const OptionTable known = optionsOf(command);
        Arguments a;
        bool optionsEnded = false;
        // Options count only before a "--" and only when the command's table knows them;
        // everything else is an operand in the given order. In "kvel cat f -- -o", "-o" is the
        // item name.
        for (qsizetype i = 1; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (!optionsEnded && arg == u"--") {
                optionsEnded = true;
            } else if (!optionsEnded && known.contains(arg)) {
                if (a.options.contains(arg))
                    return wrongUsage(QStringLiteral("\"%1\" given twice").arg(arg));
                // An option that takes a value must have an argument after it: "kvel recover r -o"
                // stops here with "\"-o\" needs a value".
                if (known.value(arg) && i + 1 >= args.size())
                    return wrongUsage(QStringLiteral("\"%1\" needs a value").arg(arg));
                // A flag maps to an empty string; for a valued option, ++i consumes the next
                // argument verbatim, even "--" or another option's name, so it is never read as an
                // option or an operand.
                a.options.insert(arg, known.value(arg) ? args[++i] : QString());
            } else {
                a.operands << arg;
            }
        }
        const int code = dispatch(command, a);
        // A failing command keeps its own exit code even if standard output also failed; a command
        // that succeeded but whose output was lost falls through and ends with 1.
        if (code != 0 || m_outError.isEmpty())
            return code;
    }
    // Help and version reach this point too, so a failed write of the usage or version text is
    // reported as well.
    if (m_outError.isEmpty())
        return 0;
    m_err.write((QStringLiteral("kvel: cannot write to standard output: ") + m_outError + u'\n').toUtf8());
    return 1;
}

int KvelTool::dispatch(const QString &command, const Arguments &a)
{
    const QStringList &rest = a.operands;
    // Each branch below fixes both the operand count and which options may be combined; anything
    // that matches no branch is wrong usage.
    const auto has = [&](const char *option) { return a.options.contains(QString::fromLatin1(option)); };
    if (command == u"list" && rest.size() == 1)
        return list(rest[0]);
    if (command == u"cat" && rest.size() == 2)
        return cat(rest[0], rest[1]);
    if (command == u"check" && rest.size() == 1)
        return check(rest[0]);
    if (command == u"textconv" && rest.size() == 1)
        return textconv(rest[0]);
    // --json is optional here, so "kvel export f" alone writes JSON; --force without --dir matches
    // neither export branch.
    if (command == u"export" && rest.size() == 1 && !has("--dir") && !has("--force"))
        return exportJson(rest[0]);
    // --dir together with --json matches neither branch either, so it is wrong usage rather than
    // one option silently winning.
    if (command == u"export" && rest.size() == 1 && has("--dir") && !has("--json"))
        return exportDir(rest[0], a.options.value(QStringLiteral("--dir")), has("--force"));
    // Exactly one of --json and --dir must be given, together with -o; import takes no operands.
    if (command == u"import" && rest.isEmpty() && has("-o") && has("--json") != has("--dir")) {
        const bool fromDir = has("--dir");
        return importFile(fromDir, a.options.value(fromDir ? QStringLiteral("--dir") : QStringLiteral("--json")),
                          a.options.value(QStringLiteral("-o")));
    }
    if (command == u"recover" && rest.size() == 1 && has("-o"))
        return recover(rest[0], a.options.value(QStringLiteral("-o")));
    return wrongUsage(QStringLiteral("wrong arguments for \"%1\"").arg(command));
}

int KvelTool::list(const QString &path)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    // Items are printed in file order, one name to a line.
    for (const auto &[name, text] : loaded.parsed.items)
        print(name + u'\n');
    return 0;
}

int KvelTool::cat(const QString &path, const QString &name)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    // The first item with an exactly equal name wins, and its text is printed with no newline
    // added, so the output is byte for byte the item's text in UTF-8.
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
    // read can succeed while refusing some names; list, cat, textconv and both exports go on with
    // the items that were read, but check fails the file.
    if (loaded.parsed.refusedNames > 0)
        return refuse(path, QStringLiteral("not a valid Kvel file: ") + loaded.parsed.problem);
    // The path bytes are emitted as the system gives them, not re-encoded through a QString.
    emitOut(FsPath::encode(path) + QStringLiteral(": valid, %1 items\n").arg(loaded.parsed.items.size()).toUtf8());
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
        // The newline keeps the next header on its own line; a text that already ends in "\n" or
        // "\r" gets none, so a text "a" prints as "a\n" and "a\n" stays as it is.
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
    emitOut(QJsonDocument(json).toJson(QJsonDocument::Indented));
    return 0;
}

int KvelTool::exportDir(const QString &path, const QString &dir, bool force)
{
    const KvelFileIO::Loaded loaded = KvelFileIO::read(path);
    if (!loaded.error.isEmpty())
        return refuse(path, loaded.error);
    const KvelFormat::Items &items = loaded.parsed.items;
    QStringList files;
    // Each file name includes the item's position, so the files keep the items' order and their
    // names stay unique.
    for (int i = 0; i < int(items.size()); ++i)
        files << KvelFileIO::exportFileName(i, items[size_t(i)].first);
    ExportFolder folder(dir);
    QStringList writtenOver;
    // The manifest is checked along with the item files, so an existing manifest is an expected
    // output; earlierExport is what reads an old manifest to learn which files it wrote, and
    // writtenOver receives the names that --force will write over.
    QString why = folder.prepare(force, files + QStringList{Manifest}, earlierExport, &writtenOver);
    if (!why.isEmpty())
        return refuse(dir, why);
    for (const QString &name : std::as_const(writtenOver))
        m_err.write("kvel: " + FsPath::encode(dir) + ": --force: writing over \"" + FsPath::encode(name) + "\"\n");
    QJsonArray manifestItems;
    for (int i = 0; i < int(items.size()); ++i) {
        // The digest recorded is of exactly these bytes, which lets a later export tell whether a
        // file is still as this export left it.
        const QByteArray bytes = items[size_t(i)].second.toUtf8();
        why = folder.writeFile(files[i], bytes);
        // Files already written stay on a failure, but the manifest is not written, as the message
        // says.
        if (!why.isEmpty())
            return refuse(joinPath(dir, files[i]),
                          QStringLiteral("cannot write: ") + why + QStringLiteral("; no manifest was written"));
        manifestItems.append(QJsonObject{{QStringLiteral("name"), items[size_t(i)].first},
                                         {QStringLiteral("file"), files[i]},
                                         {QStringLiteral("sha256"), QString::fromLatin1(ExportFolder::digest(bytes))}});
    }
    // "file" is what importFile reads back for each item, "sha256" is what earlierExport reads,
    // and version 0 is what itemsFromJson demands.
    const QJsonObject manifest{{QStringLiteral("version"), 0}, {QStringLiteral("items"), manifestItems}};
    // The manifest bytes go last, after every item file was written; a failure here is reported
    // against the manifest's own path.
    why = folder.finish(QJsonDocument(manifest).toJson());
    if (!why.isEmpty())
        return refuse(joinPath(dir, Manifest),
                      QStringLiteral("cannot write: ") + why + QStringLiteral("; no manifest was written"));
    return 0;
}

// A folder of text files without a manifest: each regular file is read as
// 导入内容 reads one, and becomes an item named by its file name without the
// extension, in name order. Hidden files and folders inside are left out.
int KvelTool::importTextFolder(const QString &source, const QString &target)
{
    QString why;
    // On failure the list is empty and why holds the reason.
    QStringList names = ExportFolder::entriesOf(source, why);
    if (!why.isEmpty())
        return refuse(source, QStringLiteral("cannot list the folder: ") + why);
    // QString ordering compares UTF-16 code units and is case-sensitive, so "Notes.txt" comes
    // before "a.txt".
    std::sort(names.begin(), names.end());
    KvelFormat::Items items;
    for (const QString &name : std::as_const(names)) {
        const QString filePath = joinPath(source, name);
        if (name.startsWith(u'.') || isFolder(filePath))
            continue;
        // Each kept name goes through ExportFolder::checkInside before it is read; a non-empty
        // answer stops the whole import.
        if (!(why = ExportFolder::checkInside(source, name)).isEmpty())
            return refuse(filePath, why);
        const TextFileCodec::Decoded decoded = TextFileCodec::readTextFile(filePath);
        if (!decoded.ok())
            return refuse(filePath, decoded.reason);
        // Only the last extension is removed: "a.b.txt" gives "a.b" and "README" stays "README";
        // names starting with a dot were already skipped above.
        const qsizetype dot = name.lastIndexOf(u'.');
        items.emplace_back(dot > 0 ? name.left(dot) : name, *decoded.text);
    }
    // The names are checked as a whole only after every file was read, and nothing is written to
    // target when there is a problem; for example "a.txt" and "a.md" both yield the name "a".
    why = ItemNames::problemWith(items);
    if (!why.isEmpty())
        return refuse(source, why);
    why = KvelFileIO::write(target, items);
    if (!why.isEmpty())
        return refuse(target, QStringLiteral("cannot save: ") + why);
    return 0;
}

int KvelTool::importFile(bool fromDir, const QString &source, const QString &target)
{
    QString why;
    const QString jsonPath = fromDir ? joinPath(source, Manifest) : source;
    // Without a manifest entry, the folder is read as plain text files instead.
    if (fromDir && !existsAsEntry(jsonPath))
        return importTextFolder(source, target);
    if (fromDir && !(why = ExportFolder::checkInside(source, Manifest)).isEmpty())
        return refuse(jsonPath, why);
    const std::optional<QByteArray> json = readWholeFile(jsonPath, &why);
    if (!json)
        return refuse(jsonPath, QStringLiteral("cannot read: ") + why);
    std::optional<KvelFormat::Items> items =
        itemsFromJson(*json, fromDir ? QStringLiteral("file") : QStringLiteral("text"), why);
    if (!items)
        return refuse(jsonPath, why);
    if (fromDir) {
        // file is a reference into items: each file name is replaced in place by the decoded
        // contents, so afterwards items holds (name, text) pairs ready to write.
        for (auto &[name, file] : *items) {
            // The manifest's name is tested before it is joined to the folder, so "../x" or an
            // absolute name is never opened.
            if (!isPlainFileName(file))
                return refuse(jsonPath, QStringLiteral("\"%1\" is not a file name inside the folder").arg(file));
            const QString filePath = joinPath(source, file);
            why = ExportFolder::checkInside(source, file);
            if (!why.isEmpty())
                return refuse(filePath, why);
            const std::optional<QByteArray> bytes = readWholeFile(filePath, &why);
            if (!bytes)
                return refuse(filePath, QStringLiteral("cannot read: ") + why);
            // A fresh strict decoder for each file; ConvertInitialBom keeps a leading byte-order
            // mark as text, matching exportDir, which wrote the text's UTF-8 with nothing added or
            // stripped.
            QStringDecoder strict(QStringConverter::Utf8,
                                  QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
            file = strict.decode(*bytes);
            // Any byte sequence that is not UTF-8 refuses the whole import instead of being
            // replaced.
            if (strict.hasError())
                return refuse(filePath, QStringLiteral("not valid UTF-8 (the text of \"%1\")").arg(name));
        }
    }
    // Names from a manifest get the same check as names from a text folder, before anything is
    // written.
    why = ItemNames::problemWith(*items);
    if (!why.isEmpty())
        return refuse(jsonPath, why);
    why = KvelFileIO::write(target, *items);
    if (!why.isEmpty())
        return refuse(target, QStringLiteral("cannot save: ") + why);
    return 0;
}

int KvelTool::recover(const QString &record, const QString &target)
{
    QString why;
    const std::optional<QByteArray> bytes = readWholeFile(record, &why);
    if (!bytes)
        return refuse(record, QStringLiteral("cannot read: ") + why);
    KvelFormat::Items items;
    QString note;
    RecoveryRecord::Decoded decoded = RecoveryRecord::decode(*bytes);
    // A whole record gives its document's items; names whose texts are lost are only reported,
    // after the save.
    if (decoded.status == RecoveryRecord::Status::Ok) {
        items = std::move(decoded.document.items);
        if (!decoded.document.lostItems.isEmpty())
            note = QStringLiteral("the texts of \"%1\" stood only in %2, which has changed or gone since; "
                                  "they are not in the output")
                       .arg(decoded.document.lostItems.join(QStringLiteral("\", \"")), decoded.document.path);
    } else {
        // A damaged record still gives every text that is whole in it.
        items = RecoveryRecord::salvage(*bytes);
        // With no whole text, decode's problem is the reason given.
        if (items.empty())
            return refuse(record,
                          QStringLiteral("not a recovery record, or one without a whole text: ") + decoded.problem);
        note = QStringLiteral("a damaged record (%1); its %2 whole texts are in the output")
                   .arg(decoded.problem)
                   .arg(items.size());
    }
    why = ItemNames::problemWith(items);
    if (!why.isEmpty())
        return refuse(record, why);
    why = KvelFileIO::write(target, items);
    if (!why.isEmpty())
        return refuse(target, QStringLiteral("cannot save: ") + why);
    // The note goes to the error device only after the save succeeded, and the exit code stays 0.
    if (!note.isEmpty())
        m_err.write("kvel: " + FsPath::encode(record) + ": " + note.toUtf8() + '\n');
    return 0;
}
