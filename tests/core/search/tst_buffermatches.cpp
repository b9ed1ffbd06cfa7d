// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/BufferMatches.h"
#include "core/search/DocumentMatches.h"
#include "core/search/TextSearch.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

#include <optional>

namespace {

// Builds find options from a letter code: "c" turns on case sensitivity, "w" whole words and "r"
// regular expressions. Other letters are ignored, so "" is a plain search that ignores case.
FindOptions options(const QString &text, const QString &flags)
{
    FindOptions o;
    o.text = text;
    o.caseSensitive = flags.contains(u'c');
    o.wholeWord = flags.contains(u'w');
    o.regularExpression = flags.contains(u'r');
    return o;
}

// The editor document of the same text: one block per line of the buffer.
std::unique_ptr<QTextDocument> documentOf(const QString &text)
{
    QString lines = text;
    // CR LF is turned into LF before lone CRs are, so "\r\n" becomes one break and not two. After
    // this each buffer line is exactly one block, which inBuffer and inDocument depend on.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    auto document = std::make_unique<QTextDocument>();
    // Asking for the layout creates one before any text goes in.
    document->documentLayout();
    QTextCursor(document.get()).insertText(lines);
    return document;
}

// A document match as a buffer match: the same line, column and length.
TextMatch inBuffer(const TextBuffer &buffer, const QTextDocument &document, TextMatch match)
{
    // An invalid match, meaning nothing was found, passes through unchanged, so "no match"
    // compares equal on both sides.
    if (!match.isValid())
        return match;
    const QTextBlock block = document.findBlock(int(match.start));
    return {buffer.position({block.blockNumber(), match.start - block.position()}), match.length};
}

// A buffer position as a document position.
int inDocument(const TextBuffer &buffer, const QTextDocument &document, qsizetype position)
{
    // Callers only pass positions that snapping leaves where they are, so the snap does not move
    // them.
    const TextBuffer::Position at = buffer.lineColumn(buffer.snappedPosition(position));
    return document.findBlockByNumber(int(at.line)).position() + int(at.column);
}

// What today's search of the document finds, in the buffer's positions.
QList<TextMatch> documentMatches(const TextBuffer &buffer, const QTextDocument &document, const TextMatcher &matcher)
{
    QList<TextMatch> out;
    // The whole document text is searched in one go, so the list is in text order and is the
    // reference that the buffer search must reproduce.
    for (const TextMatch &m : matcher.findAll(TextSearch::documentText(document)))
        out.append(inBuffer(buffer, document, m));
    return out;
}

// Zero-millisecond slices make the count advance in its smallest steps. QTRY_VERIFY turns the
// event loop until counting ends, and fails the test if the macro's timeout passes first.
void countInSlices(BufferMatches &found)
{
    found.setSliceMilliseconds(0);
    QTRY_VERIFY(!found.isCounting());
}

// Starts a search from `from` and returns the first match reported through firstFound. It waits up
// to 20 seconds for seeking to end; a timeout or no signal gives nullopt.
std::optional<TextSearch::Found> firstFrom(BufferMatches &found, const TextBuffer &buffer, const TextMatcher &matcher,
                                           qsizetype from)
{
    // The spy exists before start(), so a match reported inside start() itself is caught too.
    QSignalSpy first(&found, &BufferMatches::firstFound);
    found.start(&buffer, matcher, from);
    if (!QTest::qWaitFor([&] { return !found.isSeeking(); }, 20000) || first.isEmpty())
        return std::nullopt;
    // The first emission, then its first argument: the Found carried in a QVariant.
    return first.first().first().value<TextSearch::Found>();
}

} // namespace

