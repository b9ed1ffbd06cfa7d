#pragma once

#include "gui/AppPrompts.h"

#include <QList>
#include <QMainWindow>

class DocumentWindow;
class FileDropFilter;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class ToolbarStrip;

// The main window: menus, the toolbar strip and the area that holds the
// document windows. It owns no document data; every command is an action
// that works on the active document window.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    struct Actions {
        QAction *newFile = nullptr;
        QAction *open = nullptr;
        QAction *reload = nullptr;
        QAction *save = nullptr;
        QAction *saveAs = nullptr;
        QAction *exit = nullptr;
        QAction *newItem = nullptr;
        QAction *removeItem = nullptr;
        QAction *removeAllItems = nullptr;
        QAction *renameItem = nullptr;
        QAction *importText = nullptr;
        QAction *exportText = nullptr;
        QAction *loadInViewer = nullptr;
        QAction *findNextItem = nullptr;
        QAction *findInItem = nullptr;
        QAction *replaceInItem = nullptr;
        QAction *findInAllItems = nullptr;
        QAction *closeWindow = nullptr;
        QAction *closeAll = nullptr;
        QAction *saveAll = nullptr;
        QAction *viewer = nullptr;
        QAction *showToolbar = nullptr;
        QAction *about = nullptr;
    };

    explicit MainWindow(AppPrompts prompts, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up: one window per path, or one untitled document without paths.
    void openAtStart(const QStringList &paths);
    DocumentWindow *openFile(const QString &path);
    void openFiles(const QStringList &paths);
    DocumentWindow *newUntitled();

    DocumentWindow *activeDocumentWindow() const;
    QList<DocumentWindow *> documentWindows() const;
    int untitledCount() const { return m_untitledCount; }

    const Actions &actions() const { return m_actions; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *windowMenu() const { return m_windowMenu; }
    ToolbarStrip *toolbarStrip() const { return m_toolbar; }
    QMdiArea *mdiArea() const { return m_mdiArea; }

protected:
    void closeEvent(QCloseEvent *event) override;

private Q_SLOTS:
    void openWithDialog();
    void reloadDocument();
    void saveDocument();
    void saveDocumentAs();
    void addItem();
    void removeItem();
    void removeAllItems();
    void renameItem();
    void findNextItem();
    void findInItem();
    void replaceInItem();
    void findInAllItems();
    void closeActiveWindow();
    void closeAllWindows();
    void saveAllDocuments();
    void toggleToolbar();
    void showAbout();

private:
    void createActions();
    void createMenus();
    void createCentralArea();
    DocumentWindow *createDocumentWindow();
    QList<QMdiSubWindow *> openSubWindows() const;
    void acceptFileDrops();
    void refreshWindowList();
    void updateReloadAction();
    enum class AfterRefusal { Stop, GoOn };
    bool closeAllDocuments(AfterRefusal afterRefusal);
    void keepOneDocument();

    AppPrompts m_prompts;
    Actions m_actions;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_windowMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    ToolbarStrip *m_toolbar = nullptr;
    FileDropFilter *m_fileDrops = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    int m_untitledCount = 0;
    QList<QAction *> m_windowListActions;
};
