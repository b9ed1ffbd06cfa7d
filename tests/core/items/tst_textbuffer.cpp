// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/ByteChain.h"
#include "core/items/TextBuffer.h"
#include "core/search/Utf8Matcher.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// ASCII, Chinese, surrogate pairs, every kind of break, empty lines, no
// final break.
const QByteArray mixedFixture = QStringLiteral("ASCII line\r\n中文的一行\n😀 emoji 𝄞 ok\r\r\n\n"
                                               "\r末行 😀😀 end")
                                    .toUtf8();

// Every block size a test runs with: single bytes put a block edge at every
// character boundary.
const QList<qsizetype> blockSizes{1, 2, 3, 7, TextBuffer::DefaultBlockBytes};

// The text as Qt decodes it: the string, where each line starts and the
// break that ends it.
struct QtReading {
    // The whole input decoded by QString::fromUtf8; every offset the tests compare is a UTF-16
    // index into this string.
    QString text;
    // The UTF-16 offset where each line begins: 0 first, then the offset just after each break, so
    // it always has as many entries as lines.
    QList<qsizetype> lineStarts;
    // Each line's text without its break; a text ending in a break gets a final empty line, so
    // "one\r\ntwo\r\n" reads as "one", "two" and "".
    QStringList lines;
    // The text of the first break found, or empty when the text has no break.
    QString firstBreak;

    explicit QtReading(const QByteArray &bytes)
        : text(QString::fromUtf8(bytes))
    {
        // The CRLF alternative comes first so a CR followed by LF matches as one break rather than
        // as a CR break and then an LF break.
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        lineStarts << 0;
        qsizetype from = 0;
        for (const QRegularExpressionMatch &m : breaks.globalMatch(text)) {
            if (firstBreak.isEmpty())
                firstBreak = m.captured();
            // The line runs from the end of the previous break to the start of this one.
            lines << text.mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
            lineStarts << from;
        }
        // Whatever follows the last break, possibly nothing, is the last line.
        lines << text.mid(from);
    }

    // True when offset p falls between the high and low halves of a surrogate pair; the ends of
    // the text never do.
    bool insidePair(qsizetype p) const
    {
        return p > 0 && p < text.size() && text[p - 1].isHighSurrogate() && text[p].isLowSurrogate();
    }
    // True when offset p falls between the CR and the LF of a CRLF break.
    bool betweenCrAndLf(qsizetype p) const
    {
        return p > 0 && p < text.size() && text[p - 1] == u'\r' && text[p] == u'\n';
    }
    // The offsets where the buffer is expected to accept an edit: within 0..size and splitting
    // neither a surrogate pair nor a CRLF.
    bool isEditPoint(qsizetype p) const { return p >= 0 && p <= text.size() && !insidePair(p) && !betweenCrAndLf(p); }
    // The line holding offset p: upper_bound finds the first line start after p, and the line
    // before that one holds p. With starts {0, 12, 18}, p = 12 lands on index 2, so the line is 1.
    // An offset between CR and LF still belongs to the line the break ends.
    qsizetype lineOf(qsizetype p) const
    {
        return std::upper_bound(lineStarts.begin(), lineStarts.end(), p) - lineStarts.begin() - 1;
    }
};

// Returns from the enclosing function, which must return QString, a message naming the failed
// condition's source text and its context; the do/while(false) makes the macro one statement that
// is correct after an unbraced if.
#define CHECK(cond, what)                                                                                              \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(#cond), what);                                    \
    } while (false)

