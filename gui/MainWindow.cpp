// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainWindow.h"

#include "gui/AccessibleDocumentTabs.h"
#include "gui/DocumentWindow.h"
#include "gui/FileDropFilter.h"
#include "gui/FindBar.h"
#include "gui/ItemEditor.h"
#include "gui/ToolbarStrip.h"
#include "core/files/FsPath.h"
#include "core/document/KvelPaths.h"
#include "core/recovery/RecoveryKeeper.h"
#include "core/files/DiskWatchHub.h"
#include "core/recovery/RecoveryStore.h"

#include "core/textfiles/TextTransfer.h"
#include "core/settings/WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr QSize InnerSize(801, 585); // the window's first size, in pixels, menu bar not counted

QString withLiteralAmpersands(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

// A tool tip that looks like markup is read as markup: such a text is
// escaped and handed over as markup that shows it as it is, on one line.
QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

MainWindow::MainWindow(AppPrompts prompts, QSettings &settings, RecoveryStore *recovery, QWidget *parent)
    : QMainWindow(parent)
    , m_prompts(prompts)
    , m_settings(settings)
    , m_recentFiles(settings)
    , m_recovery(recovery)
    , m_diskWatches(std::make_shared<DiskWatchHub>())
{
    Q_INIT_RESOURCE(resources); // the pictures live in a static library
    AccessibleDocumentTabs::install();
    setWindowTitle(QStringLiteral("KvelEditor"));
    createActions();
    createCentralArea();
    createMenus();
    acceptFileDrops();
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::activeDocumentShown);
    updateDocumentActions();
    updateUndoAction();

    resize(InnerSize + QSize(0, menuBar()->sizeHint().height()));
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    restorePlacement();
}

// The stored place is taken only when it lies on a screen as they are now;
// otherwise the window stays centred at its designed size.
void MainWindow::restorePlacement()
{
    const WindowPlacement::Stored stored = WindowPlacement::load(m_settings);
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    if (WindowPlacement::shouldRestore(stored.geometry, screens))
        restoreGeometry(stored.geometry);
    restoreState(stored.state);
    setToolbarShown(stored.toolbarVisible);
}

void MainWindow::savePlacement()
{
    WindowPlacement::save(m_settings, {saveGeometry(), saveState(), m_toolbar->isVisibleTo(this)});
}

