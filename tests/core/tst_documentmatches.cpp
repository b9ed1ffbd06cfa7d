#include "core/DocumentMatches.h"
#include "core/TextSearch.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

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
        QTest::newRow("plain ignores case") << "Foo foo\r\nFOO x\nfoo" << "foo" << "";
        QTest::newRow("plain with case") << "Foo foo\r\nFOO x\nfoo" << "foo" << "c";
        QTest::newRow("plain never overlaps") << "aaaa\naaa\n\naa" << "aa" << "";
        QTest::newRow("whole word") << "foo food\n_foo foo_bar\n(foo)" << "foo" << "w";
        QTest::newRow("whole word at line edges") << "xfoo\nfoo\nfoox\nfoo" << "foo" << "w";
        QTest::newRow("Chinese") << "今天的笔记\n笔记本 笔记\r\n无" << "笔记" << "";
        QTest::newRow("regex digits") << "a1 b22\nc333\n\nd4" << "\\d+" << "r";
        QTest::newRow("regex anchors") << "ab\r\nab\rab\nab x" << "^ab$" << "r";
        QTest::newRow("regex dot stops at a break") << "ab\r\ncd\n\ne" << ".+" << "r";
        QTest::newRow("regex empty matches skipped") << "axxb\nxx\n" << "x*" << "r";
        QTest::newRow("regex whitespace at the line end") << "foo \nbar\n o" << "o\\s*" << "r";
        QTest::newRow("regex lookahead sees the break") << "ab\nab x" << "b(?=\\n)" << "r";
        QTest::newRow("regex lookbehind sees the break") << "ab\nab x" << "(?<=\\n)a" << "r";
        QTest::newRow("regex whole word") << "cat concat\ncat." << "cat" << "rw";
        QTest::newRow("regex case") << "Ab ab\nabc AB" << "a." << "rc";
        QTest::newRow("nothing found") << "abc\ndef" << "xyz" << "";
        QTest::newRow("empty lines only") << "\n\n\n" << "a" << "";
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
        for (const auto &[from, expected, wrapped] : {std::tuple{0, all[0], false}, std::tuple{int(all[0].start) + 1, all[1], false},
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
