// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ViewFindTarget.h"

#include "gui/TextEditor.h"
#include "gui/TextView.h"

#include <QScrollBar>

// Connects view signals to the FindTarget signals. Moving the caret first calls catchUp on the
// search if it runs on the shown buffer, so caretMoved handlers see a search that has taken in
// recent edits.
ViewFindTarget::ViewFindTarget(TextView *view, const TextEditor &editor, QObject *parent)
    : FindTarget(parent)
    , m_view(view)
    , m_editor(editor)
{
    connect(m_view, &TextView::cursorPositionChanged, this, [this] {
        if (searchesShownText())
            m_found.catchUp();
        Q_EMIT caretMoved();
    });
    connect(m_view, &TextView::selectionChanged, this, &FindTarget::caretMoved);
    // Marks cover only what is on screen, so both vertical and horizontal scrolling make them
    // outdated.
    connect(m_view, &TextView::visibleLinesChanged, this, &FindTarget::marksOutdated);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &FindTarget::marksOutdated);
    // The search hears of a change first, so the marks see the new count.
    connect(m_view, &TextView::textChanged, this, [this](const TextChange &change) {
        if (searchesShownText())
            m_found.textChanged(change);
        Q_EMIT marksOutdated();
    });
    // The search's own progress signals are passed on unchanged.
    connect(&m_found, &BufferMatches::firstFound, this, &FindTarget::firstFound);
    connect(&m_found, &BufferMatches::countChanged, this, &FindTarget::countChanged);
}

ItemText *ViewFindTarget::shownItem() const
{
    return m_editor.shownItem();
}

bool ViewFindTarget::isReadOnly() const
{
    return m_view->isReadOnly();
}

qsizetype ViewFindTarget::selectionStart() const
{
    return m_view->selectionStart();
}

qsizetype ViewFindTarget::selectionEnd() const
{
    return m_view->selectionEnd();
}

qsizetype ViewFindTarget::cursorPosition() const
{
    return m_view->cursorPosition();
}

// The text is returned only when start and end lie on the same line. No selection, or a selection
// ending at the start of a later line, gives an empty string.
QString ViewFindTarget::selectionInOneLine() const
{
    if (!m_view->hasSelection())
        return {};
    const TextBuffer &buffer = *m_view->buffer();
    if (buffer.lineColumn(m_view->selectionStart()).line != buffer.lineColumn(m_view->selectionEnd()).line)
        return {};
    return m_view->selectedText();
}

void ViewFindTarget::select(TextMatch match)
{
    m_view->select(match.start, match.end());
}

// Collapses the selection onto its start. Without a selection, the caret stays where it is.
void ViewFindTarget::dropSelection()
{
    if (m_view->hasSelection())
        m_view->setCursorPosition(m_view->selectionStart());
}

// With no shown item, the search is stopped instead of started.
void ViewFindTarget::startSearch(const TextMatcher &matcher, qsizetype seekFrom)
{
    if (shownItem())
        m_found.start(m_view->buffer(), matcher, seekFrom);
    else
        m_found.stop();
}

void ViewFindTarget::stopSearch()
{
    m_found.stop();
}

// True only while the search has a buffer and it is the one the view shows now. After the view
// switches buffers, marks are cleared and caret moves no longer call catchUp.
bool ViewFindTarget::searchesShownText() const
{
    return m_found.buffer() && m_found.buffer() == m_view->buffer();
}

