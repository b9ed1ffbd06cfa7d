// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/TextMatcher.h"
#include "core/search/TextSearch.h"

#include <QObject>

class ItemText;

// What the find bar needs of the text editor, whichever it is: the item
// editor's document (DocumentFindTarget) or the own view's buffer
// (ViewFindTarget). Positions are the editor's own (the document counts a
// line break as one character, the buffer a CR LF as two); the bar only
// hands them back. Each target owns the search behind the count and the
// marks, searched in the way its text is best read.
class FindTarget : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual ItemText *shownItem() const = 0;
    virtual bool isReadOnly() const = 0;
    // Whether the shown text is still going into the editor.
    virtual bool isFilling() const = 0;
    virtual qsizetype selectionStart() const = 0;
    virtual qsizetype selectionEnd() const = 0;
    virtual qsizetype cursorPosition() const = 0;
    bool hasSelection() const { return selectionEnd() > selectionStart(); }
    // The selection when it lies within one line, else nothing.
    virtual QString selectionInOneLine() const = 0;
    // Selects the match and scrolls it into view.
    virtual void select(TextMatch match) = 0;
    // Puts the caret at the selection's start.
    virtual void dropSelection() = 0;

    // Starts a search of the shown text (none without one); with `seekFrom`
    // >= 0 its first match from there is reported by firstFound().
    virtual void startSearch(const TextMatcher &matcher, qsizetype seekFrom) = 0;
    virtual void stopSearch() = 0;
    // Whether the search runs on the text now shown.
    virtual bool searchesShownText() const = 0;
    virtual bool isCounting() const = 0;
    virtual bool isComplete() const = 0;
    virtual qsizetype knownCount() const = 0;
    virtual bool engineGaveUp() const = 0;
    virtual qsizetype countBefore(qsizetype position) const = 0;
    virtual bool isMatch(TextMatch match) const = 0;
    virtual TextSearch::Found next(qsizetype from) const = 0;
    virtual TextSearch::Found previous(qsizetype before) const = 0;

    // Marks the matches on screen and a margin around them; none once
    // cleared.
    virtual void markMatches() = 0;
    virtual void clearMarks() = 0;
    // The number of matches marked now.
    virtual int markCount() const = 0;

    // When the selection is exactly a match, replaces it (one undo step,
    // the caret after it) and returns true.
    virtual bool replaceSelection(const TextMatcher &matcher, const QString &replaceText) = 0;
    virtual TextSearch::ReplaceAllResult replaceAll(const TextMatcher &matcher, const QString &replaceText,
                                                    qsizetype largestUtf8Bytes) = 0;

Q_SIGNALS:
    void firstFound(TextSearch::Found found);
    void countChanged();
    // The caret or the selection moved, or the shown text is all in.
    void caretMoved();
    // Other lines or columns came on screen, or the text changed.
    void marksOutdated();
};