MainWindow::~MainWindow()
{
    // The area and the documents outlive this part of the window while the
    // base class deletes them; nothing of theirs may call back in here.
    // Closed windows not yet deleted count too.
    m_mdiArea->disconnect(this);
    for (QMdiSubWindow *sub : m_mdiArea->findChildren<QMdiSubWindow *>())
        sub->disconnect(this);
    for (DocumentWindow *window : m_mdiArea->findChildren<DocumentWindow *>()) {
        window->document().disconnect(this);
        window->document().diskWatcher().disconnect(this);
        window->model().disconnect(this);
    }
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
    m_toolbar->searchBox()->installEventFilter(this);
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
    a.clearRecentFiles = make(RecentFiles::clearActionText(), K(), &MainWindow::clearRecentFiles);
    a.exit = make(QStringLiteral("退出(&X)"), K(), &QWidget::close);

    a.newItem = make(QStringLiteral("新建项(&I)"), K(Qt::CTRL | Qt::Key_I), &MainWindow::addItem);
    a.removeItem = make(QStringLiteral("删除项(&D)"), K(Qt::Key_Delete), &MainWindow::removeItem);
    a.removeAllItems = make(QStringLiteral("删除全部(&A)"), K(Qt::SHIFT | Qt::Key_Delete), &MainWindow::removeAllItems);
    a.renameItem = make(QStringLiteral("重命名项(&R)"), K(Qt::Key_F2), &MainWindow::renameItem);
    a.importText = make(QStringLiteral("导入内容(&M)"), K(), &MainWindow::importText);
    a.exportText = make(QStringLiteral("导出内容(&E)"), K(), &MainWindow::exportText);
    a.loadInViewer = make(QStringLiteral("用查看器载入(&V)..."), K(), [] {});
    a.loadInViewer->setVisible(false);
    a.findNextItem = make(QStringLiteral("查找下一项(&N)"), K(Qt::Key_F3), &MainWindow::findNextItem);
    // Ctrl+Z undoes a removal only while an item list has focus (each list
    // carries this action); in the text boxes it stays their own text undo.
    a.undoRemoval = make(QStringLiteral("撤销删除(&U)"), K(Qt::CTRL | Qt::Key_Z), &MainWindow::undoRemoval);
    a.undoRemoval->setShortcutContext(Qt::WidgetShortcut);
    a.findInItem = make(QStringLiteral("在项内查找(&F)"), K(Qt::CTRL | Qt::Key_F), &MainWindow::findInItem);
    a.replaceInItem = make(QStringLiteral("在项内替换(&H)"), K(Qt::CTRL | Qt::Key_H), &MainWindow::replaceInItem);
    a.findInAllItems =
        make(QStringLiteral("在所有项中查找(&L)"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &MainWindow::findInAllItems);

    a.closeWindow = make(QStringLiteral("关闭当前窗口(&C)"), K(), &MainWindow::closeActiveWindow);
    a.closeAll = make(QStringLiteral("关闭所有(&A)"), K(), &MainWindow::closeAllWindows);
    a.saveAll = make(QStringLiteral("保存所有(&S)"), K(), &MainWindow::saveAllDocuments);
    a.viewer = make(QStringLiteral("查看器(&V)"), K(Qt::Key_F4), [] {});
    a.viewer->setVisible(false);
    a.showToolbar = make(QStringLiteral("工具栏(&T)"), K(), &MainWindow::toggleToolbar);
    a.showToolbar->setCheckable(true);
    a.showToolbar->setChecked(true);

    a.about = make(QStringLiteral("关于 KvelEditor(&A)"), K(Qt::Key_F1), &MainWindow::showAbout);

    // Not in a menu: the toolbar's search box, from wherever the focus is.
    a.focusItemSearch = make(QStringLiteral("查找项"), K(Qt::CTRL | Qt::Key_E), &MainWindow::focusItemSearch);
    addAction(a.focusItemSearch);
}

void MainWindow::createMenus()
{
    const Actions &a = m_actions;
    m_fileMenu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    m_fileMenu->addActions({a.newFile, a.open, a.reload, a.save, a.saveAs});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(a.clearRecentFiles); // the recent files go above it
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(a.exit);
    m_fileMenu->setToolTipsVisible(true); // the whole path of a recent file
    connect(m_fileMenu, &QMenu::aboutToShow, this, &MainWindow::refreshRecentFiles);
    refreshRecentFiles();

    m_editMenu = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    m_editMenu->addActions({a.newItem, a.removeItem, a.removeAllItems, a.renameItem});
    m_editMenu->addSeparator();
    m_editMenu->addActions({a.importText, a.exportText, a.loadInViewer});
    m_editMenu->addSeparator();
    m_editMenu->addAction(a.findNextItem);
    m_editMenu->addSeparator();
    m_editMenu->addAction(a.undoRemoval);
    m_editMenu->addSeparator();
    m_editMenu->addActions({a.findInItem, a.replaceInItem, a.findInAllItems});

    m_windowMenu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    m_windowMenu->addActions({a.closeWindow, a.closeAll, a.saveAll});
    m_windowMenu->addSeparator();
    m_windowMenu->addActions({a.viewer, a.showToolbar});
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::refreshWindowList);
    m_windowMenu->setToolTipsVisible(true);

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
    m_toolbar =
        new ToolbarStrip({a.newFile, a.open, a.save, a.newItem, a.removeItem, a.findNextItem, a.about}, central);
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

// The captions of the open documents below the Window menu's items, as
// their tabs show them; the active one is checked and choosing one
// activates it.
void MainWindow::refreshWindowList()
{
    refreshCaptions();
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> subs = openSubWindows();
    if (subs.isEmpty())
        return;
    m_windowListActions << m_windowMenu->addSeparator();
    QMdiSubWindow *current = m_mdiArea->currentSubWindow();
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow *sub = subs[i];
        // Only 1 to 9 are keys: "&10" would share the 1 with the first.
        const QString number = i < 9 ? u'&' + QString::number(i + 1) : QString::number(i + 1);
        QAction *action = m_windowMenu->addAction(number + u' ' + sub->windowTitle());
        if (auto *window = qobject_cast<DocumentWindow *>(sub->widget()))
            action->setToolTip(plainToolTip(fileToolTip(*window)));
        action->setCheckable(true);
        action->setChecked(sub == current);
        connect(action, &QAction::triggered, this, [this, sub] { m_mdiArea->setActiveSubWindow(sub); });
        m_windowListActions << action;
    }
}

