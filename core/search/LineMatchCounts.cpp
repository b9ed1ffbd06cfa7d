// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/LineMatchCounts.h"

#include <algorithm>

void LineMatchCounts::reset(qsizetype lines)
{
    // Every line starts uncounted (-1), and the gave-up flags are dropped so that they are only
    // built again once the engine gives up on a line.
    m_counts.assign(size_t(lines), -1);
    m_gaveUp = {};
    m_gaveUpLines = 0;
    m_known = 0;
    m_unknownLines = lines;
}

void LineMatchCounts::set(qsizetype line, qint32 count, bool engineGaveUp)
{
    qint32 &slot = m_counts[size_t(line)];
    // A first count shrinks the uncounted tally; a recount takes the old count out of m_known
    // first, so recounting 3 as 5 raises it by 2.
    if (slot < 0)
        --m_unknownLines;
    else
        m_known -= slot;
    slot = count;
    m_known += count;
    setGaveUp(line, engineGaveUp);
}

void LineMatchCounts::setGaveUp(qsizetype line, bool gaveUp)
{
    if (m_gaveUp.empty() && !gaveUp)
        return;
    if (m_gaveUp.empty())
        m_gaveUp.assign(m_counts.size(), 0);
    char &flag = m_gaveUp[size_t(line)];
    // Adds the change in the flag: +1 for false to true, -1 for true to false, 0 otherwise.
    m_gaveUpLines += qsizetype(gaveUp) - qsizetype(flag);
    flag = gaveUp;
}

qsizetype LineMatchCounts::sumBefore(qsizetype line) const
{
    qsizetype before = 0;
    bool unknown = false;
    for (qsizetype i = 0; i < line; ++i) {
        const qint32 c = m_counts[size_t(i)];
        // Adding a -1 would spoil the sum, so any uncounted line turns the result into -1.
        unknown |= c < 0;
        before += c;
    }
    return unknown ? -1 : before;
}

bool LineMatchCounts::splice(qsizetype first, qsizetype oldSpan, qsizetype newSpan)
{
    if (first < 0 || oldSpan < 1 || newSpan < 1 || first + oldSpan > size())
        return false;
    // The old lines leave the totals before resizing, while their slots still hold them.
    for (qsizetype line = first; line < first + oldSpan; ++line) {
        const qint32 c = m_counts[size_t(line)];
        if (c < 0)
            --m_unknownLines;
        else
            m_known -= c;
        setGaveUp(line, false);
    }
    const qsizetype delta = newSpan - oldSpan;
    const auto at = m_counts.begin() + first;
    if (delta > 0)
        m_counts.insert(at, size_t(delta), -1);
    else if (delta < 0)
        m_counts.erase(at, at + (-delta));
    if (!m_gaveUp.empty()) {
        const auto flags = m_gaveUp.begin() + first;
        if (delta > 0)
            m_gaveUp.insert(flags, size_t(delta), 0);
        else if (delta < 0)
            m_gaveUp.erase(flags, flags + (-delta));
    }
    // For first 2, oldSpan 3, newSpan 1, two slots are erased and slot 2 still holds an old count,
    // so it is reset here.
    std::fill(m_counts.begin() + first, m_counts.begin() + first + newSpan, -1);
    m_unknownLines += newSpan;
    return true;
}
