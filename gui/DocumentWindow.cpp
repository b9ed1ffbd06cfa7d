// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DocumentWindow.h"

#include "gui/ItemEditor.h"
#include "gui/TextView.h"
#include "gui/ViewFindTarget.h"
#include "gui/BorderLine.h"
#include "gui/ChineseFont.h"
#include "gui/DocumentFindTarget.h"
#include "gui/FindBar.h"
#include "gui/FindResultsPanel.h"
#include "gui/FlatBorder.h"
#include "core/recovery/RecoveryKeeper.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScrollBar>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <limits>

namespace {

// The window's sizes in pixels.
constexpr int PaneWidth = 233;          // the left pane never changes width
constexpr int RenameStripHeight = 41;   // the grey strip above the item list, its lines included
constexpr QSize RenameBoxSize(137, 25); // centred in the strip
constexpr int Margin = 8;               // around the editor, from the pane's edge and the window's

// The results panel and what is above it (the editor and the find bar)
// share the editor's place by these parts alone, never by what they hold.
constexpr int EditorShare = 3;
constexpr int ResultsShare = 2;

// The widget's height follows its share of the column, whatever it holds,
// but never drops below `least`, what it needs to be usable: a low window
// grows rather than lose the widget.
void shareHeight(QWidget *w, int least)
{
    w->setMinimumHeight(least);
    w->setSizePolicy(w->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
}

void paintWhite(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

DocumentWindow::DocumentWindow(DocumentPrompts prompts, RecoveryStore *recovery, QWidget *parent,
                               std::shared_ptr<DiskWatchHub> watches)
    : QWidget(parent)
    , m_document(prompts, watches ? std::move(watches) : std::make_shared<DiskWatchHub>())
{
    if (recovery) {
        m_keeper = std::make_unique<RecoveryKeeper>(m_document, *recovery);
        connect(&m_document.diskWatcher(), &DiskWatcher::changedOnDisk, m_keeper.get(),
                &RecoveryKeeper::fileChangedOnDisk);
    }
    setWindowTitle(m_document.caption());
    setFont(chineseFont(9));
    createPane();
    createLines();
    if (qEnvironmentVariable("KVEL_TEXT_VIEW") == QLatin1String("plain"))
        createItemEditor();
    else
        createTextView();
    m_textEditor = std::make_unique<TextEditor>(m_editor, m_textView);
    createFindControls(prompts.beeper, prompts.messages);
    connectModel();
    FlatBorder::frame(m_itemList, m_itemList->palette().color(QPalette::Base));
    showCurrent(model().currentPosition());
    createLayout();
}

DocumentWindow::~DocumentWindow()
{
    disconnect(m_focusWatch);    // the widgets going below move the focus after the document is gone
    m_textEditor->releaseItem(); // the item documents go before the editor
    delete m_resultsPanel;       // its search watches the items, which go before it
}

void DocumentWindow::createPane()
{
    m_pane = new QWidget(this);
    paintWhite(m_pane);
    m_pane->setFixedWidth(PaneWidth);

    m_toolStrip = new QWidget(m_pane);
    m_toolStrip->setAutoFillBackground(true);
    m_toolStrip->setBackgroundRole(QPalette::Button);
    m_toolStrip->setFixedHeight(RenameStripHeight);

    m_renameBox = new QLineEdit(m_toolStrip);
    m_renameBox->setFixedSize(RenameBoxSize);
    m_renameBox->setAlignment(Qt::AlignCenter);
    // The box never cuts what is typed or pasted (a line edit keeps 32,767
    // characters by default): the model refuses a name over the limit.
    m_renameBox->setMaxLength(std::numeric_limits<int>::max());
    m_renameBox->setAccessibleName(QStringLiteral("项名称"));
    m_renameBox->installEventFilter(this);
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMovedTo(now); });

    m_itemList = new QListView(m_pane);
    paintWhite(m_itemList);
    m_itemList->setFont(chineseFont(10.5));
    m_itemList->setUniformItemSizes(true);
    m_itemList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_itemList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_itemList->setAccessibleName(QStringLiteral("项列表"));
    m_itemList->setModel(&model());
    m_itemList->viewport()->installEventFilter(this);

    auto *column = new QVBoxLayout(m_pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolStrip);
    column->addWidget(m_itemList);
}

// Lines drawn like sunken edges: over and under the rename strip, along the
// pane's right edge and along the window's top.
void DocumentWindow::createLines()
{
    m_paneEdge = new BorderLine(Qt::Vertical, this);
    auto *stripBottom = new BorderLine(Qt::Horizontal, m_toolStrip);
    auto *stripTop = new BorderLine(Qt::Horizontal, m_toolStrip);
    m_topEdge = new BorderLine(Qt::Horizontal, this);

    auto *strip = new QVBoxLayout(m_toolStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->addWidget(stripTop);
    strip->addWidget(m_renameBox, 1, Qt::AlignCenter);
    strip->addWidget(stripBottom);
}

void DocumentWindow::connectModel()
{
    ItemModel &m = model();
    connect(&m, &ItemModel::currentChanged, this, &DocumentWindow::showCurrent);
    connect(&m_document, &KvelDocument::captionChanged, this, &QWidget::setWindowTitle);
    connect(&m_document, &KvelDocument::aboutToReload, this, &DocumentWindow::rememberPlace);
    connect(&m_document, &KvelDocument::fileLoaded, this, &DocumentWindow::restorePlace);
    connect(&m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_textEditor->releaseItem();
        m_findBar->editorDocumentChanged();
    });
    connect(&m, &QAbstractItemModel::modelReset, this, &DocumentWindow::showVisibleItem);
    connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        m_syncingSelection = true;
        for (int row = first; row <= last; ++row) {
            if (m_textEditor->shownItem() == &model().text(row)) {
                m_textEditor->releaseItem();
                m_findBar->editorDocumentChanged();
            }
        }
    });
    connect(&m, &QAbstractItemModel::rowsRemoved, this, [this] { m_syncingSelection = false; });
    connect(m_itemList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!m_syncingSelection && current.isValid())
                    model().setCurrentPosition(current.row());
            });
}