// The matches of the lines on screen and a margin of lines around them, a
// long line only around what is seen of it: run lists cost little, but a
// text may hold millions of matches.
void ViewFindTarget::markMatches()
{
    if (!searchesShownText()) {
        clearMarks();
        return;
    }
    // The search catches up before matches are read, so marks reflect the latest edits.
    m_found.catchUp();
    constexpr qsizetype MarginLines = 20;
    constexpr qsizetype MarginCharacters = 4096;
    constexpr int MostMarks = 4000;
    const TextBuffer &buffer = *m_view->buffer();
    const auto [first, last] = m_view->visibleLines();
    const qsizetype firstSeen = m_view->positionAt(QPoint(0, 0));
    const qsizetype lastSeen = m_view->positionAt(QPoint(m_view->viewport()->width(), m_view->viewport()->height()));
    const qsizetype lastLine = std::min(buffer.lineCount() - 1, last + MarginLines);
    const qsizetype from =
        std::max(buffer.lineStart(std::max<qsizetype>(0, first - MarginLines)), firstSeen - MarginCharacters);
    // Likewise, this is the earlier of the end of the last margin line and 4096 characters past
    // the last seen position.
    const qsizetype to =
        std::min(buffer.lineStart(lastLine) + buffer.lineLength(lastLine), lastSeen + MarginCharacters);
    // Those on screen first, so lines full of matches around it never take
    // every mark; the margins get what is left.
    QList<TextMatch> shown = m_found.matchesBetween(firstSeen, lastSeen, MostMarks);
    // The margins get only what the screen left of the 4000. Keeping matches that end by firstSeen
    // (and, below, that start after lastSeen) keeps one match from being added twice.
    for (const TextMatch &m : m_found.matchesBetween(from, firstSeen, int(MostMarks - shown.size())))
        if (m.end() <= firstSeen)
            shown.append(m);
    for (const TextMatch &m : m_found.matchesBetween(lastSeen + 1, to, int(MostMarks - shown.size())))
        if (m.start > lastSeen)
            shown.append(m);
    // Margin matches were appended after screen ones, so sorting puts every run in start order.
    std::sort(shown.begin(), shown.end(), [](const TextMatch &a, const TextMatch &b) { return a.start < b.start; });
    std::vector<TextView::ByteRun> runs;
    runs.reserve(size_t(shown.size()));
    for (const TextMatch &m : shown) {
        // Runs are byte offsets and byte lengths, converted from character positions.
        const qsizetype start = buffer.byteOffset(m.start);
        runs.push_back({start, buffer.byteOffset(m.end()) - start});
    }
    m_view->setHighlights(std::move(runs));
}

void ViewFindTarget::clearMarks()
{
    // Setting highlights happens only when there are some, which spares the view an update.
    if (!m_view->highlights().empty())
        m_view->setHighlights({});
}

int ViewFindTarget::markCount() const
{
    // This counts the runs last set, which is at most 4000, not all the matches.
    return int(m_view->highlights().size());
}

bool ViewFindTarget::replaceSelection(const TextMatcher &matcher, const QString &replaceText)
{
    if (!m_view->hasSelection())
        return false;
    // A match never spans two lines: its own line is all the matcher needs.
    const TextBuffer &buffer = *m_view->buffer();
    const qsizetype start = m_view->selectionStart(), end = m_view->selectionEnd();
    const qsizetype line = buffer.lineColumn(start).line;
    qsizetype offset = 0;
    const QString text = BufferMatches::lineForMatcher(buffer, line, matcher, &offset);
    // shift turns buffer positions into positions in text. Example: with lineStart 100 and offset
    // 0, a selection starting at 105 is tried at text position 5.
    const qsizetype shift = buffer.lineStart(line) - offset;
    const TextMatch match = matcher.matchAt(text, start - shift);
    // The matcher must match exactly the selected range. Otherwise nothing is replaced.
    if (!match.isValid() || match.end() + shift != end)
        return false;
    m_view->replaceRange(start, end, matcher.replacementFor(text, match, replaceText));
    return true;
}

TextSearch::ReplaceAllResult ViewFindTarget::replaceAll(const TextMatcher &matcher, const QString &replaceText,
                                                        qsizetype largestUtf8Bytes)
{
    // A search on another buffer, or on none, is restarted on the shown one.
    if (!searchesShownText())
        m_found.start(m_view->buffer(), matcher);
    const BufferMatches::Replacement replacement = m_found.replaceAll(replaceText, largestUtf8Bytes);
    // All replacements come back as one range and one text, applied in one replaceRange call. That
    // call returns to m_found through the textChanged connection.
    if (replacement.result.replaced > 0)
        m_view->replaceRange(replacement.from, replacement.to, replacement.text);
    return replacement.result;
}
