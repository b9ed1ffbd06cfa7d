#include "gui/MainWindow.h"

#include "gui/DocumentLayout.h"
#include "gui/DocumentWindow.h"
#include "gui/FileDropFilter.h"
#include "gui/FindBar.h"
#include "gui/ItemEditor.h"
#include "gui/ToolbarStrip.h"

#include <QAction>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kInnerWidthTwips = 12015;
constexpr int kInnerHeightTwips = 8775;

} // namespace

MainWindow::MainWindow(AppPrompts prompts, QWidget *parent)
    : QMainWindow(parent)
    , m_prompts(prompts)
{
    Q_INIT_RESOURCE(resources); // the pictures live in a static library
    setWindowTitle(QStringLiteral("KvelEditor"));
    createActions();
    createCentralArea();
    createMenus();
    acceptFileDrops();
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::updateReloadAction);
    updateReloadAction();

    resize(Twips::toPixels(kInnerWidthTwips), Twips::toPixels(kInnerHeightTwips) + menuBar()->sizeHint().height());
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow()
{
    // The area and the documents outlive this part of the window while the
    // base class deletes them; nothing of theirs may call back in here.
    m_mdiArea->disconnect(this);
    for (DocumentWindow *window : documentWindows())
        window->document().disconnect(this);
}

// Files dropped anywhere open as on the strip: drags that find no taker
// below reach the main window, and the text boxes are watched so that they
// never type a file's URL.
void MainWindow::acceptFileDrops()
{
    setAcceptDrops(true);
    m_fileDrops = new FileDropFilter(this);
    connect(m_fileDrops, &FileDropFilter::filesDropped, this, &MainWindow::openFiles);
    m_fileDrops->watch(this);
    m_fileDrops->watch(m_toolbar->searchBox());
}

void MainWindow::createActions()
{
    const auto make = [this](const QString &text, const QKeySequence &shortcut, auto slot) {
        auto *action = new QAction(text, this);
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    using K = QKeySequence;
    Actions &a = m_actions;
    a.newFile = make(QStringLiteral("新建 Kvel 文件(&N)"), K(Qt::CTRL | Qt::Key_N), &MainWindow::newUntitled);
    a.open = make(QStringLiteral("打开(&O)..."), K(Qt::CTRL | Qt::Key_O), &MainWindow::openWithDialog);
    a.reload = make(QStringLiteral("重新载入(&R)"), K(Qt::Key_F5), &MainWindow::reloadDocument);
    a.save = make(QStringLiteral("保存(&S)"), K(Qt::CTRL | Qt::Key_S), &MainWindow::saveDocument);
    a.saveAs = make(QStringLiteral("另存为(&A)..."), K(), &MainWindow::saveDocumentAs);
    a.exit = make(QStringLiteral("退出(&X)"), K(), &QWidget::close);

    a.newItem = make(QStringLiteral("新建项(&I)"), K(Qt::CTRL | Qt::Key_I), &MainWindow::addItem);
    a.removeItem = make(QStringLiteral("删除项(&D)"), K(Qt::Key_Delete), &MainWindow::removeItem);
    a.removeAllItems = make(QStringLiteral("删除全部(&A)"), K(Qt::SHIFT | Qt::Key_Delete), &MainWindow::removeAllItems);
    a.renameItem = make(QStringLiteral("重命名项(&R)"), K(Qt::Key_F2), &MainWindow::renameItem);
    a.importText = make(QStringLiteral("导入内容(&M)"), K(), [] {});
    a.importText->setEnabled(false);
    a.exportText = make(QStringLiteral("导出内容(&E)"), K(), [] {});
    a.exportText->setEnabled(false);
    a.loadInViewer = make(QStringLiteral("用查看器载入(&V)..."), K(), [] {});
    a.loadInViewer->setVisible(false);
    a.findNextItem = make(QStringLiteral("查找下一项(&N)"), K(Qt::Key_F3), &MainWindow::findNextItem);
    a.findInItem = make(QStringLiteral("在项内查找(&F)"), K(Qt::CTRL | Qt::Key_F), &MainWindow::findInItem);
    a.replaceInItem = make(QStringLiteral("在项内替换(&H)"), K(Qt::CTRL | Qt::Key_H), &MainWindow::replaceInItem);
    a.findInAllItems = make(QStringLiteral("在所有项中查找(&L)"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                            &MainWindow::findInAllItems);

    a.closeWindow = make(QStringLiteral("关闭当前窗口(&C)"), K(), &MainWindow::closeActiveWindow);
    a.closeAll = make(QStringLiteral("关闭所有(&A)"), K(), &MainWindow::closeAllWindows);
    a.saveAll = make(QStringLiteral("保存所有(&S)"), K(), &MainWindow::saveAllDocuments);
    a.viewer = make(QStringLiteral("查看器(&V)"), K(Qt::Key_F4), [] {});
    a.viewer->setVisible(false);
    a.showToolbar = make(QStringLiteral("工具栏"), K(), &MainWindow::toggleToolbar);
    a.showToolbar->setCheckable(true);
    a.showToolbar->setChecked(true);

    a.about = make(QStringLiteral("关于 KvelEditor"), K(Qt::Key_F1), &MainWindow::showAbout);
}

void MainWindow::createMenus()
{
    const Actions &a = m_actions;
    m_fileMenu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    m_fileMenu->addActions({a.newFile, a.open, a.reload, a.save, a.saveAs});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(a.exit);

    m_editMenu = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    m_editMenu->addActions({a.newItem, a.removeItem, a.removeAllItems, a.renameItem});
    m_editMenu->addSeparator();
    m_editMenu->addActions({a.importText, a.exportText, a.loadInViewer});
    m_editMenu->addSeparator();
    m_editMenu->addAction(a.findNextItem);
    m_editMenu->addSeparator();
    m_editMenu->addActions({a.findInItem, a.replaceInItem, a.findInAllItems});

    m_windowMenu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    m_windowMenu->addActions({a.closeWindow, a.closeAll, a.saveAll});
    m_windowMenu->addSeparator();
    m_windowMenu->addActions({a.viewer, a.showToolbar});
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::refreshWindowList);

    m_helpMenu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    m_helpMenu->addAction(a.about);
}

void MainWindow::createCentralArea()
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Actions &a = m_actions;
    m_toolbar = new ToolbarStrip({a.newFile, a.open, a.save, a.newItem, a.removeItem, a.findNextItem, a.about},
                                 central);
    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setTabsClosable(false);
    m_mdiArea->setTabsMovable(false);
    m_mdiArea->setDocumentMode(true);
    column->addWidget(m_toolbar);
    column->addWidget(m_mdiArea, 1);
    setCentralWidget(central);
    connect(m_toolbar, &ToolbarStrip::filesDropped, this, &MainWindow::openFiles);
}

