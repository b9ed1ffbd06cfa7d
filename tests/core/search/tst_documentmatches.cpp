// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/DocumentMatches.h"
#include "core/search/TextSearch.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

#include <optional>

namespace {

FindOptions options(const QString &text, const QString &flags)
{
    FindOptions o;
    o.text = text;
    o.caseSensitive = flags.contains(u'c');
    o.wholeWord = flags.contains(u'w');
    o.regularExpression = flags.contains(u'r');
    return o;
}

// A document with a layout, as the editor's has, holding `text`.
std::unique_ptr<QTextDocument> documentOf(const QString &text)
{
    auto document = std::make_unique<QTextDocument>();
    document->documentLayout();
    QTextCursor(document.get()).insertText(text);
    return document;
}

// Every match as the whole-text search lists them: the answers the line by
// line search must give.
QList<TextMatch> wholeTextMatches(const QTextDocument &document, const TextMatcher &matcher)
{
    return matcher.findAll(TextSearch::documentText(document));
}

// Counts in slices of nothing (one line each), turning the event loop.
void countInSlices(DocumentMatches &found)
{
    found.setSliceMilliseconds(0);
    QTRY_VERIFY(!found.isCounting());
}

// The UTF-8 a loaded file would hold for `text`, inside a larger store as
// an item's slice is.
Utf8Slice storedOf(const QString &text)
{
    const QByteArray prefix = "other items\r\n";
    return {prefix + text.toUtf8() + "\r\nmore", prefix.size(), text.toUtf8().size()};
}

// The first match `found` reports after start() from `from`, turning the
// event loop while the search goes on.
std::optional<TextSearch::Found> firstFrom(DocumentMatches &found, QTextDocument *document, const TextMatcher &matcher,
                                           int from, const Utf8Slice *stored)
{
    QSignalSpy first(&found, &DocumentMatches::firstFound);
    found.start(document, matcher, from, stored);
    if (!QTest::qWaitFor([&] { return !found.isSeeking(); }, 20000))
        return std::nullopt;
    if (first.isEmpty())
        return std::nullopt;
    return first.first().first().value<TextSearch::Found>();
}

} // namespace

