// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/textfiles/TextFileCodec.h"
#include "core/search/TextMatcher.h"

class QTextBlock;
class QTextCursor;
class QTextDocument;

// Find and replace inside one item's editor document: what the find bar
// (Ctrl+F) and the replace bar (Ctrl+H) call. Positions are the document's
// character positions, the ones QTextCursor takes (one character per line
// break).
namespace TextSearch {

// The document's text as the matchers see it: index i is document position
// i, each paragraph break is "\n". Reading it never changes the document.
QString documentText(const QTextDocument &document);

// A match found by next/previous, and whether the search went round the end
// (or the start) of the text to find it, so the window can beep.
struct Found {
    TextMatch match;
    bool wrapped = false;
};

// The first of `matches` (sorted, as findAll gives them) starting at or
// after `from`, else the first one, wrapped.
Found next(const QList<TextMatch> &matches, qsizetype from);
// The last of `matches` starting before `before`, else the last one, wrapped.
Found previous(const QList<TextMatch> &matches, qsizetype before);
// Where `match` stands in `matches`, or -1.
qsizetype indexOf(const QList<TextMatch> &matches, TextMatch match);

// The same as next() without a list of every match: searches `text` from
// `from`, then from the start.
Found findNext(const TextMatcher &matcher, QStringView text, qsizetype from);

// "第 3 处，共 12 处" for index 2 of 12, "找不到" when total is 0, and
// "共 12 处" when no match is current (index -1).
QString countText(qsizetype index, qsizetype total);
// The same while the count is still going on (not `complete`): total is
// what was counted so far, "第 3 处，共 ≥ 1,000 处". Counts of a thousand or
// more are written with thousands separators.
QString countText(qsizetype index, qsizetype total, bool complete);

// The same when a regular expression gave up on some line (too complex
// for the engine there): "表达式过于复杂" when nothing was found, else the
// count as a lower bound followed by it.
QString countText(qsizetype index, qsizetype total, bool complete, bool engineGaveUp);
QString tooComplexText();

// One line of a document (a block) as a matcher searches it: the block's
// text, and for a regular expression the "\n" before and after it that it
// saw in documentText(); `offset` is where the block's text starts.
QString lineForMatcher(const QTextBlock &block, const TextMatcher &matcher, qsizetype *offset);

// When the cursor's selection is exactly a match, replaces it (one undo
// step, marking the document changed as typing does) and returns true; the
// cursor then sits after the inserted text. Otherwise changes nothing.
bool replaceSelection(const TextMatcher &matcher, QTextCursor &cursor, const QString &replaceText);

// What replaceAll did.
struct ReplaceAllResult {
    int replaced = 0;
    // Nothing was replaced because the text would grow past the limit.
    bool tooLarge = false;
    // Nothing was replaced because the expression engine gave up on a line.
    bool engineGaveUp = false;
};

// Replaces every match in one undo step. Each line with a match is
// rewritten once, so the step's undo costs what the replacement did; lines
// without a match are left alone, their line breaks included. Nothing
// changes, and the document stays unmodified, when there is no match, when
// the text would then be larger than `largestUtf8Bytes` in UTF-8 (each line
// break one byte; by default what an import may bring), or when a regular expression gave up on some line.
ReplaceAllResult replaceAll(const TextMatcher &matcher, QTextDocument &document, const QString &replaceText,
                            qsizetype largestUtf8Bytes = TextFileCodec::MaxFileBytes);
// The message for a refused replace-all (warning icon, OK) and its title.
QString replaceAllTooLargeMessage(qsizetype largestUtf8Bytes);
QString replaceAllTitle();

} // namespace TextSearch
