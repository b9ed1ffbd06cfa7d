// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ItemEditor.h"

#include "core/items/ItemText.h"

#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// What a huge item puts into its document before it is first painted: a few
// hundred lines, more than any screen shows.
constexpr qsizetype FirstScreen = 64 * 1024;
// The first slice of the filling waits for the first paint of the text, so
// that the two never share one turn of the event loop; when nothing paints
// (a hidden window) it starts after this many milliseconds all the same.
constexpr int FirstSliceWaitMs = 50;
// How often a filling tells the scroll bars that the text grew: each time
// the editor lays out the last screen of the new lines, for as long as a
// whole slice.
constexpr int SizeShownEveryMs = 150;

} // namespace

ItemEditor::ItemEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    // The editor's own first document would be deleted by the first swap;
    // this one stays for the moments when no item is shown.
    m_placeholder = new QTextDocument(this);
    m_placeholder->setDocumentLayout(new QPlainTextDocumentLayout(m_placeholder));
    setDocument(m_placeholder);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ItemEditor::visibleLinesChanged);
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, &ItemEditor::fillSlice);
}

bool ItemEditor::isFilling() const
{
    return m_item && m_item->isFilling();
}

std::pair<int, int> ItemEditor::visibleLines() const
{
    const int first = firstVisibleBlock().blockNumber();
    const int last = cursorForPosition(QPoint(0, viewport()->height() - 1)).blockNumber();
    return {std::max(0, first), std::max(first, last)};
}

std::pair<int, int> ItemEditor::visiblePositions() const
{
    const int first = cursorForPosition(QPoint(0, 0)).position();
    const int last = cursorForPosition(QPoint(viewport()->width() - 1, viewport()->height() - 1)).position();
    return {first, std::max(first, last)};
}

void ItemEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    Q_EMIT visibleLinesChanged();
}

void ItemEditor::showItem(ItemText *item)
{
    if (item == m_item)
        return;
    ItemText *left = m_item;
    if (left && !left->isFilling())
        saveViewState();
    m_item = item;
    setReadOnly(!item);
    if (!item) {
        setDocument(m_placeholder);
        leave(left);
        return;
    }
    QTextDocument *doc = item->document();
    if (!doc) {
        auto fresh = std::make_unique<QTextDocument>();
        fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh.get()));
        fresh->setDefaultFont(font());
        doc = item->adoptDocument(std::move(fresh), FirstScreen);
    }
    setDocument(doc);
    leave(left);
    if (item->isFilling()) {
        // Readable, scrollable and selectable, with the keys too; not editable.
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_fillTimer->start(FirstSliceWaitMs);
        m_sizeShown.invalidate();
    }
    restoreViewState();
}

void ItemEditor::selectAndShow(int start, int end)
{
    m_pendingSelection = {start, end};
    if (!selectPending() && !isFilling())
        m_pendingSelection = {-1, -1};
}

// The pending selection, once the document holds it (at its end when the
// whole text is in and shorter).
bool ItemEditor::selectPending()
{
    const auto [start, end] = m_pendingSelection;
    const int last = document()->characterCount() - 1;
    if (start < 0 || (end > last && isFilling()))
        return false;
    m_pendingSelection = {-1, -1};
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// An item no longer shown stops filling; its unfinished document goes.
void ItemEditor::leave(ItemText *item)
{
    m_pendingSelection = {-1, -1};
    m_fillTimer->stop();
    if (item)
        item->dropUnfilledDocument();
}

// Lines added below the screen need no repaint of the text, only a longer
// scroll bar; the layout would ask to repaint everything at every piece.
void ItemEditor::fillSlice()
{
    if (!m_item)
        return;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int linesBefore = document()->blockCount();
    bool more = false;
    {
        const QSignalBlocker quiet(layout);
        more = m_item->fillMore(qint64(m_fillSliceMs) * 1000000);
    }
    // A selection waiting for the fill is scrolled to within the new size.
    const bool sizeDue = !m_sizeShown.isValid() || m_sizeShown.hasExpired(SizeShownEveryMs);
    if (!more || sizeDue || m_pendingSelection.first >= 0) {
        Q_EMIT layout->documentSizeChanged(layout->documentSize());
        m_sizeShown.start();
    }
    if (visibleLines().second >= linesBefore - 1)
        viewport()->update();
    selectPending();
    if (more) {
        m_fillTimer->setInterval(0);
        return;
    }
    m_fillTimer->stop();
    setReadOnly(false);
    Q_EMIT fillFinished();
}

void ItemEditor::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_fillTimer->isActive() && m_fillTimer->interval() != 0)
        m_fillTimer->start(0); // the first screen is painted: the filling goes on
}

void ItemEditor::releaseItem()
{
    ItemText *left = m_item;
    m_item = nullptr;
    setReadOnly(true);
    setDocument(m_placeholder);
    leave(left);
}

ItemText::ViewState ItemEditor::viewState() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.anchor(), cursor.position(), horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void ItemEditor::applyViewState(const ItemText::ViewState &state)
{
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(state.anchor, 0, last));
    cursor.setPosition(std::clamp(state.position, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    horizontalScrollBar()->setValue(state.horizontalScroll);
    verticalScrollBar()->setValue(state.verticalScroll);
}

void ItemEditor::saveViewState()
{
    m_item->setViewState(viewState());
}

void ItemEditor::restoreViewState()
{
    applyViewState(m_item->viewState());
}

// Ctrl+Y redoes as well as the platform's own redo key (Ctrl+Shift+Z on a
// Linux desktop), as users of most editors expect.
void ItemEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) && !isReadOnly()) {
        redo();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