// QtTest runs each private slot as a test; each `_data` slot supplies the rows for the slot of the
// same name without the suffix.
class TestBufferMatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind of break, pairs, Chinese, empty lines, matches at the ends
    // of lines and of the text: the first match from every position (and
    // whether it went round), the count, each match's index, next and
    // previous from every position and the matches seen are what the
    // document search gives on the same text, in the buffer's positions.
    void sameAnswersAsTheDocument_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::newRow("plain ignores case") << "Foo foo\r\nFOO x\nfoo"
                                            << "foo"
                                            << "";
        QTest::newRow("plain with case") << "Foo foo\r\nFOO x\nfoo"
                                         << "foo"
                                         << "c";
        // The expected matches come from the document search, not from a fixed list, so "aaaa" is
        // held to whatever split the document gives.
        QTest::newRow("plain never overlaps") << "aaaa\naaa\n\naa"
                                              << "aa"
                                              << "";
        // Lone CR, CR LF and LF all occur, and "\r\r" makes an empty line between two breaks.
        QTest::newRow("mixed breaks") << "a\rb\nfoo\r\nc\r\rfoo foo\r\n\n\rfoo"
                                      << "foo"
                                      << "";
        QTest::newRow("matches at line ends") << "ab\r\nab\rab\nab"
                                              << "b"
                                              << "";
        // The text ends with a break, so the buffer has an empty last line after it.
        QTest::newRow("break at the very end") << "ab\r\n"
                                               << "b"
                                               << "";
        QTest::newRow("empty lines only") << "\r\n\r\r\n\n"
                                          << "a"
                                          << "";
        // The loop over start positions runs only once here, for position 0.
        QTest::newRow("empty text") << ""
                                    << "a"
                                    << "";
        QTest::newRow("Chinese") << "今天的笔记\n笔记本 笔记\r\n无"
                                 << "笔记"
                                 << "";
        // Characters beyond U+FFFF are two UTF-16 units in the document. Positions after them only
        // agree because conversion goes through line and column.
        QTest::newRow("pairs before the match") << "😀a😀\n𝄞😀ab 😀\r\nab"
                                                << "ab"
                                                << "";
        QTest::newRow("needle with a pair") << "x😀a\r\n😀A😀a"
                                            << "😀a"
                                            << "";
        QTest::newRow("folded forms") << "Straße STRASSE\r\n\u212Aelvin kelvin"
                                      << "kelvin"
                                      << "";
        QTest::newRow("whole word") << "foo food\r\n_foo foo_bar\r(foo)"
                                    << "foo"
                                    << "w";
        QTest::newRow("regex digits") << "a1 b22\r\nc333\r\rd4"
                                      << "\\d+"
                                      << "r";
        QTest::newRow("regex anchors") << "ab\r\nab\rab\nab x"
                                       << "^ab$"
                                       << "r";
        QTest::newRow("regex dot stops at a break") << "ab\r\ncd\n\re"
                                                    << ".+"
                                                    << "r";
        // The lookbehind can only match if the matcher sees the break before the line start.
        QTest::newRow("regex lookbehind sees a break") << "ab\r\nab x"
                                                       << "(?<=\\n)a"
                                                       << "r";
        QTest::newRow("regex Chinese and pairs") << "笔😀记\r\n😀😀 x"
                                                 << "😀+"
                                                 << "r";
        QTest::newRow("nothing found") << "abc\r\ndef"
                                       << "xyz"
                                       << "";
        // The find text itself holds a break, so any match spans two lines.
        QTest::newRow("needle with a break") << "a\r\nb a\nb"
                                             << "a\nb"
                                             << "";
    }

    void sameAnswersAsTheDocument()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, flags);
        const TextBuffer buffer(text.toUtf8(), 8); // block edges everywhere
        const auto document = documentOf(text);
        const TextMatcher matcher(options(find, flags));
        DocumentMatches inDocumentMatches;
        const QList<TextMatch> all = documentMatches(buffer, *document, matcher);

        BufferMatches found;
        // The end position is included, so a start after the last match has to go round to the
        // first.
        for (qsizetype from = 0; from <= buffer.size(); ++from) {
            // Positions that snapping would move are skipped; only positions the buffer keeps as
            // they are serve as starting points.
            if (buffer.snappedPosition(from) != from)
                continue;
            const std::optional<TextSearch::Found> got = firstFrom(found, buffer, matcher, from);
            // The reference answer: the first listed match at or after `from`, or the first
            // overall with `wrapped` set.
            const TextSearch::Found expected = TextSearch::next(all, from);
            QCOMPARE(got.has_value(), expected.match.isValid());
            if (got) {
                QCOMPARE(got->match, expected.match);
                QCOMPARE(got->wrapped, expected.wrapped);
            }
            // Each start counts the whole text again, so the full count is checked for every
            // starting position.
            countInSlices(found);
            QVERIFY(found.isComplete());
            QCOMPARE(found.knownCount(), all.size());
        }
        for (qsizetype i = 0; i < all.size(); ++i) {
            // countBefore at a match's start is that match's index in the reference list.
            QVERIFY(found.isMatch(all[i]));
            QCOMPARE(found.countBefore(all[i].start), i);
        }
        // The document search is finished at once with finishNow, and its next and previous serve
        // as the reference for the second loop.
        inDocumentMatches.start(document.get(), matcher);
        inDocumentMatches.finishNow();
        for (qsizetype from = 0; from <= buffer.size(); ++from) {
            if (buffer.snappedPosition(from) != from)
                continue;
            const int at = inDocument(buffer, *document, from);
            const TextSearch::Found next = found.next(from), expectedNext = inDocumentMatches.next(at);
            // The document's answer is converted back to buffer positions before comparing; an
            // invalid match passes through inBuffer unchanged.
            QCOMPARE(next.match, inBuffer(buffer, *document, expectedNext.match));
            QCOMPARE(next.wrapped, expectedNext.wrapped);
            const TextSearch::Found previous = found.previous(from), expectedPrevious = inDocumentMatches.previous(at);
            QCOMPARE(previous.match, inBuffer(buffer, *document, expectedPrevious.match));
            QCOMPARE(previous.wrapped, expectedPrevious.wrapped);
        }
        // The limit of 1000 is above the match count of every row, so the whole list is compared.
        QCOMPARE(found.matchesBetween(0, buffer.size(), 1000), all);
    }

    // Edits between searches: typing, a paste with breaks of its own, a
    // removal across breaks, undo and redo; each reported change leaves the
    // count and every match what a new search of the text finds.
    void editsCountOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::newRow("plain, in the bytes") << "ab"
                                             << "";
        QTest::newRow("whole word, by line") << "ab"
                                             << "w";
        QTest::newRow("expression, by line") << "a.$"
                                             << "r";
    }
    void editsCountOnlyWhatChanged()
    {
        QFETCH(QString, find);
        QFETCH(QString, flags);
        const TextMatcher matcher(options(find, flags));
        // Forty copies of five lines mixing CR LF, CR, LF and a Chinese character make 200 lines
        // and an empty last one. The 16 is passed to the buffer constructor.
        TextBuffer buffer(QStringLiteral("ab x\r\nab\rno\nab ab\r\n中ab\r\n").repeated(40).toUtf8(), 16);
        BufferMatches found;
        found.start(&buffer, matcher, 0);
        found.finishNow();
        // Each check compares the edited search with a fresh search of the same buffer and with
        // the document search of its current text. An incremental update must match both the count
        // and every match.
        const auto expectSameAsNew = [&] {
            countInSlices(found);
            BufferMatches fresh;
            fresh.start(&buffer, matcher);
            fresh.finishNow();
            QCOMPARE(found.knownCount(), fresh.knownCount());
            QCOMPARE(found.matchesBetween(0, buffer.size(), 100000), fresh.matchesBetween(0, buffer.size(), 100000));
            const auto document = documentOf(buffer.toString());
            QCOMPARE(found.matchesBetween(0, buffer.size(), 100000), documentMatches(buffer, *document, matcher));
        };
        // Each edit, and whether it changes so few lines that they are
        // counted again at once, without the slices.
        const QList<std::pair<std::function<TextChange()>, bool>> edits = {
            {[&] { return buffer.insert(3, u"ab"); }, true},
            {[&] { return buffer.insert(buffer.lineStart(7), u"x\r\nab\nab ab\r"); }, true},
            {[&] {
                 return buffer.replace(buffer.lineStart(3) + 1, buffer.lineStart(5) - buffer.lineStart(3),
                                       u"b ab\r\nab ab\nx");
             },
             true}, // as many lines as before
            {[&] { return buffer.remove(buffer.lineStart(2) + 1, buffer.lineStart(90) - buffer.lineStart(2)); }, true},
            {[&] { return buffer.replace(buffer.size() - 2, 2, u"ab"); }, true},
            {[&] { return buffer.undo(); }, true},
            {[&] { return buffer.undo(); }, false}, // 88 lines come back
            {[&] { return buffer.redo(); }, true},
            {[&] { return buffer.remove(0, buffer.size()); }, true},
            {[&] { return buffer.undo(); }, false},
        };
        // The first count has already finished through finishNow; from here, whatever is not
        // counted at once goes on in zero-millisecond slices.
        found.setSliceMilliseconds(0);
        for (const auto &[edit, atOnce] : edits) {
            // Each edit returns the change the buffer made; it must be valid before it is
            // reported.
            const TextChange change = edit();
            QVERIFY(change.isValid());
            found.textChanged(change);
            // When `atOnce` is set, the changed lines must be counted by the time textChanged
            // returns, without the event loop turning.
            if (atOnce)
                QVERIFY(found.isComplete());
            expectSameAsNew();
        }
        // A change nobody reported is caught up with when asked.
        buffer.replace(0, buffer.size(), u"ab\r\nab ab x");
        // The change from the replace above was never passed to textChanged, so catchUp has to
        // bring the search up to the current text.
        found.catchUp();
        expectSameAsNew();
    }

    // A text larger than a step of the byte search: the match after a place
    // megabytes in, the only one at the very end, and one found by going
    // round the end; the count of many, edited after every step of the
    // search too.
    void searchesLargeTextsInSteps()
    {
        const QByteArray line = "filler line with words\r\n";
        QByteArray bytes = line.repeated(200000); // 4.8 MB
        bytes += "the marker";
        TextBuffer buffer(bytes);
        // "MARKER" with no flags: case is ignored, so it finds the lowercase "marker".
        const TextMatcher marker(options(QStringLiteral("MARKER"), QString()));
        BufferMatches found;
        // From position 1000, the only match is the "marker" that ends the text, reached without
        // going round.
        const std::optional<TextSearch::Found> last = firstFrom(found, buffer, marker, 1000);
        QVERIFY(last);
        QCOMPARE(last->match.start, buffer.size() - 6);
        QVERIFY(!last->wrapped);
        buffer.insert(5, u"marker");
        // The start lies three units inside the last "marker". A match that begins before the
        // start does not count, so the search goes round to the one inserted at 5.
        const std::optional<TextSearch::Found> wrapped = firstFrom(found, buffer, marker, buffer.size() - 3);
        QVERIFY(wrapped);
        QCOMPARE(wrapped->match.start, 5);
        QVERIFY(wrapped->wrapped);

        const TextMatcher words(options(QStringLiteral("words"), QString()));
        found.start(&buffer, words);
        found.setSliceMilliseconds(0);
        // Up to four rounds while counting goes on. Each round inserts and reports a new "words"
        // line, then waits a millisecond so a slice can run.
        for (int k = 0; k < 4 && found.isCounting(); ++k) {
            // From the second round on, a count still in progress must be below the 200000 matches
            // present when counting began.
            QVERIFY(found.knownCount() < 200000 || k == 0);
            found.textChanged(buffer.insert(buffer.lineStart(199000), u"words\r\n"));
            QTest::qWait(1);
        }
        QTRY_VERIFY(!found.isCounting());
        // The original lines plus one match per inserted line. The total of 200004 also requires
        // that counting was still running in all four rounds.
        QCOMPARE(found.knownCount(), 200000 + 4);
    }
};

// The moc output is included because the Q_OBJECT class is declared in this .cpp file; QTEST_MAIN
// runs every test slot.
QTEST_MAIN(TestBufferMatches)
#include "tst_buffermatches.moc"