// The selection handling: the rename box and the editor follow the current item.
void DocumentWindow::showCurrent(int position)
{
    m_renameBox->setText(model().currentName());
    m_syncingSelection = true;
    if (position >= 0) {
        const QModelIndex index = model().index(position);
        m_itemList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_itemList->scrollTo(index);
    } else {
        m_itemList->selectionModel()->clearSelection();
    }
    m_syncingSelection = false;
    showVisibleItem();
}

// With no current item the editor keeps showing the first item, as the
// newest editor stays on top after a reset.
void DocumentWindow::showVisibleItem()
{
    const int position = model().currentPosition();
    m_textEditor->showItem(position >= 0 ? &model().text(position) : model().count() > 0 ? &model().text(0) : nullptr);
    m_findBar->editorDocumentChanged();
    watchShownText();
}

void DocumentWindow::rememberPlace()
{
    const ItemText::ViewState view = m_textEditor->shownItem() ? m_textEditor->viewState() : ItemText::ViewState{};
    m_placeBeforeReload = Place{model().currentName(), view, m_itemList->verticalScrollBar()->value()};
}

// The reload made the item of the same name current again, when there is
// one: it comes back as the user left it.
void DocumentWindow::restorePlace()
{
    if (!m_placeBeforeReload)
        return;
    const Place place = *std::exchange(m_placeBeforeReload, std::nullopt);
    m_itemList->verticalScrollBar()->setValue(place.listScroll);
    if (place.itemName.isEmpty() || model().currentName() != place.itemName)
        return;
    if (m_textEditor->shownItem())
        m_textEditor->applyViewState(place.view);
}

void DocumentWindow::restore(const RecoveryRecord::RecoveredDocument &recovered)
{
    if (m_keeper)
        m_keeper->adopt(recovered);
    else
        m_document.restore(recovered.path, recovered.caption, recovered.items, recovered.currentPosition,
                           recovered.origins, recovered.recordNamesFile, recovered.fileFoundAsRecorded);
}