// The recent files, newest first, numbered, above 清除列表; the tool tip
// holds the whole path.
void MainWindow::refreshRecentFiles()
{
    qDeleteAll(m_recentFileActions);
    m_recentFileActions.clear();
    const QStringList paths = m_recentFiles.list();
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        auto *action = new QAction(RecentFiles::menuText(i, path), m_fileMenu);
        action->setToolTip(plainToolTip(path));
        connect(action, &QAction::triggered, this, [this, path] { openRecentFile(path); });
        m_fileMenu->insertAction(m_actions.clearRecentFiles, action);
        m_recentFileActions << action;
    }
    m_actions.clearRecentFiles->setEnabled(!paths.isEmpty());
}

void MainWindow::openRecentFile(const QString &path)
{
    if (!FsPath::exists(path)) {
        ask(RecentFiles::missingFileMessage(path), MessageStyle::WarningOk, RecentFiles::missingFileTitle());
        m_recentFiles.remove(path);
        refreshRecentFiles();
        return;
    }
    openFile(path);
}

void MainWindow::rememberRecentFile(const QString &path)
{
    m_recentFiles.add(path);
    refreshRecentFiles();
}

void MainWindow::clearRecentFiles()
{
    m_recentFiles.clear();
    refreshRecentFiles();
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
    auto *window = new DocumentWindow(m_prompts.document, m_recovery, nullptr, m_diskWatches);
    window->setPopupMenu(m_editMenu);
    window->itemList()->addAction(m_actions.undoRemoval);
    connect(&window->model(), &ItemModel::removalHistoryChanged, this, &MainWindow::updateUndoAction);
    for (QWidget *textBox : {static_cast<QWidget *>(window->renameBox()), window->textEditor().viewport(),
                             window->textEditor().widget(), static_cast<QWidget *>(window->findBar()->findField()),
                             static_cast<QWidget *>(window->findBar()->replaceField())}) {
        m_fileDrops->watch(textBox);
        textBox->installEventFilter(this);
    }
    // A save or a load may give the document a path.
    connect(&window->document(), &KvelDocument::captionChanged, this, &MainWindow::updateDocumentActions);
    connect(&window->document(), &KvelDocument::fileLoaded, this, &MainWindow::rememberRecentFile);
    connect(&window->document(), &KvelDocument::fileSaved, this, &MainWindow::rememberRecentFile);
    connect(&window->document(), &KvelDocument::fileSaved, this,
            [this, window](const QString &path) { tellOthersOfSave(window, path); });
    if (RecoveryKeeper *keeper = window->recoveryKeeper())
        connect(keeper, &RecoveryKeeper::writeFailed, this, &MainWindow::tellRecoveryUnavailable);
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(window, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    m_mdiArea->setActiveSubWindow(sub);
    window->setFocus();
    followCaption(*window, sub);
    return window;
}

// The other documents on the same file follow the save, or, with unsaved
// edits of their own, ask and name this window's save as the cause.
void MainWindow::tellOthersOfSave(DocumentWindow *saver, const QString &path)
{
    const QString file = FsPath::canonical(path);
    for (DocumentWindow *other : documentWindows()) {
        const QString otherPath = other->document().path();
        if (other != saver && !otherPath.isEmpty() && !file.isEmpty() && FsPath::canonical(otherPath) == file)
            other->document().noteSavedElsewhere();
    }
}

// Everything that may change how a document is shown: its caption and its
// unsaved edits (marked or cleared by an edit, a load, a save, a reload
// after a change on disk), shown at once, and documents that close, once
// they are gone.
void MainWindow::followCaption(DocumentWindow &window, QMdiSubWindow *sub)
{
    KvelDocument &document = window.document();
    connect(&document, &KvelDocument::captionChanged, this, &MainWindow::refreshCaptions);
    connect(&document, &KvelDocument::modifiedChanged, this, &MainWindow::refreshCaptions);
    connect(&document.diskWatcher(), &DiskWatcher::changedOnDisk, this, &MainWindow::refreshCaptions);
    connect(sub, &QObject::destroyed, this, &MainWindow::captionsChanged);
    // The title at once; the tab's name and tool tip once the tab bar has
    // made its tab.
    refreshCaptions();
    captionsChanged();
}

void MainWindow::captionsChanged()
{
    if (m_captionsPending)
        return;
    m_captionsPending = true;
    QMetaObject::invokeMethod(this, &MainWindow::refreshCaptions, Qt::QueuedConnection);
}

// Each tab (and so 窗口's list) shows the document's caption told apart from
// the other documents', with " *" while it has unsaved edits; its tool tip
// is the file's whole path. The caption itself stays the document's: the
// save question and the save dialog use it.
void MainWindow::refreshCaptions()
{
    m_captionsPending = false;
    QTabBar *tabs = m_mdiArea->findChild<QTabBar *>();
    const QList<QMdiSubWindow *> subs = openSubWindows();
    for (int i = 0; i < subs.size(); ++i) {
        auto *window = qobject_cast<DocumentWindow *>(subs[i]->widget());
        if (!window)
            continue;
        const QString caption = distinctCaption(*window);
        const bool unsaved = window->document().isModified();
        // The tab and 窗口's list show the sub-window's title, where an "&"
        // would mark a key: each "&" of the caption is doubled there.
        const QString title = withLiteralAmpersands(caption);
        subs[i]->setWindowTitle(unsaved ? title + QStringLiteral(" *") : title);
        if (tabs && i < tabs->count()) {
            tabs->setTabToolTip(i, plainToolTip(fileToolTip(*window)));
            tabs->setAccessibleTabName(i, unsaved ? caption + QStringLiteral("（有未保存的修改）") : caption);
        }
    }
}

// The caption, and when another open document has the same one, the name of
// its folder, then its place among those in the same folder.
QString MainWindow::distinctCaption(DocumentWindow &window) const
{
    const auto folderOf = [](DocumentWindow *w) {
        const QString &path = w->document().path();
        return path.isEmpty() ? QString() : KvelPaths::fileNameOf(FsPath::folderOf(path));
    };
    const QString caption = window.document().caption();
    const QString folder = folderOf(&window);
    bool shared = false;
    int place = 0, sameFolder = 0;
    for (DocumentWindow *other : documentWindows()) {
        if (other->document().caption() != caption)
            continue;
        shared = shared || other != &window;
        if (folderOf(other) != folder)
            continue;
        ++sameFolder;
        if (other == &window)
            place = sameFolder;
    }
    if (!shared)
        return caption;
    QString shown = folder.isEmpty() ? caption : caption + QStringLiteral(" — ") + folder;
    return sameFolder > 1 ? shown + QStringLiteral(" (%1)").arg(place) : shown;
}

QString MainWindow::fileToolTip(DocumentWindow &window)
{
    const KvelDocument &document = window.document();
    return document.path().isEmpty() ? document.caption() + QStringLiteral("（从未保存）") : document.path();
}

// Reloading needs a file: the command is offered only for a document with
// a path. Import and export need an open document.
void MainWindow::updateDocumentActions()
{
    DocumentWindow *window = activeDocumentWindow();
    m_actions.reload->setEnabled(window && !window->document().path().isEmpty());
    m_actions.importText->setEnabled(window != nullptr);
    m_actions.exportText->setEnabled(window != nullptr);
}

MessageAnswer MainWindow::ask(const QString &text, MessageStyle style, const QString &title)
{
    return m_prompts.document.messages.showMessage(text, style, title);
}

void MainWindow::updateUndoAction()
{
    DocumentWindow *window = activeDocumentWindow();
    m_actions.undoRemoval->setEnabled(window && window->model().canUndoRemoval());
}

// Another document came to the front: its commands follow it, and its file
// is looked at in case another program changed it meanwhile.
void MainWindow::activeDocumentShown()
{
    updateDocumentActions();
    updateUndoAction();
    if (DocumentWindow *window = activeDocumentWindow())
        window->document().checkFileOnDisk();
}

// Text fields take Ctrl+E as "end of line" on some desktops; in this window
// it reaches the item search box from everywhere.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->keyCombination() == m_actions.focusItemSearch->shortcut()[0]) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Coming back from another application: the active document's file may
// have been changed there.
void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (DocumentWindow *window = activeDocumentWindow())
            window->document().checkFileOnDisk();
}

