// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemText.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <utility>

class QTimer;

// The one editor of a document window. Showing an item swaps that item's own
// text document in (created the first time the item is shown), so no text is
// copied and every item keeps its caret, selection, scroll position and undo
// history. A huge text shows its first screen at once; the rest goes in by
// slices from the event loop while the text can be read, scrolled and
// selected but not yet edited. Showing another item before the end drops
// the unfinished document: the item is shown anew next time.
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
    // Whether the shown item's text is still going into its document.
    bool isFilling() const;
    // Selects [start, end) and shows it; in a text still going in, as soon
    // as that part is in.
    void selectAndShow(int start, int end);
    // Longest time one slice of the filling may take.
    void setFillSliceMilliseconds(int ms) { m_fillSliceMs = ms; }
    // The first and the last line (block number) on screen.
    std::pair<int, int> visibleLines() const;
    // The first and last document positions on screen.
    std::pair<int, int> visiblePositions() const;

Q_SIGNALS:
    // Other lines came on screen: a scroll or a resize.
    void visibleLinesChanged();
    // The shown item's document now holds its whole text.
    void fillFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void saveViewState();
    void restoreViewState();
    void leave(ItemText *item);
    void fillSlice();
    bool selectPending();

    ItemText *m_item = nullptr;
    QTextDocument *m_placeholder;
    QTimer *m_fillTimer;
    int m_fillSliceMs = 20;
    QElapsedTimer m_sizeShown;                      // when the scroll bars last heard of the fill
    std::pair<int, int> m_pendingSelection{-1, -1}; // waits for the fill
};