void DocumentWindow::startRename()
{
    m_renameBox->setFocus();
    m_renameBox->selectAll();
}

// The pane, its edge and the editor's column side by side. The column runs
// under the line along the window's top; in it the results panel, while
// shown, takes the bottom of the editor's place and the find bar the strip
// above it. The lines take the first pixel of the editor's margins.
void DocumentWindow::createLayout()
{
    auto *editorAndBar = new QVBoxLayout;
    editorAndBar->setContentsMargins(0, 0, 0, 0);
    editorAndBar->setSpacing(0);
    QWidget *editor = m_textEditor->widget();
    shareHeight(editor, editor->minimumSizeHint().height());
    editorAndBar->addWidget(editor);
    m_findBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    editorAndBar->addWidget(m_findBar);

    auto *editorPlace = new QVBoxLayout;
    editorPlace->setContentsMargins(Margin - 1, Margin - 1, Margin, Margin);
    editorPlace->setSpacing(0);
    editorPlace->addLayout(editorAndBar, EditorShare);
    shareHeight(m_resultsPanel, m_resultsPanel->minimumSizeHint().height());
    editorPlace->addWidget(m_resultsPanel, ResultsShare);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topEdge);
    column->addLayout(editorPlace);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_pane);
    row->addWidget(m_paneEdge);
    row->addLayout(column);
}

// A find bar or results panel shown or hidden moves the editor at once,
// not only on the next pass of the event loop.
void DocumentWindow::layoutControls()
{
    m_findBar->updateGeometry();
    layout()->activate();
    fitOuterWindow();
}

// The main window grows when this one needs more room than it has (a
// document opened in a low window, the find controls shown there): the
// document area does not pass a document's minimum size on by itself.
void DocumentWindow::fitOuterWindow()
{
    for (QWidget *inner = this; !inner->isWindow(); inner = inner->parentWidget())
        inner->updateGeometry();
    if (QLayout *outer = window()->layout())
        outer->activate();
}

void DocumentWindow::createFindControls(Beeper &beeper, MessagePrompt &messages)
{
    FindTarget *target = m_textView ? static_cast<FindTarget *>(new ViewFindTarget(m_textView, *m_textEditor, this))
                                    : new DocumentFindTarget(m_editor, this);
    m_findBar = new FindBar(target, m_textEditor->widget(), beeper, messages, this);
    m_resultsPanel = new FindResultsPanel(model(), this);
    m_findAllAfterEdit = new QTimer(this);
    m_findAllAfterEdit->setSingleShot(true);
    m_findAllAfterEdit->setInterval(300);
    connect(m_findBar, &FindBar::shownChanged, this, &DocumentWindow::layoutControls);
    connect(m_findBar, &FindBar::optionsChanged, this, [this](const FindOptions &options) {
        if (!m_resultsPanel->isHidden())
            m_resultsPanel->search(options);
    });
    connect(m_findAllAfterEdit, &QTimer::timeout, this, [this] {
        if (!m_resultsPanel->isHidden())
            m_resultsPanel->search(m_findBar->options());
    });
    connect(m_resultsPanel, &FindResultsPanel::resultSelected, this, &DocumentWindow::showResult);
    connect(m_resultsPanel, &FindResultsPanel::resultActivated, this, &DocumentWindow::goToResult);
    connect(m_resultsPanel, &FindResultsPanel::closeRequested, this, &DocumentWindow::closeResults);
}

// Hits hold positions in the texts as they were searched: an edit of the
// shown item searches every item again once typing pauses.
void DocumentWindow::watchShownText()
{
    disconnect(m_shownTextWatch);
    if (m_editor && m_editor->shownItem())
        m_shownTextWatch = connect(m_editor->document(), &QTextDocument::contentsChanged, m_findAllAfterEdit,
                                   qOverload<>(&QTimer::start));
}

void DocumentWindow::showFind()
{
    m_findBar->openFind();
}

