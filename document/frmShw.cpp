/*
 * A document window: a left pane with a rename box and the item list, and the item editor to its
 * right, all presenting one KvelDocument. The window follows the model's current item: showCurrent
 * updates the rename box and the list selection, then showVisibleItem puts that item's text in the
 * editor. List clicks reach the model through the selection model, guarded by m_syncingSelection
 * so that selection changes made by the window itself, or during row removal, are not fed back.
 * File operations and the close check are passed on to the document.
 */
#include "document/frmShw.h"

#include "document/DocumentLayout.h"
#include "document/ItemEditorView.h"
#include "platform/BorderLine.h"
#include "platform/ChineseFont.h"
#include "platform/FlatBorder.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>

namespace {

// Converts twips to pixels through DocumentLayout; the geometry below is written in twips.
int px(int twips)
{
    return DocumentLayout::toPixels(twips);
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

frmShw::frmShw(QWidget *parent)
    : QWidget(parent)
{
    // Controls must exist before connectModel wires them, and showCurrent uses both the controls
    // and the connections before the first layout.
    setWindowTitle(m_document.caption());
    setFont(chineseFont(9));
    buildControls();
    connectModel();
    SetFlatBorder(lstItem, lstItem->palette().color(QPalette::Base));
    showCurrent(model().currentPosition());
    layoutControls();
}

frmShw::~frmShw()
{
    txtView->releaseItem(); // the item documents go before the editor
}

void frmShw::buildControls()
{
    picBar = new QWidget(this);
    paintWhite(picBar);
    // The pane's height is set again to the window's height in layoutControls.
    picBar->setGeometry(0, 0, px(DocumentLayout::PaneWidth), height());

    picTools = new QWidget(picBar);
    picTools->setAutoFillBackground(true);
    picTools->setBackgroundRole(QPalette::Button);
    picTools->setGeometry(0, 0, px(DocumentLayout::PaneWidth), px(DocumentLayout::ToolsHeight));

    txtName = new QLineEdit(picTools);
    txtName->setGeometry(px(720), px(120), px(2055), px(375));
    txtName->setAlignment(Qt::AlignCenter);
    txtName->setAccessibleName(QStringLiteral("项名称"));
    // Keys and focus loss in the rename box go through eventFilter to renameBoxKey and
    // leavesTheBox.
    txtName->installEventFilter(this);

    lstItem = new QListView(picBar);
    paintWhite(lstItem);
    lstItem->setFont(chineseFont(10.5));
    lstItem->setUniformItemSizes(true);
    lstItem->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstItem->setSelectionMode(QAbstractItemView::SingleSelection);
    lstItem->setAccessibleName(QStringLiteral("项列表"));
    lstItem->setModel(&model());
    // The filter sits on the viewport because that is where the list receives its mouse events.
    lstItem->viewport()->installEventFilter(this);

    txtView = new ItemEditorView(this);
    txtView->setAccessibleName(QStringLiteral("项内容"));

    // All border lines start as children of the window; linBrd[1] and linBrd[2] then move into the
    // tools strip, so their ends are in its coordinates.
    for (auto &line : linBrd)
        line = new BorderLine(this);
    linBrd[1]->setParent(picTools);
    linBrd[2]->setParent(picTools);
    linBrd[2]->setEnds(0, 0, 3495, 0);
    linBrd[1]->setEnds(0, 600, 3500, 600);
    linBrd[3]->setEnds(0, 0, 9360, 0);
    linBrd[0]->setEnds(3495, 0, 3495, 6720);
}

void frmShw::connectModel()
{
    ItemModel &m = model();
    connect(&m, &ItemModel::currentChanged, this, &frmShw::showCurrent);
    connect(&m_document, &KvelDocument::captionChanged, this, &QWidget::setWindowTitle);
    // The editor lets go of its item before a reset, while that item still exists, and shows one
    // again after the reset.
    connect(&m, &QAbstractItemModel::modelAboutToBeReset, txtView, &ItemEditorView::releaseItem);
    connect(&m, &QAbstractItemModel::modelReset, this, &frmShw::showVisibleItem);
    // While rows are removed, the flag stops list selection changes from moving the model's
    // current item, and an editor showing a removed row lets it go before that row is destroyed.
    connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        m_syncingSelection = true;
        for (int row = first; row <= last; ++row)
            if (txtView->shownItem() == &model().text(row))
                txtView->releaseItem();
    });
    connect(&m, &QAbstractItemModel::rowsRemoved, this, [this] { m_syncingSelection = false; });
    connect(lstItem->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Only changes made by the user reach the model; those made while the flag is set,
                // by showCurrent or during removal, are ignored.
                if (!m_syncingSelection && current.isValid())
                    model().setCurrentPosition(current.row());
            });
}

