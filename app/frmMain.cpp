/*
 * Builds the editor's main window: a menu bar, and the toolbar strip above a tabbed MDI area of
 * document windows, with a filter that catches dropped files. Menu items and toolbar buttons are
 * numbered by position and routed to fileCommand, editCommand, windowCommand and toolbarCommand.
 * Each of these acts on the active frmShw, found through the area's list of sub-windows.
 * createDocument makes every document window and wires its text boxes to the drop filter and its
 * caption changes to the Reload item. Closing the window asks each document to close first and
 * stops at the first refusal.
 */
#include "app/frmMain.h"

#include "app/FileDropFilter.h"
#include "app/ToolbarStrip.h"
#include "document/ItemEditorView.h"
#include "document/frmShw.h"
#include "platform/Toolkit.h"
#include "platform/clsCdlg.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The inner size is given in twips and divided by kTwipsPerPixel: 12015/15 gives 801 pixels wide
// and 8775/15 gives 585 pixels high, before the menu bar's height is added.
constexpr int kInnerWidthTwips = 12015;
constexpr int kInnerHeightTwips = 8775;
constexpr int kTwipsPerPixel = 15;

// The title of the Open dialog, used by fileCommand.
const QString kOpenTitle = QStringLiteral("打开 Kvel");

} // namespace

frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent)
{
    gCdlg = new clsCdlg; // first: every file dialog of the run goes through it
    Q_INIT_RESOURCE(resources); // the pictures live in a static library

    setWindowTitle(QStringLiteral("KvelEditor"));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    picBar = new ToolbarStrip(central);
    mdiArea = new QMdiArea(central);
    // Documents show as tabs that carry no close button and cannot be dragged; closing goes
    // through the commands instead.
    mdiArea->setViewMode(QMdiArea::TabbedView);
    mdiArea->setTabsClosable(false);
    mdiArea->setTabsMovable(false);
    mdiArea->setDocumentMode(true);
    column->addWidget(picBar);
    column->addWidget(mdiArea, 1);
    setCentralWidget(central);

    // The menus must exist before updateReloadAction runs, since that method enables or disables
    // mnuFc[2].
    buildMenus();
    connect(mdiArea, &QMdiArea::subWindowActivated, this, &frmMain::updateReloadAction);
    // With no document open yet, this disables Reload at once.
    updateReloadAction();
    connect(picBar, &ToolbarStrip::buttonReleased, this, &frmMain::toolbarCommand);
    connect(picBar, &ToolbarStrip::filesDropped, this, &frmMain::openDropped);
    // Files dropped anywhere else open the same way: drags that find no
    // taker below reach the main window, and the text boxes are watched so
    // that they never type a file's URL.
    setAcceptDrops(true);
    m_fileDrops = new FileDropFilter(this);
    connect(m_fileDrops, &FileDropFilter::filesDropped, this, &frmMain::openDropped);
    m_fileDrops->watch(this);
    m_fileDrops->watch(picBar->txtSrch);

    resize(kInnerWidthTwips / kTwipsPerPixel, kInnerHeightTwips / kTwipsPerPixel + menuBar()->sizeHint().height());
    // The window is centred on its screen after it has been resized; without a screen its position
    // is left alone.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

frmMain::~frmMain()
{
    // The area and the documents outlive this part of the window while the
    // base class deletes them; nothing of theirs may call back in here.
    mdiArea->disconnect(this);
    // Each open document's model stops signalling this window, for example captionChanged to
    // updateReloadAction.
    for (frmShw *doc : documents())
        doc->document().disconnect(this);
    // The shared dialog helper made first in the constructor is freed last, and the pointer is
    // cleared so that any later reader finds null.
    delete gCdlg;
    gCdlg = nullptr;
}

// Every entry gets an action and a connection, separators too. An action's index in the returned
// list is therefore its position in items and the number the handler receives. For example, Exit
// is 6 in the File list because the separator takes 5.
QList<QAction *> frmMain::addItems(QMenu *menu, const QList<QPair<QString, QKeySequence>> &items,
                                   void (frmMain::*handler)(int))
{
    QList<QAction *> actions;
    for (int i = 0; i < items.size(); ++i) {
        // A "-" entry becomes a separator; its empty key sequence gives it no shortcut.
        QAction *action = items[i].first == u"-" ? menu->addSeparator() : menu->addAction(items[i].first);
        action->setShortcut(items[i].second);
        connect(action, &QAction::triggered, this, [this, handler, i] { (this->*handler)(i); });
        actions << action;
    }
    return actions;
}

void frmMain::buildMenus()
{
    using K = QKeySequence;
    mnuFile = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    mnuFc = addItems(mnuFile,
                     {{QStringLiteral("新建 Kvel 文件(&N)"), K(Qt::CTRL | Qt::Key_N)},
                      {QStringLiteral("打开(&O)..."), K(Qt::CTRL | Qt::Key_O)},
                      {QStringLiteral("重新载入(&R)"), K(Qt::Key_F5)},
                      {QStringLiteral("保存(&S)"), K(Qt::CTRL | Qt::Key_S)},
                      {QStringLiteral("另存为(&A)..."), K()},
                      {QStringLiteral("-"), K()},
                      {QStringLiteral("退出(&X)"), K()}},
                     &frmMain::fileCommand);

    mnuEdit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    mnuEc = addItems(mnuEdit,
                     {{QStringLiteral("新建项(&I)"), K(Qt::CTRL | Qt::Key_I)},
                      {QStringLiteral("删除项(&D)"), K(Qt::Key_Delete)},
                      {QStringLiteral("删除全部(&A)"), K(Qt::SHIFT | Qt::Key_Delete)},
                      {QStringLiteral("重命名项(&R)"), K(Qt::Key_F2)},
                      {QStringLiteral("-"), K()},
                      {QStringLiteral("导入内容(&M)"), K()},
                      {QStringLiteral("导出内容(&E)"), K()},
                      {QStringLiteral("用查看器载入(&V)..."), K()},
                      {QStringLiteral("-"), K()},
                      {QStringLiteral("查找下一项(&N)"), K(Qt::Key_F3)}},
                     &frmMain::editCommand);
    // Import and Export stay disabled and Load with viewer stays hidden; each keeps its index, so
    // the items after them keep theirs.
    mnuEc[5]->setEnabled(false);
    mnuEc[6]->setEnabled(false);
    mnuEc[7]->setVisible(false);

    mnuWindows = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    mnuWc = addItems(mnuWindows,
                     {{QStringLiteral("关闭当前窗口(&C)"), K()},
                      {QStringLiteral("关闭所有(&A)"), K()},
                      {QStringLiteral("保存所有(&S)"), K()},
                      {QStringLiteral("-"), K()},
                      {QStringLiteral("查看器(&V)"), K(Qt::Key_F4)},
                      {QStringLiteral("工具栏"), K()}},
                     &frmMain::windowCommand);
    // The viewer item is hidden, and the toolbar item starts checked because the strip starts out
    // shown.
    mnuWc[4]->setVisible(false);
    mnuWc[5]->setCheckable(true);
    mnuWc[5]->setChecked(true);
    // The list of documents is rebuilt each time the menu opens, so it always matches the open
    // windows.
    connect(mnuWindows, &QMenu::aboutToShow, this, &frmMain::refreshWindowList);

    mnuHelp = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("关于 KvelEditor"));
    mnuAbout->setShortcut(K(Qt::Key_F1));
    connect(mnuAbout, &QAction::triggered, this, &frmMain::aboutCommand);
}

// The captions of the open documents below the Window menu's items; the
// active one is checked and choosing one activates it.
void frmMain::refreshWindowList()
{
    // Deleting the previous entries removes them from the menu before the new ones are added.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> subs = openSubWindows();
    if (subs.isEmpty())
        return;
    m_windowListActions << mnuWindows->addSeparator();
    QMdiSubWindow *current = mdiArea->currentSubWindow();
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow *sub = subs[i];
        // For example, a second sub-window titled "a.kvel" appears as "&2 a.kvel", with 2 as its
        // accelerator key.
        QAction *action = mnuWindows->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(sub->windowTitle()));
        action->setCheckable(true);
        action->setChecked(sub == current);
        connect(action, &QAction::triggered, this, [this, sub] { mdiArea->setActiveSubWindow(sub); });
        m_windowListActions << action;
    }
}

