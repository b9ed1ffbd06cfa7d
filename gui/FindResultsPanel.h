// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/FindAllSearch.h"

#include <QWidget>

class ItemModel;
class QLabel;
class QListView;
class QToolButton;

// The results of a search through every item of one document, under the
// editor: a header with the totals and a list of hits (item name, line
// number, the line with the match marked). A click or the arrow keys show a
// hit with the focus staying in the list; Enter or a double click also takes
// the user to the editor. The search runs in slices, so the list fills while
// the user types.
class FindResultsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FindResultsPanel(ItemModel &items, QWidget *parent = nullptr);

    // Drops the old hits and searches every item for `options`.
    void search(const FindOptions &options);
    // Shows the panel; false when it was shown already.
    bool open();
    // Hides the panel; false when it was hidden already.
    bool dismiss();

    FindAllSearch &findAll() { return m_search; }
    FindAllResults *results() { return m_search.results(); }
    QLabel *summaryLabel() const { return m_summary; }
    QListView *list() const { return m_list; }
    QToolButton *closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // Show the hit, the focus staying in the list.
    void resultSelected(const FindAllResults::Location &location);
    // Show the hit and go to it in the editor.
    void resultActivated(const FindAllResults::Location &location);
    // The close button or Esc in the list.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSummary();
    void select(const QModelIndex &index);
    void activate(const QModelIndex &index);
    bool listKey(const QKeyEvent *key);

    FindAllSearch m_search;
    QLabel *m_summary = nullptr;
    QListView *m_list = nullptr;
    QToolButton *m_closeButton = nullptr;
};
