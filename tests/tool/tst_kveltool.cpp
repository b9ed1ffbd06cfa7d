#include "tool/KvelTool.h"
#include "core/KvelFormat.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include "support/TestFiles.h"

#include <QtTest>

namespace {

struct Outcome {
    int code;
    QByteArray out;
    QByteArray err;
};

Outcome runTool(const QStringList &args)
{
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int code = KvelTool(out, err).run(args);
    return {code, out.data(), err.data()};
}

QByteArray packOf(const KvelFormat::Items &items)
{
    PropertyBag pb;
    KvelFormat::fillPack(pb, items);
    return pb.contents();
}



QByteArray jsonOf(const QJsonValue &version, const QJsonArray &items)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"items", items}}).toJson();
}

QJsonObject item(const QString &name, const QString &text)
{
    return QJsonObject{{"name", name}, {"text", text}};
}

} // namespace

class TestKvelTool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_good, m_dup, m_bad;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        m_good = path(QStringLiteral("good.kvel"));
        writeAll(m_good, packOf({{QStringLiteral("甲"), QString::fromUtf16(u"one\r\ntwo\0", 9)},
                                 {QStringLiteral("b c"), QString()}}));
        m_dup = path(QStringLiteral("dup.kvel"));
        writeAll(m_dup, QFile(QStringLiteral(KVEL_CORPUS_DIR "/duplicate-in-index.kvel")).open(QIODevice::ReadOnly)
                            ? readAll(QStringLiteral(KVEL_CORPUS_DIR "/duplicate-in-index.kvel"))
                            : QByteArray());
        m_bad = path(QStringLiteral("bad.kvel"));
        writeAll(m_bad, QByteArray("not a kvel file"));
    }

    void readingCommands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("errContains");
        const QString missing = path(QStringLiteral("missing.kvel"));
        QTest::newRow("list") << QStringList{"list", m_good} << 0 << QByteArray("甲\nb c\n") << "";
        QTest::newRow("list, missing file") << QStringList{"list", missing} << 1 << QByteArray() << missing;
        QTest::newRow("list, bad file") << QStringList{"list", m_bad} << 1 << QByteArray() << "not a valid Kvel file";
        QTest::newRow("cat, exact bytes") << QStringList{"cat", m_good, "甲"} << 0 << QByteArray("one\r\ntwo\0", 9) << "";
        QTest::newRow("cat, empty text") << QStringList{"cat", m_good, "b c"} << 0 << QByteArray() << "";
        QTest::newRow("cat, no such item") << QStringList{"cat", m_good, "x"} << 1 << QByteArray() << "no item named";
        QTest::newRow("check, valid") << QStringList{"check", m_good} << 0 << (m_good + ": valid, 2 items\n").toUtf8() << "";
        QTest::newRow("check, duplicate name") << QStringList{"check", m_dup} << 1 << QByteArray() << "appears twice";
        QTest::newRow("check, not a kvel file") << QStringList{"check", m_bad} << 1 << QByteArray() << m_bad;
        QTest::newRow("check, newer version") << QStringList{"check", KVEL_CORPUS_DIR "/version-1.kvel"} << 1 << QByteArray() << "newer";
        QTest::newRow("textconv") << QStringList{"textconv", m_good} << 0
                                  << QByteArray("=== 甲 ===\none\r\ntwo\0\n=== b c ===\n\n", 35) << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << KvelTool::usage().toUtf8() << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("kvel " KVEL_VERSION "\n") << "";
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray() << "Usage";
        QTest::newRow("unknown command") << QStringList{"frobnicate", m_good} << 2 << QByteArray() << "Usage";
        QTest::newRow("cat without a name") << QStringList{"cat", m_good} << 2 << QByteArray() << "Usage";
        QTest::newRow("import without -o") << QStringList{"import", "--json", "x.json"} << 2 << QByteArray() << "Usage";
        QTest::newRow("export, unknown option") << QStringList{"export", m_good, "--xml"} << 2 << QByteArray() << "Usage";
    }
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

    void importRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("why");
        QJsonArray tooMany;
        for (int i = 0; i <= 32767; ++i)
            tooMany.append(item(QString::number(i), QString()));
        QTest::newRow("empty name") << jsonOf(0, {item("", "x")}) << "empty name";
        QTest::newRow("slash in a name") << jsonOf(0, {item("a/b", "x")}) << "contains \"/\"";
        QTest::newRow("duplicate names") << jsonOf(0, {item("a", "1"), item("a", "2")}) << "appears twice";
        QTest::newRow("over 32,767 items") << jsonOf(0, tooMany) << "more than 32767 items";
        QTest::newRow("no items") << jsonOf(0, {}) << "no items";
        QTest::newRow("newer version") << jsonOf(1, {item("a", "1")}) << "\"version\" must be 0";
        QTest::newRow("text not a string") << jsonOf(0, {QJsonObject{{"name", "a"}, {"text", 5}}}) << "\"text\"";
        QTest::newRow("not json") << QByteArray("{oops") << "not a JSON object";
    }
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

    void importFromAFolderReadsOnlyItsOwnFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("parent folder") << "../secret.txt";
        QTest::newRow("absolute path") << "/etc/hostname";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("missing file") << "absent.txt";
    }
    void importFromAFolderReadsOnlyItsOwnFiles()
    {
        QFETCH(QString, file);
        const QString dir = path(QStringLiteral("folder-") + QTest::currentDataTag());
        QDir().mkpath(dir);
        const QJsonArray items{QJsonObject{{"name", "a"}, {"file", file}}};
        writeAll(dir + QStringLiteral("/manifest.json"), jsonOf(0, items));
        const QString target = path(QStringLiteral("from-folder.kvel"));
        QCOMPARE(runTool({"import", "--dir", dir, "-o", target}).code, 1);
        QVERIFY(!QFile::exists(target));
    }

    void aFailingWriteIsRefused()
    {
        const QString source = path(QStringLiteral("ok.json"));
        writeAll(source, jsonOf(0, {item("a", "1")}));
        const QString target = path(QStringLiteral("no/such/folder/out.kvel"));
        const Outcome o = runTool({"import", "--json", source, "-o", target});
        QCOMPARE(o.code, 1);
        QVERIFY(o.err.contains("cannot save"));
    }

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
    }
    void exportThenImportGivesTheSameFile()
    {
        QFETCH(QString, seed);
        QFETCH(QString, via);
        const KvelFormat::Parsed parsed = KvelFormat::parse(readAll(seed));
        // What the editor writes for this document.
        const QString written = path(QStringLiteral("written.kvel"));
        writeAll(written, packOf(parsed.items));
        const QString exported = path(via == u"--json" ? QStringLiteral("export.json") : QStringLiteral("export-dir"));
        QDir(exported).removeRecursively();
        if (via == u"--json") {
            const Outcome o = runTool({"export", written, "--json"});
            QCOMPARE(o.code, 0);
            writeAll(exported, o.out);
        } else {
            QCOMPARE(runTool({"export", written, "--dir", exported}).code, 0);
        }
        const QString back = path(QStringLiteral("back.kvel"));
        QFile::remove(back);
        const Outcome o = runTool({"import", via, exported, "-o", back});
        QCOMPARE(o.code, 0);
        QCOMPARE(readAll(back), readAll(written));
    }

    void exportedFileNamesAreNeverPaths()
    {
        const QString dir = path(QStringLiteral("names"));
        const QString file = path(QStringLiteral("names.kvel"));
        writeAll(file, packOf({{QStringLiteral(".."), QStringLiteral("1")},
                               {QStringLiteral("a\\b c"), QStringLiteral("2")},
                               {QString(300, u'长'), QStringLiteral("3")}}));
        QCOMPARE(runTool({"export", file, "--dir", dir}).code, 0);
        const QStringList files = QDir(dir).entryList(QDir::Files);
        QCOMPARE(files.size(), 4);
        QVERIFY(files.contains(QStringLiteral("00001-__.txt")));
        QVERIFY(files.contains(QStringLiteral("00002-a_b_c.txt")));
        QVERIFY(files.contains(QStringLiteral("manifest.json")));
        QDir parent(m_dir.path());
        QVERIFY(!parent.exists(QStringLiteral("..")) || parent.entryList({QStringLiteral("*.txt")}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKvelTool)
#include "tst_kveltool.moc"