QList<QMdiSubWindow *> frmMain::openSubWindows() const
{
    // A closed sub-window leaves this list at once, before it is deleted.
    return mdiArea->subWindowList();
}

QList<frmShw *> frmMain::documents() const
{
    QList<frmShw *> docs;
    // Sub-windows whose widget is not a frmShw are skipped.
    for (QMdiSubWindow *sub : openSubWindows())
        if (auto *doc = qobject_cast<frmShw *>(sub->widget()))
            docs << doc;
    return docs;
}

frmShw *frmMain::activeDocument() const
{
    QMdiSubWindow *sub = mdiArea->currentSubWindow();
    // The area's current sub-window may already be closing. Checking the list, which drops a
    // closed window at once, keeps that document from being returned.
    if (!sub || !openSubWindows().contains(sub))
        return nullptr;
    return qobject_cast<frmShw *>(sub->widget());
}

frmShw *frmMain::createDocument()
{
    auto *doc = new frmShw;
    // A right-click in the document shows the same Edit menu, so its actions reach editCommand
    // through the same indices.
    doc->setPopupMenu(mnuEdit);
    doc->setDialogOwner(this);
    for (QWidget *textBox : {static_cast<QWidget *>(doc->txtName), doc->txtView->viewport(),
                             static_cast<QWidget *>(doc->txtView)})
        m_fileDrops->watch(textBox);
    // A save or a load may give the document a path.
    connect(&doc->document(), &KvelDocument::captionChanged, this, &frmMain::updateReloadAction);
    // With custom hints and only a title hint, the sub-window shows no close, minimize or maximize
    // buttons.
    QMdiSubWindow *sub = mdiArea->addSubWindow(doc, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Closing deletes the sub-window and, with it, the document widget it holds.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    // Activating the window before returning means activeDocument returns the new document to the
    // next command.
    mdiArea->setActiveSubWindow(sub);
    doc->setFocus();
    return doc;
}

// Reloading needs a file: the command is offered only for a document with a path.
void frmMain::updateReloadAction()
{
    frmShw *doc = activeDocument();
    // For example, an untitled document has an empty path, so Reload is disabled. Once a save
    // gives it a path, captionChanged calls this method again.
    mnuFc[2]->setEnabled(doc && !doc->document().sDocPath().isEmpty());
}

void frmMain::Load(const QStringList &paths)
{
    // Without paths the start shows one untitled document; otherwise each path gets its own
    // window.
    if (paths.isEmpty()) {
        NewUntitled();
        return;
    }
    for (const QString &path : paths)
        NewFile(path);
}

frmShw *frmMain::NewUntitled()
{
    // The counter is raised before the caption is set, so the first untitled document is "未标题-1".
    // Close All resets the counter to 0.
    ++nUntitled;
    frmShw *doc = createDocument();
    doc->document().setCaption(QStringLiteral("未标题-") + QString::number(nUntitled));
    return doc;
}

void frmMain::openDropped(const QStringList &paths)
{
    // Unlike Load, an empty list opens nothing here.
    for (const QString &path : paths)
        NewFile(path);
}

void frmMain::NewFile(const QString &sFilePath)
{
    // The window exists before the file is read. The false passed here differs from the true that
    // Reload passes together with an empty path.
    createDocument()->LoadKvel(sFilePath, false);
}

void frmMain::fileCommand(int index)
{
    frmShw *doc = activeDocument();
    // The indices follow the File menu: 0 new, 1 open, 2 reload, 3 save, 4 save as, 5 the
    // separator, 6 exit.
    switch (index) {
    case 0:
        NewUntitled();
        break;
    case 1:
        // The dialog leaves the chosen path in gCdlg->FileName, which is empty on cancel; the path
        // is cleared after use.
        gCdlg->ShowOpen(this, clsCdlg::kvelFilter(), kOpenTitle);
        if (gCdlg->FileName.isEmpty())
            return;
        NewFile(gCdlg->FileName);
        gCdlg->FileName.clear();
        break;
    case 2:
        if (doc)
            doc->LoadKvel(QString(), true);
        break;
    case 3:
    case 4:
        // Save As is index 4, so the flag is true only for Save As.
        if (doc)
            doc->SaveKvel(index == 4);
        break;
    case 6:
        close();
        break;
    default:
        break;
    }
}

void frmMain::editCommand(int index)
{
    frmShw *doc = activeDocument();
    // With no active document, every Edit command does nothing.
    if (!doc)
        return;
    switch (index) {
    case 0:
        doc->NewItem();
        break;
    case 1:
        doc->RemoveItem();
        break;
    case 2:
        // Removing all items asks for confirmation first and goes ahead only on Yes.
        if (Toolkit::instance().messageBox(QStringLiteral("在删除全部项目之前，您需要确认此操作。"),
                                           MsgStyle::WarningYesNo, QStringLiteral("删除全部项目"))
            == MsgAnswer::Yes)
            doc->RemoveItem(true);
        break;
    case 3:
        // Rename only focuses the name box and selects its text; the editing happens in the box.
        doc->txtName->setFocus();
        doc->txtName->selectAll();
        break;
    case 9:
        // Find next is the same as the toolbar's find, which reads the strip's search box.
        toolbarCommand(5);
        break;
    default:
        break;
    }
}

// Quitting stops at the first document that refuses, so no other document
// is asked (or thrown away) after the user cancelled. 关闭所有 goes on past
// a refusal and closes what it can.
bool frmMain::closeAllDocuments(AfterRefusal afterRefusal)
{
    bool allClosed = true;
    // The list is taken once; a sub-window that refuses to close returns false from close().
    for (QMdiSubWindow *sub : openSubWindows()) {
        if (sub->close())
            continue;
        allClosed = false;
        if (afterRefusal == AfterRefusal::Stop)
            break;
    }
    return allClosed;
}

void frmMain::windowCommand(int index)
{
    switch (index) {
    case 0:
        if (QMdiSubWindow *sub = mdiArea->currentSubWindow())
            sub->close();
        break;
    case 1:
        closeAllDocuments(AfterRefusal::GoOn);
        // The untitled numbering restarts after Close All, whatever the outcome of the closes.
        nUntitled = 0;
        break;
    case 2:
        // Every open document is asked to save, in the order of the sub-windows.
        for (frmShw *doc : documents())
            doc->SaveKvel();
        break;
    case 5:
        // isVisibleTo asks about the strip itself, so the toggle works even while the main window
        // is hidden.
        picBar->setVisible(!picBar->isVisibleTo(this));
        mnuWc[5]->setChecked(picBar->isVisibleTo(this));
        break;
    default:
        break;
    }
    // A Window command never leaves the main window without a document.
    if (documents().isEmpty())
        fileCommand(0);
}

void frmMain::aboutCommand()
{
    // The version text comes from the KVEL_VERSION macro.
    Toolkit::instance().aboutBox(
        this, QStringLiteral("关于 KvelEditor"),
        QStringLiteral("<h3>KvelEditor</h3><p>版本 %1</p><p>Kvel 文件编辑器。</p>"
                       "<p>© 2026 KvelEditor 开发者。本软件按原样提供，不附带任何担保。</p>")
            .arg(QStringLiteral(KVEL_VERSION)));
}

void frmMain::toolbarCommand(int index)
{
    // Button indices follow kButtons in ToolbarStrip: new, open, save, new item, delete item,
    // find, about. The save button maps to File's index 3.
    switch (index) {
    case 0: fileCommand(0); break;
    case 1: fileCommand(1); break;
    case 2: fileCommand(3); break;
    case 3: editCommand(0); break;
    case 4: editCommand(1); break;
    case 5:
        // Find searches the active document for the search box's text; with no document, nothing
        // happens.
        if (frmShw *doc = activeDocument())
            doc->SearchItem(picBar->txtSrch->text());
        break;
    case 6: aboutCommand(); break;
    default: break;
    }
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // A refusal keeps the window open, and the remaining documents are not asked.
    if (!closeAllDocuments(AfterRefusal::Stop)) {
        event->ignore();
        return;
    }
    event->accept();
}
