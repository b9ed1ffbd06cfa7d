// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemText.h"
#include "core/search/LineMatchCounts.h"
#include "core/search/TextMatcher.h"
#include "core/search/TextSearch.h"
#include "core/search/Utf8Matcher.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <optional>
#include <vector>

// The matches of a find-as-you-type search in a shown item's document,
// found block by block so that no search copies the whole text. A new
// search looks for its first match from a position onwards (wrapping) and
// stops there; the matches of every line are then counted in slices of a few
// milliseconds from a zero timer, and meanwhile the count is a lower bound.
// Only counts per line are kept, never a list of every match. An edit of the
// document counts again only the lines it changed and shifts the rest.
//
// When the document still holds exactly a loaded text's stored bytes, the
// first match of plain text is looked for in those bytes in place (no
// decoding, no text cursor), and its byte offset becomes a document position
// by counting the characters before it; the lines' matches are counted
// there too, line breaks counted between them. Any edit goes back to the
// document.
//
// Each line is searched alone, as TextMatcher's rule says a match never
// crosses a line; the matches, counts and the next and previous match are
// those that TextMatcher::findAll gives on TextSearch::documentText.
class DocumentMatches : public QObject
{
    Q_OBJECT

public:
    explicit DocumentMatches(QObject *parent = nullptr);

    // Starts over on `document` (null: no search). With `seekFrom` >= 0 the
    // first match at or after it (else the first one, wrapped) is looked for
    // first and reported by firstFound(). The first slice runs before this
    // returns, so a short text is searched and counted at once. `stored`,
    // when given, is the UTF-8 the document was filled with and still holds
    // unchanged (ItemText::storedSlice() of a filled, unedited item).
    void start(QTextDocument *document, const TextMatcher &matcher, int seekFrom = -1,
               const Utf8Slice *stored = nullptr);
    void stop();

    // The document searched, null when none is.
    QTextDocument *document() const { return m_document; }
    bool isCounting() const { return m_timer.isActive(); }
    bool isComplete() const { return m_document && m_counts.unknownLines() == 0; }
    bool isSeeking() const { return m_seekFrom >= 0; }
    // Whether the first match is being looked for in the stored bytes.
    bool isSeekingStoredBytes() const { return m_seekFrom >= 0 && m_storedSeek.has_value(); }
    // Whether the lines' matches are being counted in the stored bytes.
    bool isCountingStoredBytes() const { return m_storedCount.has_value() && m_counts.unknownLines() > 0; }
    // Matches counted so far (all of them once complete).
    qsizetype knownCount() const { return m_counts.known(); }
    // Whether a regular expression gave up on a counted line (too complex
    // for it): that line may hold matches not counted.
    bool engineGaveUp() const { return m_counts.engineGaveUp(); }
    // The matches before document position `position`, or -1 while a line
    // before it is not counted yet.
    qsizetype countBefore(int position) const;
    // Whether `match` is one of the matches.
    bool isMatch(TextMatch match) const;
    // As TextSearch::next and TextSearch::previous over the list of every
    // match, but searching only lines that may hold one.
    TextSearch::Found next(int from) const;
    TextSearch::Found previous(int before) const;
    // The matches in lines [firstLine, lastLine] (block numbers), at most
    // `limit` of them: the marks of the visible lines.
    QList<TextMatch> matchesInLines(int firstLine, int lastLine, int limit) const;
    // The same for the matches that touch document positions [from, to]:
    // a line longer than the screen is marked only where it is seen.
    QList<TextMatch> matchesBetween(int from, int to, int limit) const;

    // Runs what is left of the search now, without slicing.
    void finishNow();
    void setSliceMilliseconds(int ms) { m_sliceMs = ms; }

Q_SIGNALS:
    // The first match from seekFrom was found (not sent when there is none).
    void firstFound(TextSearch::Found found);
    // The count or the lines' matches changed (a slice, an edit, the end).
    void countChanged();

private:
    void runSlice();
    bool workOnce();
    void seekInLine(int line);
    void seekInLines(int line);
    void seekGoesOn(int lastSearched);
    void seekInStoredBytes();
    void reachSeekFromInStoredBytes();
    void foundInStoredBytes(TextMatch match);
    void countInStoredBytes();
    void countLine(int line);
    void onContentsChange(int position, int removed, int added);
    void forgetCounts();
    int lineOf(int position) const;
    void moveLinesAfterEdit(int first, int oldSpan, int delta);
    QTextBlock blockAt(int line) const;
    QList<TextMatch> lineMatches(const QTextBlock &block, bool *gaveUp = nullptr) const;
    qsizetype lineCount(const QTextBlock &block, bool *gaveUp) const;
    void setCount(int line, qint32 count, bool gaveUp = false);

    QPointer<QTextDocument> m_document;
    TextMatcher m_matcher;
    QMetaObject::Connection m_edits;
    LineMatchCounts m_counts;
    int m_nextLine = 0;  // where counting goes on
    int m_seekFrom = -1; // -1: not looking for a first match
    int m_seekStartLine = 0;
    int m_seekLine = 0;
    bool m_seekWrapped = false;
    // The first-match search in stored bytes: where it goes on, in bytes and
    // as a document position, and the byte of m_seekFrom once it is known.
    struct StoredSeek {
        Utf8Slice stored;
        Utf8Matcher matcher;
        qsizetype at = 0;
        qsizetype position = 0;
        qsizetype seekByte = -1;
    };
    std::optional<StoredSeek> m_storedSeek;
    // Counting in the stored bytes: the byte where line `line` starts.
    struct StoredCount {
        Utf8Slice stored;
        Utf8Matcher matcher;
        qsizetype at = 0;
        int line = 0;
    };
    std::optional<StoredCount> m_storedCount;
    // The matches of the last long line searched, while the document has not
    // changed: the first match, its place in the count and the marks all ask
    // for that line's matches, and a long line is costly to search.
    struct LongLine {
        int line = -1;
        int revision = -1;
        QList<TextMatch> matches;
        bool gaveUp = false;
    };
    mutable LongLine m_longLine;
    // The block of the last line looked up, as the search goes line by line.
    mutable QTextBlock m_lastBlock;
    mutable int m_lastLine = -1;
    QTimer m_timer;
    int m_sliceMs = 4;
};
