// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/FindAllSearch.h"
#include "core/items/ItemModel.h"
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "core/items/TextBuffer.h"
#include "core/search/TextSearch.h"
#include "core/bytes/Utf8Check.h"
#include "core/search/Utf8Matcher.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "start:length" for each match, comma-separated: easy to read in a table.
QString describe(const QList<TextMatch> &matches)
{
    // Matches are joined in list order, so an empty list gives an empty string, which is what the
    // rows expecting no match compare against.
    QStringList parts;
    for (const TextMatch &m : matches)
        parts << QStringLiteral("%1:%2").arg(m.start).arg(m.length);
    return parts.join(u',');
}

// The flag string turns options on by letter: c for case sensitivity, w for whole word and r for a
// regular expression. Other letters are ignored, and an empty string leaves all three off.
FindOptions options(const QString &text, const QString &flags)
{
    FindOptions o;
    o.text = text;
    o.caseSensitive = flags.contains(u'c');
    o.wholeWord = flags.contains(u'w');
    o.regularExpression = flags.contains(u'r');
    return o;
}

// A document with a layout, as every editor's has: only then does it
// report its changes (contentsChange), which the item text follows.
std::unique_ptr<QTextDocument> plainDocument()
{
    auto document = std::make_unique<QTextDocument>();
    // The return value is dropped: the call is made only for its side effect, since QTextDocument
    // creates its default layout the first time it is asked for one.
    document->documentLayout();
    return document;
}

// Shows item `position` the way the editor does: it gets its own document.
QTextDocument *show(ItemModel &model, int position)
{
    // The unique_ptr is moved into the item text, so the caller keeps only a raw pointer and must
    // not delete it. Later searches and replaces for that item work on the returned document.
    return model.text(position).adoptDocument(plainDocument());
}

// Replaces every item of the model in one call, converting the pairs to the vector of std::pair
// that replaceItems takes. Calling it again on a model with a running search acts as a reload (see
// resultsFollowTheItems).
void fill(ItemModel &model, const QList<QPair<QString, QString>> &items)
{
    std::vector<std::pair<QString, QString>> all;
    for (const auto &[name, text] : items)
        all.emplace_back(name, text);
    model.replaceItems(std::move(all));
}

// One find-all hit as read back from the result roles. line is one-based: findAllAcrossItems
// checks it against blockNumber() + 1. position and length are offsets in the editor document,
// where each line break counts as one character.
struct Row {
    QString name;
    int line;
    int position;
    int length;
};

// Every match found in UTF-8, given as offsets in the decoded text.
QList<TextMatch> matchesInUtf8(const Utf8Matcher &matcher, const QByteArray &utf8)
{
    QList<TextMatch> matches;
    // Each search resumes at the previous match's end byte, so matches never overlap. The loop
    // stops at the first invalid match.
    for (Utf8Match m = matcher.findNext(utf8); m.isValid(); m = matcher.findNext(utf8, m.end)) {
        // A byte offset becomes a UTF-16 offset by decoding the bytes before the match and taking
        // the size. For example, in "😀 foo" the match at byte 5 starts at offset 3, because the
        // emoji is four bytes but two UTF-16 units.
        const qsizetype start = Utf8Check::decodeExact(utf8.first(m.start)).size();
        // The length is the decoded size up to the match end minus the start. A match holding
        // multibyte characters therefore gets its length in UTF-16 units, not bytes.
        matches.append({start, Utf8Check::decodeExact(utf8.first(m.end)).size() - start});
    }
    return matches;
}

// What a find-all list shows for each hit, as one string per row.
QStringList shownRows(const FindAllResults &results)
{
    // One string per row, with the fields joined by '|', so that two result lists can be compared
    // whole with every shown role included.
    QStringList rows;
    for (int r = 0; r < results.rowCount(); ++r) {
        const QModelIndex i = results.index(r);
        QStringList fields;
        // The roles are read in a fixed order: item name, line, position, length, the line's shown
        // text, and the match's start and length within that text.
        for (int role :
             {int(FindAllResults::ItemNameRole), int(FindAllResults::LineNumberRole), int(FindAllResults::PositionRole),
              int(FindAllResults::LengthRole), int(FindAllResults::LineTextRole),
              int(FindAllResults::MatchStartInLineRole), int(FindAllResults::MatchLengthInLineRole)})
            fields << i.data(role).toString();
        rows << fields.join(u'|');
    }
    return rows;
}

// Reads the name and the three numeric roles of every row into Row values, so that hits can be
// compared field by field.
QList<Row> rowsOf(const FindAllResults &results)
{
    QList<Row> rows;
    for (int r = 0; r < results.rowCount(); ++r) {
        const QModelIndex i = results.index(r);
        rows.append({i.data(FindAllResults::ItemNameRole).toString(), i.data(FindAllResults::LineNumberRole).toInt(),
                     i.data(FindAllResults::PositionRole).toInt(), i.data(FindAllResults::LengthRole).toInt()});
    }
    return rows;
}

} // namespace

