// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

private:
    void setGaveUp(qsizetype line, bool gaveUp);

    std::vector<qint32> m_counts; // per line; -1 not counted yet
    std::vector<char> m_gaveUp;   // per line, made once the engine gave up on one
    qsizetype m_gaveUpLines = 0;
    qsizetype m_known = 0;
    qsizetype m_unknownLines = 0;
};
