// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemModel.h"
#include "core/document/KvelFormat.h"
#include "core/textfiles/TextTransfer.h"
#include "support/FakePrompts.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

namespace {

// Old breaks every line with CRLF, so a break typed into an item holding it is expected back as
// "\r\n". Mixed holds CRLF, LF, a lone CR, an empty line, LF then CR, and CR then CRLF, and ends
// with no break, so any rewriting of breaks would alter it.
const QString Old = QStringLiteral("旧的内容\r\n第二行\r\n");
const QString Mixed = QStringLiteral("甲\r\n乙\n丙\r丁\r\n\n\r\r\n末");

// One item "甲" holding `text` (Old by default), current; shown (with its
// own document) on request.
struct OneItem {
    FakePrompts fakePrompts;
    // The model is built from fakePrompts, which is declared first and so is constructed first,
    // because members are initialised in declaration order.
    ItemModel model{fakePrompts};
    explicit OneItem(bool shown, const QString &text = Old)
    {
        model.replaceItems({{QStringLiteral("甲"), text}});
        model.setCurrentPosition(0);
        // Only a shown item gets a document; the undo and redo checks below go through that
        // document.
        if (shown)
            item().adoptDocument(std::make_unique<QTextDocument>());
    }
    ItemText &item() const { return model.text(0); }
    // The item's text as a save writes it and a load reads it back.
    QString saved() const
    {
        // Saved text is packed and parsed again, as a save and a later load would do. An empty
        // result yields a marker string, so the comparison fails readably instead of calling
        // front() on an empty list.
        const KvelFormat::Parsed parsed = KvelFormat::parse(KvelFormat::pack(model));
        return parsed.items.empty() ? QStringLiteral("<no items>") : parsed.items.front().second;
    }
};

} // namespace

class TestTextTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row writes the same Mixed text, to an item that is or is not shown, as plain UTF-8, as
    // UTF-8 after the standard three-byte byte order mark, or as GB18030.
    void importKeepsEveryBreak_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("not shown, UTF-8") << false << Mixed.toUtf8();
        QTest::newRow("shown, UTF-8") << true << Mixed.toUtf8();
        QTest::newRow("shown, UTF-8 with BOM") << true << QByteArray("\xEF\xBB\xBF") + Mixed.toUtf8();
        // encode() returns a proxy object, so it is turned into a QByteArray explicitly to match
        // the column's type.
        QTest::newRow("shown, GB18030") << true << QStringEncoder("GB18030").encode(Mixed).operator QByteArray();
    }
    void importKeepsEveryBreak()
    {
        QFETCH(bool, shown);
        QFETCH(QByteArray, file);
        OneItem doc(shown);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.txt"));
        writeAll(path, file);

        // The import must drop the BOM, decode the encoding and keep every break as it was. The
        // item, the save round trip and the raw packed bytes are all compared with Mixed.
        const TextFileCodec::Decoded d = TextTransfer::importFile(doc.item(), path);
        QVERIFY2(d.ok(), qPrintable(d.reason));
        QCOMPARE(doc.item().text(), Mixed);
        QCOMPARE(doc.saved(), Mixed);
        QVERIFY(KvelFormat::pack(doc.model).contains(Mixed.toUtf8()));
    }

    void refusedImportChangesNothing_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("overLarge");
        QTest::newRow("binary, not shown") << false << false;
        QTest::newRow("binary, shown") << true << false;
        QTest::newRow("over 64 MB, shown") << true << true;
    }
    void refusedImportChangesNothing()
    {
        QFETCH(bool, shown);
        QFETCH(bool, overLarge);
        OneItem doc(shown);
        const QByteArray before = KvelFormat::pack(doc.model);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.bin"));
        if (overLarge) {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // Resizing makes a file one byte over TextFileCodec::MaxFileBytes without writing any
            // content.
            QVERIFY(big.resize(TextFileCodec::MaxFileBytes + 1));
        } else {
            // The length is passed because the literal contains a NUL; without it the bytes would
            // stop at "text" and the file would read as plain text.
            writeAll(path, QByteArray("text\0\x01\x02", 7));
        }

        const TextFileCodec::Decoded d = TextTransfer::importFile(doc.item(), path);
        QVERIFY(!d.ok());
        // A refused import must leave the packed bytes identical and must not push an undo step
        // onto a shown document.
        QCOMPARE(KvelFormat::pack(doc.model), before);
        if (shown)
            QVERIFY(!doc.item().document()->isUndoAvailable());
    }

    // The rows change the break style, swap mixed and uniform breaks, start from an empty item,
    // and empty an item with an empty file.
    void importIsOneUndoStep_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("imported");
        QTest::newRow("CRLF text, mixed file") << Old << Mixed;
        QTest::newRow("mixed text, LF file") << Mixed << QStringLiteral("x\ny\n");
        QTest::newRow("the same lines with other breaks") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\nb\n");
        QTest::newRow("mixed text, mixed file") << QStringLiteral("1\r2\n3\r\n") << Mixed;
        QTest::newRow("empty item") << QString() << Mixed;
        QTest::newRow("emptied by an empty file") << Mixed << QString();
    }
    void importIsOneUndoStep()
    {
        QFETCH(QString, before);
        QFETCH(QString, imported);
        OneItem doc(true, before);
        QTextDocument *editor = doc.item().document();
        doc.item().replaceAll(imported);
        QCOMPARE(doc.item().text(), imported);
        QCOMPARE(doc.saved(), imported);

        // Two rounds show that undo and redo can be repeated. No further undo after the first undo
        // shows the import was exactly one step and that filling the item was none.
        for (int round = 0; round < 2; ++round) {
            editor->undo();
            QCOMPARE(doc.item().text(), before);
            QCOMPARE(doc.saved(), before);
            QVERIFY(!editor->isUndoAvailable());

            editor->redo();
            QCOMPARE(doc.item().text(), imported);
        }
    }

    void undoGivesBackTextEditedBeforeTheImport()
    {
        OneItem doc(true);
        QTextCursor typing(doc.item().document());
        typing.movePosition(QTextCursor::End);
        typing.insertText(QStringLiteral("新"));
        const QString typed = doc.item().text();
        QCOMPARE(typed, Old + QStringLiteral("新"));

        // One undo must remove only the import and give back the typed character with it.
        doc.item().replaceAll(QStringLiteral("x\ny")); // another break style
        doc.item().document()->undo();
        QCOMPARE(doc.item().text(), typed);
    }

    void typingAfterAnImportUsesItsBreaks()
    {
        OneItem doc(true);
        doc.item().replaceAll(QStringLiteral("a\nb"));
        QTextCursor typing(doc.item().document());
        typing.movePosition(QTextCursor::End);
        typing.insertText(QStringLiteral("\nc"));
        QCOMPARE(doc.item().text(), QStringLiteral("a\nb\nc"));

        // Undone back to the item's own text, a typed break is its style again.
        doc.item().document()->undo();
        // The second undo removes the import, after the first one took back the typed "\nc".
        doc.item().document()->undo();
        QCOMPARE(doc.item().text(), Old);
        typing.movePosition(QTextCursor::End);
        typing.insertText(QStringLiteral("\n"));
        // With the item's own CRLF text back, the typed "\n" is stored as "\r\n" again.
        QCOMPARE(doc.item().text(), Old + QStringLiteral("\r\n"));
    }

    void exportIsByteExact()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("甲.txt"));
        // The old file is longer than Mixed, so this row checks that the export replaces it
        // entirely rather than writing over its first bytes.
        writeAll(path, QByteArray("an older, longer file that must be replaced entirely"));
        const TextTransfer::Result r = TextTransfer::exportItemText(Mixed, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(readAll(path), Mixed.toUtf8()); // no BOM, breaks as held
        // And the exported file imports back to the same text.
        QCOMPARE(*TextFileCodec::readTextFile(path).text, Mixed);
    }

    void failedExportKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        const QByteArray old("old bytes");
        writeAll(path, old);
        TextTransfer::Result r;
        {
            // The limit lives only inside this block, so it is gone before the file is read back
            // below. 200 characters are well over 64.
            FileSizeLimit limit(64);
            r = TextTransfer::exportItemText(QString(200, u'x'), path);
        }
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(readAll(path), old);
        // Only the original file remains: the failed export leaves no other file in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
    }

    void exportIntoAMissingFolderFails()
    {
        QTemporaryDir dir;
        const TextTransfer::Result r =
            TextTransfer::exportItemText(QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/out.txt")));
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
    }

    void defaultFileNameIsSafe_data()
    {
        QTest::addColumn<QString>("itemName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << QStringLiteral("购物清单") << QStringLiteral("购物清单.txt");
        // Each character in this set is replaced by '_', and the rest of the name is kept.
        QTest::newRow("every refused character")
            << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j") << QStringLiteral("a_b_c_d_e_f_g_h_i_j.txt");
        // The literal is split so that the escape \x01 ends there; written as one string, the hex
        // digit c would join it as \x01c.
        QTest::newRow("control characters") << QStringLiteral("a\tb\x01"
                                                              "c")
                                            << QStringLiteral("a_b_c.txt");
        QTest::newRow("trimmed") << QStringLiteral("  名字 ") << QStringLiteral("名字.txt");
        // An empty or blank name falls back to the fixed name 未命名.txt.
        QTest::newRow("empty") << QString() << QStringLiteral("未命名.txt");
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("未命名.txt");
        QTest::newRow("dots kept") << QStringLiteral("v1.2") << QStringLiteral("v1.2.txt");
    }
    void defaultFileNameIsSafe()
    {
        QFETCH(QString, itemName);
        QFETCH(QString, fileName);
        QCOMPARE(TextTransfer::defaultFileName(itemName), fileName);
    }
};

QTEST_MAIN(TestTextTransfer)
#include "tst_texttransfer.moc"
