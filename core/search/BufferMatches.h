// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/TextBuffer.h"
#include "core/search/LineMatchCounts.h"
#include "core/search/TextMatcher.h"
#include "core/search/TextSearch.h"
#include "core/search/Utf8Matcher.h"

#include <QObject>
#include <QTimer>
#include <vector>

// The matches of a find-as-you-type search in a TextBuffer, the own text
// view's text, as DocumentMatches finds them in an editor document: a new
// search looks for its first match from a position onwards (wrapping) and
// stops there; the matches of every line are then counted in slices of a few
// milliseconds from a zero timer, the count a lower bound meanwhile. Only
// counts per line are kept. An edit (reported with textChanged()) counts
// again only the lines it changed and shifts the rest.
//
// Plain text that Utf8Matcher can search is looked for and counted in the
// buffer's bytes in place, a step of about a megabyte at a time, a match's
// byte offset becoming a position and a line by the buffer's index. Other
// searches (regular expressions, whole words) read one decoded line at a
// time, as TextMatcher's rule says a match never crosses a line; a regular
// expression sees a "\n" before and after its line, as in the document.
//
// Positions are the buffer's UTF-16 offsets (a CR LF is two), lines its
// lines; the matches of a line are those DocumentMatches finds in the
// document's block of the same text.
class BufferMatches : public QObject
{
    Q_OBJECT

public:
    explicit BufferMatches(QObject *parent = nullptr);

    // Starts over on `buffer` (null: no search). With `seekFrom` >= 0 the
    // first match at or after it (else the first one, wrapped) is looked for
    // first and reported by firstFound(). The first slice runs before this
    // returns, so a short text is searched and counted at once.
    void start(const TextBuffer *buffer, const TextMatcher &matcher, qsizetype seekFrom = -1);
    void stop();
    // The buffer changed by `change` (each edit, undo and redo must be told).
    void textChanged(const TextChange &change);
    // Counts everything again when the buffer changed without a word (an
    // import replacing the text, say).
    void catchUp();

    const TextBuffer *buffer() const { return m_buffer; }
    bool isCounting() const { return m_timer.isActive(); }
    bool isComplete() const { return m_buffer && m_counts.unknownLines() == 0; }
    bool isSeeking() const { return m_seekFrom >= 0; }
    qsizetype knownCount() const { return m_counts.known(); }
    bool engineGaveUp() const { return m_counts.engineGaveUp(); }
    // The matches before `position`, or -1 while a line before it is not
    // counted yet.
    qsizetype countBefore(qsizetype position) const;
    bool isMatch(TextMatch match) const;
    TextSearch::Found next(qsizetype from) const;
    TextSearch::Found previous(qsizetype before) const;
    // The matches that touch positions [from, to], at most `limit`: the
    // marks of what is seen (a long line only where it is seen).
    QList<TextMatch> matchesBetween(qsizetype from, qsizetype to, int limit) const;
    // Every match of one line, and whether the expression engine gave up
    // on it.
    QList<TextMatch> lineMatches(qsizetype line, bool *gaveUp = nullptr) const;
    // A line of `buffer` as `matcher` reads it (see
    // TextSearch::lineForMatcher); `offset` is where its text starts in it.
    static QString lineForMatcher(const TextBuffer &buffer, qsizetype line, const TextMatcher &matcher,
                                  qsizetype *offset);

    // What replacing every match gives: [from, to) of the text becomes
    // `text` (one edit, one undo step), or `result` says why nothing is
    // replaced (no match, larger than `largestUtf8Bytes`, an expression
    // that gave up on a line). Counts whatever is left first.
    struct Replacement {
        TextSearch::ReplaceAllResult result;
        qsizetype from = 0;
        qsizetype to = 0;
        QString text;
    };
    Replacement replaceAll(const QString &replaceText, qsizetype largestUtf8Bytes);
    // Lines holding a match, or not counted yet.
    bool mayHoldMatches(qsizetype line) const { return m_counts[size_t(line)] != 0; }

    void finishNow();
    void setSliceMilliseconds(int ms) { m_sliceMs = ms; }

Q_SIGNALS:
    void firstFound(TextSearch::Found found);
    void countChanged();

private:
    void runSlice();
    bool workOnce();
    void seekInBytes();
    void seekInLine();
    void seekGoesOn(qsizetype line);
    void found(TextMatch match);
    void countInBytes(qsizetype line);
    void countLine(qsizetype line);
    void forgetCounts();
    void restartSeek();
    void setCount(qsizetype line, qint32 count, bool gaveUp = false);
    void moveLinesAfterEdit(qsizetype first, qsizetype oldSpan, qsizetype delta);
    qsizetype lineOf(qsizetype position) const;

    const TextBuffer *m_buffer = nullptr;
    quint64 m_revision = 0;
    TextMatcher m_matcher;
    Utf8Matcher m_bytesMatcher; // usable: plain text searched in the bytes
    LineMatchCounts m_counts;
    qsizetype m_nextLine = 0;
    qsizetype m_seekFrom = -1; // -1: not looking for a first match
    qsizetype m_seekStartLine = 0;
    qsizetype m_seekLine = 0;
    bool m_seekWrapped = false;
    // The first-match search in the bytes: where it goes on, and the byte of
    // m_seekFrom.
    qsizetype m_seekAt = 0;
    qsizetype m_seekByte = 0;
    // The matches of the last long line searched, while the text is the same.
    struct LongLine {
        qsizetype line = -1;
        quint64 revision = 0;
        QList<TextMatch> matches;
        bool gaveUp = false;
    };
    mutable LongLine m_longLine;
    QTimer m_timer;
    int m_sliceMs = 4;
};