// Each pair of slots below is a Qt data-driven test. The _data slot adds columns and named rows,
// and the slot of the same name runs once per row, reading its values with QFETCH.
class TestTextSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // flags uses the letters read by options(). expected is in describe()'s format: start:length
    // in UTF-16 units.
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags"); // c case, w whole word, r regex
        QTest::addColumn<QString>("expected");
        // Case is ignored by default, so the needle matches all three spellings, at 0, 4 and 8.
        QTest::newRow("plain ignores case") << "Foo foo FOO"
                                            << "foo"
                                            << ""
                                            << "0:3,4:3,8:3";
        QTest::newRow("plain with case") << "Foo foo FOO"
                                         << "foo"
                                         << "c"
                                         << "4:3";
        // Case folding reaches beyond ASCII: the needle matches both words, at 0 and at 6 (after
        // "ÄRGER" and the space).
        QTest::newRow("plain ignores case beyond ASCII") << "ÄRGER ärger"
                                                         << "äRGER"
                                                         << ""
                                                         << "0:5,6:5";
        // U+212A, the Kelvin sign, folds to a lowercase k, so without case sensitivity the
        // three-unit text matches "KEY" whole.
        QTest::newRow("plain, Kelvin sign is a k") << QStringLiteral("\u212Aey") << "KEY"
                                                   << ""
                                                   << "0:3";
        // Offsets count UTF-16 units: 笔记 is found at 0 and again at 4, after the three characters
        // of 笔记本 and a space.
        QTest::newRow("plain with case, Chinese") << "笔记本 笔记"
                                                  << "笔记"
                                                  << "c"
                                                  << "0:2,4:2";
        // The text is eight abc's in a row, 24 units in all. The last one, in capitals at 21, is
        // still found because case is ignored.
        QTest::newRow("plain, long text, matches in every lane and the tail") << "abcabcabcabcabcabcabcABC"
                                                                              << "abc"
                                                                              << ""
                                                                              << "0:3,3:3,6:3,9:3,12:3,15:3,18:3,21:3";
        // A needle longer than the text gives no match rather than reading past the end.
        QTest::newRow("plain needle longer than the text") << "ab"
                                                           << "abc"
                                                           << ""
                                                           << "";
        // Searching resumes after each match's end, so "aaaa" gives two matches, not three.
        QTest::newRow("plain never overlaps") << "aaaa"
                                              << "aa"
                                              << ""
                                              << "0:2,2:2";
        // Underscore counts as a word character, so _foo and foo_bar are rejected, and so is food.
        // That leaves 0 and 23, the foo inside the parentheses.
        QTest::newRow("whole word") << "foo food _foo foo_bar (foo)"
                                    << "foo"
                                    << "w"
                                    << "0:3,23:3";
        // Chinese characters are word characters. The first 笔记, at 3, follows 的 and is rejected;
        // only the one after the space, at 6, stands alone.
        QTest::newRow("whole word, Chinese letters are a word") << "今天的笔记 笔记"
                                                                << "笔记"
                                                                << "w"
                                                                << "6:2";
        // The match at 1 has the letter a before it. The needle's own edge on that side is a
        // space, so the whole-word check still accepts it.
        QTest::newRow("whole word, needle edge not a letter") << "a foo"
                                                              << " foo"
                                                              << "w"
                                                              << "1:4";
        // A plain search never crosses a line break, even when the needle holds the very break the
        // text has.
        QTest::newRow("plain needle with a break finds nothing") << "a\nb"
                                                                 << "a\nb"
                                                                 << ""
                                                                 << "";
        // \d+ takes the longest run at each start: 1 at 1, 22 at 4, and 333 at 8.
        QTest::newRow("regex digits") << "a1 b22 c333"
                                      << "\\d+"
                                      << "r"
                                      << "1:1,4:2,8:3";
        // The r flag alone leaves an expression case-insensitive, so b finds the B at 1.
        QTest::newRow("regex ignores case") << "ABC"
                                            << "b"
                                            << "r"
                                            << "1:1";
        QTest::newRow("regex with case") << "ABC"
                                         << "b"
                                         << "rc"
                                         << "";
        // ^ and $ treat CR LF, a lone CR and a lone LF each as a line end. ab is found at 0, 4, 7
        // and 10; the CR LF pair takes offsets 2 and 3.
        QTest::newRow("regex anchors on every break") << "ab\r\nab\rab\nab"
                                                      << "^ab$"
                                                      << "r"
                                                      << "0:2,4:2,7:2,10:2";
        // . never matches a break character, so .+ stops before the CR LF and starts again at cd,
        // offset 4.
        QTest::newRow("regex dot stops at a break") << "ab\r\ncd"
                                                    << ".+"
                                                    << "r"
                                                    << "0:2,4:2";
        // Each line is matched on its own. \s* could take the CR LF after the second o, but the
        // match there is only the o at 2.
        QTest::newRow("regex never spans lines") << "foo\r\nbar"
                                                 << "o\\s*"
                                                 << "r"
                                                 << "1:1,2:1";
        // An expression that needs a break between o and b finds nothing, because no match crosses
        // a line end.
        QTest::newRow("regex across a break finds nothing") << "foo\r\nbar"
                                                            << "o\\s+b"
                                                            << "r"
                                                            << "";
        // U+2029 counts as a line break like CR and LF, so . cannot match it and b.c finds
        // nothing.
        QTest::newRow("regex paragraph separator is a break") << QStringLiteral("ab\u2029cd") << "b.c"
                                                              << "r"
                                                              << "";
        // Empty matches are dropped: x* matches nothing at 0, then xx at 1, and only the xx is
        // reported.
        QTest::newRow("regex empty matches skipped") << "axxb"
                                                     << "x*"
                                                     << "r"
                                                     << "1:2";
        // With w the expression must stand as a whole word. The cat inside concat, at 7, is
        // rejected; the one before the full stop, at 11, is kept.
        QTest::newRow("regex whole word") << "cat concat cat."
                                          << "cat"
                                          << "rw"
                                          << "0:3,11:3";
        // Whole word picks the alternative that ends on a boundary. foo at 0 is followed by b, so
        // the match is foobar, 0:6.
        QTest::newRow("regex whole word prefers a longer alternative") << "foobar"
                                                                       << "foo|foobar"
                                                                       << "rw"
                                                                       << "0:6";
        // \w matches Chinese characters as well as ASCII letters, so a single match covers all
        // five units.
        QTest::newRow("regex Unicode word class") << "笔记abc"
                                                  << "\\w+"
                                                  << "r"
                                                  << "0:5";
        // The engine gives up on the first line (its match limit): the
        // second line is still searched.
        QTest::newRow("regex, a line the engine gives up on hides no other")
            << QString(30, u'a') + QStringLiteral("b\naaa\n") << "(a+)+$"
            << "r"
            << "32:3";
        // The text is x, a lone high surrogate, y, CR LF and z, at offsets 0, 1, 2, 3 to 4, and 5.
        // The surrogate matches as one character, and neither unit of the CR LF is matched.
        QTest::newRow("regex reads a lone surrogate as one character")
            << QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y\r\nz") << "."
            << "r"
            << "0:1,1:1,2:1,5:1";
        // 😀 takes two units, so a sits at 2 and the second emoji at 3. Empty matches of a? must
        // step past each whole pair rather than stop inside it, and only the a is reported.
        QTest::newRow("regex, an empty match before a pair steps over it") << "😀a😀"
                                                                           << "a?"
                                                                           << "r"
                                                                           << "2:1";
    }

    // The matcher built from the row's options must give the expected list. matchAt must then
    // rebuild each of those matches from its start alone.
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, flags);
        QFETCH(QString, expected);
        const TextMatcher matcher(options(find, flags));
        // An empty error text means the pattern compiled; each row's pattern must compile.
        QVERIFY(matcher.errorText().isEmpty());
        QCOMPARE(describe(matcher.findAll(text)), expected);
        // matchAt agrees with the search at every start it found.
        for (const TextMatch &m : matcher.findAll(text))
            QCOMPARE(matcher.matchAt(text, m.start), m);
    }

    // Each malformed pattern must be rejected when the matcher is built. The last row checks the
    // same with whole word turned on.
    void malformedExpressionIsReportedNotRun_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("wholeWord");
        QTest::newRow("open group") << "(abc" << false;
        QTest::newRow("open class") << "[a-" << false;
        QTest::newRow("bad repeat") << "*a" << false;
        QTest::newRow("trailing backslash") << "a\\" << false;
        QTest::newRow("stray close, whole word") << "a)|(b" << true;
    }

    void malformedExpressionIsReportedNotRun()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, wholeWord);
        FindOptions o = options(pattern, QStringLiteral("r"));
        o.wholeWord = wholeWord;
        const TextMatcher matcher(o);
        // isUsable is false and errorText holds a fixed prefix followed by a detail; the size
        // check ensures the detail is not empty.
        QVERIFY(!matcher.isUsable());
        QVERIFY2(matcher.errorText().startsWith(QStringLiteral("正则表达式有误：")), qPrintable(matcher.errorText()));
        QVERIFY(matcher.errorText().size() > QStringLiteral("正则表达式有误：").size());
        // The searched text holds each bad pattern literally, so an empty result shows the
        // unusable matcher does not fall back to a plain search.
        QVERIFY(matcher.findAll(QStringLiteral("a)|(b (abc [a- *a a\\")).isEmpty());
        QVERIFY(!matcher.matchAt(QStringLiteral("abc"), 0).isValid());

        // The find-all search with the same options must also refuse. finished is counted right
        // after start without running the event loop, so the refusal is reported inside start(),
        // unlike a real search (see searchRunsInSlicesAndRestarts).
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        fill(model, {{QStringLiteral("a"), QStringLiteral("a)|(b (abc")}});
        FindAllSearch search(model);
        QSignalSpy finished(&search, &FindAllSearch::finished);
        search.start(o);
        QCOMPARE(finished.count(), 1);
        // The search reports the matcher's own error text and shows no rows.
        QCOMPARE(search.errorText(), matcher.errorText());
        QCOMPARE(search.results()->rowCount(), 0);
    }

    // from is an offset in the text. expectedStart and wrapped are what next or previous must
    // give, and count is the shown match-of-total text.
    void nextAndPreviousWrap_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expectedStart");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<QString>("count");
        // "ab ab ab": matches at 0, 3 and 6.
        QTest::newRow("next from the start") << true << 0 << 0 << false << "第 1 处，共 3 处";
        // next takes the first match starting at or after from. So 0 gives 0, while 1, inside the
        // first match, gives the match at 3.
        QTest::newRow("next from inside a match") << true << 1 << 3 << false << "第 2 处，共 3 处";
        // No match starts at or after 7, so next wraps to the first match and reports the wrap.
        QTest::newRow("next after the last wraps") << true << 7 << 0 << true << "第 1 处，共 3 处";
        // previous takes the last match starting before from. At 3 the match that starts there is
        // skipped and the one at 0 is taken.
        QTest::newRow("previous before the second") << false << 3 << 0 << false << "第 1 处，共 3 处";
        // Nothing starts before 0, so previous wraps to the last match, at 6.
        QTest::newRow("previous before the first wraps") << false << 0 << 6 << true << "第 3 处，共 3 处";
        // From 8, the end of the text, previous takes the match at 6 with no wrap.
        QTest::newRow("previous from the end") << false << 8 << 6 << false << "第 3 处，共 3 处";
    }

    void nextAndPreviousWrap()
    {
        QFETCH(bool, forward);
        QFETCH(int, from);
        QFETCH(int, expectedStart);
        QFETCH(bool, wrapped);
        QFETCH(QString, count);
        const QString text = QStringLiteral("ab ab ab");
        // AB with no flags ignores case, so it finds all three ab's.
        const TextMatcher matcher(options(QStringLiteral("AB"), {}));
        const QList<TextMatch> all = matcher.findAll(text);
        const TextSearch::Found found = forward ? TextSearch::next(all, from) : TextSearch::previous(all, from);
        QCOMPARE(found.match.start, expectedStart);
        QCOMPARE(found.wrapped, wrapped);
        // indexOf turns the found match back into its index in the list, and countText shows that
        // index one-based: index 0 gives match 1 of 3.
        QCOMPARE(TextSearch::countText(TextSearch::indexOf(all, found.match), all.size()), count);
        if (forward) { // the search without a list agrees
            // findNext searches the text itself from the offset instead of a prepared list. Only
            // the forward direction has such a call here.
            const TextSearch::Found direct = TextSearch::findNext(matcher, text, from);
            QCOMPARE(direct.match, found.match);
            QCOMPARE(direct.wrapped, found.wrapped);
        }
    }

    void nothingFoundSaysSo()
    {
        const TextMatcher matcher(options(QStringLiteral("zz"), {}));
        const QList<TextMatch> none = matcher.findAll(QStringLiteral("ab"));
        // With an empty list neither direction finds anything to wrap to, and both give an invalid
        // match.
        QVERIFY(!TextSearch::next(none, 0).match.isValid());
        QVERIFY(!TextSearch::previous(none, 0).match.isValid());
        QVERIFY(!TextSearch::findNext(matcher, QStringLiteral("ab"), 1).match.isValid());
        // An index of -1 with a total of 0 gives the not-found text.
        QCOMPARE(TextSearch::countText(-1, 0), QStringLiteral("找不到"));
    }

    // The template syntax is checked against "ann@home bob@work": $n and ${n} name numbered
    // groups, ${name} a named group, and $$ a literal dollar.
    void regexReplacementTemplates_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // Text: "ann@home bob@work"
        QTest::newRow("numbered groups") << "(\\w+)@(\\w+)"
                                         << "$2:$1"
                                         << "home:ann work:bob";
        QTest::newRow("whole match") << "\\w+@"
                                     << "<$0>"
                                     << "<ann@>home <bob@>work";
        QTest::newRow("dollar sign") << "(\\w+)@"
                                     << "$$1"
                                     << "$1home $1work";
        QTest::newRow("named group") << "(?<user>\\w+)@\\w+"
                                     << "${user}"
                                     << "ann bob";
        QTest::newRow("braced number") << "(\\w+)@"
                                       << "${1}0"
                                       << "ann0home bob0work";
        // $10 reads as group 10 only when that group exists. With a single group it is $1 followed
        // by a literal 0, giving ann0.
        QTest::newRow("two digits only when that group exists") << "(\\w+)@"
                                                                << "$10"
                                                                << "ann0home bob0work";
        // A reference to a group the pattern lacks is copied into the result as written.
        QTest::newRow("missing group stays literal") << "(\\w+)@"
                                                     << "$7"
                                                     << "$7home $7work";
        // (x)? never takes part in these matches, so $1 is replaced by nothing.
        QTest::newRow("group not taking part is empty") << "(x)?(\\w+)@"
                                                        << "[$1]"
                                                        << "[]home []work";
    }

    void regexReplacementTemplates()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        auto doc = plainDocument();
        doc->setPlainText(QStringLiteral("ann@home bob@work"));
        const TextMatcher matcher(options(pattern, QStringLiteral("r")));
        // replaceAll runs the matcher over the whole document and expands the template once for
        // each match.
        TextSearch::replaceAll(matcher, *doc, replacement);
        QCOMPARE(doc->toPlainText(), expected);
    }

    void replaceAllIsOneUndoStepAndLeavesOtherLinesAlone()
    {
        // The item text mixes CR LF, LF and CR. The document adopted from it shows one block per
        // line.
        ItemText item(QStringLiteral("foo one\r\nnothing\nfoo foo\rlast\r\n"));
        QTextDocument *doc = item.adoptDocument(plainDocument());
        // documentText shows every break as LF (compare the expected text below), so before holds
        // the normalized text, not the stored one.
        const QString before = TextSearch::documentText(*doc);
        const QString untouched = doc->findBlockByNumber(1).text();

        // FOO with no flags finds three foo's: one on the first line and two on the third.
        const int replaced =
            TextSearch::replaceAll(TextMatcher(options(QStringLiteral("FOO"), {})), *doc, QStringLiteral("bar"))
                .replaced;
        QCOMPARE(replaced, 3);
        QCOMPARE(TextSearch::documentText(*doc), QStringLiteral("bar one\nnothing\nbar bar\nlast\n"));
        // Five blocks means four lines plus the empty one after the final CR LF, so no line was
        // merged or split.
        QCOMPARE(doc->blockCount(), 5);
        // The block that had no match keeps exactly the same text.
        QCOMPARE(doc->findBlockByNumber(1).text(), untouched);
        QVERIFY(doc->isModified());

        doc->undo(); // one step takes back every replacement
        QCOMPARE(TextSearch::documentText(*doc), before);
        // No further undo step is left, so the three replacements formed a single step and
        // adopting the document added none.
        QVERIFY(!doc->isUndoAvailable());
        // After the undo, the item's own text has its original mixed breaks again, not the LF-only
        // text of the document.
        QCOMPARE(item.text(), QStringLiteral("foo one\r\nnothing\nfoo foo\rlast\r\n"));
    }

    // A replace in an item whose lines end in different breaks rewrites only
    // the lines it touched: every other line keeps its own break, and the
    // saved file holds exactly those bytes. Items never shown stay as stored.
    void replaceInMixedBreaksSavesUntouchedBreaks_data()
    {
        // stored is the item's text in the file, and expected is what the item must hold after the
        // replace.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // All three break kinds appear, plus an empty line after a CR LF and another after a CR.
        // The replace touches the first, third and last lines, and every break stays as it was.
        QTest::newRow("plain, every break kind") << "foo one\r\nnothing\nfoo foo\rlast\r\n\r\rfoo"
                                                 << "foo"
                                                 << ""
                                                 << "bar"
                                                 << "bar one\r\nnothing\nbar bar\rlast\r\n\r\rbar";
        QTest::newRow("first line untouched") << "keep\nx\r\ny\rx"
                                              << "x"
                                              << ""
                                              << "zz"
                                              << "keep\nzz\r\ny\rzz";
        // The swapped groups make lines longer and shorter, yet each line keeps its break: CR LF
        // after 1=a, LF after 22=b, and CR after c.
        QTest::newRow("regex groups, longer and shorter lines") << "a=1\r\nb=22\nc\rd=333"
                                                                << "(\\w)=(\\d+)"
                                                                << "r"
                                                                << "$2=$1"
                                                                << "1=a\r\n22=b\nc\r333=d";
    }

    void replaceInMixedBreaksSavesUntouchedBreaks()
    {
        QFETCH(QString, stored);
        QFETCH(QString, find);
        QFETCH(QString, flags);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mixed.kvel"));
        // The second item also contains foo but is never shown. The replace therefore leaves it as
        // stored, and it must be saved byte for byte.
        const QString other = QStringLiteral("foo x=1\r\n\nfoo\r");
        writeAll(
            path,
            KvelFormat::pack(KvelFormat::Items{{QStringLiteral("mixed"), stored}, {QStringLiteral("other"), other}}));
        FakePrompts fakePrompts;
        KvelDocument doc(fakePrompts.prompts());
        QVERIFY(doc.load(path));
        // Only item 0 gets a document. The replace runs on it, and the item's text follows the
        // document's changes.
        QTextDocument *shown = show(doc.model(), 0);

        QVERIFY(TextSearch::replaceAll(TextMatcher(options(find, flags)), *shown, replacement).replaced > 0);
        QCOMPARE(doc.model().text(0).text(), expected);
        QVERIFY(doc.save());
        // The saved file must equal the packed form of the expected items byte for byte, the
        // untouched item included.
        QCOMPARE(
            readAll(path),
            KvelFormat::pack(KvelFormat::Items{{QStringLiteral("mixed"), expected}, {QStringLiteral("other"), other}}));
        // The fake prompts recorded no message while loading, replacing or saving.
        QVERIFY(fakePrompts.messages.isEmpty());
    }

    void replaceAllOnUniformBreaksKeepsThem()
    {
        // Every line ends in CR LF, so the replaced lines must keep CR LF as well.
        ItemText item(QStringLiteral("a foo\r\nb\r\nfoo c\r\n"));
        QTextDocument *doc = item.adoptDocument(plainDocument());
        TextSearch::replaceAll(TextMatcher(options(QStringLiteral("foo"), {})), *doc, QStringLiteral("x"));
        QCOMPARE(item.text(), QStringLiteral("a x\r\nb\r\nx c\r\n"));
    }

    void replaceAllWithoutMatchChangesNothing()
    {
        auto doc = plainDocument();
        doc->setPlainText(QStringLiteral("abc"));
        // The flag is cleared so that the check below sees only what replaceAll does.
        doc->setModified(false);
        QCOMPARE(
            TextSearch::replaceAll(TextMatcher(options(QStringLiteral("zz"), {})), *doc, QStringLiteral("y")).replaced,
            0);
        // A replace with no match leaves the modified flag off and adds no undo step.
        QVERIFY(!doc->isModified());
        QCOMPARE(doc->availableUndoSteps(), 0);
    }

    // The selection runs from selectionStart to selectionEnd in "key=1\nkey=22", where the second
    // key starts at 6. An empty expected means nothing may change.
    void replaceSelectionOnlyWhenItIsAMatch_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected"); // empty: nothing replaced
        // Text: "key=1\nkey=22"
        QTest::newRow("plain match") << "KEY"
                                     << "" << 6 << 9 << "k"
                                     << "key=1\nk=22";
        QTest::newRow("plain, case differs") << "KEY"
                                             << "c" << 6 << 9 << "k"
                                             << "";
        // 6 to 10 selects "key=", one character more than the match, so nothing is replaced.
        QTest::newRow("selection longer than a match") << "key"
                                                       << "" << 6 << 10 << "k"
                                                       << "";
        // An empty selection at 6 is not a match.
        QTest::newRow("no selection") << "key"
                                      << "" << 6 << 6 << "k"
                                      << "";
        // 6 to 12 selects key=22, the whole match, and $1 expands to 22.
        QTest::newRow("regex with capture") << "key=(\\d+)"
                                            << "r" << 6 << 12 << "$1=key"
                                            << "key=1\n22=key";
        // 6 to 11 selects key=2, but the expression matches key=22 from 6, so the selection is
        // only part of a match.
        QTest::newRow("regex, selection is part of a match") << "key=\\d+"
                                                             << "r" << 6 << 11 << "x"
                                                             << "";
    }

    void replaceSelectionOnlyWhenItIsAMatch()
    {
        QFETCH(QString, find);
        QFETCH(QString, flags);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        auto doc = plainDocument();
        doc->setPlainText(QStringLiteral("key=1\nkey=22"));
        doc->setModified(false);
        QTextCursor cursor(doc.get());
        cursor.setPosition(selectionStart);
        cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
        const bool replaced = TextSearch::replaceSelection(TextMatcher(options(find, flags)), cursor, replacement);
        // The return value says whether a replace happened, and the modified flag must agree with
        // it.
        QCOMPARE(replaced, !expected.isEmpty());
        QCOMPARE(doc->toPlainText(), expected.isEmpty() ? QStringLiteral("key=1\nkey=22") : expected);
        QCOMPARE(doc->isModified(), replaced);
    }

    // Stored items with CR LF, CR and LF breaks, an item shown and edited,
    // one shown and untouched: every hit's line and position must land on
    // the match in the editor document the item has (or would get).
    void findAllAcrossItems()
    {
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        // The items sit at positions 0 to 4: crlf, edited, none, mixed, shown. none has no hit, so
        // the summary counts four items.
        fill(model,
             {{QStringLiteral("crlf"), QStringLiteral("x foo\r\n\r\nfoo\r\n")},
              {QStringLiteral("edited"), QStringLiteral("foo stored\r\n")},
              {QStringLiteral("none"), QStringLiteral("nothing\r\n")},
              {QStringLiteral("mixed"), QStringLiteral("a\rb\nfoo\r\nc\r\rfoo foo")},
              {QStringLiteral("shown"), QStringLiteral("l1\r\nl2 foo")}});
        QTextDocument *edited = show(model, 1);
        QTextCursor(edited).insertText(QStringLiteral("one\nFoo two\n")); // "one / Foo two / foo stored"
        // Item 4 is shown but left unchanged.
        show(model, 4);

        FindAllSearch search(model);
        QSignalSpy finished(&search, &FindAllSearch::finished);
        search.start(options(QStringLiteral("foo"), {}));
        // The search runs from the event loop, so the test waits for finished.
        QVERIFY(finished.wait(5000));
        const QList<Row> rows = rowsOf(*search.results());
        const QList<Row> expected = {
            {QStringLiteral("crlf"), 1, 2, 3},   {QStringLiteral("crlf"), 3, 7, 3},
            {QStringLiteral("edited"), 2, 4, 3}, {QStringLiteral("edited"), 3, 12, 3},
            {QStringLiteral("mixed"), 3, 4, 3},  {QStringLiteral("mixed"), 6, 11, 3},
            {QStringLiteral("mixed"), 6, 15, 3}, {QStringLiteral("shown"), 2, 6, 3},
        };
        QCOMPARE(rows.size(), expected.size());
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(rows[r].name, expected[r].name);
            QCOMPARE(rows[r].line, expected[r].line);
            QCOMPARE(rows[r].position, expected[r].position);
            QCOMPARE(rows[r].length, expected[r].length);
        }
        // Eight hits in four items.
        QCOMPARE(search.results()->summaryText(), QStringLiteral("4 项中共 8 处"));

        // Each location selects the match in the document the editor shows,
        // on the block the line number names.
        for (int r = 0; r < rows.size(); ++r) {
            const FindAllResults::Location at = search.results()->location(r);
            // A shown item is checked in its own document. An unshown item is checked in a fresh
            // document built from its text, standing in for the document the editor would give it.
            QTextDocument *doc =
                model.text(at.itemPosition).hasDocument() ? model.text(at.itemPosition).document() : nullptr;
            std::unique_ptr<QTextDocument> fresh;
            if (!doc) {
                fresh = plainDocument();
                fresh->setPlainText(model.text(at.itemPosition).text());
                doc = fresh.get();
            }
            QTextCursor cursor(doc);
            cursor.setPosition(at.position);
            cursor.setPosition(at.position + at.length, QTextCursor::KeepAnchor);
            // toLower is needed because one hit in the edited item is Foo.
            QCOMPARE(cursor.selectedText().toLower(), QStringLiteral("foo"));
            // blockNumber is zero-based, while the row's line is one-based.
            QCOMPARE(cursor.block().blockNumber() + 1, rows[r].line);
        }
    }

    // Items edited in the own view are searched in their buffers, in the
    // bytes for plain text and decoded for an expression: each hit's offset
    // is the match's position in the buffer and its line the buffer's.
    void findAllInEditedBuffers_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::newRow("plain, in the bytes") << "foo"
                                             << "";
        QTest::newRow("expression, decoded") << "f[o]o"
                                             << "r";
    }
    void findAllInEditedBuffers()
    {
        QFETCH(QString, find);
        QFETCH(QString, flags);
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        fill(model,
             {{QStringLiteral("edited"), QStringLiteral("foo\r\n😀 foo\rx\n")},
              {QStringLiteral("untouched"), QStringLiteral("a\r\nfoo")}});
        // textBuffer() gives the item's editable buffer. After the two inserts the buffer holds
        // "中😀\r\nFoo\r\r\nfoo\r\n😀 foo\rx\nend foo".
        TextBuffer *edited = model.text(0).textBuffer();
        edited->insert(0, u"中😀\r\nFoo\r\r\n");
        edited->insert(edited->size(), u"end foo");
        // The second item gets a buffer too, but it is never changed.
        model.text(1).textBuffer();

        FindAllSearch search(model);
        QSignalSpy finished(&search, &FindAllSearch::finished);
        search.start(options(find, flags));
        QVERIFY(finished.wait(5000));
        const QList<std::pair<int, TextBuffer::Position>> expected = {
            {0, {1, 0}}, {0, {3, 0}}, {0, {4, 3}}, {0, {6, 4}}, {1, {1, 0}},
        };
        // Five hits: four in the edited buffer and one in the untouched one.
        QCOMPARE(search.results()->hitCount(), expected.size());
        for (int r = 0; r < expected.size(); ++r) {
            const FindAllResults::Location at = search.results()->location(r);
            QCOMPARE(at.itemPosition, expected[r].first);
            const TextBuffer &buffer = *model.text(at.itemPosition).textBuffer();
            // lineColumn maps each hit's offset in the buffer back to the expected line and
            // column.
            QCOMPARE(buffer.lineColumn(at.offset), expected[r].second);
            // toLower is needed because one hit is the Foo inserted at the start.
            QCOMPARE(buffer.toString().mid(at.offset, at.length).toLower(), QStringLiteral("foo"));
            const QModelIndex row = search.results()->index(r);
            // The row's line number is one more than the buffer's zero-based line, and its line
            // text is the buffer's line.
            QCOMPARE(row.data(FindAllResults::LineNumberRole).toInt(), expected[r].second.line + 1);
            QCOMPARE(row.data(FindAllResults::LineTextRole).toString(), buffer.lineText(expected[r].second.line));
        }
    }

    // Searching must not create documents, mark a document modified or rewrite stored text.
    void searchingChangesNothing()
    {
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        fill(model,
             {{QStringLiteral("a"), QStringLiteral("foo\r\nbar\n")},
              {QStringLiteral("b"), QStringLiteral("foo\rfoo")},
              {QStringLiteral("c"), QStringLiteral("foo")}});
        QTextDocument *shown = show(model, 1);
        // The revision changes with each edit, so an equal revision afterwards means neither
        // search changed the shown document.
        const int revision = shown->revision();

        FindAllSearch search(model);
        search.start(options(QStringLiteral("fo+"), QStringLiteral("r")));
        // finishNow runs the rest of the search at once, without the event loop.
        search.finishNow();
        // fo+ finds foo once in a, twice in b (on either side of the lone CR), and once in c.
        QCOMPARE(search.results()->hitCount(), 4);
        // The result of findNext is ignored; only its side effects are checked below.
        TextSearch::findNext(TextMatcher(options(QStringLiteral("foo"), {})), TextSearch::documentText(*shown), 0);

        // Items a and c still have no document after both searches.
        QVERIFY(!model.text(0).hasDocument());
        QVERIFY(!model.text(2).hasDocument());
        QVERIFY(!shown->isModified());
        QCOMPARE(shown->revision(), revision);
        QCOMPARE(model.text(0).text(), QStringLiteral("foo\r\nbar\n"));
        QCOMPARE(model.text(1).text(), QStringLiteral("foo\rfoo"));
    }

    void searchRunsInSlicesAndRestarts()
    {
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        QList<QPair<QString, QString>> items;
        // Fifty items with the same text, so each item yields exactly one hit for either word.
        for (int i = 0; i < 50; ++i)
            items.append({QStringLiteral("item%1").arg(i), QStringLiteral("alpha beta")});
        fill(model, items);
        FindAllSearch search(model);
        search.setSliceMilliseconds(0); // one item per slice
        QSignalSpy progress(&search, &FindAllSearch::progress);
        QSignalSpy finished(&search, &FindAllSearch::finished);

        search.start(options(QStringLiteral("alpha"), {}));
        QCOMPARE(search.results()->rowCount(), 0); // nothing runs inside start()
        // One pass of the event loop runs some slices: there are results, but not all 50, and the
        // search is still running.
        QCoreApplication::processEvents();
        QVERIFY(search.isRunning());
        QVERIFY(search.results()->rowCount() > 0);
        QVERIFY(search.results()->rowCount() < 50);

        search.start(options(QStringLiteral("beta"), {})); // the search text changed
        QVERIFY(finished.wait(5000));
        // Only one finished signal: the alpha search, dropped by the restart, never reported an
        // end.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(search.results()->hitCount(), 50);
        // beta starts after "alpha " and its space, at 6.
        QCOMPARE(search.results()->index(0).data(FindAllResults::PositionRole).toInt(), 6);
        // There is at least one progress signal for each item, and the last one carries 50.
        QVERIFY(progress.count() >= 50);
        QCOMPARE(progress.last().at(0).toInt(), 50);
    }

    // A long item is searched a step at a time, slices apart, and its hits
    // are those of one search through it: across the steps' edges too.
    void aLongItemIsSearchedInSteps_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("stored");
        QTest::newRow("expression, decoded") << "[^,\r\n]+"
                                             << "r" << false;
        QTest::newRow("plain text, decoded") << "be"
                                             << "" << false;
        QTest::newRow("plain text, stored bytes") << "be"
                                                  << "" << true;
    }
    void aLongItemIsSearchedInSteps()
    {
        QFETCH(QString, find);
        QFETCH(QString, flags);
        QFETCH(bool, stored);
        // 1.35 MB: short lines with CR LF, then one line of 600,000 characters.
        QString text = QStringLiteral("alpha,beta,笔记 gamma\r\n").repeated(30000);
        text += QStringLiteral("be,").repeated(200000) + QStringLiteral("\nend be");
        const KvelFormat::Items items{{QStringLiteral("long"), text}};
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        // When stored is true, the item is loaded from packed bytes as a file load would load it,
        // so its bytes are searched. Otherwise it is held as a string.
        if (stored)
            model.replaceItems(KvelFormat::parseStored(KvelFormat::pack(items)).items);
        else
            model.replaceItems(KvelFormat::Items(items));
        FindAllSearch search(model);
        search.setSliceMilliseconds(0); // one step per slice
        QSignalSpy finished(&search, &FindAllSearch::finished);
        search.start(options(find, flags));
        // After one slice the search must still be running, because a single step does not cover
        // the text.
        QCoreApplication::processEvents();
        QVERIFY(search.isRunning());
        QVERIFY(finished.wait(20000));

        // The hits of one search through the text, counted here.
        const QList<TextMatch> all = TextMatcher(options(find, flags)).findAll(text);
        const FindAllResults &results = *search.results();
        QCOMPARE(results.hitCount(), int(all.size()));
        int line = 1, crlf = 0;
        qsizetype at = 0;
        for (int row = 0; row < results.hitCount(); ++row) {
            // at never moves back, because the hits are in text order and row r must be the r-th
            // match.
            for (; at < all[row].start; ++at) {
                line += text[at] == u'\n' ? 1 : 0;
                crlf += text[at] == u'\r' ? 1 : 0;
            }
            const QModelIndex hit = results.index(row);
            QCOMPARE(hit.data(FindAllResults::LineNumberRole).toInt(), line);
            QCOMPARE(hit.data(FindAllResults::PositionRole).toInt(), int(all[row].start) - crlf);
            QCOMPARE(hit.data(FindAllResults::LengthRole).toInt(), int(all[row].length));
        }
    }

    void resultsFollowTheItems()
    {
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        fill(model,
             {{QStringLiteral("a"), QStringLiteral("x")},
              {QStringLiteral("b"), QStringLiteral("x x")},
              {QStringLiteral("c"), QStringLiteral("x")}});
        FindAllSearch search(model);
        FindAllResults &results = *search.results();
        search.start(options(QStringLiteral("x"), {}));
        search.finishNow();
        // x occurs once in a, twice in b, and once in c.
        QCOMPARE(results.summaryText(), QStringLiteral("3 项中共 4 处"));

        model.setCurrentPosition(1);
        // Removing b drops its two hits. c moves from position 2 to 1, and its hit follows it.
        model.removeCurrent();
        QCOMPARE(results.summaryText(), QStringLiteral("2 项中共 2 处"));
        QCOMPARE(results.location(1).itemPosition, 1);
        QCOMPARE(results.index(1).data(FindAllResults::ItemNameRole).toString(), QStringLiteral("c"));

        // commitRename renames the current item, which after the removal is c at position 1, and
        // the row's name updates at once.
        model.commitRename(QStringLiteral("renamed"));
        QCOMPARE(results.index(1).data(FindAllResults::ItemNameRole).toString(), QStringLiteral("renamed"));

        // A reload searches the new texts again.
        QSignalSpy finished(&search, &FindAllSearch::finished);
        // Replacing all items starts the search again with the same options, without another call
        // to start.
        fill(model, {{QStringLiteral("n"), QStringLiteral("x x x")}});
        QVERIFY(finished.wait(5000));
        QCOMPARE(results.summaryText(), QStringLiteral("1 项中共 3 处"));
    }

    void lineTextIsCutAroundTheMatch_data()
    {
        QTest::addColumn<QString>("text");
        // lineText is what the row shows, and matchStart is the match's offset within that shown
        // text.
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<int>("matchStart");
        // 300 a's, then HIT at 300, then 300 b's.
        const QString longLine = QString(300, u'a') + QStringLiteral("HIT") + QString(300, u'b');
        // A short line is shown whole, leading spaces included, with HIT at 6.
        QTest::newRow("short line whole") << "one\r\n  two HIT three\r\nfour"
                                          << "  two HIT three" << 6;
        // The shown text keeps 40 characters before the match and 200 characters in all, marking
        // each cut side with an ellipsis. The match therefore starts at 41.
        QTest::newRow("long line cut both sides") << longLine
                                                  << QStringLiteral("…") + QString(40, u'a') + QStringLiteral("HIT")
                + QString(157, u'b') + QStringLiteral("…")
                                                  << 41;
        // Near the line's start nothing is cut before the match, and the 200 kept characters end
        // after 196 c's.
        QTest::newRow("long line, match near its start")
            << QStringLiteral("xHIT") + QString(300, u'c')
            << QStringLiteral("xHIT") + QString(196, u'c') + QStringLiteral("…") << 1;
    }

    void lineTextIsCutAroundTheMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, lineText);
        QFETCH(int, matchStart);
        FakePrompts fakePrompts;
        ItemModel model(fakePrompts);
        fill(model, {{QStringLiteral("a"), text}});
        FindAllSearch search(model);
        // Case-sensitive, so only the capitals HIT match.
        search.start(options(QStringLiteral("HIT"), QStringLiteral("c")));
        search.finishNow();
        const QModelIndex hit = search.results()->index(0);
        QCOMPARE(hit.data(FindAllResults::LineTextRole).toString(), lineText);
        QCOMPARE(hit.data(FindAllResults::MatchStartInLineRole).toInt(), matchStart);
        QCOMPARE(hit.data(FindAllResults::MatchLengthInLineRole).toInt(), 3);
    }

    // A loaded file's texts are searched in their UTF-8 bytes where that
    // gives the same answers; every row compares them with the decoding
    // search on the same text. `bytes` says whether the bytes are searched.
    void storedBytesGiveTheDecodedAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("flags"); // c case, w whole word, r regex
        // bytes says whether the byte matcher can be used for the row's search.
        QTest::addColumn<bool>("bytes");
        QTest::newRow("ASCII ignores case") << "Foo foo FOO\r\nfoO"
                                            << "foo"
                                            << "" << true;
        QTest::newRow("ASCII with case") << "Foo foo FOO\r\nfoO"
                                         << "foo"
                                         << "c" << true;
        QTest::newRow("Kelvin sign in the text is a k") << QStringLiteral("\u212Aey key KEY") << "key"
                                                        << "" << true;
        QTest::newRow("Kelvin sign in the needle")
            << QStringLiteral("KEY key \u212Aey") << QStringLiteral("\u212Aey") << "" << true;
        QTest::newRow("Kelvin sign with case is not a k") << QStringLiteral("\u212Aey key") << "key"
                                                          << "c" << true;
        QTest::newRow("long s") << QStringLiteral("\u017F s S sun \u017Fun") << "SUN"
                                << "" << true;
        QTest::newRow("two ASCII letters in any case") << "eNd_END end\r\neN\nxEnD-e"
                                                       << "End"
                                                       << "" << true;
        QTest::newRow("a long s second") << QStringLiteral("a\u017Fk AS aS a\u017F") << "as"
                                         << "" << true;
        QTest::newRow("a Kelvin sign second") << QStringLiteral("a\u212Ay AKY aky") << "aky"
                                              << "" << true;
        QTest::newRow("a digit second") << "x1 X1 x11\r\nX"
                                        << "x1"
                                        << "" << true;
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130stanbul istanbul ISTANBUL") << "istanbul"
                                          << "" << true;
        QTest::newRow("dotless i") << QStringLiteral("\u0131 I i \u0130") << QStringLiteral("\u0131") << "" << true;
        QTest::newRow("umlauts") << "ÄRGER ärger Ärger"
                                 << "äRGER"
                                 << "" << true;
        QTest::newRow("umlauts with case") << "ÄRGER ärger Ärger"
                                           << "ärger"
                                           << "c" << true;
        QTest::newRow("sigma in three forms") << "ΣΟΦΟΣ σοφος σοφοσ"
                                              << "σοφος"
                                              << "" << true;
        QTest::newRow("sharp s") << QStringLiteral("Straße STRASSE strasse STRA\u1E9EE") << "straße"
                                 << "" << true;
        QTest::newRow("theta in four forms")
            << QStringLiteral("\u03B8 \u0398 \u03D1 \u03F4") << QStringLiteral("\u03B8") << "" << true;
        QTest::newRow("micro sign and mu")
            << QStringLiteral("\u00B5 \u03BC \u039C") << QStringLiteral("\u039C") << "" << true;
        QTest::newRow("angstrom sign")
            << QStringLiteral("\u212B \u00E5 \u00C5") << QStringLiteral("\u00E5") << "" << true;
        QTest::newRow("full width") << "ＡＢＣ ａｂｃ abc Ａｂｃ"
                                    << "ａｂｃ"
                                    << "" << true;
        QTest::newRow("Chinese") << "今天的笔记\r\n笔记本 笔 记"
                                 << "笔记"
                                 << "" << true;
        QTest::newRow("Chinese with case") << "今天的笔记\r\n笔记本 笔 记"
                                           << "笔记"
                                           << "c" << true;
        QTest::newRow("emoji inside the needle") << "a😀b A😀B a😀 b"
                                                 << "a😀b"
                                                 << "" << true;
        // With case ignored and an emoji first in the needle, the bytes are not searched; with
        // case on (next row) they are.
        QTest::newRow("emoji starts the needle") << "😀x 😀X x"
                                                 << "😀x"
                                                 << "" << false;
        QTest::newRow("emoji starts the needle, with case") << "😀x 😀X x"
                                                            << "😀x"
                                                            << "c" << true;
        // The needle is half a surrogate pair, which UTF-8 cannot hold, so only the decoding
        // search runs.
        QTest::newRow("half an emoji, with case") << "😀 x" << QStringLiteral("\xD83D") << "c" << false;
        QTest::newRow("emoji before the match shift its offset") << "😀😀\r\n😀 foo 𝐀 FOO"
                                                                 << "FOO"
                                                                 << "" << true;
        QTest::newRow("byte-order mark stays a character") << QStringLiteral("\uFEFFfoo\nfoo") << "foo"
                                                           << "" << true;
        QTest::newRow("every kind of break") << QStringLiteral("a\rfoo\nb\r\nfoo\u2029foo\u2028foo\r\rfoo") << "foo"
                                             << "" << true;
        QTest::newRow("other three-byte punctuation is no break") << QStringLiteral("\u2014foo\u2026\u2028foo") << "foo"
                                                                  << "" << true;
        QTest::newRow("match at the very end") << "xx\r\nyy foo"
                                               << "FOO"
                                               << "" << true;
        QTest::newRow("Chinese match at the very end") << "abc 笔记"
                                                       << "笔记"
                                                       << "" << true;
        QTest::newRow("needle cut off by the end") << "abc fo"
                                                   << "foo"
                                                   << "" << true;
        // A needle that holds a break is never searched in the bytes.
        QTest::newRow("needle across a break") << "ab\r\ncd ab cd"
                                               << "b\r\nc"
                                               << "" << false;
        QTest::newRow("needle cannot skip a break") << "ab\r\ncd"
                                                    << "bc"
                                                    << "" << true;
        QTest::newRow("matches never overlap") << "aaaaa AAAA"
                                               << "aa"
                                               << "" << true;
        QTest::newRow("long text, matches on every block edge")
            << QStringLiteral("第一 Notes, ").repeated(9) + QStringLiteral("NOTES") << "notes"
            << "" << true;
        // Whole word and expression searches are both left to the decoding search.
        QTest::newRow("whole word is decoded") << "foo food Foo"
                                               << "foo"
                                               << "w" << false;
        QTest::newRow("expression is decoded") << "a1 b22"
                                               << "\\d+"
                                               << "r" << false;
    }

    void storedBytesGiveTheDecodedAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, flags);
        QFETCH(bool, bytes);
        const TextMatcher matcher(options(find, flags));
        // Utf8Matcher is built from the decoding matcher, and isUsable tells whether it can stand
        // in for it.
        const Utf8Matcher byteMatcher(matcher);
        QCOMPARE(byteMatcher.isUsable(), bytes);
        // Where it can, its matches, converted to UTF-16 offsets, must equal the decoding
        // matcher's list.
        if (bytes)
            QCOMPARE(describe(matchesInUtf8(byteMatcher, text.toUtf8())), describe(matcher.findAll(text)));

        // The whole find-all list: items held as strings are searched
        // decoded, the same items loaded from a file in their bytes.
        const KvelFormat::Items items = {{QStringLiteral("plain"), text},
                                         {QStringLiteral("shifted"), QStringLiteral("😀\u2029x\r\n") + text},
                                         {QStringLiteral("twice"), text + QStringLiteral("\r\n") + text}};
        FakePrompts fakePrompts;
        ItemModel decoded(fakePrompts), stored(fakePrompts);
        decoded.replaceItems(KvelFormat::Items(items));
        // Packing and then parsing holds the items as stored bytes, as a loaded file would.
        // decoded holds the same items as strings.
        stored.replaceItems(KvelFormat::parseStored(KvelFormat::pack(items)).items);
        // The first stored item must really be held as a stored slice; otherwise the comparison
        // would only set two decoding searches against each other.
        QVERIFY(stored.text(0).storedSlice() != nullptr);
        FindAllSearch decodedSearch(decoded), storedSearch(stored);
        decodedSearch.start(options(find, flags));
        decodedSearch.finishNow();
        storedSearch.start(options(find, flags));
        storedSearch.finishNow();
        // Every shown role of every row must agree between the two lists, and so must the
        // summaries.
        QCOMPARE(shownRows(*storedSearch.results()), shownRows(*decodedSearch.results()));
        QCOMPARE(storedSearch.results()->summaryText(), decodedSearch.results()->summaryText());
        // Searching the bytes decodes nothing that was not shown.
        QVERIFY(!stored.text(0).hasDocument());
    }
};

// QTEST_MAIN provides main(). It creates the application object that the event-loop checks need
// and runs each private slot in turn.
QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
