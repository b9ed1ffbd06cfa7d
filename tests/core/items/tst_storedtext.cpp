// SPDX-License-Identifier: GPL-3.0-or-later
// The file's bytes as the store of a loaded document: strict checking of
// every text, lazy decoding, and packs that copy untouched texts as they are.
#include "core/bytes/BagIndex.h"
#include "core/items/ItemModel.h"
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "core/items/TextBuffer.h"
#include "core/textfiles/TextTransfer.h"
#include "core/files/WholeFile.h"
#include "core/bytes/Utf8Check.h"
#include "support/FakePrompts.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

namespace {

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

using Items = KvelFormat::Items;

QByteArray fileOf(const Items &items)
{
    return KvelFormat::pack(items);
}

// The bytes of the text stored under `name` in a pack.
QByteArray storedText(const QByteArray &file, const QString &name)
{
    const std::optional<BagIndex> bag = BagIndex::scan(file, 100);
    const BagIndex::Entry *entry = bag ? bag->find(name.toUtf8()) : nullptr;
    return entry ? file.mid(entry->offset, entry->length) : QByteArray("<absent>");
}

// What the reader's decoder says about the bytes.
bool decoderAccepts(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

void showIn(ItemText &item)
{
    auto document = std::make_unique<QTextDocument>();
    item.adoptDocument(std::move(document));
}

// Types a character at the start and takes it back: the document is
// modified, its text is what it was.
void typeAndDelete(ItemText &item)
{
    QTextCursor cursor(item.document());
    cursor.insertText(QStringLiteral("q"));
    cursor.deletePreviousChar();
}

const QByteArray Last = "last";

} // namespace

class TestStoredText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The checker must accept exactly what the reader's decoder accepts:
    // every sequence of one or two bytes, and three and four bytes around
    // every boundary of the encoding.
    void checkerAgreesWithTheDecoder()
    {
        const QList<int> edges = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
        QList<QByteArray> cases;
        for (int a = 0; a < 256; ++a) {
            cases << QByteArray(1, char(a));
            for (int b = 0; b < 256; ++b)
                cases << bytesOf({a, b});
            if (a < 0xc0)
                continue;
            for (int b : edges)
                for (int c : edges) {
                    cases << bytesOf({a, b, c});
                    for (int d : edges)
                        cases << bytesOf({a, b, c, d});
                }
        }
        for (const QByteArray &sequence : std::as_const(cases)) {
            for (const QByteArray &bytes : {sequence, "ab" + sequence + "cdefghijk", QByteArray(17, 'x') + sequence}) {
                if (Utf8Check::isValid(bytes) != decoderAccepts(bytes))
                    QFAIL(qPrintable(QStringLiteral("checker and decoder disagree on %1")
                                         .arg(QString::fromLatin1(bytes.toHex(' ')))));
            }
        }
    }

    // A large file's texts are checked in two halves at once: a bad byte
    // is found in either half, and a good file is still taken.
    void badBytesInEitherHalfOfALargeFileAreRefused_data()
    {
        QTest::addColumn<int>("badItem");
        QTest::newRow("none") << -1;
        QTest::newRow("first item") << 0;
        QTest::newRow("just before the middle") << 19;
        QTest::newRow("just after the middle") << 20;
        QTest::newRow("last item") << 39;
    }
    void badBytesInEitherHalfOfALargeFileAreRefused()
    {
        QFETCH(int, badItem);
        Items items;
        for (int i = 0; i < 40; ++i) // 40 texts of 128 KiB: 5 MiB in all
            items.emplace_back(QString::number(i), QString(128 * 1024 - 1, u'a') + QChar(u'0' + i % 10));
        if (badItem >= 0)
            items[size_t(badItem)].second = QStringLiteral("#") + items[size_t(badItem)].second.mid(1);
        QByteArray file = fileOf(items);
        if (badItem >= 0)
            file[file.indexOf('#')] = '\xff';
        const KvelFormat::Status expected = badItem < 0 ? KvelFormat::Status::Ok : KvelFormat::Status::NotLegal;
        QCOMPARE(int(KvelFormat::parseStored(file).status), int(expected));
        QCOMPARE(int(KvelFormat::parse(file).status), int(expected));
    }