// Compares every answer of the buffer with Qt's reading of the same bytes;
// the first disagreement, or an empty string.
QString disagreementWithQt(const TextBuffer &buffer, const QByteArray &bytes)
{
    const QtReading qt(bytes);
    const QString &text = qt.text;
    // The raw bytes are checked first, so a wrong text is reported as such before any derived
    // answer.
    CHECK(buffer.toBytes() == bytes, QStringLiteral("bytes"));
    CHECK(buffer.byteSize() == bytes.size(), QString());
    CHECK(buffer.size() == text.size(), QString());
    CHECK(buffer.toString() == text, QString());
    CHECK(buffer.lineCount() == qt.lines.size(), QString());
    // The buffer's line break must be the text's first break, or LF when the text has none; breaks
    // are ASCII, so toLatin1 keeps them as they are.
    CHECK(buffer.lineBreak() == (qt.firstBreak.isEmpty() ? QByteArray("\n") : qt.firstBreak.toLatin1()), QString());
    ByteChain chain;
    buffer.appendTo(chain);
    CHECK(chain == bytes, QStringLiteral("chain"));

    // Every UTF-16 offset, and the byte offset of each.
    std::vector<qsizetype> byteOfUnit(size_t(text.size() + 1), -1);
    // Running UTF-8 offset of the character at p.
    qsizetype byte = 0;
    // The loop includes p == size, so the end of the text is checked like any other offset.
    for (qsizetype p = 0; p <= text.size(); ++p) {
        const QString at = QString::number(p);
        // Offsets inside a surrogate pair keep -1, so the buffer must answer -1 for them, and the
        // byte counter does not advance there.
        if (!qt.insidePair(p)) {
            byteOfUnit[size_t(p)] = byte;
            if (p < text.size())
                byte += QStringView(text).mid(p, text[p].isHighSurrogate() ? 2 : 1).toUtf8().size();
        }
        CHECK(buffer.byteOffset(p) == byteOfUnit[size_t(p)], at);
        if (byteOfUnit[size_t(p)] >= 0)
            CHECK(buffer.position(byteOfUnit[size_t(p)]) == p, at);
        // Every offset has a line and column, even one inside a pair or between CR and LF.
        const qsizetype line = qt.lineOf(p);
        const qsizetype column = p - qt.lineStarts[line];
        CHECK((buffer.lineColumn(p) == TextBuffer::Position{line, column}), at);
        // Only an offset between CR and LF has a column past its line's length (length + 1); for
        // such a column the buffer must refuse with -1.
        const bool onLine = column <= qt.lines[line].size();
        CHECK(buffer.position(TextBuffer::Position{line, column}) == (onLine ? p : -1), at);
        // An offset that is no edit point snaps back one unit, to just before the high surrogate
        // or just before the CR.
        const qsizetype snapped = qt.isEditPoint(p) ? p : p - 1;
        CHECK(buffer.snappedPosition(p) == snapped, at);
    }
    // Offsets outside 0..size have no byte offset.
    CHECK(buffer.byteOffset(-1) == -1 && buffer.byteOffset(text.size() + 1) == -1, QString());
    CHECK(buffer.lineColumn(text.size() + 1) == TextBuffer::Position{}, QString());

    // Every byte offset: a character start has its UTF-16 offset.
    std::vector<qsizetype> unitOfByte(size_t(bytes.size() + 1), -1);
    // Inverts byteOfUnit, so only bytes that start a character get a UTF-16 offset.
    for (qsizetype p = 0; p <= text.size(); ++p)
        if (byteOfUnit[size_t(p)] >= 0)
            unitOfByte[size_t(byteOfUnit[size_t(p)])] = p;
    // Bytes in the middle of a multi-byte character stay -1, and the buffer must answer -1 for
    // them too.
    for (qsizetype b = 0; b <= bytes.size(); ++b) {
        CHECK(buffer.position(b) == unitOfByte[size_t(b)], QStringLiteral("byte %1").arg(b));
        // -2 marks a byte that is no character start; lineOfByte is only checked at character
        // starts.
        const qsizetype line = unitOfByte[size_t(b)] >= 0 ? qt.lineOf(unitOfByte[size_t(b)]) : -2;
        if (line >= 0)
            CHECK(buffer.lineOfByte(b) == line, QStringLiteral("byte %1").arg(b));
    }

    // Every line.
    for (qsizetype line = 0; line < qt.lines.size(); ++line) {
        const QString at = QStringLiteral("line %1").arg(line);
        const qsizetype start = qt.lineStarts[line];
        // The offset just before the line's break, or the end of the text for the last line.
        const qsizetype end = start + qt.lines[line].size();
        CHECK(buffer.lineText(line) == qt.lines[line], at);
        CHECK(buffer.lineStart(line) == start, at);
        CHECK(buffer.lineLength(line) == qt.lines[line].size(), at);
        CHECK(buffer.lineStartByte(line) == byteOfUnit[size_t(start)], at);
        // The end byte of a line excludes its break.
        CHECK(buffer.lineEndByte(line) == byteOfUnit[size_t(end)], at);
        QByteArray scratch;
        // bytes() returns a view of the range; scratch is the storage it may use when the range is
        // not one stored run.
        CHECK(buffer.bytes(byteOfUnit[size_t(start)], byteOfUnit[size_t(end)], scratch) == qt.lines[line].toUtf8(), at);
    }
    // A line index equal to the line count is out of range: null text and a start byte of -1.
    CHECK(buffer.lineText(qt.lines.size()).isNull() && buffer.lineStartByte(qt.lines.size()) == -1, QString());

    // Byte ranges of a few lengths from every byte.
    for (qsizetype from = 0; from <= bytes.size(); ++from) {
        // Near the end these lengths run past the last byte; QByteArray::mid clips them, so the
        // buffer must clip the same way, and many ranges begin or end inside a character.
        for (qsizetype length : {0, 1, 5, 37}) {
            QByteArray scratch;
            CHECK(buffer.bytes(from, from + length, scratch) == bytes.mid(from, length),
                  QStringLiteral("bytes %1+%2").arg(from).arg(length));
        }
    }
    // An empty string means every answer agreed.
    return {};
}