// The captions of the open documents below the Window menu's items; the
// active one is checked and choosing one activates it.
void MainWindow::refreshWindowList()
{
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> subs = openSubWindows();
    if (subs.isEmpty())
        return;
    m_windowListActions << m_windowMenu->addSeparator();
    QMdiSubWindow *current = m_mdiArea->currentSubWindow();
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow *sub = subs[i];
        QAction *action = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(sub->windowTitle()));
        action->setCheckable(true);
        action->setChecked(sub == current);
        connect(action, &QAction::triggered, this, [this, sub] { m_mdiArea->setActiveSubWindow(sub); });
        m_windowListActions << action;
    }
}

QList<QMdiSubWindow *> MainWindow::openSubWindows() const
{
    // A closed sub-window leaves this list at once, before it is deleted.
    return m_mdiArea->subWindowList();
}

QList<DocumentWindow *> MainWindow::documentWindows() const
{
    QList<DocumentWindow *> windows;
    for (QMdiSubWindow *sub : openSubWindows())
        if (auto *window = qobject_cast<DocumentWindow *>(sub->widget()))
            windows << window;
    return windows;
}

DocumentWindow *MainWindow::activeDocumentWindow() const
{
    QMdiSubWindow *sub = m_mdiArea->currentSubWindow();
    if (!sub || !openSubWindows().contains(sub))
        return nullptr;
    return qobject_cast<DocumentWindow *>(sub->widget());
}