    // Names and texts decode exactly, a leading byte-order mark included
    // (it is a character of the name or text, not a marker to drop).
    void namesAndTextsDecodeExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("plain") << QStringLiteral("text");
        QTest::newRow("chinese") << QStringLiteral("项目-12") << QStringLiteral("今天的笔记");
        // fromUtf16 drops a leading mark, so the mark is added as a character.
        const QString mark(QChar(0xFEFF));
        QTest::newRow("leading mark") << mark + QStringLiteral("name") << mark + QStringLiteral("text");
        QTest::newRow("only a mark") << mark << mark;
        QTest::newRow("two marks") << mark + mark + u'x' << mark + mark;
        QTest::newRow("mark later") << QString::fromUtf16(u"a\uFEFF") << QString::fromUtf16(u"b\uFEFFc");
        QTest::newRow("astral") << QString::fromUtf16(u"\U0001F600") << QString::fromUtf16(u"x\U0001F600");
    }
    void namesAndTextsDecodeExactly()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        const QByteArray file = fileOf({{QStringLiteral("first"), QStringLiteral("1")}, {name, text}});
        KvelFormat::Stored stored = KvelFormat::parseStored(file);
        QCOMPARE(int(stored.status), int(KvelFormat::Status::Ok));
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        model.replaceItems(std::move(stored.items));
        QCOMPARE(model.name(1), name);
        QCOMPARE(model.text(1).text(), text);
        showIn(model.text(1));
        QCOMPARE(model.text(1).document()->toPlainText(), text);
        QCOMPARE(KvelFormat::parse(file).items.at(1), std::make_pair(name, text));
    }

    // A bad byte in the very last text is found before anything changes.
    void badBytesInTheLastItemAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("0xff") << QByteArray("\xff");
        QTest::newRow("lone continuation") << QByteArray("\x80");
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
        QTest::newRow("cut off at the end") << QByteArray("\xe4\xb8");
        QTest::newRow("cut off before ASCII") << QByteArray("\xe4\xb8z");
    }
    void badBytesInTheLastItemAreRefused()
    {
        QFETCH(QByteArray, bad);
        // Spell the bad bytes into the last text through a placeholder of
        // the same length, so the length field stays right.
        const QByteArray placeholder(bad.size(), '#');
        QByteArray file = fileOf({{QStringLiteral("一"), QStringLiteral("好的文字\r\n")},
                                  {QStringLiteral("last"), QStringLiteral("ok ") + QString::fromLatin1(placeholder)}});
        const qsizetype at = file.lastIndexOf("ok " + placeholder) + 3;
        file.replace(at, bad.size(), bad);

        QCOMPARE(int(KvelFormat::parseStored(file).status), int(KvelFormat::Status::NotLegal));
        QCOMPARE(int(KvelFormat::parse(file).status), int(KvelFormat::Status::NotLegal));

        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.kvel"));
        const QString path = dir.filePath(QStringLiteral("bad.kvel"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        QFile goodOut(good);
        QVERIFY(goodOut.open(QIODevice::WriteOnly));
        goodOut.write(fileOf({{QStringLiteral("mine"), QStringLiteral("my work")}}));
        goodOut.close();

        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(good));
        QFile::copy(path, good + QStringLiteral(".new"));
        QFile::remove(good);
        QFile::rename(good + QStringLiteral(".new"), good);
        QVERIFY(!doc.reload()); // the user's work stays
        QCOMPARE(doc.model().count(), 1);
        QCOMPARE(doc.model().name(0), QStringLiteral("mine"));
        QCOMPARE(doc.model().text(0).text(), QStringLiteral("my work"));
        QCOMPARE(fakePrompts.messages.size(), 1);
    }

    // Packing copies the untouched texts byte for byte (including bytes a
    // decode and encode would keep too, so the pack is also compared with a
    // fresh encoding) and encodes only the edited one.
    void packKeepsUntouchedSlices_data()
    {
        QTest::addColumn<QList<int>>("edited");
        QTest::addColumn<QList<int>>("shownOnly");
        QTest::newRow("nothing shown") << QList<int>{} << QList<int>{};
        QTest::newRow("shown, not edited") << QList<int>{} << QList<int>{0, 1, 2, 3};
        QTest::newRow("one edited") << QList<int>{1} << QList<int>{0};
        QTest::newRow("first and last edited") << QList<int>{0, 3} << QList<int>{2};
    }
    void packKeepsUntouchedSlices()
    {
        QFETCH(QList<int>, edited);
        QFETCH(QList<int>, shownOnly);
        const Items original = {
            {QStringLiteral("bom"), QString::fromUtf16(u"\uFEFFstarts with a mark\r\n")},
            {QStringLiteral("混合"), QStringLiteral("a\r\nb\nc\rd 中文")},
            {QStringLiteral("empty"), QString()},
            {QStringLiteral("frame"), QString::fromUtf16(u"x\uFDD0y\u2029z\u2028\U0001F600")},
        };
        const QByteArray file = fileOf(original);
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        KvelFormat::Stored stored = KvelFormat::parseStored(file);
        QCOMPARE(int(stored.status), int(KvelFormat::Status::Ok));
        model.replaceItems(std::move(stored.items));

        Items expected = original;
        for (int i : shownOnly)
            showIn(model.text(i));
        for (int i : edited) {
            ItemText &item = model.text(i);
            showIn(item);
            QTextCursor cursor(item.document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("+"));
            expected[size_t(i)].second += u'+';
        }
        const QByteArray packed = KvelFormat::pack(model);
        QCOMPARE(packed, fileOf(expected));
        // What a save writes: the same bytes, the untouched texts borrowed.
        const ByteChain chain = KvelFormat::packChain(model);
        QCOMPARE(chain.joined(), packed);
        QVERIFY(chain == packed);
        for (int i = 0; i < int(original.size()); ++i) {
            const QString &name = original[size_t(i)].first;
            QCOMPARE(model.text(i).storedSlice() != nullptr, !edited.contains(i));
            if (!edited.contains(i))
                QCOMPARE(storedText(packed, name), storedText(file, name));
        }
    }

    // A text edited in the own view goes into a pack, a save's chain (and so
    // the close check's compare) and an export as its buffer's pieces: the
    // bytes around the edits stay views of the loaded file, never joined or
    // decoded, and every byte comes out exact.
    void viewEditedTextGoesOutAsItsPieces()
    {
        QString big;
        for (int line = 0; big.size() < 100000; ++line)
            big +=
                QStringLiteral("第%1行 😀 text").arg(line) + (line % 3 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        const Items original{{QStringLiteral("小"), QStringLiteral("a\r\nb")}, {QStringLiteral("big"), big}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc.kvel"));
        QVERIFY(SafeFileWriter::write(path, fileOf(original)).ok);
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(path));
        ItemModel &model = doc.model();
        const Utf8Slice loaded = *model.text(1).storedSlice();
        TextBuffer &buffer = *model.text(1).textBuffer();
        buffer.insert(buffer.snappedPosition(5000), QStringLiteral("插入\r"));
        buffer.remove(buffer.snappedPosition(60000), 3);
        model.text(1).noteBufferEdited(); // as the view's window does
        Items expected = original;
        expected[1].second = buffer.toString();
        QVERIFY(doc.hasUnsavedEdits());

        const QByteArray packed = KvelFormat::pack(model);
        QCOMPARE(packed, fileOf(expected));
        const ByteChain chain = KvelFormat::packChain(model);
        QVERIFY(chain == packed);
        qsizetype borrowed = 0;
        for (const QByteArrayView piece : chain.pieces())
            if (piece.data() >= loaded.bytes().data() && piece.data() < loaded.bytes().data() + loaded.length)
                borrowed += piece.size();
        QVERIFY2(borrowed > loaded.length - 100, QByteArray::number(borrowed));
        KvelFormat::TooLong tooLong;
        QVERIFY(KvelFormat::packChain(model, &tooLong, 1000).isEmpty());
        QCOMPARE(tooLong.item, 1);

        const QString exported = dir.filePath(QStringLiteral("big.txt"));
        QVERIFY(TextTransfer::exportItemText(model.text(1), exported).ok);
        QCOMPARE(readWholeFile(exported).value(), buffer.toBytes());

        // Typed back to the loaded bytes in other pieces: nothing to save.
        buffer.undo();
        buffer.undo();
        buffer.remove(0, 1);
        buffer.insert(0, big.left(1));
        model.text(1).noteBufferEdited();
        QVERIFY(!buffer.isUntouched());
        QVERIFY(!doc.hasUnsavedEdits());
    }

    // A name or text too long for its length field, after a text the pack
    // borrowed from the loaded bytes: both packs refuse and name the item.
    void tooLongAfterABorrowedTextIsReported_data()
    {
        QTest::addColumn<QString>("longName");
        QTest::addColumn<bool>("editLongText");
        QTest::addColumn<bool>("inName");
        QTest::newRow("stored text") << QStringLiteral("b") << false << false;
        QTest::newRow("edited text") << QStringLiteral("b") << true << false;
        QTest::newRow("name") << QStringLiteral("名字太长了") << false << true;
    }
    void tooLongAfterABorrowedTextIsReported()
    {
        QFETCH(QString, longName);
        QFETCH(bool, editLongText);
        QFETCH(bool, inName);
        const QString text = inName ? QStringLiteral("ok") : QStringLiteral("more than eight bytes");
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        model.replaceItems(
            KvelFormat::parseStored(fileOf({{QStringLiteral("a"), QStringLiteral("xy")}, {longName, text}})).items);
        if (editLongText) {
            showIn(model.text(1));
            typeAndDelete(model.text(1));
        }
        KvelFormat::TooLong tooLong, chainTooLong;
        QVERIFY(KvelFormat::pack(model, &tooLong, 8).isEmpty());
        QVERIFY(KvelFormat::packChain(model, &chainTooLong, 8).isEmpty());
        for (const KvelFormat::TooLong &found : {tooLong, chainTooLong}) {
            QCOMPARE(found.item, 1);
            QCOMPARE(found.inName, inName);
        }
    }

    // Filling the editor's document piece by piece keeps every break, also
    // where "\r\n" or a character straddles two pieces; a text typed and
    // deleted again comes back exactly, from bytes and from a string.
    void hugeTextsComeBackExactly_data()
    {
        QTest::addColumn<bool>("fromBytes");
        QTest::newRow("stored UTF-8") << true;
        QTest::newRow("string") << false;
    }
    void hugeTextsComeBackExactly()
    {
        QFETCH(bool, fromBytes);
        const qsizetype piece = 1 << 20;
        // In bytes and in characters alike: "\r" as the last unit of the
        // first piece, a four-byte character across the second boundary,
        // and breaks of every kind after the first "\n".
        QString text = QString(piece - 1, u'a') + QStringLiteral("\r\n");
        text += QString(2 * piece - text.size() - 1, u'b') + QString::fromUtf16(u"\U0001F600") + QStringLiteral("\n");
        text += QStringLiteral("c\r\nd\re\n") + QString::fromUtf16(u"f\u2029g");
        const QByteArray utf8 = text.toUtf8();
        ItemText item = fromBytes ? ItemText(Utf8Slice{utf8, 0, utf8.size()}) : ItemText(text);
        showIn(item);
        QCOMPARE(item.document()->blockCount(), 7);
        QVERIFY(!item.isEdited());
        QCOMPARE(item.document()->isUndoAvailable(), false);
        typeAndDelete(item);
        QVERIFY(item.isEdited());
        QVERIFY(item.text() == text);
        item.document()->undo();
        item.document()->undo();
        QVERIFY(!item.isEdited());
        QCOMPARE(item.storedSlice() != nullptr, fromBytes);
    }

    // A text of several fill pieces with every kind of break, edited in a
    // line of its last piece: the pack holds exactly the stored text with
    // that one change, so every other line kept its own break, and the
    // untouched item stays the loaded bytes.
    void farEditKeepsEveryOtherBreak_data()
    {
        QTest::addColumn<QString>("firstBreak");
        QTest::newRow("first break CRLF") << QStringLiteral("\r\n");
        QTest::newRow("first break LF") << QStringLiteral("\n");
        QTest::newRow("first break CR") << QStringLiteral("\r");
    }
    void farEditKeepsEveryOtherBreak()
    {
        QFETCH(QString, firstBreak);
        const QStringList breaks = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
                                    QString(QChar(QChar::ParagraphSeparator)), QStringLiteral("\r\n")};
        QString text = QStringLiteral("first") + firstBreak;
        for (int line = 0; text.size() < 3 * (1 << 20); ++line)
            text += QStringLiteral("第%1行 some words 中文").arg(line) + breaks[line % breaks.size()];
        const Items original = {{QStringLiteral("huge"), text}, {QStringLiteral("small"), QStringLiteral("a\nb\r\n")}};
        const QByteArray file = fileOf(original);
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        KvelFormat::Stored stored = KvelFormat::parseStored(file);
        model.replaceItems(std::move(stored.items));
        ItemText &huge = model.text(0);
        showIn(huge);
        showIn(model.text(1));

        const int line = huge.document()->blockCount() - 3;
        QTextCursor cursor(huge.document()->findBlockByNumber(line));
        cursor.insertText(QStringLiteral("+"));
        const QString marker = QStringLiteral("第%1行").arg(line - 1);
        Items expected = original;
        expected[0].second.insert(text.indexOf(marker), u'+');

        QCOMPARE(KvelFormat::pack(model), fileOf(expected));
        QCOMPARE(storedText(KvelFormat::pack(model), QStringLiteral("small")),
                 storedText(file, QStringLiteral("small")));
    }

    // An edit typed and taken back leaves the exact stored text, whatever
    // Qt reads as a break; a real change is never taken for the stored text.
    void typedBackTextIsTheStoredText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("frame characters") << QString::fromUtf16(u"a\uFDD0b\uFDD1c\r\nd");
        QTest::newRow("line separator stays in its line") << QString::fromUtf16(u"a\u2028b\nc");
        QTest::newRow("CR before CRLF") << QStringLiteral("a\r\r\nb\n\r");
        QTest::newRow("paragraph separator first") << QString::fromUtf16(u"\u2029x\r\ny\n");
        QTest::newRow("ends in CR") << QStringLiteral("x\ny\r");
    }
    void typedBackTextIsTheStoredText()
    {
        QFETCH(QString, text);
        const QByteArray utf8 = text.toUtf8();
        ItemText item(Utf8Slice{utf8, 0, utf8.size()});
        showIn(item);
        typeAndDelete(item);
        QVERIFY(item.isEdited());
        QCOMPARE(item.text(), text);
        QTextCursor(item.document()).insertText(QStringLiteral("q"));
        QCOMPARE(item.text(), QStringLiteral("q") + text);
    }

    // A file could be made of names that differ only where a weak hash does
    // not look; each such name would then probe past all the others, and a
    // load would take minutes. Every family must spread over the table of
    // the largest file (2^17 slots) about as random slots would, whatever
    // the seed.
    void namesThatDifferAnywhereSpreadOverTheTable_data()
    {
        QTest::addColumn<QByteArrayList>("names");
        QByteArrayList lastTwoOfSeven, lastOfSixteen, firstOfNine, lengths, chinese;
        for (char a = 0x20; a < 0x7f; ++a) {
            for (char b = 0x20; b < 0x7f; ++b)
                lastTwoOfSeven << QByteArray("abcde") + a + b;
            for (char b = 0x20; b < 0x7f; ++b)
                firstOfNine << QByteArray(1, a) + b + QByteArray("1234567");
            lastOfSixteen << QByteArray(15, 'x') + a;
        }
        for (int n = 1; n <= 300; ++n)
            lengths << QByteArray(n, 'a');
        for (int i = 0; i < 5000; ++i)
            chinese << QStringLiteral("项目-%1").arg(i).toUtf8();
        QTest::newRow("seven bytes, the last two differ") << lastTwoOfSeven;
        QTest::newRow("sixteen bytes, the last differs") << lastOfSixteen;
        QTest::newRow("nine bytes, the first two differ") << firstOfNine;
        QTest::newRow("one byte repeated, lengths 1 to 300") << lengths;
        QTest::newRow("numbered Chinese names") << chinese;
    }
    void namesThatDifferAnywhereSpreadOverTheTable()
    {
        QFETCH(QByteArrayList, names);
        constexpr size_t Slots = size_t(1) << 17;
        // Random slots for n names fill Slots * (1 - e^(-n/Slots)) of them.
        const double expected = Slots * (1 - std::exp(-double(names.size()) / Slots));
        for (size_t seed : {size_t(0), size_t(1), size_t(0x3039), size_t(0xdeadbeefcafef00d)}) {
            QSet<size_t> used;
            for (const QByteArray &name : std::as_const(names))
                used.insert(BagIndex::nameHash(name, seed) & (Slots - 1));
            QVERIFY2(used.size() > 0.95 * expected,
                     qPrintable(QStringLiteral("seed %1: %2 slots of %3").arg(seed).arg(used.size()).arg(expected)));
        }
    }

    // A text taken over by another owner after it was shown reports its
    // edits to the new owner only.
    void editsReachTheOwnerOfTheMoment()
    {
        struct Listener : TextEditListener {
            int edits = 0;
            void textEdited() override { ++edits; }
        };
        Listener first, second;
        const QByteArray utf8("stored");
        ItemText item(Utf8Slice{utf8, 0, utf8.size()}, &first);
        showIn(item);
        typeAndDelete(item);
        QVERIFY(first.edits > 0);
        const int firstEdits = first.edits;
        item.setOwner(&second);
        typeAndDelete(item);
        QCOMPARE(first.edits, firstEdits);
        QVERIFY(second.edits > 0);
    }
};

QTEST_MAIN(TestStoredText)
#include "tst_storedtext.moc"
