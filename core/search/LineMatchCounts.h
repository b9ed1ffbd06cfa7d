// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/TextSearch.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <vector>

// How many matches each line of a searched text holds, while some lines are
// not counted yet: the sum so far, the lines still to count, the lines where
// the expression engine gave up, and the splice an edit makes. The find-as-
// you-type searches keep one count per line and never a list of matches.
class LineMatchCounts
{
public:
    // `lines` lines, none counted yet.
    void reset(qsizetype lines);
    void clear() { reset(0); }

    qsizetype size() const { return qsizetype(m_counts.size()); }
    bool empty() const { return m_counts.empty(); }
    // The line's count, -1 while it is not counted.
    qint32 operator[](size_t line) const { return m_counts[line]; }

    void set(qsizetype line, qint32 count, bool engineGaveUp);
    qsizetype known() const { return m_known; }
    qsizetype unknownLines() const { return m_unknownLines; }
    bool engineGaveUp() const { return m_gaveUpLines > 0; }
    // The matches of the lines before `line`, or -1 while one is not counted.
    qsizetype sumBefore(qsizetype line) const;

    // An edit made lines [first, first + oldSpan) into newSpan lines: those
    // are not counted any more, the lines after them move. False, with
    // nothing changed, when the old lines do not lie within the counts.
    bool splice(qsizetype first, qsizetype oldSpan, qsizetype newSpan);

    // The first match at or after `from`, which lies in line `startLine`,
    // going on past the end from the top (wrapped); lines counted as holding
    // none are skipped. matchesOf(line) gives a line's matches in order.
    template<typename MatchesOf>
    TextSearch::Found next(qsizetype startLine, qsizetype from, MatchesOf &&matchesOf) const;
    // The same backwards: the last match before `before`.
    template<typename MatchesOf>
    TextSearch::Found previous(qsizetype startLine, qsizetype before, MatchesOf &&matchesOf) const;

    // Runs step() (true while work is left) for about `budgetMs`, and at
    // least `leastSteps` times unless those take long (a line may cost an
    // expression a lot): even a zero budget moves on. True while work is left.
    template<typename Step>
    static bool workForSlice(int budgetMs, int leastSteps, Step &&step);

private:
    static constexpr qint64 LeastStepsBoundNs = 20'000'000;

    void setGaveUp(qsizetype line, bool gaveUp);

    std::vector<qint32> m_counts; // per line; -1 not counted yet
    std::vector<char> m_gaveUp;   // per line, made once the engine gave up on one
    qsizetype m_gaveUpLines = 0;
    qsizetype m_known = 0;
    qsizetype m_unknownLines = 0;
};

template<typename MatchesOf>
TextSearch::Found LineMatchCounts::next(qsizetype startLine, qsizetype from, MatchesOf &&matchesOf) const
{
    for (const TextMatch &m : matchesOf(startLine))
        if (m.start >= from)
            return {m, false};
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype first = pass == 0 ? startLine + 1 : 0;
        const qsizetype last = pass == 0 ? size() - 1 : startLine;
        for (qsizetype line = first; line <= last; ++line) {
            if (m_counts[size_t(line)] == 0)
                continue;
            const QList<TextMatch> matches = matchesOf(line);
            if (!matches.isEmpty())
                return {matches.first(), pass == 1};
        }
    }
    return {};
}

template<typename MatchesOf>
TextSearch::Found LineMatchCounts::previous(qsizetype startLine, qsizetype before, MatchesOf &&matchesOf) const
{
    const QList<TextMatch> here = matchesOf(startLine);
    for (auto it = here.crbegin(); it != here.crend(); ++it)
        if (it->start < before)
            return {*it, false};
    for (int pass = 0; pass < 2; ++pass) {
        const qsizetype first = pass == 0 ? startLine - 1 : size() - 1;
        const qsizetype last = pass == 0 ? 0 : startLine;
        for (qsizetype line = first; line >= last; --line) {
            if (m_counts[size_t(line)] == 0)
                continue;
            const QList<TextMatch> matches = matchesOf(line);
            if (!matches.isEmpty())
                return {matches.last(), pass == 1};
        }
    }
    return {};
}

template<typename Step>
bool LineMatchCounts::workForSlice(int budgetMs, int leastSteps, Step &&step)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetNs = qint64(budgetMs) * 1000000;
    int steps = 0;
    bool more = true;
    do {
        more = step();
        if (!more)
            break;
        const qint64 elapsed = clock.nsecsElapsed();
        if (elapsed >= budgetNs && (++steps >= leastSteps || elapsed >= LeastStepsBoundNs))
            break;
    } while (true);
    return more;
}