void MainWindow::openFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        openFile(path);
}

void MainWindow::openAtStart(const QStringList &paths)
{
    offerRecovery();
    if (paths.isEmpty()) {
        if (documentWindows().isEmpty())
            newUntitled();
        return;
    }
    openFiles(paths);
}

namespace {

const QString UntitledPrefix = QStringLiteral("未标题-");
const QString RecoveryTitle = QStringLiteral("恢复未保存的工作");

QString describeRecovered(const RecoveryRecord::RecoveredDocument &document)
{
    return document.path.isEmpty() ? QStringLiteral("“%1”（从未保存）").arg(document.caption)
                                   : QStringLiteral("“%1”（%2）").arg(document.caption, document.path);
}

// The number of an untitled caption ("未标题-3" → 3), 0 for any other.
int untitledNumber(const RecoveryRecord::RecoveredDocument &document)
{
    if (!document.path.isEmpty() || !document.caption.startsWith(UntitledPrefix))
        return 0;
    bool ok = false;
    const int number = document.caption.mid(UntitledPrefix.size()).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// One sentence on a recovered document whose file changed after the crash;
// empty when the file is as the record knew it.
QString whatBecameOfTheFile(const RecoveryRecord::RecoveredDocument &document)
{
    using RecoveryRecord::FileState;
    if (document.fileState == FileState::AsRecorded)
        return {};
    QString sentence = QStringLiteral("文件 \"%1\" 在崩溃后").arg(document.path)
        + (document.fileState == FileState::Gone ? QStringLiteral("已不存在") : QStringLiteral("已被修改"));
    if (document.items.empty())
        sentence += QStringLiteral("，恢复记录中没有能找回的内容");
    else
        sentence +=
            (document.mergedWithFile ? QStringLiteral("，恢复的内容已合并") : QStringLiteral("，恢复的内容已单独打开"))
            + QStringLiteral("，请检查后保存");
    if (!document.lostItems.isEmpty())
        sentence += QStringLiteral("；项 “") + document.lostItems.join(QStringLiteral("”、“"))
            + QStringLiteral("” 的文字只记在原来的文件中，未能按崩溃前的样子恢复");
    return sentence + u'。';
}

} // namespace

// Recovered untitled documents keep their numbers (a number two of them
// share goes to the first), and new documents count on past them.
void MainWindow::numberRecoveredUntitled(std::vector<RecoveryRecord::RecoveredDocument> &documents)
{
    for (const auto &document : documents)
        m_untitledCount = std::max(m_untitledCount, untitledNumber(document));
    QSet<int> taken;
    for (auto &document : documents) {
        const int number = untitledNumber(document);
        if (number == 0)
            continue;
        if (taken.contains(number))
            document.caption = UntitledPrefix + QString::number(++m_untitledCount);
        taken.insert(number);
    }
}

// Once per run: the user keeps working, knowing to save more often.
void MainWindow::tellRecoveryUnavailable(const QString &reason)
{
    if (m_toldRecoveryUnavailable)
        return;
    m_toldRecoveryUnavailable = true;
    m_prompts.document.messages.showMessage(
        QStringLiteral("崩溃恢复不可用：") + reason
            + QStringLiteral("。\r\n这次运行不会留下恢复记录，编辑器崩溃时未保存的修改无法找回，请及时保存。"),
        MessageStyle::WarningOk, RecoveryTitle);
}

void MainWindow::offerRecovery()
{
    if (!m_recovery)
        return;
    if (!m_recovery->isUsable())
        tellRecoveryUnavailable(m_recovery->error());
    const QString title = RecoveryTitle;
    QStringList usable, listed, setAside;
    std::vector<RecoveryRecord::RecoveredDocument> documents;
    for (const QString &record : m_recovery->staleRecords()) {
        RecoveryStore::Loaded loaded = m_recovery->load(record);
        if (loaded.status != RecoveryRecord::Status::Ok) {
            setAside << KvelPaths::fileNameOf(loaded.setAsidePath.isEmpty() ? record : loaded.setAsidePath);
            continue;
        }
        usable << record;
        listed << describeRecovered(loaded.document);
        documents.push_back(std::move(loaded.document));
    }
    if (!setAside.isEmpty())
        m_prompts.document.messages.showMessage(
            QStringLiteral(
                "以下恢复记录已损坏，无法恢复，已放在一旁（在文件夹 %1 中，命令 kvel recover 能读出其中的文字）：\r\n")
                    .arg(m_recovery->folder())
                + setAside.join(QStringLiteral("\r\n")),
            MessageStyle::WarningOk, title);
    if (documents.empty())
        return;
    const RecoveryAnswer answer = m_prompts.recovery.askRecovery(
        {title, QStringLiteral("编辑器上次没有正常退出，以下文档有未保存的修改："), listed,
         QStringLiteral("恢复：打开这些文档；丢弃：删除这些修改；以后再说：下次启动时再问。")});
    if (answer == RecoveryAnswer::Later)
        return;
    if (answer == RecoveryAnswer::Recover)
        numberRecoveredUntitled(documents);
    QStringList whatHappened;
    for (size_t i = 0; i < documents.size(); ++i) {
        // The new record is written before the old one goes.
        if (answer == RecoveryAnswer::Recover) {
            if (!documents[i].items.empty())
                createDocumentWindow()->restore(documents[i]);
            const QString sentence = whatBecameOfTheFile(documents[i]);
            if (!sentence.isEmpty())
                whatHappened << sentence;
        }
        RecoveryStore::remove(usable[qsizetype(i)]);
    }
    if (!whatHappened.isEmpty())
        m_prompts.document.messages.showMessage(whatHappened.join(QStringLiteral("\r\n")), MessageStyle::WarningOk,
                                                title);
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
    // A path relative to where the editor started would name another file
    // once recovered or reopened from elsewhere: the document keeps it whole.
    // Plain string work: the path may carry bytes that are not UTF-8.
    const bool relative = !path.isEmpty() && !path.startsWith(u'/');
    window->document().load(relative ? QDir::cleanPath(FsPath::absolute(path)) : path);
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
        window->document().reloadAskingFirst();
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
    const MessageAnswer answer =
        m_prompts.document.messages.showMessage(QStringLiteral("在删除全部项目之前，您需要确认此操作。"),
                                                MessageStyle::WarningYesNo, QStringLiteral("删除全部项目"));
    if (answer == MessageAnswer::Yes)
        window->model().removeAll();
}

void MainWindow::renameItem()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->startRename();
}