#undef CHECK

QByteArray bytesOf(const TextBuffer &buffer)
{
    return buffer.toBytes();
}

// The change an edit, undo or redo reports turns the text before into the
// text after.
bool changeExplains(const TextChange &change, const QString &before, const QString &after)
{
    // The text before change.position is shared, the text after the removed part equals the text
    // after the added part, and the sizes add up. For "abc" to "aXc": position 1, removed 1, added
    // 1, "a" equals "a", "c" equals "c" and 3 - 1 + 1 = 3.
    return before.left(change.position) == after.left(change.position)
        && before.mid(change.position + change.removed) == after.mid(change.position + change.added)
        && before.size() - change.removed + change.added == after.size();
}

} // namespace

// Each test slot with a _data partner runs once per row that partner adds.
class TestTextBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agreesWithQtAtEveryPosition_data();
    void agreesWithQtAtEveryPosition();
    void edits_data();
    void edits();
    void untouchedTextIsBorrowed();
    void searchFindsWordsAcrossEdits();
    void typingMergesIntoOneUndoStep_data();
    void typingMergesIntoOneUndoStep();
    void randomEditsMatchAPlainModel_data();
    void randomEditsMatchAPlainModel();
};

// Each fixture is run with every block size in blockSizes.
void TestTextBuffer::agreesWithQtAtEveryPosition_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("blockBytes");
    const QList<std::pair<const char *, QByteArray>> fixtures{
        {"mixed", mixedFixture},
        {"empty", QByteArray()},
        {"final CRLF", "one\r\ntwo\r\n"},
        {"final CR", "one\rtwo\r"},
        {"breaks only", "\r\n\r\r\n\n\n\r\r"},
        {"one emoji", "\xF0\x9F\x98\x80"},
        {"byte-order mark kept", "\xEF\xBB\xBFx\ny"},
    };
    for (const auto &[name, bytes] : fixtures)
        for (qsizetype blockBytes : blockSizes)
            QTest::addRow("%s, blocks of %lld", name, qlonglong(blockBytes)) << bytes << blockBytes;
}

void TestTextBuffer::agreesWithQtAtEveryPosition()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, blockBytes);
    // The text is a slice in the middle of a larger buffer, as a loaded file holds it.
    const QByteArray store = "head" + bytes + "tail";
    const TextBuffer buffer(store, 4, bytes.size(), blockBytes);
    // Texts that start with a UTF-8 byte-order mark cannot be compared with QString::fromUtf8.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        const QString disagreement = disagreementWithQt(buffer, bytes);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
    } else {
        // Qt's decoder would drop the mark; the text keeps it as a character.
        QCOMPARE(buffer.toString(), QString(QChar(0xFEFF)) + QStringLiteral("x\ny"));
        QCOMPARE(buffer.lineText(0), QString(QChar(0xFEFF)) + u'x');
        // The mark is 3 bytes in UTF-8, so the x at offset 1 starts at byte 3.
        QCOMPARE(buffer.byteOffset(1), 3);
    }
}

