// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TextEditor.h"

#include "gui/ItemEditor.h"
#include "gui/TextView.h"

#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace {

// Folds CRLF and then lone CR into LF; the order matters, since the other order would turn each
// CRLF into two newlines. "a\r\nb\rc" becomes "a\nb\nc".
QString withNewlines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

} // namespace

// Every method below sends its call to the view when one was given and to the item editor
// otherwise.
TextEditor::TextEditor(ItemEditor *editor, TextView *view)
    : m_editor(editor)
    , m_view(view)
{
}

QWidget *TextEditor::widget() const
{
    // The cast gives both branches one pointer type.
    return m_view ? static_cast<QWidget *>(m_view) : m_editor;
}

QWidget *TextEditor::viewport() const
{
    return m_view ? m_view->viewport() : m_editor->viewport();
}

QScrollBar *TextEditor::verticalScrollBar() const
{
    return m_view ? m_view->verticalScrollBar() : m_editor->verticalScrollBar();
}

QScrollBar *TextEditor::horizontalScrollBar() const
{
    return m_view ? m_view->horizontalScrollBar() : m_editor->horizontalScrollBar();
}

void TextEditor::showItem(ItemText *item)
{
    if (!m_view) {
        if (item)
            m_editor->showItem(item);
        else
            m_editor->releaseItem();
        return;
    }
    // Showing the same item again returns early, so its view state is neither saved nor reapplied.
    // Otherwise the outgoing item keeps its selection and scroll positions and the incoming one
    // gets its own back; with no item the view shows no buffer and is read-only.
    if (item == m_viewItem)
        return;
    if (m_viewItem)
        m_viewItem->setViewState(viewState());
    m_viewItem = item;
    m_view->setBuffer(item ? item->textBuffer() : nullptr);
    m_view->setReadOnly(!item);
    if (item)
        applyViewState(item->viewState());
}

void TextEditor::releaseItem()
{
    // Going through showItem(nullptr) lets the released item keep its view state.
    if (m_view)
        showItem(nullptr);
    else
        m_editor->releaseItem();
}

ItemText *TextEditor::shownItem() const
{
    return m_view ? m_viewItem : m_editor->shownItem();
}

ItemText::ViewState TextEditor::viewState() const
{
    if (!m_view)
        return m_editor->viewState();
    const TextView::ViewState state = m_view->viewState();
    // The view's anchor and position are narrowed to int for ItemText's view state.
    return {int(state.anchor), int(state.position), state.horizontalScroll, state.verticalScroll};
}

void TextEditor::applyViewState(const ItemText::ViewState &state)
{
    if (m_view)
        m_view->applyViewState({state.anchor, state.position, state.horizontalScroll, state.verticalScroll});
    else
        m_editor->applyViewState(state);
}

QString TextEditor::shownText() const
{
    return m_view ? withNewlines(m_view->buffer()->toString()) : m_editor->toPlainText();
}

QString TextEditor::selectedText() const
{
    if (m_view)
        return withNewlines(m_view->selectedText());
    // QTextCursor marks line breaks in a selection with U+2029; they become newlines here so both
    // backends return the same text.
    return m_editor->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

qsizetype TextEditor::lineCount() const
{
    return m_view ? m_view->buffer()->lineCount() : m_editor->document()->blockCount();
}

qsizetype TextEditor::offsetOf(Place place) const
{
    if (m_view) {
        const TextBuffer &buffer = *m_view->buffer();
        // Out-of-range places are clamped: the line to the existing lines and the column to that
        // line's length, so the end of the line is as far as a place reaches.
        const qsizetype line = std::clamp<qsizetype>(place.line, 0, buffer.lineCount() - 1);
        return buffer.position({line, std::clamp<qsizetype>(place.column, 0, buffer.lineLength(line))});
    }
    const QTextDocument *document = m_editor->document();
    const QTextBlock block =
        document->findBlockByNumber(int(std::clamp<qsizetype>(place.line, 0, document->blockCount() - 1)));
    // A block's length counts its separator, hence length - 1: for "abc" at offset 10, length 4,
    // column 9 clamps to 3 and gives offset 13.
    return block.position() + std::clamp<qsizetype>(place.column, 0, block.length() - 1);
}

TextEditor::Place TextEditor::placeOf(qsizetype offset) const
{
    if (m_view) {
        const TextBuffer::Position at = m_view->buffer()->lineColumn(offset);
        return {at.line, at.column};
    }
    const QTextBlock block = m_editor->document()->findBlock(int(offset));
    // The column is the distance from the start of the block holding the offset.
    return {block.blockNumber(), offset - block.position()};
}

TextEditor::Place TextEditor::cursor() const
{
    return placeOf(m_view ? m_view->cursorPosition() : m_editor->textCursor().position());
}

TextEditor::Place TextEditor::anchor() const
{
    return placeOf(m_view ? m_view->anchorPosition() : m_editor->textCursor().anchor());
}

void TextEditor::select(Place anchor, Place position)
{
    if (m_view) {
        m_view->select(offsetOf(anchor), offsetOf(position));
        return;
    }
    QTextCursor cursor(m_editor->document());
    // Setting the anchor first and then moving with KeepAnchor keeps the direction, so the
    // position may lie before the anchor.
    cursor.setPosition(int(offsetOf(anchor)));
    cursor.setPosition(int(offsetOf(position)), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

void TextEditor::moveToStart()
{
    if (m_view)
        m_view->setCursorPosition(0);
    else
        m_editor->moveCursor(QTextCursor::Start);
}

void TextEditor::moveToEnd()
{
    if (m_view)
        m_view->setCursorPosition(m_view->buffer()->size());
    else
        m_editor->moveCursor(QTextCursor::End);
}

void TextEditor::selectAll()
{
    if (m_view)
        m_view->selectAll();
    else
        m_editor->selectAll();
}

void TextEditor::undo()
{
    if (m_view)
        m_view->undo();
    else
        m_editor->undo();
}

void TextEditor::redo()
{
    if (m_view)
        m_view->redo();
    else
        m_editor->redo();
}

bool TextEditor::isUndoAvailable() const
{
    return m_view ? m_view->buffer()->canUndo() : m_editor->document()->isUndoAvailable();
}

bool TextEditor::isModified() const
{
    // Follows the shown item's edited flag, not the widget's; false when no item is shown.
    const ItemText *item = shownItem();
    return item && item->isEdited();
}

std::pair<qsizetype, qsizetype> TextEditor::visibleLines() const
{
    return m_view ? m_view->visibleLines() : std::pair<qsizetype, qsizetype>(m_editor->visibleLines());
}

QRect TextEditor::cursorRect() const
{
    return m_view ? m_view->cursorRect() : m_editor->cursorRect();
}

QList<std::pair<TextEditor::Place, TextEditor::Place>> TextEditor::marks() const
{
    QList<std::pair<Place, Place>> out;
    if (m_view) {
        const TextBuffer &buffer = *m_view->buffer();
        // View highlights are byte runs; their start and end go to offsets through the buffer and
        // then to places, each pair as (start, end).
        for (const TextView::ByteRun &run : m_view->highlights())
            out.append({placeOf(buffer.position(run.start)), placeOf(buffer.position(run.start + run.length))});
        return out;
    }
    for (const QTextEdit::ExtraSelection &mark : m_editor->extraSelections())
        out.append({placeOf(mark.cursor.selectionStart()), placeOf(mark.cursor.selectionEnd())});
    return out;
}
