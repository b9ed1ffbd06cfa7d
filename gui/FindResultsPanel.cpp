// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FindResultsPanel.h"

#include "gui/FindResultDelegate.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

FindResultsPanel::FindResultsPanel(ItemModel &items, QWidget *parent)
    : QWidget(parent)
    , m_search(items)
{
    setAccessibleName(QStringLiteral("查找结果面板"));
    m_summary = new QLabel(this);
    // Named by the totals themselves, as the find bar's count.
    m_summary->setAccessibleDescription(QStringLiteral("查找结果统计"));
    m_closeButton = new QToolButton(this);
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setAccessibleName(QStringLiteral("关闭查找结果"));
    m_closeButton->setToolTip(QStringLiteral("关闭查找结果"));

    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("查找结果"));
    m_list->setUniformItemSizes(true); // 100,000 hits scroll without measuring each
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Parented to the list, so the delegate is deleted with it.
    m_list->setItemDelegate(new FindResultDelegate(m_list));
    m_list->setModel(m_search.results());
    // Key presses in the list reach listKey through eventFilter before the list handles them.
    m_list->installEventFilter(this);

    auto *header = new QHBoxLayout;
    header->addWidget(m_summary, 1);
    header->addWidget(m_closeButton);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(2);
    column->addLayout(header);
    column->addWidget(m_list, 1);

    // The summary is refreshed after every slice of the search and once at its end.
    connect(&m_search, &FindAllSearch::progress, this, &FindResultsPanel::showSummary);
    connect(&m_search, &FindAllSearch::finished, this, &FindResultsPanel::showSummary);
    // Not QListView::activated: on some desktops a single click activates.
    connect(m_list, &QListView::clicked, this, &FindResultsPanel::select);
    // currentChanged covers the arrow keys; clicked also covers a click on the row that is already
    // current, which changes nothing, so a click on a new row may select twice.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &FindResultsPanel::select);
    connect(m_list, &QListView::doubleClicked, this, &FindResultsPanel::activate);
    connect(m_closeButton, &QToolButton::clicked, this, &FindResultsPanel::closeRequested);
    // The panel starts hidden; open() shows it.
    hide();
}

void FindResultsPanel::search(const FindOptions &options)
{
    m_search.start(options);
    // Refreshed at once, so the old totals go before the first slice reports; an empty text clears
    // the label.
    showSummary();
}

bool FindResultsPanel::open()
{
    // Returns false when the panel is already shown, so callers can tell whether anything changed.
    if (!isHidden())
        return false;
    show();
    return true;
}

bool FindResultsPanel::dismiss()
{
    if (isHidden())
        return false;
    // The search is cancelled before hiding, so no slices keep running for a hidden panel.
    m_search.cancel();
    hide();
    return true;
}

void FindResultsPanel::showSummary()
{
    // An error wins over everything, an empty text shows nothing, a running search adds the
    // searching suffix to the totals.
    if (!m_search.errorText().isEmpty())
        m_summary->setText(m_search.errorText());
    else if (m_search.options().text.isEmpty())
        m_summary->clear();
    else if (m_search.isRunning())
        m_summary->setText(results()->summaryText() + QStringLiteral("（查找中…）"));
    else
        m_summary->setText(results()->summaryText());
}

void FindResultsPanel::select(const QModelIndex &index)
{
    const FindAllResults::Location location = results()->location(index.row());
    // A hit is reported only when both the index and its location are valid.
    if (index.isValid() && location.isValid())
        Q_EMIT resultSelected(location);
}

void FindResultsPanel::activate(const QModelIndex &index)
{
    // Double clicks and Enter both end here, with the same checks as select.
    const FindAllResults::Location location = results()->location(index.row());
    if (index.isValid() && location.isValid())
        Q_EMIT resultActivated(location);
}

bool FindResultsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the list are taken over; every other event goes on as usual.
    if (watched == m_list && event->type() == QEvent::KeyPress)
        return listKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Esc closes the results; Enter goes to the current hit in the editor.
bool FindResultsPanel::listKey(const QKeyEvent *key)
{
    // Returning true consumes the key; any other key returns false and reaches the list, which
    // moves through the hits.
    switch (key->key()) {
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no current row the index is invalid and nothing is emitted.
        activate(m_list->currentIndex());
        return true;
    default:
        return false;
    }
}
