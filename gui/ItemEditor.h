#pragma once

#include "core/ItemText.h"

#include <QPlainTextEdit>

// The one editor of a document window. Showing an item swaps that item's own
// text document in (created the first time the item is shown), so no text is
// copied and every item keeps its caret, selection, scroll position and undo
// history.
class ItemEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ItemEditor(QWidget *parent = nullptr);

    void showItem(ItemText *item);
    // Stops showing the current item (before it is destroyed).
    void releaseItem();
    ItemText *shownItem() const { return m_item; }
    // The caret, selection and scroll position of the shown text; applying
    // one keeps the caret inside the text.
    ItemText::ViewState viewState() const;
    void applyViewState(const ItemText::ViewState &state);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void saveViewState();
    void restoreViewState();

    ItemText *m_item = nullptr;
    QTextDocument *m_placeholder;
};