void DocumentWindow::showReplace()
{
    m_findBar->openReplace();
}

void DocumentWindow::showFindAll()
{
    if (m_findBar->isReplaceShown())
        m_findBar->openReplace();
    else
        m_findBar->openFind();
    if (m_resultsPanel->open())
        layoutControls();
    m_resultsPanel->search(m_findBar->options());
}

void DocumentWindow::closeResults()
{
    if (m_resultsPanel->dismiss())
        layoutControls();
    m_textEditor->widget()->setFocus(Qt::OtherFocusReason);
}

void DocumentWindow::showResult(const FindAllResults::Location &location)
{
    if (!location.isValid() || location.itemPosition >= model().count())
        return;
    model().setCurrentPosition(location.itemPosition);
    if (m_textView) {
        // The view's positions are the exact text's, as the hit's offset.
        m_textView->select(location.offset, location.offset + location.length);
        return;
    }
    m_editor->selectAndShow(location.position, location.position + location.length);
}

void DocumentWindow::goToResult(const FindAllResults::Location &location)
{
    showResult(location);
    m_textEditor->widget()->setFocus(Qt::OtherFocusReason);
}

// The older editor, a QPlainTextEdit over one QTextDocument per shown
// item, kept for comparing the two (KVEL_TEXT_VIEW=plain).
void DocumentWindow::createItemEditor()
{
    m_editor = new ItemEditor(this);
    m_editor->setAccessibleName(QStringLiteral("项内容"));
}

// The editor: a view over the shown item's TextBuffer.
void DocumentWindow::createTextView()
{
    m_textView = new TextView(this);
    m_textView->setAccessibleName(QStringLiteral("项内容"));
    connect(m_textView, &TextView::textChanged, this, [this] {
        if (ItemText *item = m_textEditor->shownItem())
            item->noteBufferEdited();
        m_findAllAfterEdit->start();
    });
}

void DocumentWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitOuterWindow();
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
    if (m_document.queryClose())
        event->accept();
    else
        event->ignore();
}

bool DocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_renameBox) {
        if (event->type() == QEvent::KeyPress)
            return renameBoxKey(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (watched == m_itemList->viewport())
        return listMouse(event);
    return false;
}

// A name typed without Enter is dropped once the user moves on to another
// control of this window. A menu opened or closed (by mouse or keyboard, the
// menu bar taking the keys included), a message box or another application
// does not take the user out of the box.
void DocumentWindow::focusMovedTo(QWidget *now)
{
    if (!now || now == m_renameBox || qobject_cast<QMenuBar *>(now) || now->window() != window())
        return;
    if (m_renameBox->text() != model().currentName())
        m_renameBox->setText(model().currentName());
}

bool DocumentWindow::renameBoxKey(QKeyEvent *key)
{
    const QString text = key->text();
    if (text.size() == 1 && ItemNames::isRefusedKey(text[0]))
        return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (model().commitRename(m_renameBox->text()) == ItemModel::RenameResult::RestoredEmpty) {
            m_renameBox->setText(model().currentName());
            m_renameBox->end(false);
        }
        return true;
    }
    if (key->key() == Qt::Key_Escape) { // puts the name back, ready for another try
        m_renameBox->setText(model().currentName());
        m_renameBox->selectAll();
        return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
        m_renameBox->selectAll();
        return true;
    }
    return false;
}

// The left button changes the current item as a list does. The right button
// first makes the row under it current, so that the popup shown on its
// release acts on that row (over empty space the current item stays).
// Every other button does nothing on the list.
bool DocumentWindow::listMouse(QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton)
        return false;
    if (press && mouse->button() == Qt::RightButton) {
        const QModelIndex under = m_itemList->indexAt(mouse->position().toPoint());
        if (under.isValid())
            model().setCurrentPosition(under.row());
    }
    if (release && mouse->button() == Qt::RightButton) {
        const QPoint at = mouse->globalPosition().toPoint();
        Q_EMIT popupRequested(at);
        if (m_popup)
            m_popup->popup(at);
    }
    return true;
}
