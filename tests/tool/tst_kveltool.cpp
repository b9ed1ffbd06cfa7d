// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool/KvelTool.h"
#include "tool/KvelFileIO.h"
#include "core/document/KvelFormat.h"
#include "core/bytes/PropertyBag.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include "support/BytesRead.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QtTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Registers KvelFormat::Items with the meta-type system, so recoverReadsARecord_data can add it as
// a column and recoverReadsARecord can QFETCH it.
Q_DECLARE_METATYPE(KvelFormat::Items)

namespace {

// What one run of the tool produced: its exit code and the bytes it wrote to standard output and
// standard error. runScript reports a timeout as code -1, with "timed out" as the error bytes.
struct Outcome {
    int code;
    QByteArray out;
    QByteArray err;
};

// Runs the tool in this process on two in-memory buffers, so tests see exactly the bytes it wrote
// without starting a program. Each call gets fresh buffers.
Outcome runTool(const QStringList &args)
{
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // Both buffers are opened for writing before KvelTool gets them, and they are read back only
    // after run returns.
    const int code = KvelTool(out, err).run(args);
    return {code, out.data(), err.data()};
}

// Gives the bytes the editor writes for these items, the same as kvelFixture.
QByteArray packOf(const KvelFormat::Items &items)
{
    return kvelFixture(items);
}

// Builds an import manifest as indented JSON with the given "version" and "items". The version is
// a QJsonValue, so rows can pass 0, 1 or any other JSON value. An empty array gives a manifest
// with no items.
QByteArray jsonOf(const QJsonValue &version, const QJsonArray &items)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"items", items}}).toJson();
}

// One manifest entry carrying its text inline. Folder manifests use "file" in place of "text" and
// are built by hand below.
QJsonObject item(const QString &name, const QString &text)
{
    return QJsonObject{{"name", name}, {"text", text}};
}

