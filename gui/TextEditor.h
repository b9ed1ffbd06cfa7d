// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemText.h"

#include <QList>
#include <QRect>
#include <QString>

#include <utility>

class ItemEditor;
class QScrollBar;
class QWidget;
class TextView;

// The text editor of one document window, whichever widget it is: the
// TextView, or the older item editor (a QPlainTextEdit) when the window was
// made with KVEL_TEXT_VIEW=plain. The window shows items, gives the focus and finds
// the caret through it, and tests drive it the same way in both modes.
//
// Places are a line and a column (UTF-16 units from the line's start), so
// they mean the same in both editors: the item editor counts every line
// break as one character, the view counts a CR LF as two.
class TextEditor
{
public:
    struct Place {
        qsizetype line = 0;
        qsizetype column = 0;
        bool operator==(const Place &) const = default;
    };

    // `view` is null while the item editor is the editor.
    TextEditor(ItemEditor *editor, TextView *view);

    // The widget that takes the focus and the keys, and its viewport, which
    // takes the mouse and drops.
    QWidget *widget() const;
    QWidget *viewport() const;
    QScrollBar *verticalScrollBar() const;
    QScrollBar *horizontalScrollBar() const;
    bool isOwnView() const { return m_view != nullptr; }

    // Shows `item` (null: nothing), putting back where the editor was left
    // in it and keeping where it was left in the item shown before.
    void showItem(ItemText *item);
    // Stops showing the shown item before it goes.
    void releaseItem();
    ItemText *shownItem() const;
    // Where the caret, selection and scroll bars stand in the shown item.
    ItemText::ViewState viewState() const;
    void applyViewState(const ItemText::ViewState &state);

    // The shown text with each line break as one "\n".
    QString shownText() const;
    QString selectedText() const;
    qsizetype lineCount() const;
    Place cursor() const;
    Place anchor() const;
    // Selects from `anchor` to `position` (the caret); a place past its
    // line's end or past the last line goes to the nearest one there is.
    void select(Place anchor, Place position);
    void setCursor(Place position) { select(position, position); }
    void moveToStart();
    void moveToEnd();
    void selectAll();

    void undo();
    void redo();
    bool isUndoAvailable() const;
    // Whether the shown text was changed (false again once undone).
    bool isModified() const;

    // The first and the last line on screen.
    std::pair<qsizetype, qsizetype> visibleLines() const;
    // The caret's rectangle in the viewport's coordinates.
    QRect cursorRect() const;
    // The stretches the find bar marks now, each from its first to its end.
    QList<std::pair<Place, Place>> marks() const;

private:
    qsizetype offsetOf(Place place) const;
    Place placeOf(qsizetype offset) const;

    ItemEditor *m_editor;
    TextView *m_view;
    ItemText *m_viewItem = nullptr; // the item the view shows
};