void TestTextBuffer::edits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    // A null array means the edit must be refused; an empty but non-null array, as for "remove
    // everything", is an accepted edit that leaves no text.
    QTest::addColumn<QByteArray>("after"); // null: refused

    // The text is 15 UTF-16 units long, so 15 is its end and 16 is past it.
    const QByteArray text = "ab\r\ncd\ref\ngh中😀"; // 0 a, 2 CR, 3 LF, 6 CR, 9 LF, 12 中, 13-14 😀
    const QByteArray refused;
    const QString none;
    QTest::newRow("insert at start") << text << u"insert"_s << 0 << 0 << u"X"_s << "Xab\r\ncd\ref\ngh中😀"_ba;
    QTest::newRow("insert at end") << text << u"insert"_s << 15 << 0 << u"X"_s << "ab\r\ncd\ref\ngh中😀X"_ba;
    QTest::newRow("insert before a CRLF") << text << u"insert"_s << 2 << 0 << u"X"_s << "abX\r\ncd\ref\ngh中😀"_ba;
    QTest::newRow("insert after a CRLF") << text << u"insert"_s << 4 << 0 << u"X"_s << "ab\r\nXcd\ref\ngh中😀"_ba;
    QTest::newRow("insert after a CR") << text << u"insert"_s << 7 << 0 << u"X"_s << "ab\r\ncd\rXef\ngh中😀"_ba;
    QTest::newRow("insert after an LF") << text << u"insert"_s << 10 << 0 << u"X"_s << "ab\r\ncd\ref\nXgh中😀"_ba;
    // Offset 3 lies between the CR and the LF.
    QTest::newRow("insert between CR and LF") << text << u"insert"_s << 3 << 0 << u"X"_s << refused;
    // Offset 14 lies between the two halves of 😀.
    QTest::newRow("insert inside a surrogate pair") << text << u"insert"_s << 14 << 0 << u"X"_s << refused;
    QTest::newRow("insert before a multi-byte character")
        << text << u"insert"_s << 12 << 0 << u"😀"_s << "ab\r\ncd\ref\ngh😀中😀"_ba;
    QTest::newRow("insert pasted breaks kept")
        << text << u"insert"_s << 1 << 0 << u"1\n2\r3\r\n"_s << "a1\n2\r3\r\nb\r\ncd\ref\ngh中😀"_ba;
    QTest::newRow("insert a lone surrogate") << text << u"insert"_s << 0 << 0 << QString(QChar(0xD83D)) << refused;
    QTest::newRow("insert past the end") << text << u"insert"_s << 16 << 0 << u"X"_s << refused;
    // An insert of nothing changes nothing and is refused.
    QTest::newRow("insert nothing") << text << u"insert"_s << 0 << 0 << none << refused;
    // The inserted LF lands right after the lone CR at 6, and the two form a CRLF break in the
    // result.
    QTest::newRow("insert LF after a lone CR joins into CRLF")
        << text << u"insert"_s << 7 << 0 << u"\nX"_s << "ab\r\ncd\r\nXef\ngh中😀"_ba;
    QTest::newRow("insert CR before an LF joins into CRLF")
        << text << u"insert"_s << 9 << 0 << u"X\r"_s << "ab\r\ncd\refX\r\ngh中😀"_ba;
    QTest::newRow("insert into an empty text") << QByteArray() << u"insert"_s << 0 << 0 << u"中\r\n"_s << "中\r\n"_ba;

    QTest::newRow("remove a CRLF") << text << u"remove"_s << 2 << 2 << none << "abcd\ref\ngh中😀"_ba;
    QTest::newRow("remove a CR") << text << u"remove"_s << 6 << 1 << none << "ab\r\ncdef\ngh中😀"_ba;
    QTest::newRow("remove an LF") << text << u"remove"_s << 9 << 1 << none << "ab\r\ncd\refgh中😀"_ba;
    // Units 1 to 10 are b, CR, LF, c, d, CR, e, f, LF and g, which leaves "a" followed by "h中😀".
    QTest::newRow("remove across every break") << text << u"remove"_s << 1 << 10 << none << "ah中😀"_ba;
    // A removal ending between CR and LF is refused, and so is one starting there.
    QTest::newRow("remove the CR of a CRLF") << text << u"remove"_s << 2 << 1 << none << refused;
    QTest::newRow("remove the LF of a CRLF") << text << u"remove"_s << 3 << 1 << none << refused;
    QTest::newRow("remove half a surrogate pair") << text << u"remove"_s << 13 << 1 << none << refused;
    QTest::newRow("remove from inside a surrogate pair") << text << u"remove"_s << 14 << 1 << none << refused;
    QTest::newRow("remove a surrogate pair") << text << u"remove"_s << 13 << 2 << none << "ab\r\ncd\ref\ngh中"_ba;
    QTest::newRow("remove a Chinese character") << text << u"remove"_s << 12 << 1 << none << "ab\r\ncd\ref\ngh😀"_ba;
    // Offset 14 lies inside the pair, so the removal is refused.
    QTest::newRow("remove past the end") << text << u"remove"_s << 14 << 2 << none << refused;
    QTest::newRow("remove a negative length") << text << u"remove"_s << 4 << -1 << none << refused;
    QTest::newRow("remove everything") << text << u"remove"_s << 0 << 15 << none << QByteArray("");
    // Removing the y leaves the CR directly before the LF, so the two lines become one CRLF break.
    QTest::newRow("remove between CR and LF joins them")
        << "x\ry\nz"_ba << u"remove"_s << 2 << 1 << none << "x\r\nz"_ba;

    QTest::newRow("replace a Chinese character by an emoji")
        << text << u"replace"_s << 12 << 1 << u"😀"_s << "ab\r\ncd\ref\ngh😀😀"_ba;
    QTest::newRow("replace across breaks keeps the new breaks")
        << text << u"replace"_s << 1 << 9 << u"\n\r\n\r"_s << "a\n\r\n\rgh中😀"_ba;
    // The replaced range would end at 14, inside the pair.
    QTest::newRow("replace ending inside a pair") << text << u"replace"_s << 12 << 2 << u"X"_s << refused;

    // Enter inserts the text's first break, here CRLF.
    QTest::newRow("Enter in a CRLF text") << text << u"enter"_s << 1 << 0 << none << "a\r\nb\r\ncd\ref\ngh中😀"_ba;
    // The first break of "ab\rc\nd" is CR, so Enter at the end appends a CR.
    QTest::newRow("Enter in a CR text") << "ab\rc\nd"_ba << u"enter"_s << 6 << 0 << none << "ab\rc\nd\r"_ba;
    QTest::newRow("Enter in an LF text") << "ab\nc\r\nd"_ba << u"enter"_s << 0 << 0 << none << "\nab\nc\r\nd"_ba;
    // A text without breaks gets LF.
    QTest::newRow("Enter in a text without breaks") << "ab"_ba << u"enter"_s << 1 << 0 << none << "a\nb"_ba;
    QTest::newRow("Enter in an empty text") << QByteArray() << u"enter"_s << 0 << 0 << none << "\n"_ba;
    // The text's break is LF, but an LF right after the lone CR would join with it, so Enter
    // inserts CRLF.
    QTest::newRow("Enter after a lone CR in an LF text")
        << "a\nb\rc"_ba << u"enter"_s << 4 << 0 << none << "a\nb\r\r\nc"_ba;
    // The text's break is CR, but a CR right before the LF would join with it, so Enter inserts
    // CRLF.
    QTest::newRow("Enter before an LF in a CR text")
        << "a\rb\nc"_ba << u"enter"_s << 3 << 0 << none << "a\rb\r\n\nc"_ba;
    QTest::newRow("Enter between CR and LF") << text << u"enter"_s << 3 << 0 << none << refused;
}

