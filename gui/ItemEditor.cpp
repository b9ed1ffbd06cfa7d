#include "gui/ItemEditor.h"

#include "core/ItemText.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QScrollBar>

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
}

std::pair<int, int> ItemEditor::visibleLines() const
{
    const int first = firstVisibleBlock().blockNumber();
    const int last = cursorForPosition(QPoint(0, viewport()->height() - 1)).blockNumber();
    return {std::max(0, first), std::max(first, last)};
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

void ItemEditor::saveViewState()
{
    const QTextCursor cursor = textCursor();
    m_item->setViewState({cursor.anchor(), cursor.position(), horizontalScrollBar()->value(),
                          verticalScrollBar()->value()});
}

void ItemEditor::restoreViewState()
{
    const ItemText::ViewState state = m_item->viewState();
    QTextCursor cursor(document());
    cursor.setPosition(state.anchor);
    cursor.setPosition(state.position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    horizontalScrollBar()->setValue(state.horizontalScroll);
    verticalScrollBar()->setValue(state.verticalScroll);
}
