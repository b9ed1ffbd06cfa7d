// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/TextMatcher.h"
#include "gui/FindTarget.h"

#include <QWidget>

class Beeper;
class MessagePrompt;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The bar under a document window's editor: find in the shown item (Ctrl+F)
// and, with its second row, replace there (Ctrl+H). Typing selects the first
// match from the selection's start and counts the others in slices, so a
// key costs a screenful of work at any size; the matches of the visible
// lines are highlighted, again on every scroll. Enter goes to the next,
// Shift+Enter to the previous, Esc closes the bar. The editor, whichever it
// is, is reached through a FindTarget. Highlights are the item editor's
// extra selections or the view's highlight runs, never formats of the text,
// so finding leaves the item untouched. 全部替换 refuses, with a message and
// before changing anything, a result larger than an import may be.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    // Finds in `target`, the text editor `editorWidget`'s text; the focus
    // goes back to that widget when the bar closes.
    FindBar(FindTarget *target, QWidget *editorWidget, Beeper &beeper, MessagePrompt &messages,
            QWidget *parent = nullptr);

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
    FindTarget &matches() { return *m_target; }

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
    void showCount();
    void select(const TextMatch &match);
    void dropSelection();
    void go(bool forward);
    bool replacing() const;
    void takeSelectionAsText();

    FindTarget *m_target;
    QWidget *m_editorWidget;
    Beeper &m_beeper;
    MessagePrompt &m_messages;
    TextMatcher m_matcher;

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
