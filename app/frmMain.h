#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class FileDropFilter;
class ToolbarStrip;
class frmShw;

// The main window: menus, the toolbar strip and the area that holds the
// document windows. It owns no document data; commands go to the active
// document window.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Start-up: one window per path, or one untitled document without paths.
    void Load(const QStringList &paths);
    void NewFile(const QString &sFilePath);
    frmShw *NewUntitled();

    frmShw *activeDocument() const;
    QList<frmShw *> documents() const;
    int untitledCount() const { return nUntitled; }

    void fileCommand(int index);
    void editCommand(int index);
    void windowCommand(int index);
    void aboutCommand();
    void toolbarCommand(int index);

    QMenu *mnuFile;
    QMenu *mnuEdit;
    QMenu *mnuWindows;
    QMenu *mnuHelp;
    QList<QAction *> mnuFc;
    QList<QAction *> mnuEc;
    QList<QAction *> mnuWc;
    QAction *mnuAbout;
    ToolbarStrip *picBar;
    QMdiArea *mdiArea;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    QList<QAction *> addItems(QMenu *menu, const QList<QPair<QString, QKeySequence>> &items,
                              void (frmMain::*handler)(int));
    frmShw *createDocument();
    QList<QMdiSubWindow *> openSubWindows() const;
    void refreshWindowList();
    void updateReloadAction();
    enum class AfterRefusal { Stop, GoOn };
    bool closeAllDocuments(AfterRefusal afterRefusal);
    void openDropped(const QStringList &paths);

    FileDropFilter *m_fileDrops = nullptr;
    int nUntitled = 0;
    QList<QAction *> m_windowListActions;
};