class TestDocumentMatches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts and options the find bar meets: the first match from a place,
    // the count, the index of every match, next and previous from every
    // position equal what the whole-text search gives.
    void sameAnswersAsTheWholeText_data()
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
        QTest::newRow("plain never overlaps") << "aaaa\naaa\n\naa"
                                              << "aa"
                                              << "";
        QTest::newRow("whole word") << "foo food\n_foo foo_bar\n(foo)"
                                    << "foo"
                                    << "w";
        QTest::newRow("whole word at line edges") << "xfoo\nfoo\nfoox\nfoo"
                                                  << "foo"
                                                  << "w";
        QTest::newRow("Chinese") << "今天的笔记\n笔记本 笔记\r\n无"
                                 << "笔记"
                                 << "";
        QTest::newRow("regex digits") << "a1 b22\nc333\n\nd4"
                                      << "\\d+"
                                      << "r";
        QTest::newRow("regex anchors") << "ab\r\nab\rab\nab x"
                                       << "^ab$"
                                       << "r";
        QTest::newRow("regex dot stops at a break") << "ab\r\ncd\n\ne"
                                                    << ".+"
                                                    << "r";
        QTest::newRow("regex empty matches skipped") << "axxb\nxx\n"
                                                     << "x*"
                                                     << "r";
        QTest::newRow("regex whitespace at the line end") << "foo \nbar\n o"
                                                          << "o\\s*"
                                                          << "r";
        QTest::newRow("regex lookahead sees the break") << "ab\nab x"
                                                        << "b(?=\\n)"
                                                        << "r";
        QTest::newRow("regex lookbehind sees the break") << "ab\nab x"
                                                         << "(?<=\\n)a"
                                                         << "r";
        QTest::newRow("regex whole word") << "cat concat\ncat."
                                          << "cat"
                                          << "rw";
        QTest::newRow("regex case") << "Ab ab\nabc AB"
                                    << "a."
                                    << "rc";
        QTest::newRow("nothing found") << "abc\ndef"
                                       << "xyz"
                                       << "";
        QTest::newRow("empty lines only") << "\n\n\n"
                                          << "a"
                                          << "";
    }

    void sameAnswersAsTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, flags);
        const auto document = documentOf(text);
        const TextMatcher matcher(options(find, flags));
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        const int end = document->characterCount() - 1;

        DocumentMatches found;
        for (int from = 0; from <= end; ++from) {
            QSignalSpy first(&found, &DocumentMatches::firstFound);
            found.start(document.get(), matcher, from);
            countInSlices(found);
            const TextSearch::Found expected = TextSearch::next(all, from);
            QCOMPARE(first.size(), all.isEmpty() ? 0 : 1);
            if (!all.isEmpty()) {
                const auto got = first.first().first().value<TextSearch::Found>();
                QCOMPARE(got.match, expected.match);
                QCOMPARE(got.wrapped, expected.wrapped);
            }
            QVERIFY(found.isComplete());
            QCOMPARE(found.knownCount(), all.size());
        }
        for (int i = 0; i < all.size(); ++i) {
            QVERIFY(found.isMatch(all[i]));
            QCOMPARE(found.countBefore(int(all[i].start)), i);
        }
        for (int from = 0; from <= end; ++from) {
            const TextSearch::Found next = found.next(from), expectedNext = TextSearch::next(all, from);
            QCOMPARE(next.match, expectedNext.match);
            QCOMPARE(next.wrapped, expectedNext.wrapped);
            const TextSearch::Found previous = found.previous(from), expectedPrevious = TextSearch::previous(all, from);
            QCOMPARE(previous.match, expectedPrevious.match);
            QCOMPARE(previous.wrapped, expectedPrevious.wrapped);
        }
        QCOMPARE(found.matchesInLines(0, document->blockCount() - 1, 1000), all);
    }

    // An unedited loaded text is searched in its stored bytes: from every
    // position the first match (and whether the search went round the end)
    // is the one the whole-text search gives, whatever the breaks, letters
    // beyond U+FFFF before it, or case folding; options the bytes cannot
    // answer are searched in the document, with the same result.
    void storedBytesGiveTheFirstMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::newRow("ASCII ignoring case") << "Foo foo\r\nFOO x\nfoo"
                                             << "foo"
                                             << "";
        QTest::newRow("ASCII with case") << "Foo foo\r\nFOO x\nfoo"
                                         << "Foo"
                                         << "c";
        QTest::newRow("Chinese") << "今天的笔记\n笔记本 笔记\r\n无"
                                 << "笔记"
                                 << "";
        QTest::newRow("mixed breaks") << "a\rb\nfoo\r\nc\r\rfoo foo\r\n\n\rfoo"
                                      << "foo"
                                      << "";
        QTest::newRow("CR LF only, match at the end") << "ab\r\n\r\ncd\r\nx ab"
                                                      << "ab"
                                                      << "";
        QTest::newRow("pairs before the match") << "😀a😀\n𝄞😀ab 😀\r\nab"
                                                << "ab"
                                                << "";
        QTest::newRow("needle with a pair") << "x😀a\n😀A😀a"
                                            << "😀a"
                                            << "";
        QTest::newRow("folded forms") << "Straße STRASSE\r\n\u212Aelvin kelvin"
                                      << "kelvin"
                                      << "";
        QTest::newRow("Greek sigma") << "ΣΑΣ σας\nσαΣ"
                                     << "σας"
                                     << "";
        QTest::newRow("whole word, in the document") << "foo food\r\n_foo foo"
                                                     << "foo"
                                                     << "w";
        QTest::newRow("expression, in the document") << "a1 b22\r\nc333"
                                                     << "\\d+"
                                                     << "r";
        QTest::newRow("nothing found") << "abc\r\ndef"
                                       << "xyz"
                                       << "";
        QTest::newRow("empty text") << ""
                                    << "a"
                                    << "";
        QTest::newRow("break at the very end") << "ab\r\n"
                                               << "b"
                                               << "";
        QTest::newRow("breaks only") << "\r\n\r\r\n\n"
                                     << "x"
                                     << "";
        QTest::newRow("paragraph separator, counted in the document")
            << QStringLiteral("a foo\u2029foo\r\nfoo") << "foo"
            << "";
    }

    void storedBytesGiveTheFirstMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, flags);
        const auto document = documentOf(text);
        const TextMatcher matcher(options(find, flags));
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        const Utf8Slice stored = storedOf(text);
        DocumentMatches found;
        for (int from = 0; from <= document->characterCount() - 1; ++from) {
            const std::optional<TextSearch::Found> got = firstFrom(found, document.get(), matcher, from, &stored);
            const TextSearch::Found expected = TextSearch::next(all, from);
            QCOMPARE(got.has_value(), expected.match.isValid());
            if (got) {
                QCOMPARE(got->match, expected.match);
                QCOMPARE(got->wrapped, expected.wrapped);
            }
            countInSlices(found);
            QCOMPARE(found.knownCount(), all.size());
        }
        QCOMPARE(found.matchesInLines(0, document->blockCount() - 1, 1000), all);
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(found.countBefore(int(all[i].start)), i);
    }

    // A stored text larger than one step of the search: the first match
    // after the start, one after a place megabytes in, and one found by
    // going round the end, while the window's loop turns between the steps.
    void aLargeStoredTextIsSearchedInSteps()
    {
        const QString filler = QStringLiteral("plain words 中文字 and more\r\n").repeated(100000);
        const QString text = QStringLiteral("x needle\r\n") + filler + QStringLiteral("\rlast needle");
        const auto document = documentOf(text);
        const Utf8Slice stored = storedOf(text);
        const TextMatcher matcher(options(QStringLiteral("NEEDLE"), QString()));
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        QCOMPARE(all.size(), 2);
        DocumentMatches found;
        found.setSliceMilliseconds(0); // one step per slice
        found.start(document.get(), matcher, 3, &stored);
        QVERIFY(found.isSeekingStoredBytes()); // more than one step: not done at once
        for (const auto &[from, expected, wrapped] : {std::tuple{0, all[0], false}, std::tuple{3, all[1], false},
                                                      std::tuple{int(all[1].start) + 1, all[0], true}}) {
            const std::optional<TextSearch::Found> got = firstFrom(found, document.get(), matcher, from, &stored);
            QVERIFY(got);
            QCOMPARE(got->match, expected);
            QCOMPARE(got->wrapped, wrapped);
        }
        QTRY_VERIFY_WITH_TIMEOUT(found.isComplete(), 20000);
        QCOMPARE(found.knownCount(), 2);
        QCOMPARE(found.countBefore(int(all[1].start)), 1);
        QCOMPARE(found.matchesInLines(document->blockCount() - 2, document->blockCount(), 10), all.mid(1));
    }

    // An edit while the stored bytes are searched makes them stale: the
    // search goes on in the document and finds the match where it now is.
    void anEditDuringTheStoredSearchGoesBackToTheDocument()
    {
        const QString text = QStringLiteral("a line\r\n").repeated(300000) + QStringLiteral("needle");
        const auto document = documentOf(text);
        const Utf8Slice stored = storedOf(text);
        const TextMatcher matcher(options(QStringLiteral("needle"), QString()));
        DocumentMatches found;
        found.setSliceMilliseconds(0); // one step per slice
        QSignalSpy first(&found, &DocumentMatches::firstFound);
        found.start(document.get(), matcher, 0, &stored);
        QVERIFY(found.isSeekingStoredBytes());
        QTextCursor(document.get()).insertText(QStringLiteral("new\n"));
        QVERIFY(!found.isSeekingStoredBytes());
        QTRY_COMPARE_WITH_TIMEOUT(first.size(), 1, 20000);
        QCOMPARE(first.first().first().value<TextSearch::Found>().match, wholeTextMatches(*document, matcher).first());
    }

    // An edit while the stored bytes are counted: the lines still to count
    // are counted in the document, and every count is that of the new text.
    void anEditDuringTheStoredCountGoesBackToTheDocument()
    {
        const QString text = QStringLiteral("a needle line\r\n").repeated(150000);
        const auto document = documentOf(text);
        const Utf8Slice stored = storedOf(text);
        const TextMatcher matcher(options(QStringLiteral("needle"), QString()));
        DocumentMatches found;
        found.setSliceMilliseconds(0); // one step per slice
        found.start(document.get(), matcher, -1, &stored);
        QVERIFY(found.isCountingStoredBytes());
        QTextCursor cursor(document.get());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("needle\nneedle x needle"));
        cursor.setPosition(0);
        cursor.insertText(QStringLiteral("needle\n"));
        QVERIFY(!found.isCountingStoredBytes());
        QTRY_VERIFY_WITH_TIMEOUT(found.isComplete(), 20000);
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        QCOMPARE(found.knownCount(), all.size());
        QCOMPARE(found.countBefore(int(all.last().start)), all.size() - 1);
    }

    // Marks are asked for a range of lines: a match in the first and in the
    // last line of the range is in, one a line outside is not, and the limit
    // keeps the first ones.
    void matchesOfSomeLinesOnly()
    {
        const auto document = documentOf(QStringLiteral("a0\na1 a\na2\na3 a\na4"));
        const TextMatcher matcher(options(QStringLiteral("a"), QString()));
        DocumentMatches found;
        found.start(document.get(), matcher);
        found.finishNow();
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        QCOMPARE(found.matchesInLines(1, 3, 100), all.mid(1, 5));
        QCOMPARE(found.matchesInLines(1, 3, 2), all.mid(1, 2));
        QCOMPARE(found.matchesInLines(-5, 0, 100), all.mid(0, 1));
    }

    // ... or for a range of positions, so that a line longer than the
    // screen is marked only where it is seen: the matches touching the
    // range, as the whole line's search has them (never one found from
    // inside another), and no more than the limit.
    void matchesOfSomePositionsOnly()
    {
        const auto document = documentOf(QStringLiteral("aaaaaaa\nx aa aa\naa"));
        const TextMatcher matcher(options(QStringLiteral("aa"), QString()));
        DocumentMatches found;
        found.start(document.get(), matcher);
        found.finishNow();
        const QList<TextMatch> all = wholeTextMatches(*document, matcher); // 0, 2, 4, 10, 13, 16
        QCOMPARE(found.matchesBetween(1, 3, 100), all.mid(0, 2));
        QCOMPARE(found.matchesBetween(3, 11, 100), all.mid(1, 3));
        QCOMPARE(found.matchesBetween(3, 11, 2), all.mid(1, 2));
        QCOMPARE(found.matchesBetween(7, 9, 100), QList<TextMatch>());
        QCOMPARE(found.matchesBetween(15, 100, 100), all.mid(5));
    }

    // Edits with the search open: typing, breaking a line, joining lines, a
    // paste of many lines, undo. After each the count and every match equal
    // a search of the whole new text, and an edit of a few lines is counted
    // at once.
    void editsCountOnlyTheChangedLinesAgain_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("a letter making a match") << 10 << 0 << "o";
        QTest::newRow("a letter breaking a match") << 1 << 0 << "x";
        QTest::newRow("a new line inside a match") << 1 << 0 << "\n";
        QTest::newRow("joining two lines into a match") << 17 << 1 << "";
        QTest::newRow("removing lines") << 4 << 20 << "";
        QTest::newRow("a paste of many lines") << 5 << 0 << QStringLiteral("foo bar\n").repeated(300);
        QTest::newRow("at the very end") << 38 << 0 << "\nfoo";
    }

    void editsCountOnlyTheChangedLinesAgain()
    {
        QFETCH(int, position);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        const QString text = QStringLiteral("foo bar fo\nfoo\nfo\nofoo foo\nbar\nfoo foo");
        const auto document = documentOf(text);
        const TextMatcher matcher(options(QStringLiteral("foo"), QString()));
        DocumentMatches found;
        found.start(document.get(), matcher);
        found.finishNow();

        QTextCursor cursor(document.get());
        cursor.setPosition(position);
        cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
        cursor.insertText(inserted);
        if (inserted.size() < 100)
            QVERIFY(found.isComplete()); // a few lines: counted before the key returns
        countInSlices(found);
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        QCOMPARE(found.knownCount(), all.size());
        QCOMPARE(found.matchesInLines(0, document->blockCount() - 1, 100000), all);
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(found.countBefore(int(all[i].start)), i);

        document->undo();
        countInSlices(found);
        QCOMPARE(found.knownCount(), wholeTextMatches(*document, matcher).size());
    }

    // While counting, the count is a lower bound and the index of a match is
    // known only once every line before it is counted.
    void countingInSlicesIsALowerBound()
    {
        const auto document = documentOf(QStringLiteral("foo\n").repeated(3000));
        const TextMatcher matcher(options(QStringLiteral("foo"), QString()));
        DocumentMatches found;
        found.setSliceMilliseconds(0);
        QSignalSpy first(&found, &DocumentMatches::firstFound);
        found.start(document.get(), matcher, 4 * 2000);
        QCOMPARE(first.size(), 1); // the first slice finds it
        QCOMPARE(first.first().first().value<TextSearch::Found>().match, (TextMatch{8000, 3}));
        QVERIFY(!found.isComplete());
        QVERIFY(found.knownCount() < 3000);
        QCOMPARE(found.countBefore(8000), -1);
        QCOMPARE(TextSearch::countText(-1, found.knownCount(), false),
                 QStringLiteral("共 ≥ %1 处").arg(found.knownCount()));
        QTRY_VERIFY(found.isComplete());
        QCOMPARE(found.knownCount(), 3000);
        QCOMPARE(found.countBefore(8000), 2000);
        QCOMPARE(TextSearch::countText(2000, 3000, true), QStringLiteral("第 2,001 处，共 3,000 处"));
        QCOMPARE(TextSearch::countText(2, 1000, false), QStringLiteral("第 3 处，共 ≥ 1,000 处"));
    }

    // Plain text is looked for in runs of many lines: a match in a later
    // run, and one before the start found after going round the end.
    void firstMatchFarAway()
    {
        const QString lines = QStringLiteral("a line\n").repeated(20000);
        const auto document = documentOf(lines + QStringLiteral("needle\n") + lines + QStringLiteral("x needle"));
        const TextMatcher matcher(options(QStringLiteral("NEEDLE"), QStringLiteral("w")));
        const QList<TextMatch> all = wholeTextMatches(*document, matcher);
        QCOMPARE(all.size(), 2);
        DocumentMatches found;
        for (const auto &[from, expected, wrapped] :
             {std::tuple{0, all[0], false}, std::tuple{int(all[0].start) + 1, all[1], false},
              std::tuple{int(all[1].start) + 1, all[0], true}}) {
            QSignalSpy first(&found, &DocumentMatches::firstFound);
            found.start(document.get(), matcher, from);
            QTRY_COMPARE(first.size(), 1);
            QCOMPARE(first.first().first().value<TextSearch::Found>().match, expected);
            QCOMPARE(first.first().first().value<TextSearch::Found>().wrapped, wrapped);
        }
        QTRY_VERIFY(found.isComplete());
        QCOMPARE(found.knownCount(), 2);
    }

    // A document that goes away (an item removed) stops the search quietly.
    void aDeletedDocumentStopsTheSearch()
    {
        auto document = documentOf(QStringLiteral("foo\n").repeated(3000));
        DocumentMatches found;
        found.setSliceMilliseconds(0);
        found.start(document.get(), TextMatcher(options(QStringLiteral("foo"), QString())));
        document.reset();
        QTest::qWait(20);
        QCOMPARE(found.next(0).match.isValid(), false);
        QCOMPARE(found.countBefore(0), -1);
    }
};

QTEST_MAIN(TestDocumentMatches)
#include "tst_documentmatches.moc"