void TestTextBuffer::edits()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, operation);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, text);
    QFETCH(QByteArray, after);

    // A fresh buffer for each block size, so each row runs from the same text once per size.
    for (qsizetype blockBytes : blockSizes) {
        TextBuffer buffer(before, blockBytes);
        // Any operation other than insert, remove or replace runs as Enter.
        const TextChange change = operation == u"insert" ? buffer.insert(position, text)
            : operation == u"remove"                     ? buffer.remove(position, length)
            : operation == u"replace"                    ? buffer.replace(position, length, text)
                                                         : buffer.insertLineBreak(position);
        // A refused edit must leave the bytes as they were, record no undo step and keep the
        // buffer untouched.
        if (after.isNull()) {
            QVERIFY(!change.isValid());
            QCOMPARE(bytesOf(buffer), before);
            QVERIFY(!buffer.canUndo());
            QVERIFY(buffer.isUntouched());
            continue;
        }
        QString disagreement = disagreementWithQt(buffer, after);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        // The reported position is the requested one, even when the edit joins a CR and an LF.
        QCOMPARE(change.position, position);
        QVERIFY(changeExplains(change, QString::fromUtf8(before), QString::fromUtf8(after)));
        // left() clips to the array, so this holds only if the byte position lies within
        // 0..before.size().
        QCOMPARE(change.bytePosition, before.left(change.bytePosition).size());
        QCOMPARE(before.size() - change.bytesRemoved + change.bytesAdded, after.size());

        // The undo reports the reverse change, turning the text after back into the text before.
        QVERIFY(changeExplains(buffer.undo(), QString::fromUtf8(after), QString::fromUtf8(before)));
        disagreement = disagreementWithQt(buffer, before);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        // Undoing the only edit makes the buffer untouched again.
        QVERIFY(buffer.isUntouched());
        QVERIFY(buffer.redo().isValid());
        QCOMPARE(bytesOf(buffer), after);
    }
}

