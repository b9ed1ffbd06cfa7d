#include "gui/ItemEditor.h"

#include "core/ItemText.h"

#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <algorithm>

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
}

void ItemEditor::showItem(ItemText *item)
{
    if (item == m_item)
        return;
    if (m_item)
        saveViewState();
    m_item = item;
    setReadOnly(!item);
    if (!item) {
        setDocument(m_placeholder);
        return;
    }
    QTextDocument *doc = item->document();
    if (!doc) {
        auto fresh = std::make_unique<QTextDocument>();
        fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh.get()));
        fresh->setDefaultFont(font());
        doc = item->adoptDocument(std::move(fresh));
    }
    setDocument(doc);
    restoreViewState();
}

void ItemEditor::releaseItem()
{
    m_item = nullptr;
    setReadOnly(true);
    setDocument(m_placeholder);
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
