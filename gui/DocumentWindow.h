// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/document/KvelDocument.h"
#include "core/recovery/RecoveryRecord.h"

#include "core/search/FindAllSearch.h"
#include "gui/TextEditor.h"

#include <QWidget>
#include <memory>
#include <optional>

class BorderLine;
class FindBar;
class FindResultsPanel;
class ItemEditor;
class TextView;
class QLineEdit;
class QListView;
class QMenu;
class RecoveryKeeper;
class RecoveryStore;
class QTimer;

// The window of one document: the item list with the rename box above it on
// the left, the current item's text on the right. Under the text, when asked
// for, the find bar and the results of a search through every item.
class DocumentWindow : public QWidget
{
    Q_OBJECT

public:
    // With a recovery store the window keeps a recovery record of the
    // document's unsaved changes there.
    // The document's file is watched through `watches`, the editor's one
    // hub; without one the document has a hub of its own.
    explicit DocumentWindow(DocumentPrompts prompts, RecoveryStore *recovery = nullptr, QWidget *parent = nullptr,
                            std::shared_ptr<DiskWatchHub> watches = {});
    ~DocumentWindow() override;

    KvelDocument &document() { return m_document; }
    ItemModel &model() { return m_document.model(); }
    // Null without a recovery store.
    RecoveryKeeper *recoveryKeeper() const { return m_keeper.get(); }
    // Shows work rebuilt after a crash; it counts as changed.
    void restore(const RecoveryRecord::RecoveredDocument &recovered);

    // Puts the caret in the rename box with the name selected.
    void startRename();

    QLineEdit *renameBox() const { return m_renameBox; }
    QListView *itemList() const { return m_itemList; }
    // The text editor, whichever widget it is: everything that shows,
    // focuses or drives the shown item's text goes through it.
    TextEditor &textEditor() { return *m_textEditor; }
    const TextEditor &textEditor() const { return *m_textEditor; }
    // The editor is the text view; the older item editor takes its place
    // with KVEL_TEXT_VIEW=plain. Each is null while the other is the editor.
    ItemEditor *editor() const { return m_editor; }
    TextView *textView() const { return m_textView; }
    FindBar *findBar() const { return m_findBar; }
    FindResultsPanel *resultsPanel() const { return m_resultsPanel; }

    // Find in the shown item (Ctrl+F), replace there (Ctrl+H), find in every
    // item (Ctrl+Shift+F): each opens the find bar with the caret in its field.
    void showFind();
    void showReplace();
    void showFindAll();
    // Makes the hit's item current and selects the match in the editor;
    // the focus stays where it is.
    void showResult(const FindAllResults::Location &location);
    // The same, then the focus goes to the editor.
    void goToResult(const FindAllResults::Location &location);

    // The menu shown when the right button is released over the item list.
    void setPopupMenu(QMenu *menu) { m_popup = menu; }

Q_SIGNALS:
    void popupRequested(const QPoint &globalPos);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPane();
    void createLines();
    void connectModel();
    void createLayout();
    void layoutControls();
    void fitOuterWindow();
    void createFindControls(Beeper &beeper, MessagePrompt &messages);
    void watchShownText();
    void closeResults();
    void showCurrent(int position);
    void showVisibleItem();
    bool renameBoxKey(QKeyEvent *key);
    void focusMovedTo(QWidget *now);
    bool listMouse(QEvent *event);
    void rememberPlace();
    void restorePlace();
    void createItemEditor();
    void createTextView();

    KvelDocument m_document;
    TextView *m_textView = nullptr;
    std::unique_ptr<TextEditor> m_textEditor;
    std::unique_ptr<RecoveryKeeper> m_keeper; // goes before the document it follows
    QWidget *m_pane = nullptr;                // the white left pane
    QWidget *m_toolStrip = nullptr;           // the grey strip holding the rename box
    QLineEdit *m_renameBox = nullptr;
    QListView *m_itemList = nullptr;
    ItemEditor *m_editor = nullptr;
    BorderLine *m_paneEdge = nullptr; // the pane's right edge
    BorderLine *m_topEdge = nullptr;  // along the window's top
    QMenu *m_popup = nullptr;
    FindBar *m_findBar = nullptr;
    FindResultsPanel *m_resultsPanel = nullptr;
    QTimer *m_findAllAfterEdit = nullptr; // searches every item again after typing stops
    QMetaObject::Connection m_shownTextWatch;
    QMetaObject::Connection m_focusWatch; // the application's focus, for the rename box
    bool m_syncingSelection = false;
    // Where the user was when a reload began: the item (by name), its view
    // and the list's scroll position.
    struct Place {
        QString itemName;
        ItemText::ViewState view;
        int listScroll = 0;
    };
    std::optional<Place> m_placeBeforeReload;
};