void TestTextBuffer::untouchedTextIsBorrowed()
{
    // The slice starts one byte into the store, after the "[".
    const QByteArray store = "[" + mixedFixture + "]";
    const char *const sliceStart = store.constData() + 1;
    TextBuffer buffer(store, 1, mixedFixture.size(), 5);

    // A save and a search see the stored bytes themselves, as one run.
    ByteChain chain;
    buffer.appendTo(chain);
    // One piece whose data pointer is inside the store shows the bytes were not copied.
    QCOMPARE(chain.pieces().size(), size_t(1));
    QCOMPARE(chain.pieces().front().data(), sliceStart);
    QByteArray scratch;
    QCOMPARE(buffer.bytes(0, buffer.byteSize(), scratch).data(), sliceStart);
    // A range lying within one stored run is returned as a view of the store, and scratch stays
    // empty.
    QVERIFY(scratch.isEmpty());
    QVERIFY(buffer.isUntouched());
    const QByteArray whole = "x\ny";
    // A buffer built from a whole QByteArray shares that array's data.
    QCOMPARE(TextBuffer(whole).toBytes().constData(), whole.constData());

    // After an edit the untouched parts are still borrowed, not copied.
    QVERIFY(buffer.insert(12, u"插入").isValid());
    QVERIFY(!buffer.isUntouched());
    ByteChain edited;
    buffer.appendTo(edited);
    const std::vector<QByteArrayView> pieces = edited.pieces();
    QCOMPARE(pieces.size(), size_t(3));
    QCOMPARE(pieces[0].data(), sliceStart);
    QCOMPARE(pieces[1], QStringLiteral("插入").toUtf8());
    // The third piece starts in the store where the first piece ended.
    QCOMPARE(pieces[2].data(), sliceStart + pieces[0].size());
    QCOMPARE(edited.joined(), buffer.toBytes());

    // Undone, the text is the stored slice again.
    buffer.undo();
    QVERIFY(buffer.isUntouched());
    ByteChain undone;
    buffer.appendTo(undone);
    // After the undo the text is one stored run again.
    QCOMPARE(undone.pieces().size(), size_t(1));
}

// A find searches the buffer's bytes as they are: a word made of stored and
// typed pieces is found where Qt's decoded text has it.
void TestTextBuffer::searchFindsWordsAcrossEdits()
{
    FindOptions options;
    options.text = u"中文的一行"_s;
    // The matcher is built from the find options and searches UTF-8 bytes.
    const Utf8Matcher matcher{TextMatcher(options)};
    QVERIFY(matcher.isUsable());
    TextBuffer buffer(mixedFixture, 3);
    // The second line starts at offset 12, so offset 15 is 一; removing it and typing it back makes
    // the word span stored and inserted bytes.
    QVERIFY(buffer.remove(15, 1).isValid()); // 中文的[一]行
    QVERIFY(buffer.insert(15, u"一").isValid());
    QByteArray scratch;
    // The whole range now spans several pieces, so the view may be backed by scratch.
    const QByteArrayView bytes = buffer.bytes(0, buffer.byteSize(), scratch);
    const Utf8Match match = matcher.findNext(bytes);
    QVERIFY(match.isValid());
    // match.start is a byte offset; turned back into a UTF-16 offset it must be where QString
    // finds the word.
    QCOMPARE(buffer.position(match.start), buffer.toString().indexOf(options.text));
    QCOMPARE(buffer.lineColumn(buffer.position(match.start)), (TextBuffer::Position{1, 0}));
}

void TestTextBuffer::typingMergesIntoOneUndoStep_data()
{
    // Each step: "type X" at the caret, "enter", "paste XY" at the caret,
    // "move" (the caret moved: typing ends), "jump" (type at the start),
    // "at N" (the caret put there unannounced), "undo" or "redo".
    QTest::addColumn<QStringList>("script");
    // The number of undos it takes to empty the text.
    QTest::addColumn<int>("undoSteps");
    // The text after the first undo, which removes the last step.
    QTest::addColumn<QString>("afterOneUndo");

    // All three characters merge into one step, so one undo empties the text.
    QTest::newRow("typed characters") << QStringList{"type a", "type b", "type 中"} << 1 << u""_s;
    QTest::newRow("a typed surrogate pair") << QStringList{"type a", "type 😀", "type b"} << 1 << u""_s;
    QTest::newRow("Enter ends the step") << QStringList{"type a", "enter", "type b"} << 3 << u"a\n"_s;
    // A break inserted with insert() is no typing, so it is a step of its own, like Enter.
    QTest::newRow("a typed break is not typing") << QStringList{"type a", "type \n", "type b"} << 3 << u"a\n"_s;
    QTest::newRow("a moved caret ends the step") << QStringList{"type a", "move", "type b"} << 2 << u"a"_s;
    QTest::newRow("typing elsewhere ends the step") << QStringList{"type a", "jump"} << 2 << u"a"_s;
    // After the undo the text is "a"; the b typed at 1 does not join the a typed before the undo,
    // so two steps remain.
    QTest::newRow("an undo ends the step") << QStringList{"type a", "jump", "undo", "at 1", "type b"} << 2 << u"a"_s;
    // After the redo the text is "Ja"; b typed at 2 is a step of its own, so undos give "Ja", then
    // "a", then nothing.
    QTest::newRow("a redo ends the step")
        << QStringList{"type a", "jump", "undo", "redo", "at 2", "type b"} << 3 << u"Ja"_s;
    // A two-character insert is no typing, so it is its own step and does not merge with the typed
    // characters around it.
    QTest::newRow("a paste is its own step") << QStringList{"type a", "paste xy", "type b"} << 3 << u"axy"_s;
}

