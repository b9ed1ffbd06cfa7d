// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/DocumentMatches.h"
#include "core/TextMatcher.h"

#include <QWidget>

class Beeper;
class ItemEditor;
class MessagePrompt;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The bar under a document window's editor: find in the shown item (Ctrl+F)
// and, with its second row, replace there (Ctrl+H). Typing selects the first
// match from the selection's start and counts the others in slices
// (DocumentMatches), so a key costs a screenful of work at any size; the
// matches of the visible lines are highlighted, again on every scroll. Enter
// goes to the next, Shift+Enter to the previous, Esc closes the bar.
// Highlights are extra selections of the editor, never formats of the text,
// so finding leaves the item's document untouched. 全部替换 refuses, with a
// message and before changing anything, a result larger than an import may
// be.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    FindBar(ItemEditor *editor, Beeper &beeper, MessagePrompt &messages, QWidget *parent = nullptr);

    // Where the focus goes when the bar closes: the window's text editor,
    // the item editor unless set.
    void setEditorWidget(QWidget *widget) { m_editorWidget = widget; }

    // Shows the bar (with or without the replace row), puts the caret in the
    // find field with its text selected; a selection within one line of the
    // editor becomes the text to find.
    void openFind();
    void openReplace();
    // Hides the bar and gives the focus back to the editor.
    void dismiss();

    FindOptions options() const;
    // The editor now shows another document (or none).
    void editorDocumentChanged();

    void findNext();
    void findPrevious();
    void replaceOne();
    void replaceAll();

    QLineEdit *findField() const { return m_findField; }
    QLineEdit *replaceField() const { return m_replaceField; }
    QLabel *countLabel() const { return m_countLabel; }
    QCheckBox *caseBox() const { return m_caseBox; }
    QCheckBox *wholeWordBox() const { return m_wholeWordBox; }
    QCheckBox *regexBox() const { return m_regexBox; }
    QPushButton *previousButton() const { return m_previousButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QPushButton *replaceButton() const { return m_replaceButton; }
    QPushButton *replaceAllButton() const { return m_replaceAllButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    bool isReplaceShown() const;
    // The search behind the count and the marks (for tests and the benchmark).
    DocumentMatches &matches() { return m_found; }

Q_SIGNALS:
    // The text to find or an option changed.
    void optionsChanged(const FindOptions &options);
    // The bar was opened or closed, or its replace row shown or hidden.
    void shownChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    QWidget *createReplaceRow();
    void open(bool withReplace);
    void searchAnew();
    void highlightMatches();
    QList<TextMatch> marksFirstOnScreen(int from, int to, int firstSeen, int lastSeen, int most) const;
    void showCount();
    void select(const TextMatch &match);
    void dropSelection();
    void go(bool forward);
    bool replacing() const;
    void takeSelectionAsText();

    ItemEditor *m_editor;
    QWidget *m_editorWidget;
    Beeper &m_beeper;
    MessagePrompt &m_messages;
    TextMatcher m_matcher;
    DocumentMatches m_found;
    QMetaObject::Connection m_documentWatch;

    QLineEdit *m_findField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QWidget *m_replaceRow = nullptr;
    QLabel *m_countLabel = nullptr;
    QCheckBox *m_caseBox = nullptr;
    QCheckBox *m_wholeWordBox = nullptr;
    QCheckBox *m_regexBox = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_replaceButton = nullptr;
    QPushButton *m_replaceAllButton = nullptr;
    QToolButton *m_closeButton = nullptr;
};