// The selection handling: the rename box and the editor follow the current item.
void frmShw::showCurrent(int position)
{
    txtName->setText(model().currentName());
    // The flag is set around this change so that the selection handler in connectModel does not
    // call setCurrentPosition back.
    m_syncingSelection = true;
    // A negative position means there is no current item, so the list selection is cleared.
    if (position >= 0) {
        const QModelIndex index = model().index(position);
        lstItem->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        lstItem->scrollTo(index);
    } else {
        lstItem->selectionModel()->clearSelection();
    }
    m_syncingSelection = false;
    showVisibleItem();
}

// With no current item the editor keeps showing the first item, as the
// newest editor stays on top after a reset.
void frmShw::showVisibleItem()
{
    const int position = model().currentPosition();
    if (position >= 0)
        txtView->showItem(&model().text(position));
    else if (model().count() > 0)
        txtView->showItem(&model().text(0));
    else
        txtView->releaseItem();
}

// The item operations are passed straight on to the model.
bool frmShw::NewItem(const QString &sTitle, const QString &sContain)
{
    return model().NewItem(sTitle, sContain);
}

void frmShw::RemoveItem(bool bAll)
{
    model().RemoveItem(bAll);
}

bool frmShw::SearchItem(const QString &sSch)
{
    return model().SearchItem(sSch);
}

void frmShw::ReInit()
{
    model().ReInit();
}

void frmShw::LoadKvel(const QString &sPath, bool IsReload)
{
    m_document.LoadKvel(sPath, IsReload);
}

int frmShw::GetKvelPack(PropertyBag &pb) const
{
    return m_document.GetKvelPack(pb);
}

bool frmShw::KvelCompare(const QString &sPath) const
{
    return m_document.KvelCompare(sPath);
}

int frmShw::SaveKvel(bool IsSaveAs)
{
    return m_document.SaveKvel(IsSaveAs);
}

void frmShw::layoutControls()
{
    // The window size is converted to twips for DocumentLayout::compute; when it gives no editor
    // or list rectangle, that control keeps its old geometry.
    const int w = width() * DocumentLayout::TwipsPerPixel;
    const int h = height() * DocumentLayout::TwipsPerPixel;
    const DocumentLayout layout = DocumentLayout::compute(w, h);
    picBar->resize(picBar->width(), height());
    linBrd[0]->setEnds(DocumentLayout::PaneWidth, 0, DocumentLayout::PaneWidth, layout.paneLineBottom);
    linBrd[3]->setEnds(0, 0, layout.topLineRight, 0);
    if (layout.editor)
        txtView->setGeometry(DocumentLayout::toPixels(*layout.editor));
    if (layout.list)
        lstItem->setGeometry(DocumentLayout::toPixels(*layout.list));
}

void frmShw::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void frmShw::closeEvent(QCloseEvent *event)
{
    // The window closes only when queryClose allows it, which may prompt or save first.
    if (m_document.queryClose())
        event->accept();
    else
        event->ignore();
}

bool frmShw::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtName) {
        if (event->type() == QEvent::KeyPress)
            return renameBoxKey(static_cast<QKeyEvent *>(event));
        // Only losing focus to another control resets the box; see leavesTheBox.
        if (event->type() == QEvent::FocusOut && leavesTheBox(static_cast<QFocusEvent *>(event)))
            txtName->setText(model().currentName()); // a name typed without Enter is dropped
        return false;
    }
    if (watched == lstItem->viewport())
        return listMouse(event);
    return false;
}

// A menu opening or another application becoming active does not take the
// user out of the box; only moving to another control does.
bool frmShw::leavesTheBox(const QFocusEvent *event)
{
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

bool frmShw::renameBoxKey(QKeyEvent *key)
{
    const QString text = key->text();
    // Characters that ItemModel refuses in names are swallowed before they reach the box.
    if (text.size() == 1 && ItemModel::isRefusedNameKey(text[0]))
        return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter commits the name. When the model reports RestoredEmpty, the box shows the current
        // name again with the caret at its end; any other result leaves the text as typed.
        if (model().commitRename(txtName->text()) == ItemModel::RenameResult::RestoredEmpty) {
            txtName->setText(model().currentName());
            txtName->end(false);
        }
        return true;
    }
    // Select All is handled here, and the key is consumed, so only the box's own text is selected.
    if (key->matches(QKeySequence::SelectAll)) {
        txtName->selectAll();
        return true;
    }
    return false;
}

// Only the left button changes the current item; the release of the right
// button shows the popup, and every other button does nothing on the list.
bool frmShw::listMouse(QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress
                    || event->type() == QEvent::MouseButtonDblClick;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (!press && !release)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Left button events pass through, so the list does its own selecting.
    if (mouse->button() == Qt::LeftButton)
        return false;
    if (release && mouse->button() == Qt::RightButton) {
        const QPoint at = mouse->globalPosition().toPoint();
        Q_EMIT popupRequested(at);
        // popupRequested is emitted even when no menu is set; a menu, if one is set, opens at the
        // same point.
        if (m_popup)
            m_popup->popup(at);
    }
    // Every other button's press and release is consumed, so the right button never changes the
    // selection.
    return true;
}