void TestTextBuffer::typingMergesIntoOneUndoStep()
{
    QFETCH(QStringList, script);
    QFETCH(int, undoSteps);
    QFETCH(QString, afterOneUndo);

    TextBuffer buffer;
    qsizetype caret = 0;
    for (const QString &step : script) {
        // The text after the first space; "enter", "move", "jump", "undo" and "redo" have none.
        const QString argument = step.section(u' ', 1);
        // A default change is invalid, so steps that report no change leave the caret where it is.
        TextChange change;
        if (step.startsWith(u"type") || step.startsWith(u"paste"))
            change = buffer.insert(caret, argument);
        else if (step == u"enter")
            change = buffer.insertLineBreak(caret);
        else if (step == u"move")
            buffer.endTyping();
        else if (step == u"jump")
            change = buffer.insert(0, u"J");
        else if (step == u"undo")
            buffer.undo();
        else if (step == u"redo")
            buffer.redo();
        else if (step.startsWith(u"at"))
            caret = argument.toInt();
        // After an edit the caret sits at the end of what was added.
        if (change.isValid())
            caret = change.position + change.added;
    }
    buffer.undo();
    QCOMPARE(buffer.toString(), afterOneUndo);
    int steps = 1;
    // Counts the remaining undos until the buffer has none.
    while (buffer.undo().isValid())
        ++steps;
    QCOMPARE(steps, undoSteps);
    QCOMPARE(buffer.toBytes(), QByteArray());
}

void TestTextBuffer::randomEditsMatchAPlainModel_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qsizetype>("blockBytes");
    // Every seed runs with single-byte, small and default blocks.
    for (quint32 seed : {1u, 2u, 3u, 4u})
        for (qsizetype blockBytes : {qsizetype(1), qsizetype(7), TextBuffer::DefaultBlockBytes})
            QTest::addRow("seed %u, blocks of %lld", seed, qlonglong(blockBytes)) << seed << blockBytes;
}

