// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DocumentFindTarget.h"

#include "gui/ItemEditor.h"

#include <QTextBlock>

namespace {

const QColor MatchBackground(255, 226, 110);

} // namespace

DocumentFindTarget::DocumentFindTarget(ItemEditor *editor, QObject *parent)
    : FindTarget(parent)
    , m_editor(editor)
{
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &FindTarget::caretMoved);
    connect(m_editor, &QPlainTextEdit::selectionChanged, this, &FindTarget::caretMoved);
    connect(m_editor, &ItemEditor::fillFinished, this, &FindTarget::caretMoved);
    connect(m_editor, &ItemEditor::visibleLinesChanged, this, &FindTarget::marksOutdated);
    connect(&m_found, &DocumentMatches::firstFound, this, &FindTarget::firstFound);
    connect(&m_found, &DocumentMatches::countChanged, this, &FindTarget::countChanged);
}

ItemText *DocumentFindTarget::shownItem() const
{
    return m_editor->shownItem();
}

bool DocumentFindTarget::isReadOnly() const
{
    return m_editor->isReadOnly();
}

bool DocumentFindTarget::isFilling() const
{
    return m_editor->isFilling();
}

qsizetype DocumentFindTarget::selectionStart() const
{
    return m_editor->textCursor().selectionStart();
}

qsizetype DocumentFindTarget::selectionEnd() const
{
    return m_editor->textCursor().selectionEnd();
}

qsizetype DocumentFindTarget::cursorPosition() const
{
    return m_editor->textCursor().position();
}

QString DocumentFindTarget::selectionInOneLine() const
{
    const QString selected = m_editor->textCursor().selectedText();
    return selected.contains(QChar::ParagraphSeparator) ? QString() : selected;
}

void DocumentFindTarget::select(TextMatch match)
{
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(int(match.start));
    cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
}

void DocumentFindTarget::dropSelection()
{
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        return;
    cursor.setPosition(cursor.selectionStart());
    m_editor->setTextCursor(cursor);
}

void DocumentFindTarget::startSearch(const TextMatcher &matcher, qsizetype seekFrom)
{
    disconnect(m_documentWatch);
    ItemText *item = m_editor->shownItem();
    if (!item) {
        m_found.stop();
        return;
    }
    // A change of the text moves the matches: the search counts the changed
    // lines again itself; the marks follow.
    m_documentWatch = connect(m_editor->document(), &QTextDocument::contentsChanged, this, &FindTarget::marksOutdated);
    // An unedited, loaded text is searched in its stored bytes.
    m_found.start(m_editor->document(), matcher, int(seekFrom), item->isFilling() ? nullptr : item->storedSlice());
}

void DocumentFindTarget::stopSearch()
{
    disconnect(m_documentWatch);
    m_found.stop();
}

bool DocumentFindTarget::searchesShownText() const
{
    return m_found.document() && m_found.document() == m_editor->document();
}

// The matches between from and to, at most `most`: those on screen
// (firstSeen to lastSeen) first, so that lines full of matches just above
// it never take every mark; the margins get what is left.
QList<TextMatch> DocumentFindTarget::marksFirstOnScreen(int from, int to, int firstSeen, int lastSeen, int most) const
{
    QList<TextMatch> marks = m_found.matchesBetween(firstSeen, lastSeen, most);
    for (const TextMatch &match : m_found.matchesBetween(from, firstSeen, int(most - marks.size())))
        if (match.end() <= firstSeen)
            marks.append(match);
    for (const TextMatch &match : m_found.matchesBetween(lastSeen + 1, to, int(most - marks.size())))
        if (match.start > lastSeen)
            marks.append(match);
    return marks;
}

// Only the lines on screen and a few around them are marked: a mark is a
// text cursor each, and a text may hold millions of matches.
void DocumentFindTarget::markMatches()
{
    // The editor swaps in another document before the bar hears of it.
    if (!searchesShownText()) {
        clearMarks();
        return;
    }
    constexpr int MarginLines = 20;
    constexpr int MarginCharacters = 4096; // in a line longer than the screen
    constexpr int MostMarks = 4000;        // a screen of lines full of one-letter matches
    const auto [first, last] = m_editor->visibleLines();
    const auto [firstSeen, lastSeen] = m_editor->visiblePositions();
    QTextDocument *document = m_editor->document();
    const QTextBlock before = document->findBlockByNumber(std::max(0, first - MarginLines));
    QTextBlock after = document->findBlockByNumber(last + MarginLines);
    if (!after.isValid())
        after = document->lastBlock();
    const int from = std::max(before.position(), firstSeen - MarginCharacters);
    const int to = std::min(after.position() + after.length(), lastSeen + MarginCharacters);
    // Qt spends one to two milliseconds on each mark in a line of hundreds of
    // kilobytes (laid out again per mark): there only the first few are marked.
    constexpr int LongLine = 16 * 1024;
    constexpr int MostMarksInLongLine = 32;
    const bool longLine =
        document->findBlock(firstSeen).length() > LongLine || document->findBlock(lastSeen).length() > LongLine;
    const QList<TextMatch> shown =
        marksFirstOnScreen(from, to, firstSeen, lastSeen, longLine ? MostMarksInLongLine : MostMarks);
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(shown.size());
    QTextCharFormat format;
    format.setBackground(MatchBackground);
    for (const TextMatch &match : shown) {
        QTextCursor cursor(document);
        cursor.setPosition(int(match.start));
        cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
        marks.append({cursor, format});
    }
    m_editor->setExtraSelections(marks);
}

void DocumentFindTarget::clearMarks()
{
    m_editor->setExtraSelections({});
}

int DocumentFindTarget::markCount() const
{
    return int(m_editor->extraSelections().size());
}

bool DocumentFindTarget::replaceSelection(const TextMatcher &matcher, const QString &replaceText)
{
    QTextCursor cursor = m_editor->textCursor();
    if (!TextSearch::replaceSelection(matcher, cursor, replaceText))
        return false;
    m_editor->setTextCursor(cursor);
    return true;
}

TextSearch::ReplaceAllResult DocumentFindTarget::replaceAll(const TextMatcher &matcher, const QString &replaceText,
                                                            qsizetype largestUtf8Bytes)
{
    return TextSearch::replaceAll(matcher, *m_editor->document(), replaceText, largestUtf8Bytes);
}