// The active document window when it has a current item to work on; a
// document without one beeps.
DocumentWindow *MainWindow::windowWithCurrentItem()
{
    DocumentWindow *window = activeDocumentWindow();
    if (window && window->model().currentPosition() < 0) {
        m_prompts.document.beeper.beep();
        return nullptr;
    }
    return window;
}

// The chosen file's text replaces the current item's as one undo step of
// its editor; a refused file changes nothing and says why.
void MainWindow::importText()
{
    DocumentWindow *window = windowWithCurrentItem();
    if (!window)
        return;
    const int position = window->model().currentPosition();
    const std::optional<FileChoice> choice = m_prompts.textFile.askTextFile(
        TextFilePrompt::Purpose::Open, TextTransfer::importDialogTitle(), {}, TextTransfer::textFileFilters());
    if (!choice || choice->path.isEmpty())
        return;
    const TextFileCodec::Decoded decoded = TextTransfer::importFile(window->model().text(position), choice->path);
    if (!decoded.ok())
        ask(TextTransfer::importFailedMessage(choice->path, decoded.reason), MessageStyle::WarningOk,
            TextTransfer::importFailedTitle());
}

// The current item's text as a UTF-8 file, through the safe writer, with
// the same replace question and failure message as a document save.
void MainWindow::exportText()
{
    DocumentWindow *window = windowWithCurrentItem();
    if (!window)
        return;
    const int position = window->model().currentPosition();
    const std::optional<FileChoice> choice = m_prompts.textFile.askTextFile(
        TextFilePrompt::Purpose::Save, TextTransfer::exportDialogTitle(),
        KvelPaths::offeredName(window->document().path(),
                               TextTransfer::defaultFileName(window->model().name(position))),
        TextTransfer::textFileFilters());
    if (!choice || choice->path.isEmpty())
        return;
    const QString target = choice->filterIndex <= 0 ? TextTransfer::addTextExtension(choice->path) : choice->path;
    if (FsPath::exists(target)
        && ask(TextTransfer::overwriteQuestion(target), MessageStyle::QuestionYesNo, TextTransfer::overwriteTitle())
            != MessageAnswer::Yes)
        return;
    const TextTransfer::Result written = TextTransfer::exportItemText(window->model().text(position), target);
    if (!written.ok)
        ask(TextTransfer::exportFailedMessage(target, written.error), MessageStyle::WarningOk,
            TextTransfer::exportFailedTitle());
}

// A refused undo (a name taken meanwhile) beeps through the model's refusal.
void MainWindow::undoRemoval()
{
    if (DocumentWindow *window = activeDocumentWindow())
        window->model().undoRemoval();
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
    setToolbarShown(!m_toolbar->isVisibleTo(this));
    keepOneDocument();
}

void MainWindow::setToolbarShown(bool shown)
{
    m_toolbar->setVisible(shown);
    m_actions.showToolbar->setChecked(shown);
}

// Ctrl+E: the caret in the item search box with its text selected, so that
// typing replaces it; a hidden toolbar comes back for it.
void MainWindow::focusItemSearch()
{
    if (!m_toolbar->isVisibleTo(this))
        setToolbarShown(true);
    QLineEdit *box = m_toolbar->searchBox();
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

void MainWindow::showAbout()
{
    m_prompts.about.showAbout(QStringLiteral("关于 KvelEditor"),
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
    savePlacement();
    event->accept();
}
