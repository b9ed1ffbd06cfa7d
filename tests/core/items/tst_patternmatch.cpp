// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/PatternMatch.h"

#include <QElapsedTimer>
#include <QtTest>

// PatternMatch::matches tests a whole name against a case-sensitive pattern. "?" takes one
// character, and a surrogate pair counts as one, as the emoji row shows. "*" takes any run,
// including an empty one, and backtracks. "#" takes one digit. "[...]" takes one character from a
// list or range, and "[!...]" takes any character outside it.
class TestPatternMatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Inside brackets, "*", "?", "#" and "[" are literal, a hyphen first or last is literal, and
    // "!" is special only in first place. Outside brackets, "]" and "!" are plain characters. "[]"
    // is skipped, so "a[]b" matches "ab". An unclosed bracket or a reversed range makes matches
    // false.
    void matchesWholeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("expected");
        QTest::newRow("literal") << "abc"
                                 << "abc" << true;
        QTest::newRow("whole name only") << "xabc"
                                         << "abc" << false;
        QTest::newRow("case matters") << "ABC"
                                      << "a?c" << false;
        QTest::newRow("question") << "abc"
                                  << "a?c" << true;
        QTest::newRow("question needs one") << "ac"
                                            << "a?c" << false;
        QTest::newRow("question outside bmp") << QString::fromUtf16(u"a\U0001F600c") << "a?c" << true;
        QTest::newRow("star empty run") << "ac"
                                        << "a*c" << true;
        QTest::newRow("star long run") << "a-long-c"
                                       << "a*c" << true;
        QTest::newRow("star backtracks") << "abcbc"
                                         << "a*bc" << true;
        QTest::newRow("star no match") << "abcb"
                                       << "a*bc" << false;
        QTest::newRow("digit") << "x7"
                               << "x#" << true;
        QTest::newRow("digit refuses letter") << "xa"
                                              << "x#" << false;
        QTest::newRow("list") << "b"
                              << "[abc]" << true;
        QTest::newRow("list miss") << "d"
                                   << "[abc]" << false;
        QTest::newRow("negated list") << "d"
                                      << "[!abc]" << true;
        QTest::newRow("negated list miss") << "a"
                                           << "[!abc]" << false;
        QTest::newRow("range") << "m"
                               << "[a-z]" << true;
        QTest::newRow("range miss") << "M"
                                    << "[a-z]" << false;
        QTest::newRow("hyphen first") << "-"
                                      << "[-a]" << true;
        QTest::newRow("hyphen last") << "-"
                                     << "[a-]" << true;
        // The hyphen right after "!" is a literal in the negated list, so "-" itself is excluded
        // and the match fails.
        QTest::newRow("hyphen after bang") << "-"
                                           << "[!-a]" << false;
        QTest::newRow("literal star in list") << "*"
                                              << "[*]" << true;
        QTest::newRow("star in list is not a star") << "ab"
                                                    << "[*]" << false;
        QTest::newRow("literal question in list") << "?"
                                                  << "[?]" << true;
        QTest::newRow("literal hash in list") << "#"
                                              << "[#]" << true;
        QTest::newRow("literal bracket in list") << "["
                                                 << "[[]" << true;
        QTest::newRow("bang not first is literal") << "!"
                                                   << "[a!]" << true;
        QTest::newRow("closing bracket outside") << "a]"
                                                 << "a]" << true;
        QTest::newRow("bang outside") << "!a"
                                      << "!a" << true;
        QTest::newRow("empty brackets skipped") << "ab"
                                                << "a[]b" << true;
        QTest::newRow("empty name star") << ""
                                         << "*" << true;
        // Ranges work on characters beyond ASCII, so a character lying between the two ends of a
        // CJK range is accepted.
        QTest::newRow("chinese range") << "项"
                                       << "[一-龥]" << true;
        QTest::newRow("unclosed bracket") << "a["
                                          << "a[" << false;
        QTest::newRow("reversed range") << "b"
                                        << "[z-a]" << false;
    }
    void matchesWholeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, expected);
        QCOMPARE(PatternMatch::matches(name, pattern), expected);
    }

    void malformedPatternsAreReported_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("unclosed") << "ab[c";
        QTest::newRow("unclosed negated") << "[!";
        QTest::newRow("reversed range") << "[z-a]";
    }
    // match returns std::nullopt for a malformed pattern, where matches only returns false. The
    // model's search uses this difference to fall back to a substring test.
    void malformedPatternsAreReported()
    {
        QFETCH(QString, pattern);
        QCOMPARE(PatternMatch::match(QStringLiteral("abc"), pattern), std::nullopt);
    }

    // The replace turns 200 stars into "*a" repeated 100 times, then "b" is appended. A name of
    // 5000 'a' never ends in "b", so a matcher that retries every split for every star would take
    // far too long. The check requires an answer within 2 seconds.
    void manyStarsStayFast()
    {
        const QString name(5000, u'a');
        const QString pattern = QString(200, u'*').replace(QStringLiteral("**"), QStringLiteral("*a")) + u'b';
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!PatternMatch::matches(name, pattern));
        QVERIFY2(timer.elapsed() < 2000, "pattern matching must not backtrack exponentially");
    }
};

QTEST_GUILESS_MAIN(TestPatternMatch)
#include "tst_patternmatch.moc"