// Runs a shell script with $0 the kvel tool, $1 and $2 as given; returns
// its exit code and what it printed on both outputs.
Outcome runScript(const QString &script, const QStringList &args, const QString &program = QStringLiteral(KVEL_TOOL),
                  int timeoutMs = 30000)
{
    QProcess p;
    p.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), script, program} + args);
    // On a timeout the process is killed and reaped, so a program that hangs fails its row after
    // timeoutMs instead of blocking the whole run.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, p.readAllStandardOutput(), "timed out"};
    }
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Uses lstat rather than stat, so a symlink that points at a FIFO does not count as one. A path
// that does not exist also gives false.
bool isFifo(const QString &path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

// Tests the kvel command-line tool end to end. Most tests call it in-process through runTool.
// Those that need real paths, byte-exact names or a full disk run the built program through sh.
class TestKvelTool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Three fixtures made once in initTestCase and shared by many rows: a valid file with two
    // items, a copy of the corpus file with a name twice in its index, and a file that is not Kvel
    // at all.
    QString m_good, m_dup, m_bad;

    // Every fixture lives in m_dir, one temporary folder that is removed when the test object is
    // destroyed.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // The first item has a non-ASCII name and a text with CRLF and a trailing NUL; the
        // explicit length 9 keeps that NUL. The second item has a name with a space and an empty
        // text. The list, cat, check and textconv rows expect these exact bytes.
        m_good = path(QStringLiteral("good.kvel"));
        writeAll(m_good,
                 packOf({{QStringLiteral("甲"), QString::fromUtf16(u"one\r\ntwo\0", 9)},
                         {QStringLiteral("b c"), QString()}}));
        m_dup = path(QStringLiteral("dup.kvel"));
        // When the corpus file cannot be opened, dup.kvel is written with no bytes.
        writeAll(m_dup,
                 QFile(QStringLiteral(KVEL_CORPUS_DIR "/duplicate-in-index.kvel")).open(QIODevice::ReadOnly)
                     ? readAll(QStringLiteral(KVEL_CORPUS_DIR "/duplicate-in-index.kvel"))
                     : QByteArray());
        m_bad = path(QStringLiteral("bad.kvel"));
        // Fifteen ASCII bytes that no Kvel reader accepts, used wherever a row needs the "not a
        // valid Kvel file" refusal.
        writeAll(m_bad, QByteArray("not a kvel file"));
    }

    // A large file of another kind is refused from its first bytes (a
    // sparse gigabyte; what the read took is counted by the system), and
    // the command says it is no Kvel file.
    void aLargeFileOfAnotherKindIsRefusedFromItsFirstBytes()
    {
        // Eight bytes that do not begin a Kvel file, written first so that the refusal can come
        // from the head of the file.
        const QString large = path(QStringLiteral("large.bin"));
        writeAll(large,
                 QByteArray("\x7f"
                            "ELF\2\1\1\0",
                            8));
        // Extends the file to 1 GiB (1 << 30 bytes) without writing data, so the file is sparse
        // and takes almost no disk space.
        QVERIFY(::truncate(QFile::encodeName(large).constData(), qint64(1) << 30) == 0);
        KvelFileIO::Loaded loaded;
        // bytesReadBy runs the lambda and reports how many bytes it read. The count must stay
        // under 1 MiB (1 << 20), so for this 1 GiB file the reader has to stop after the head
        // instead of loading the whole file. A negative count also fails.
        const qint64 read = bytesReadBy([&] { loaded = KvelFileIO::read(large); });
        QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QString::number(read)));
        QVERIFY2(loaded.error.startsWith(QStringLiteral("not a valid Kvel file: ")), qPrintable(loaded.error));
        // The same refusal through the command: check exits 1 and explains on standard error.
        const Outcome o = runTool({"check", large});
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.contains("not a valid Kvel file"), o.err.constData());
        // Removed at once, so the gigabyte entry does not sit in the shared folder for the rest of
        // the run.
        QFile::remove(large);
    }

    // Each row gives the arguments, the exit code, the exact standard output, and a piece that
    // standard error must contain; an empty piece means standard error must be empty. Exit 2 marks
    // a usage error and 1 a command that failed.
    void readingCommands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("errContains");
        const QString missing = path(QStringLiteral("missing.kvel"));
        // list prints one UTF-8 name per line, in file order, and nothing else.
        QTest::newRow("list") << QStringList{"list", m_good} << 0 << QByteArray("甲\nb c\n") << "";
        // For a missing file, the error names the path itself.
        QTest::newRow("list, missing file") << QStringList{"list", missing} << 1 << QByteArray() << missing;
        QTest::newRow("list, bad file") << QStringList{"list", m_bad} << 1 << QByteArray() << "not a valid Kvel file";
        // cat writes the text's bytes unchanged: CRLF is kept and no newline is added after the
        // trailing NUL.
        QTest::newRow("cat, exact bytes")
            << QStringList{"cat", m_good, "甲"} << 0 << QByteArray("one\r\ntwo\0", 9) << "";
        QTest::newRow("cat, empty text") << QStringList{"cat", m_good, "b c"} << 0 << QByteArray() << "";
        QTest::newRow("cat, no such item") << QStringList{"cat", m_good, "x"} << 1 << QByteArray() << "no item named";
        // check's success line, "<path>: valid, 2 items", goes to standard output.
        QTest::newRow("check, valid")
            << QStringList{"check", m_good} << 0 << (m_good + ": valid, 2 items\n").toUtf8() << "";
        QTest::newRow("check, duplicate name") << QStringList{"check", m_dup} << 1 << QByteArray() << "appears twice";
        QTest::newRow("check, not a kvel file") << QStringList{"check", m_bad} << 1 << QByteArray() << m_bad;
        // A file of a newer format version is refused with a message containing "newer".
        QTest::newRow("check, newer version")
            << QStringList{"check", KVEL_CORPUS_DIR "/version-1.kvel"} << 1 << QByteArray() << "newer";
        // textconv writes, for each item, "=== name ===", a newline, the text and one more
        // newline. The first header is 4+3+4+1 = 12 bytes, since the name is three UTF-8 bytes.
        // The text adds 9 and its newline 1, giving 22. The second header adds 12 and the empty
        // text's newline 1, giving 35. The length is explicit because of the embedded NUL.
        QTest::newRow("textconv") << QStringList{"textconv", m_good} << 0
                                  << QByteArray("=== 甲 ===\none\r\ntwo\0\n=== b c ===\n\n", 35) << "";
        // Help and version go to standard output and exit 0.
        QTest::newRow("help") << QStringList{"--help"} << 0 << KvelTool::usage().toUtf8() << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("kvel " KVEL_VERSION "\n") << "";
        // No arguments and a wrong number of operands are usage errors: they exit 2 and print the
        // usage text.
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray() << "Usage";
        // An unknown command is matched against the whole message, which lists every command the
        // tool accepts.
        QTest::newRow("unknown command") << QStringList{"frobnicate", m_good} << 2 << QByteArray()
                                         << "kvel: unknown command \"frobnicate\" (the commands are list, cat, "
                                            "export, import, check, recover and textconv)";
        QTest::newRow("cat without a name") << QStringList{"cat", m_good} << 2 << QByteArray() << "Usage";
        QTest::newRow("import without -o") << QStringList{"import", "--json", "x.json"} << 2 << QByteArray() << "Usage";
        QTest::newRow("export, unknown option")
            << QStringList{"export", m_good, "--xml"} << 2 << QByteArray() << "Usage";
    }
    // Runs one row through runTool and checks the code, the whole of standard output, and standard
    // error by substring.
    void readingCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QString, errContains);
        const Outcome o = runTool(args);
        QCOMPARE(o.code, code);
        QCOMPARE(o.out, out);
        if (errContains.isEmpty())
            QVERIFY(o.err.isEmpty());
        else
            QVERIFY2(QString::fromUtf8(o.err).contains(errContains), o.err.constData());
    }

    // Each row is an import input the tool must refuse with exit 1, with a piece of the reason it
    // must print.
    void importRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("why");
        QJsonArray tooMany;
        // Indices 0 through 32767 give 32768 items, one more than the 32767-item limit the message
        // names.
        for (int i = 0; i <= 32767; ++i)
            tooMany.append(item(QString::number(i), QString()));
        QTest::newRow("empty name") << jsonOf(0, {item("", "x")}) << "empty name";
        QTest::newRow("slash in a name") << jsonOf(0, {item("a/b", "x")}) << "contains \"/\"";
        QTest::newRow("duplicate names") << jsonOf(0, {item("a", "1"), item("a", "2")}) << "appears twice";
        QTest::newRow("over 32,767 items") << jsonOf(0, tooMany) << "more than 32767 items";
        QTest::newRow("no items") << jsonOf(0, {}) << "no items";
        // Import accepts only "version": 0; a manifest with version 1 is refused.
        QTest::newRow("newer version") << jsonOf(1, {item("a", "1")}) << "\"version\" must be 0";
        QTest::newRow("text not a string") << jsonOf(0, {QJsonObject{{"name", "a"}, {"text", 5}}}) << "\"text\"";
        QTest::newRow("not json") << QByteArray("{oops") << "not a JSON object";
        // JSON escapes for a lone UTF-16 surrogate decode to no valid Unicode text, so the name is
        // refused. Messages count items from 1.
        QTest::newRow("a lone surrogate in a name")
            << QByteArray(R"({"version":0,"items":[{"name":"\ud800","text":""}]})")
            << "item 1: its name is not valid Unicode";
        // Items 2 and 3 are both bad and the message must name item 2, so the tool reports the
        // first bad item in order.
        QTest::newRow("two lone surrogates, second item")
            << QByteArray(R"({"version":0,"items":[{"name":"a","text":""},{"name":"\udc00","text":""},)"
                          R"({"name":"\udfff","text":""}]})")
            << "item 2: its name";
        // A high surrogate followed by a space, not by a low surrogate, is also lone. Here the
        // message names the "text" field.
        QTest::newRow("a lone surrogate in a text")
            << QByteArray(R"({"version":0,"items":[{"name":"a","text":"x\ud83d y"}]})") << "item 1: its \"text\"";
        // A low surrogate before a high one forms no pair, even though both halves are present.
        QTest::newRow("a reversed pair")
            << QByteArray(R"({"version":0,"items":[{"name":"a","text":"\ude00\ud83d"}]})") << "item 1: its \"text\"";
        // A raw byte that cannot occur in UTF-8, inside the name; the message names item 1 and its
        // name.
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray("{\"version\":0,\"items\":[{\"name\":\"a\xff\",\"text\":\"\"}]}") << "item 1: its name";
        // A repeated key is refused by name, even though the second "items" alone would hold a
        // valid item.
        QTest::newRow("a key twice at the top")
            << QByteArray(R"({"version":0,"items":[],"items":[{"name":"a","text":""}]})") << "\"items\" appears twice";
        // The same rule applies inside an item: two "text" keys are refused.
        QTest::newRow("a key twice in an item")
            << QByteArray(R"({"version":0,"items":[{"name":"a","text":"1","text":"2"}]})") << "\"text\" appears twice";
        // A 40000-character name is over the 32767-character limit. The message gives both numbers
        // and the item's position.
        QTest::newRow("a name over the limit")
            << (QByteArray("{\"version\":0,\"items\":[{\"name\":\"") + QByteArray(40000, 'n') + "\",\"text\":\"\"}]}")
            << "the name of item 1 has 40000 characters, more than 32767";
    }
    // Writes each row's JSON to in.json, imports it into refused.kvel, and checks for exit 1 and
    // the reason. Every row is refused, so refused.kvel must not exist afterwards, and no row can
    // leave a partial file behind.
    void importRefusesBadInput()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, why);
        const QString source = path(QStringLiteral("in.json"));
        const QString target = path(QStringLiteral("refused.kvel"));
        writeAll(source, json);
        const Outcome o = runTool({"import", "--json", source, "-o", target});
        QCOMPARE(o.code, 1);
        QVERIFY2(QString::fromUtf8(o.err).contains(why), o.err.constData());
        QVERIFY(!QFile::exists(target)); // nothing written
    }

    // Rows give the manifest's "file" entry, what to plant at a.txt in the folder, and a piece of
    // the expected error. The first four rows have an empty plant and an empty errContains, so
    // their error check always passes; only exit 1 and the missing target are checked for them.
    void importFromAFolderReadsOnlyItsOwnFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("plant"); // what "a.txt" in the folder is
        QTest::addColumn<QString>("errContains");
        QTest::newRow("parent folder") << "../secret.txt"
                                       << ""
                                       << "";
        QTest::newRow("absolute path") << "/etc/hostname"
                                       << ""
                                       << "";
        QTest::newRow("dot dot") << ".."
                                 << ""
                                 << "";
        QTest::newRow("missing file") << "absent.txt"
                                      << ""
                                      << "";
        // a.txt becomes a symlink to secret.data, which sits in the parent folder.
        QTest::newRow("a symlink out of the folder") << "a.txt"
                                                     << "link-out"
                                                     << "out of the folder";
        // A FIFO or a folder at a.txt is refused as not a regular file.
        QTest::newRow("a FIFO") << "a.txt"
                                << "fifo"
                                << "not a regular file";
        QTest::newRow("a folder") << "a.txt"
                                  << "folder"
                                  << "not a regular file";
        // Here a.txt is a plain file; it is manifest.json that becomes a symlink to a file outside
        // the folder.
        QTest::newRow("a manifest linked from outside") << "a.txt"
                                                        << "manifest-out"
                                                        << "out of the folder";
        // The error gives the file's path, so "/a.txt" shows that the full path is named and not
        // just the item.
        QTest::newRow("bad UTF-8 names the file") << "a.txt"
                                                  << "bad-utf8"
                                                  << "/a.txt: not valid UTF-8";
    }
    void importFromAFolderReadsOnlyItsOwnFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, plant);
        QFETCH(QString, errContains);
        // Each row works in its own folder, named after its tag with spaces as dashes: "a FIFO"
        // gives folder-a-FIFO. A planted FIFO or folder from one row therefore never meets another
        // row.
        const QString dir =
            path(QStringLiteral("folder-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QDir().mkpath(dir);
        // A file beside the row folders, outside all of them; the link-out row points a.txt at it.
        const QString secret = path(QStringLiteral("secret.data"));
        writeAll(secret, "secret");
        const QString entry = dir + QStringLiteral("/a.txt");
        // A folder manifest gives each item a "file" relative to the folder instead of an inline
        // "text".
        const QJsonArray items{QJsonObject{{"name", "a"}, {"file", file}}};
        const QString manifest = dir + QStringLiteral("/manifest.json");
        writeAll(manifest, jsonOf(0, items));
        // Rows with an empty plant plant nothing, so the manifest's "file" points wherever the row
        // says: outside the folder or at a missing file.
        if (plant == u"link-out")
            QVERIFY(QFile::link(secret, entry));
        else if (plant == u"fifo")
            QVERIFY(::mkfifo(QFile::encodeName(entry).constData(), 0644) == 0);
        else if (plant == u"folder")
            QVERIFY(QDir().mkpath(entry));
        else if (plant == u"bad-utf8")
            writeAll(entry, "ok \xff");
        // Moves the real manifest out of the folder and leaves a symlink to it under the old name.
        // a.txt itself is valid, so only the manifest's location can cause the refusal.
        if (plant == u"manifest-out") {
            writeAll(entry, "text");
            const QString outside = path(QStringLiteral("outside-manifest.json"));
            QVERIFY(QFile::rename(manifest, outside));
            QVERIFY(QFile::link(outside, manifest));
        }
        const QString target = path(QStringLiteral("from-folder.kvel"));
        // Every row must fail with exit 1 and leave no output file.
        const Outcome o = runTool({"import", "--dir", dir, "-o", target});
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.contains(errContains.toUtf8()), o.err.constData());
        QVERIFY(!QFile::exists(target));
    }

    // The counterpart to the link rows: a symlink whose target stays inside the folder is read,
    // and its target's bytes become the item's text.
    void aSymlinkInsideTheFolderIsFollowed()
    {
        const QString dir = path(QStringLiteral("folder-inner-link"));
        QDir().mkpath(dir + QStringLiteral("/texts"));
        writeAll(dir + QStringLiteral("/texts/a"), "inner");
        // A relative target is resolved against the link's own folder, so it lands on texts/a
        // inside dir.
        QVERIFY(QFile::link(QStringLiteral("texts/a"), dir + QStringLiteral("/a.txt")));
        writeAll(dir + QStringLiteral("/manifest.json"), jsonOf(0, {QJsonObject{{"name", "a"}, {"file", "a.txt"}}}));
        const QString target = path(QStringLiteral("inner-link.kvel"));
        QCOMPARE(runTool({"import", "--dir", dir, "-o", target}).code, 0);
        // Comparing parsed items, not raw bytes, checks only the name and the text that came
        // through the link.
        QCOMPARE(KvelFormat::parse(readAll(target)).items, (KvelFormat::Items{{"a", "inner"}}));
    }

    // A target inside folders that do not exist cannot be saved. Import must exit 1 and say
    // "cannot save".
    void aFailingWriteIsRefused()
    {
        const QString source = path(QStringLiteral("ok.json"));
        writeAll(source, jsonOf(0, {item("a", "1")}));
        const QString target = path(QStringLiteral("no/such/folder/out.kvel"));
        const Outcome o = runTool({"import", "--json", source, "-o", target});
        QCOMPARE(o.code, 1);
        QVERIFY(o.err.contains("cannot save"));
    }

    // Makes two rows for each corpus file that parses with Status Ok, one through JSON and one
    // through a folder. It adds m_good through a folder, and a file of byte-order marks through
    // both routes.
    void exportThenImportGivesTheSameFile_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("via");
        const QDir corpus(QStringLiteral(KVEL_CORPUS_DIR));
        for (const QString &name : corpus.entryList({QStringLiteral("*.kvel")}, QDir::Files)) {
            if (KvelFormat::parse(readAll(corpus.filePath(name))).status != KvelFormat::Status::Ok)
                continue; // the editor does not load it, so never writes it
            QTest::addRow("%s, json", qPrintable(name)) << corpus.filePath(name) << "--json";
            QTest::addRow("%s, folder", qPrintable(name)) << corpus.filePath(name) << "--dir";
        }
        QTest::newRow("special names, folder") << m_good << "--dir";
        const QString boms = path(QStringLiteral("boms.kvel"));
        writeAll(boms,
                 packOf({{QStringLiteral("\ufeffa"), QStringLiteral("\ufeffhello")},
                         {QStringLiteral("a"), QStringLiteral("\ufeff")},
                         {QStringLiteral("b"), QStringLiteral("x\ufeff\r\n\ufeff")}}));
        QTest::newRow("byte-order marks, json") << boms << "--json";
        QTest::newRow("byte-order marks, folder") << boms << "--dir";
    }
    // The round trip starts from the packed form of the seed's items, not from the seed file. The
    // final byte comparison therefore holds even for corpus files whose bytes differ from what the
    // editor writes.
    void exportThenImportGivesTheSameFile()
    {
        QFETCH(QString, seed);
        QFETCH(QString, via);
        const KvelFormat::Parsed parsed = KvelFormat::parse(readAll(seed));
        // What the editor writes for this document.
        const QString written = path(QStringLiteral("written.kvel"));
        writeAll(written, packOf(parsed.items));
        // The JSON route uses a file and the folder route a folder. removeRecursively clears a
        // folder left by an earlier row, so export starts from a new folder.
        const QString exported = path(via == u"--json" ? QStringLiteral("export.json") : QStringLiteral("export-dir"));
        QDir(exported).removeRecursively();
        if (via == u"--json") {
            // Without --dir, export writes the JSON to standard output; the test saves it to a
            // file for import.
            const Outcome o = runTool({"export", written, "--json"});
            QCOMPARE(o.code, 0);
            writeAll(exported, o.out);
        } else {
            QCOMPARE(runTool({"export", written, "--dir", exported}).code, 0);
        }
        const QString back = path(QStringLiteral("back.kvel"));
        QFile::remove(back);
        // via is the same option for export and import, so each route is read back in the format
        // it was written in.
        const Outcome o = runTool({"import", via, exported, "-o", back});
        QCOMPARE(o.code, 0);
        // Export followed by import must reproduce the editor's bytes exactly, not just the same
        // items.
        QCOMPARE(readAll(back), readAll(written));
    }

    // Item names become file names that stay inside the export folder, whatever characters they
    // hold.
    void exportedFileNamesAreNeverPaths()
    {
        const QString dir = path(QStringLiteral("names"));
        const QString file = path(QStringLiteral("names.kvel"));
        // Three awkward names: "..", one with a backslash and a space, and one of 300 CJK
        // characters, which is long for a single file name.
        writeAll(file,
                 packOf({{QStringLiteral(".."), QStringLiteral("1")},
                         {QStringLiteral("a\\b c"), QStringLiteral("2")},
                         {QString(300, u'长'), QStringLiteral("3")}}));
        QCOMPARE(runTool({"export", file, "--dir", dir}).code, 0);
        const QStringList files = QDir(dir).entryList(QDir::Files);
        // Three text files plus manifest.json: the ".." item got a file of its own and wrote
        // nothing outside the folder.
        QCOMPARE(files.size(), 4);
        // Each file is named by its five-digit, 1-based position, a dash, and the item's name with
        // dots, backslashes and spaces turned into underscores. ".." gives 00001-__.txt and "a\b
        // c" gives 00002-a_b_c.txt. The file for the 300-character name is counted, but its exact
        // name is not checked.
        QVERIFY(files.contains(QStringLiteral("00001-__.txt")));
        QVERIFY(files.contains(QStringLiteral("00002-a_b_c.txt")));
        QVERIFY(files.contains(QStringLiteral("manifest.json")));
        QDir parent(m_dir.path());
        // No .txt file appeared in the shared temporary folder, the parent of the export folder.
        QVERIFY(!parent.exists(QStringLiteral("..")) || parent.entryList({QStringLiteral("*.txt")}).isEmpty());
    }

    // Only a command's own options are options, and "--" ends them.
    void argumentsThatLookLikeOptions_data()
    {
        // Rows run with m_dir as the current folder, so bare names like dash.kvel resolve there.
        // "written" names a file that import must create, holding two items.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("written");
        const QString json = path(QStringLiteral("dash.json"));
        // The same two items as JSON and as a Kvel file: one named -h and one named --.
        writeAll(json, jsonOf(0, {item("-h", "dash text"), item("--", "two dashes")}));
        writeAll(path(QStringLiteral("dash.kvel")), packOf({{"-h", "dash text"}, {"--", "two dashes"}}));
        // Files named like options: --dir is a valid one-item Kvel file and -v holds garbage. A
        // row that reads them as files therefore gives a different outcome from one that reads
        // them as options.
        writeAll(path(QStringLiteral("--dir")), packOf({{"x", "1"}}));
        writeAll(path(QStringLiteral("-v")), QByteArray("garbage"));
        // After the file operand, -h is the item's name, not a request for help.
        QTest::newRow("an item named -h after the file")
            << QStringList{"cat", "dash.kvel", "-h"} << 0 << QByteArray("dash text") << "";
        // The first -- ends the options; the second is then an ordinary operand, the item's name.
        QTest::newRow("an item named --, after --")
            << QStringList{"cat", "--", "dash.kvel", "--"} << 0 << QByteArray("two dashes") << "";
        // check treats -v as a file name, so it exits 1 because of the garbage inside instead of
        // printing a version line.
        QTest::newRow("check a file named -v") << QStringList{"check", "-v"} << 1 << QByteArray() << "";
        // No file named -h exists in m_dir, so list exits 1 instead of printing help.
        QTest::newRow("list a file named -h") << QStringList{"list", "-h"} << 1 << QByteArray() << "";
        // The argument after -o is the path even when it looks like an option. The garbage file -v
        // is removed first and must come back as a Kvel file with two items.
        QTest::newRow("import -o -v writes the file -v")
            << QStringList{"import", "--json", json, "-o", "-v"} << 0 << QByteArray() << "-v";
        // After --, --dir is the input file, and export prints its one item as JSON.
        QTest::newRow("export a file named --dir after --")
            << QStringList{"export", "--", "--dir"} << 0 << QByteArray("\"name\": \"x\"") << "";
        // Options may come before -- and the operand that follows it.
        QTest::newRow("options before the operand")
            << QStringList{"export", "--json", "--", "--dir"} << 0 << QByteArray("\"text\": \"1\"") << "";
        // -h means help only when it is the first argument.
        QTest::newRow("-h first is the help") << QStringList{"-h"} << 0 << KvelTool::usage().toUtf8() << "";
    }
    void argumentsThatLookLikeOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QString, written);
        // The current folder is process-wide, so it is restored right after the run, before any
        // QCOMPARE could return early and leave it changed.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        if (!written.isEmpty())
            QFile::remove(written);
        const Outcome o = runTool(args);
        QDir::setCurrent(previous);
        QCOMPARE(o.code, code);
        // An empty expected output means there must be no output at all; otherwise the output only
        // has to contain the expected bytes.
        QVERIFY2(out.isEmpty() ? o.out.isEmpty() : o.out.contains(out), o.out.constData());
        // No row may be answered with the version line, which would mean -v was taken as
        // --version.
        QVERIFY(!o.out.startsWith("kvel " KVEL_VERSION));
        if (!written.isEmpty())
            QCOMPARE(KvelFormat::parse(readAll(path(written))).items.size(), size_t(2));
    }

    // Path bytes that are not UTF-8 reach the system unchanged, in both programs.
    void pathBytesReachTheSystem_data()
    {
        // program is the binary run as $0; the script gets the row's temporary folder as $1.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("script");
        // $1 is the folder; the file name ends in the byte 0xff.
        QTest::newRow("kvel import -o") << KVEL_TOOL
                                        << "cd \"$1\" && \"$0\" import --json in.json -o \"$(printf 'x\\377.kvel')\" "
                                           "&& ls | grep -c \"$(printf '^x\\377.kvel$')\"";
        // check reads a name ending in that byte, which the test made as a hard link to a valid
        // file. echo 1 runs only if check exits 0.
        QTest::newRow("kvel check")
            << KVEL_TOOL << "cd \"$1\" && \"$0\" check \"$(printf 'y\\377.kvel')\" > /dev/null && echo 1";
        // The editor shows a modal message (and so never quits) when it
        // cannot load the file.
        QTest::newRow("kvel-editor opens it") << KVEL_EDITOR
                                              << "cd \"$1\" && KVEL_QUIT_AFTER_SHOW=1 QT_QPA_PLATFORM=offscreen "
                                                 "\"$0\" \"$(printf 'y\\377.kvel')\" && echo 1";
    }
    // Each row gets a fresh temporary folder holding in.json and good.kvel.
    void pathBytesReachTheSystem()
    {
        QFETCH(QString, program);
        QFETCH(QString, script);
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("in.json")), jsonOf(0, {item("a", "1")}));
        QFile good(dir.filePath(QStringLiteral("good.kvel")));
        writeAll(good.fileName(), packOf({{"a", "1"}}));
        // The name is built from encoded bytes and created with ::link, without going through
        // QString, so its final byte is kept as it is. The result is a second name for good.kvel.
        const QByteArray badName = QFile::encodeName(dir.path()) + "/y\xff.kvel";
        QVERIFY(::link(QFile::encodeName(good.fileName()).constData(), badName.constData()) == 0);
        // A 20-second timeout instead of the default 30.
        const Outcome o = runScript(script, {dir.path()}, program, 20000);
        // QTemporaryDir cannot name these files; remove them by their bytes.
        ::unlink(badName.constData());
        ::unlink((QFile::encodeName(dir.path()) + "/x\xff.kvel").constData());
        // Standard error is shown on failure; standard output must be the single 1 the script
        // echoes.
        QVERIFY2(o.code == 0, o.err.constData());
        QCOMPARE(o.out.trimmed(), QByteArray("1"));
    }

    // Output that cannot be written is an error, and no folder looks like
    // a whole export unless it is one.
    void failedWritesAreErrors_data()
    {
        // Each script gets $0 the tool, $1 a Kvel file and $2 an empty folder, and must print the
        // lines in expected.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QByteArray>("expected");
        // $1 a Kvel file of about 200 KB, $2 a folder.
        QTest::newRow("list > /dev/full") << "\"$0\" list \"$1\" > /dev/full; echo rc=$?" << QByteArray("rc=1");
        QTest::newRow("cat > /dev/full") << "\"$0\" cat \"$1\" a > /dev/full; echo rc=$?" << QByteArray("rc=1");
        QTest::newRow("export > /dev/full") << "\"$0\" export \"$1\" > /dev/full; echo rc=$?" << QByteArray("rc=1");
        // Mounts a 64 KB tmpfs on $2, much smaller than the 200 KB file, so writing an export
        // there runs out of space. Without tmpfs, the script prints no-tmpfs and the row is
        // skipped.
        const QString fullDisk =
            QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$2\" || { echo no-tmpfs; exit 0; }; ");
        // Besides exiting 1, a failed folder export must leave no manifest in the folder, so grep
        // -c prints 0 and the partial folder cannot pass for a whole export.
        QTest::newRow("export --dir on a full disk")
            << fullDisk + "\"$0\" export \"$1\" --dir \"$2/out\"; echo rc=$?; ls -A \"$2/out\" | grep -c manifest"
            << QByteArray("rc=1\n0");
        QTest::newRow("export > a file on a full disk")
            << fullDisk + "\"$0\" export \"$1\" > \"$2/out.json\"; echo rc=$?" << QByteArray("rc=1");
    }
    void failedWritesAreErrors()
    {
        QFETCH(QString, script);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.kvel"));
        // Two texts of 100 * 1024 ASCII letters each, giving a file of about 200 KB.
        writeAll(big, packOf({{"a", QString(100 * 1024, u'x')}, {"b", QString(100 * 1024, u'y')}}));
        const QString mountPoint = dir.filePath(QStringLiteral("disk"));
        QDir().mkpath(mountPoint);
        // Mounting needs its own user and mount namespaces. unshare -Urm creates them and maps the
        // current user to root there, so mount works without privileges.
        const bool needsMount = script.contains(QStringLiteral("mount"));
        // The script is wrapped in single quotes, so each quote inside it becomes '\'' (close,
        // escaped quote, reopen). $0, $1 and $2 are passed on to the inner sh.
        const Outcome o = needsMount ? runScript(QStringLiteral("exec unshare -Urm sh -c '%1' \"$0\" \"$1\" \"$2\"")
                                                     .arg(script.replace(u'\'', QStringLiteral("'\\''"))),
                                                 {big, mountPoint})
                                     : runScript(script, {big, mountPoint});
        // A system that forbids unprivileged namespaces or tmpfs mounts skips the row instead of
        // failing it.
        if (o.out.contains("no-tmpfs") || (needsMount && o.err.contains("unshare")))
            QSKIP(qPrintable(QStringLiteral("no tmpfs in a user namespace here: ") + QString::fromUtf8(o.err)));
        QVERIFY2(o.out.trimmed() == expected, (o.out + o.err).constData());
        // Every row's failure message must start with "kvel: ".
        QVERIFY2(o.err.contains("kvel: "), o.err.constData());
    }

    // A save target must be a regular file or not exist.
    void importNeverReplacesASpecialFile_data()
    {
        // Each kind of special file is planted at the import target and must survive unchanged.
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("character device") << "device";
        QTest::newRow("folder") << "folder";
    }
    void importNeverReplacesASpecialFile()
    {
        QFETCH(QString, kind);
        const QString source = path(QStringLiteral("special.json"));
        writeAll(source, jsonOf(0, {item("a", "1")}));
        // One target per kind, e.g. special-fifo.
        const QString target = path(QStringLiteral("special-") + kind);
        const QByteArray t = QFile::encodeName(target);
        if (kind == u"fifo")
            QVERIFY(::mkfifo(t.constData(), 0644) == 0);
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(target));
        else if (::mknod(t.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) // like /dev/null
            QSKIP("mknod is not allowed here");
        // Mode and inode are recorded before the import, so replacing the target with a new file
        // would show up in the comparison below.
        struct stat before {
        };
        ::lstat(t.constData(), &before);
        // The target is refused as not a regular file, with exit 1.
        const Outcome o = runTool({"import", "--json", source, "-o", target});
        QCOMPARE(o.code, 1);
        QVERIFY2(o.err.contains("not a regular file"), o.err.constData());
        struct stat after {
        };
        ::lstat(t.constData(), &after);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
    }

    // Export writes only into a folder of its own and never through a link.
    // `kvel recover` turns a recovery record into a Kvel file: a whole one
    // as the editor would recover it, a damaged one as far as its texts are
    // whole; what is not a record at all is refused.
    void recoverReadsARecord_data()
    {
        // Each row damages a recovery record in one way. It gives the exit code, the items
        // expected in the recovered file, and a piece that standard error must contain.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("code");
        QTest::addColumn<KvelFormat::Items>("want");
        QTest::addColumn<QByteArray>("note");
        // Texts with CRLF, a lone CR and LF must come back with their line ends unchanged.
        const KvelFormat::Items both{{"打字", "一\r\n二\r三"}, {"new", "x\ny"}};
        QTest::newRow("whole record") << "" << 0 << both << QByteArray();
        // Chopping the record's last two bytes cuts the second text, so only the first item is
        // recovered, along with a note that the record was damaged.
        QTest::newRow("cut short in the second text")
            << "cut" << 0 << KvelFormat::Items{{"打字", "一\r\n二\r三"}} << QByteArray("a damaged record");
        // The record lists an item "old" whose text is not in the record and whose file does not
        // exist. The other two items are recovered, and the note names "old" and that path.
        QTest::newRow("refers to a file that is gone")
            << "gone" << 0 << both << QByteArray("the texts of \"old\" stood only in /nowhere/x.kvel");
        // 400 bytes that are no record are refused with exit 1, and no output file is written.
        QTest::newRow("not a record") << "random" << 1 << KvelFormat::Items{} << QByteArray("not a recovery record");
    }
    void recoverReadsARecord()
    {
        QFETCH(QString, damage);
        QFETCH(int, code);
        QFETCH(KvelFormat::Items, want);
        QFETCH(QByteArray, note);
        // Builds the record as a property bag with the keys recover reads. Names and origins are
        // slash-terminated lists in item order, and each stored text is kept under its item's
        // name.
        PropertyBag bag;
        const bool gone = damage == u"gone";
        bag.writeInt(QStringLiteral("/kvel-recovery"), 1);
        bag.writeText(QStringLiteral("/path"), gone ? QStringLiteral("/nowhere/x.kvel") : QString());
        bag.writeText(QStringLiteral("/caption"), QStringLiteral("未标题-1"));
        bag.writeInt(QStringLiteral("/current"), 0);
        // Only the "gone" row sets a path and a base. Its names list adds "old" with origin "old",
        // while the other items have empty origins; no text is stored for "old".
        bag.writeText(QStringLiteral("/base"), gone ? QStringLiteral("1 10 0 1 1") : QString());
        bag.writeText(QStringLiteral("/names"), gone ? QStringLiteral("打字/old/new/") : QStringLiteral("打字/new/"));
        bag.writeText(QStringLiteral("/origins"), gone ? QStringLiteral("/old//") : QStringLiteral("//"));
        bag.writeText(QStringLiteral("打字"), QStringLiteral("一\r\n二\r三"));
        bag.writeText(QStringLiteral("new"), QStringLiteral("x\ny"));
        // The serialized bag, damaged below as the row asks.
        QByteArray bytes = bag.contents();
        if (damage == u"cut")
            bytes.chop(2);
        else if (damage == u"random")
            bytes = QByteArray(400, '\x7f');
        // Record and target are named after the damage, so rows never share files.
        const QString record = path(QStringLiteral("r-%1.kvelrec.damaged").arg(damage));
        const QString target = path(QStringLiteral("recovered-%1.kvel").arg(damage));
        writeAll(record, bytes);
        const Outcome o = runTool({QStringLiteral("recover"), record, QStringLiteral("-o"), target});
        QCOMPARE(o.code, code);
        QVERIFY2(o.err.contains(note), o.err.constData());
        // A refused record must leave no target.
        if (code != 0) {
            QVERIFY(!QFile::exists(target));
            return;
        }
        // The recovered file's items are compared in order with the expected ones.
        QCOMPARE(KvelFormat::parse(readAll(target)).items, want);
    }

    // Each row plants something in the export folder before x.kvel is exported into it; force adds
    // --force.
    void exportFolderIsGuarded_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("code");
        // A symlink at 00001-x.txt, the name the export will write, pointing at victim.txt outside
        // the folder.
        QTest::newRow("a planted symlink") << "link" << false << 1;
        QTest::newRow("a planted symlink, --force") << "link" << true << 0;
        QTest::newRow("a file of someone else") << "file" << false << 1;
        QTest::newRow("a FIFO") << "fifo" << false << 1;
        // An earlier export of a two-item file, including a 00002-gone.txt that the new export
        // does not produce.
        QTest::newRow("an earlier export") << "export" << false << 0;
        // The folder does not exist before the export.
        QTest::newRow("a new folder") << "" << false << 0;
    }
    void exportFolderIsGuarded()
    {
        QFETCH(QString, plant);
        QFETCH(bool, force);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("out"));
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        writeAll(victim, "victim");
        const QString source = dir.filePath(QStringLiteral("x.kvel"));
        writeAll(source, packOf({{"x", "new text"}}));
        // Every plant except the new folder needs the folder to exist first.
        if (!plant.isEmpty())
            QDir().mkpath(folder);
        const QString planted = folder + QStringLiteral("/00001-x.txt");
        if (plant == u"link")
            QVERIFY(QFile::link(victim, planted));
        else if (plant == u"file")
            writeAll(folder + QStringLiteral("/notes.txt"), "mine");
        else if (plant == u"fifo")
            QVERIFY(::mkfifo(QFile::encodeName(planted).constData(), 0644) == 0);
        else if (plant == u"export") {
            writeAll(dir.filePath(QStringLiteral("old.kvel")), packOf({{"x", "old"}, {"gone", "2"}}));
            QCOMPARE(runTool({"export", dir.filePath(QStringLiteral("old.kvel")), "--dir", folder}).code, 0);
        }
        // The options come before the source file here, which the argument parser allows.
        QStringList args{"export", "--dir", folder};
        if (force)
            args << "--force";
        const Outcome o = runTool(args << source);
        QCOMPARE(o.code, code);
        // Whatever happens, the file behind the planted link is never written.
        QCOMPARE(readAll(victim), QByteArray("victim"));
        if (code == 0) {
            // On success, the new text sits in a regular file at the planted path: the link was
            // replaced, not written through.
            QCOMPARE(readAll(planted), QByteArray("new text"));
            QVERIFY(!QFileInfo(planted).isSymLink());
            // A file that the earlier export wrote and this one does not is removed.
            QVERIFY(!QFile::exists(folder + QStringLiteral("/00002-gone.txt")));
            const QString back = dir.filePath(QStringLiteral("back.kvel"));
            // The folder imports back to the source's exact bytes.
            QCOMPARE(runTool({"import", "--dir", folder, "-o", back}).code, 0);
            QCOMPARE(readAll(back), readAll(source));
        } else {
            // A refusal suggests --force, writes no manifest, and leaves only the planted entry.
            // The System and Hidden flags make FIFOs and dotfiles count too.
            QVERIFY2(o.err.contains("--force"), o.err.constData());
            QVERIFY(!QFile::exists(folder + QStringLiteral("/manifest.json")));
            QCOMPARE(
                QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                1);
        }
        // The FIFO row refuses, so its FIFO is left where it was.
        if (plant == u"fifo")
            QVERIFY(isFifo(planted));
    }

    // An export replaces only files whose bytes are exactly what an earlier
    // export wrote (the manifest records a digest of each); anything else
    // makes it refuse, naming the file, and even --force deletes nothing.
    void exportNeverDeletesWhatItDidNotWrite_data()
    {
        // Rows describe what the folder holds before the export, whether --force is given, the
        // exit code, and a piece of standard error.
        QTest::addColumn<QString>("folder"); // what is in it before
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errContains");
        // A hand-written manifest listing notes.txt and shop.txt. No export wrote those files, so
        // export refuses and names "notes.txt".
        QTest::newRow("hand-made manifest folder") << "hand-made" << false << 1 << "\"notes.txt\"";
        // An untouched export except that 00002-gone.txt was edited, so its digest no longer
        // matches and that file is named.
        QTest::newRow("earlier export edited by hand") << "edited export" << false << 1 << "\"00002-gone.txt\"";
        QTest::newRow("earlier export untouched: replaced") << "export" << false << 0 << "";
        // With --force, the export writes its own files over whatever stands at their names, warns
        // about each one, and keeps every other file.
        QTest::newRow("--force writes beside, over named outputs")
            << "hand-made" << true << 0 << "writing over \"00001-x.txt\"";
        // An earlier export plus a notes.txt it never listed. With --force nothing is deleted, not
        // even the earlier export's 00002-gone.txt.
        QTest::newRow("--force keeps an earlier export's files too") << "export and notes" << true << 0 << "";
    }
    void exportNeverDeletesWhatItDidNotWrite()
    {
        QFETCH(QString, folder);
        QFETCH(bool, force);
        QFETCH(int, code);
        QFETCH(QString, errContains);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString source = dir.filePath(QStringLiteral("x.kvel"));
        writeAll(source, packOf({{"x", "new text"}}));
        // before maps a file name in out to the bytes written there after the folder is made, so
        // hand edits land on top of an export's output.
        QMap<QString, QByteArray> before; // file name in `out` -> bytes
        if (folder == u"hand-made") {
            QDir().mkpath(out);
            const QJsonArray items{QJsonObject{{"name", "notes"}, {"file", "notes.txt"}},
                                   QJsonObject{{"name", "shop"}, {"file", "shop.txt"}},
                                   QJsonObject{{"name", "x"}, {"file", "00001-x.txt"}}};
            before["manifest.json"] = jsonOf(0, items);
            before["notes.txt"] = "my notes";
            before["shop.txt"] = "milk";
            before["00001-x.txt"] = "my own x";
        } else {
            // The earlier export comes from a two-item file, so its folder holds 00001-x.txt,
            // 00002-gone.txt and manifest.json.
            const QString old = dir.filePath(QStringLiteral("old.kvel"));
            writeAll(old, packOf({{"x", "old"}, {"gone", "2"}}));
            QCOMPARE(runTool({"export", old, "--dir", out}).code, 0);
            if (folder == u"edited export")
                before["00002-gone.txt"] = "2, corrected by hand";
            if (folder == u"export and notes")
                before["notes.txt"] = "my notes";
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            writeAll(out + u'/' + it.key(), it.value());
        // Snapshot of all names and bytes, hidden files included, to show that a refusal changed
        // nothing.
        const QStringList filesBefore = QDir(out).entryList(QDir::Files | QDir::Hidden);
        QMap<QString, QByteArray> bytesBefore;
        for (const QString &name : filesBefore)
            bytesBefore[name] = readAll(out + u'/' + name);

        QStringList args{"export", source, "--dir", out};
        if (force)
            args << "--force";
        const Outcome o = runTool(args);
        QCOMPARE(o.code, code);
        if (!errContains.isEmpty())
            QVERIFY2(QString::fromUtf8(o.err).contains(errContains), o.err.constData());
        if (code != 0) {
            // Nothing was written, nothing removed.
            QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), filesBefore);
            for (const QString &name : filesBefore)
                QCOMPARE(readAll(out + u'/' + name), bytesBefore[name]);
            return;
        }
        // Every success writes the new text at 00001-x.txt.
        QCOMPARE(readAll(out + QStringLiteral("/00001-x.txt")), QByteArray("new text"));
        if (force) {
            // Nothing was deleted; the user's other files stay as they were.
            for (const QString &name : filesBefore)
                QVERIFY2(QFile::exists(out + u'/' + name), qPrintable(name));
            // notes.txt keeps its bytes and is not named in standard error, since export writes
            // nothing at that name.
            QCOMPARE(readAll(out + QStringLiteral("/notes.txt")), QByteArray("my notes"));
            QVERIFY2(!o.err.contains("notes.txt"), o.err.constData());
            // In the hand-made folder the manifest is overwritten with a warning, while shop.txt
            // stays as it was.
            if (folder == u"hand-made") {
                QCOMPARE(readAll(out + QStringLiteral("/shop.txt")), QByteArray("milk"));
                QVERIFY2(o.err.contains("writing over \"manifest.json\""), o.err.constData());
            }
        } else {
            // The earlier export's file that this one does not write is gone.
            QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"00001-x.txt", "manifest.json"}));
            QVERIFY(o.err.isEmpty());
        }
        // In every success row the folder imports back to the source's exact bytes, so extra files
        // kept by --force do not become items.
        const QString back = dir.filePath(QStringLiteral("back.kvel"));
        QCOMPARE(runTool({"import", "--dir", out, "-o", back}).code, 0);
        QCOMPARE(readAll(back), readAll(source));
    }

    // A folder of text files without a manifest: each file becomes an item
    // named by the file name without its extension, in name order; a file
    // the text import refuses stops it, naming the file and the reason.
    void importOfAPlainFolderOfTexts_data()
    {
        // Files are given as "name=bytes", with the bytes percent-encoded so that a row can carry
        // any bytes in a QString. Expected items are given as "name=text".
        QTest::addColumn<QStringList>("files"); // name=bytes
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("items"); // name=text
        QTest::addColumn<QString>("errContains");
        // Percent-encodes four raw bytes so they can travel in a QStringList row. They are turned
        // back into raw bytes when written, and the import must turn them into the text given for
        // c.
        const QString gbk = QString::fromLatin1(QByteArray("\xC4\xE3\xBA\xC3").toPercentEncoding());
        // The files are listed out of name order, but the items come out sorted a, b, c, d. Each
        // item is named after its file without the extension, and d has none. The bytes of a.txt
        // must become fi, and the CRLF in d is kept.
        QTest::newRow("texts in name order")
            << QStringList{"b.txt=second", "a.txt=%FF%FEf%00i%00", "c.md=" + gbk, "d=plain\r\nlines"} << 0
            << QStringList{"a=fi", "b=second", "c=你好", "d=plain\r\nlines"} << "";
        // A file with control bytes stops the import. The message names the file's path and gives
        // the text import's reason.
        QTest::newRow("a binary file is refused")
            << QStringList{"a.txt=text", "photo.jpg=%FF%D8%FF%E0%00%10JFIF%00"} << 1 << QStringList{}
            << "/photo.jpg: 文件含有控制字符，不是文本文件。";
        // a.txt and a.md both map to item a, so the import refuses and names "a".
        QTest::newRow("two files, one name") << QStringList{"a.txt=1", "a.md=2"} << 1 << QStringList{} << "\"a\"";
    }
    void importOfAPlainFolderOfTexts()
    {
        QFETCH(QStringList, files);
        QFETCH(int, code);
        QFETCH(QStringList, items);
        QFETCH(QString, errContains);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("texts"));
        // A subfolder inside the input folder, which the import passes over; its name has spaces.
        QDir().mkpath(in + QStringLiteral("/a folder is skipped"));
        for (const QString &file : files) {
            // Splits at the first '=', so a file name cannot contain '=' but the bytes after it
            // can.
            const qsizetype eq = file.indexOf(u'=');
            writeAll(in + u'/' + file.left(eq), QByteArray::fromPercentEncoding(file.mid(eq + 1).toUtf8()));
        }
        const QString target = dir.filePath(QStringLiteral("texts.kvel"));
        const Outcome o = runTool({"import", "--dir", in, "-o", target});
        QCOMPARE(o.code, code);
        // A refusal writes no target.
        if (code != 0) {
            QVERIFY2(QString::fromUtf8(o.err).contains(errContains), o.err.constData());
            QVERIFY(!QFile::exists(target));
            return;
        }
        KvelFormat::Items expected;
        // section(u'=', 1) keeps everything after the first '=', so an expected text may contain
        // '='.
        for (const QString &item : items)
            expected.emplace_back(item.section(u'=', 0, 0), item.section(u'=', 1));
        QCOMPARE(KvelFormat::parse(readAll(target)).items, expected);
    }
};

// Runs the tests with a non-GUI application, since none of them opens a window. The moc include
// supplies the meta-data for the test slots.
QTEST_GUILESS_MAIN(TestKvelTool)
#include "tst_kveltool.moc"