// A seeded run of edits, undos and redos at any offsets, valid or not,
// checked against a QString with a list of whole texts as its undo history.
void TestTextBuffer::randomEditsMatchAPlainModel()
{
    QFETCH(quint32, seed);
    QFETCH(qsizetype, blockBytes);
    QRandomGenerator random(seed);
    // The snippets hold every break, multi-byte and surrogate characters, and a lone low
    // surrogate, which makes any insert containing it invalid.
    const QStringList snippets{"a",
                               "中",
                               "😀",
                               "\r",
                               "\n",
                               "\r\n",
                               "xy",
                               "行\r\n末",
                               "\n\r",
                               "𝄞b\r",
                               QString(QChar(0xDC00)),
                               "长一点的一段文字 with ASCII\n"};

    // "<<" is 2 bytes, so the text starts at offset 2 of the store.
    const QByteArray store = "<<" + mixedFixture + ">>";
    TextBuffer buffer(store, 2, mixedFixture.size(), blockBytes);
    const QString original = QString::fromUtf8(mixedFixture);
    QString model = original;
    // One undo step of the model: the whole text before it and whether it was typing, so later
    // typing can merge into it.
    struct Undo {
        QString before;
        bool typing;
    };
    QList<Undo> undos;
    QStringList redos;
    // True while typed characters may still merge into the last undo step; typingEnd is the offset
    // just after the last typed character.
    bool typingOpen = false;
    qsizetype typingEnd = -1;

    for (int step = 0; step < 300; ++step) {
        const QString before = model;
        const QtReading qt(model.toUtf8());
        // bounded(n) gives 0..n-1, so offsets one past the end of the text are tried too.
        const qsizetype position = random.bounded(model.size() + 2);
        const qsizetype length = random.bounded(12);
        const QString snippet = snippets[random.bounded(snippets.size())];
        const int kind = random.bounded(8);
        TextChange change;
        // Kinds 5 and 6 undo and redo; the model's lists decide whether one is possible.
        if (kind == 5 || kind == 6) {
            const bool undoing = kind == 5;
            const bool possible = undoing ? !undos.isEmpty() : !redos.isEmpty();
            change = undoing ? buffer.undo() : buffer.redo();
            QCOMPARE(change.isValid(), possible);
            if (possible && undoing) {
                redos << model;
                model = undos.takeLast().before;
            } else if (possible) {
                undos << Undo{model, false};
                model = redos.takeLast();
            }
            // An undo or redo closes the typing run, even when nothing was there to undo.
            typingOpen = false;
        } else if (kind == 7) {
            buffer.endTyping();
            typingOpen = false;
        } else {
            // 0, 1: type one character at the end of the last one or anywhere;
            // 2: remove; 3: replace; 4: Enter.
            const bool typing = kind <= 1;
            // Typing takes one character of the snippet, both halves when it begins with a high
            // surrogate, while a lone low surrogate stays alone; Enter passes no text, since the
            // buffer picks the break.
            const QString text = kind == 2 ? QString()
                : typing                   ? snippet.left(snippet[0].isHighSurrogate() ? 2 : 1)
                : kind == 4                ? QString()
                                           : snippet;
            // Kind 0 continues the open typing run at its end; kind 1 types at the random offset.
            const qsizetype at = kind == 0 && typingOpen ? typingEnd : position;
            const qsizetype removed = kind == 2 || kind == 3 ? length : 0;
            QString inserted = text;
            if (kind == 4) {
                // The model picks the break as the buffer must: the text's first break or LF, and
                // CRLF when an LF would follow a CR or a CR would precede an LF.
                inserted = qt.firstBreak.isEmpty() ? QStringLiteral("\n") : qt.firstBreak;
                if ((inserted == u"\n" && at > 0 && at <= model.size() && model[at - 1] == u'\r')
                    || (inserted == u"\r" && at < model.size() && model[at] == u'\n'))
                    inserted = QStringLiteral("\r\n");
            }
            // An edit is accepted only if both ends are edit points, the inserted text is valid
            // UTF-16 and something is removed or inserted; a removal of length 0 is refused.
            const bool valid = qt.isEditPoint(at) && qt.isEditPoint(at + removed) && inserted.isValidUtf16()
                && (removed > 0 || !inserted.isEmpty());
            // Removals, replacements and typing all go through replace().
            change = kind == 4 ? buffer.insertLineBreak(at) : buffer.replace(at, removed, text);
            QCOMPARE(change.isValid(), valid);
            if (valid) {
                model.replace(at, removed, inserted);
                // Typing is a pure insertion that is not Enter and not a lone CR or LF.
                const bool typed = removed == 0 && kind != 4 && inserted != u"\r" && inserted != u"\n";
                // Typing that continues an open run at its end joins the last typing step, whose
                // text before still undoes the whole run; anything else records a new step.
                if (!(typed && typingOpen && undos.last().typing && at == typingEnd))
                    undos << Undo{before, typed};
                // Any accepted edit discards the redo steps.
                redos.clear();
                typingOpen = typed;
                typingEnd = at + inserted.size();
            }
        }
        if (change.isValid())
            QVERIFY(changeExplains(change, before, model));
        QCOMPARE(buffer.toBytes(), model.toUtf8());
        QCOMPARE(buffer.canUndo(), !undos.isEmpty());
        QCOMPARE(buffer.canRedo(), !redos.isEmpty());
        // The full comparison walks every offset and byte, so between the checks below it runs
        // only every 25th step, from step 0.
        if (step % 25 == 0) {
            const QString disagreement = disagreementWithQt(buffer, model.toUtf8());
            QVERIFY2(disagreement.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(disagreement)));
        }
    }
    const QString disagreement = disagreementWithQt(buffer, model.toUtf8());
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
    // Undoing everything gives back the stored slice itself.
    while (buffer.undo().isValid()) { }
    QCOMPARE(buffer.toString(), original);
    // With every step undone the buffer is back to the stored slice, untouched.
    QVERIFY(buffer.isUntouched());
}

// Builds main for the test class without a GUI application; the moc include follows because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"