DocumentWindow *MainWindow::createDocumentWindow()
{
    auto *window = new DocumentWindow(m_prompts.document);
    window->setPopupMenu(m_editMenu);
    for (QWidget *textBox : {static_cast<QWidget *>(window->renameBox()), window->editor()->viewport(),
                             static_cast<QWidget *>(window->editor()),
                             static_cast<QWidget *>(window->findBar()->findField()),
                             static_cast<QWidget *>(window->findBar()->replaceField())})
        m_fileDrops->watch(textBox);
    // A save or a load may give the document a path.
    connect(&window->document(), &KvelDocument::captionChanged, this, &MainWindow::updateReloadAction);
    QMdiSubWindow *sub =
        m_mdiArea->addSubWindow(window, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    m_mdiArea->setActiveSubWindow(sub);
    window->setFocus();
    return window;
}

// Reloading needs a file: the command is offered only for a document with a path.
void MainWindow::updateReloadAction()
{
    DocumentWindow *window = activeDocumentWindow();
    m_actions.reload->setEnabled(window && !window->document().path().isEmpty());
}

void MainWindow::openFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        openFile(path);
}

void MainWindow::openAtStart(const QStringList &paths)
{
    if (paths.isEmpty()) {
        newUntitled();
        return;
    }
    openFiles(paths);
}

DocumentWindow *MainWindow::newUntitled()
{
    ++m_untitledCount;
    DocumentWindow *window = createDocumentWindow();
    window->document().setCaption(QStringLiteral("未标题-") + QString::number(m_untitledCount));
    return window;
}

DocumentWindow *MainWindow::openFile(const QString &path)
{
    DocumentWindow *window = createDocumentWindow();
    window->document().load(path);
    return window;
}

void MainWindow::openWithDialog()
{
    if (const std::optional<QString> path = m_prompts.openFile.askOpenPath(QStringLiteral("打开 Kvel")))
        openFile(*path);
}

void MainWindow::reloadDocument()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->document().reload();
}

void MainWindow::saveDocument()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->document().save();
}

void MainWindow::saveDocumentAs()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->document().save(KvelDocument::SaveMode::AskForPath);
}

void MainWindow::addItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->model().addItem();
}

void MainWindow::removeItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->model().removeCurrent();
}

void MainWindow::removeAllItems()
{
    DocumentWindow *window = activeDocumentWindow();
    if (!window)
        return;
    const MessageAnswer answer = m_prompts.document.messages.showMessage(
        QStringLiteral("在删除全部项目之前，您需要确认此操作。"), MessageStyle::WarningYesNo,
        QStringLiteral("删除全部项目"));
    if (answer == MessageAnswer::Yes)
        window->model().removeAll();
}

void MainWindow::renameItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->startRename();
}

void MainWindow::findNextItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->model().findNext(m_toolbar->searchText());
}

void MainWindow::findInItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->showFind();
}

void MainWindow::replaceInItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->showReplace();
}

void MainWindow::findInAllItems()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->showFindAll();
}

// Quitting stops at the first document that refuses, so no other document
// is asked (or thrown away) after the user cancelled. 关闭所有 goes on past
// a refusal and closes what it can.
bool MainWindow::closeAllDocuments(AfterRefusal afterRefusal)
{
    bool allClosed = true;
    for (QMdiSubWindow *sub : openSubWindows()) {
        if (sub->close())
            continue;
        allClosed = false;
        if (afterRefusal == AfterRefusal::Stop)
            break;
    }
    return allClosed;
}

// A Window command never leaves the main window without a document.
void MainWindow::keepOneDocument()
{
    if (documentWindows().isEmpty())
        newUntitled();
}

void MainWindow::closeActiveWindow()
{
    if (QMdiSubWindow *sub = m_mdiArea->currentSubWindow())
        sub->close();
    keepOneDocument();
}

void MainWindow::closeAllWindows()
{
    closeAllDocuments(AfterRefusal::GoOn);
    m_untitledCount = 0;
    keepOneDocument();
}

void MainWindow::saveAllDocuments()
{
    for (DocumentWindow *window : documentWindows())
        window->document().save();
    keepOneDocument();
}

void MainWindow::toggleToolbar()
{
    m_toolbar->setVisible(!m_toolbar->isVisibleTo(this));
    m_actions.showToolbar->setChecked(m_toolbar->isVisibleTo(this));
    keepOneDocument();
}

void MainWindow::showAbout()
{
    m_prompts.about.showAbout(
        QStringLiteral("关于 KvelEditor"),
        QStringLiteral("<h3>KvelEditor</h3><p>版本 %1</p><p>Kvel 文件编辑器。</p>"
                       "<p>© 2026 KvelEditor 开发者。本软件按原样提供，不附带任何担保。</p>")
            .arg(QStringLiteral(KVEL_VERSION)));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!closeAllDocuments(AfterRefusal::Stop)) {
        event->ignore();
        return;
    }
    event->accept();
}
