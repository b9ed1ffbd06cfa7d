#pragma once

#include <QPlainTextEdit>
#include <utility>

class ItemText;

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
    // The first and the last line (block number) on screen.
    std::pair<int, int> visibleLines() const;

Q_SIGNALS:
    // Other lines came on screen: a scroll or a resize.
    void visibleLinesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void saveViewState();
    void restoreViewState();

    ItemText *m_item = nullptr;
    QTextDocument *m_placeholder;
};
