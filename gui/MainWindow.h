// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/RecentFiles.h"
#include "core/recovery/RecoveryRecord.h"
#include "gui/AppPrompts.h"

#include <QList>
#include <QMainWindow>
#include <memory>
#include <vector>

class DiskWatchHub;
class DocumentWindow;
class FileDropFilter;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSettings;
class RecoveryStore;
class ToolbarStrip;

// The main window: menus, the toolbar strip and the area that holds the
// document windows. It owns no document data; every command is an action
// that works on the active document window. The settings handed in keep the
// recent files and the window's place and toolbar between runs.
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
        QAction *clearRecentFiles = nullptr;
        QAction *exit = nullptr;
        QAction *newItem = nullptr;
        QAction *removeItem = nullptr;
        QAction *removeAllItems = nullptr;
        QAction *renameItem = nullptr;
        QAction *importText = nullptr;
        QAction *exportText = nullptr;
        QAction *loadInViewer = nullptr;
        QAction *findNextItem = nullptr;
        QAction *undoRemoval = nullptr;
        QAction *findInItem = nullptr;
        QAction *replaceInItem = nullptr;
        QAction *findInAllItems = nullptr;
        QAction *closeWindow = nullptr;
        QAction *closeAll = nullptr;
        QAction *saveAll = nullptr;
        QAction *viewer = nullptr;
        QAction *showToolbar = nullptr;
        QAction *about = nullptr;
        QAction *focusItemSearch = nullptr; // Ctrl+E, in no menu
    };

    // The settings must outlive the window. With a recovery store every
    // document keeps a recovery record there, and openAtStart() first offers
    // what a crashed editor left.
    MainWindow(AppPrompts prompts, QSettings &settings, RecoveryStore *recovery = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Start-up: the recovery question, then one window per path, or one
    // untitled document when there are no paths and nothing was recovered.
    void openAtStart(const QStringList &paths);
    // Offers the work of editors that are no longer running: 恢复 opens it,
    // 丢弃 removes the records, 以后再说 keeps them for the next start.
    void offerRecovery();
    DocumentWindow *openFile(const QString &path);
    void openFiles(const QStringList &paths);
    DocumentWindow *newUntitled();

    DocumentWindow *activeDocumentWindow() const;
    QList<DocumentWindow *> documentWindows() const;
    int untitledCount() const { return m_untitledCount; }

    const Actions &actions() const { return m_actions; }
    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *windowMenu() const { return m_windowMenu; }
    ToolbarStrip *toolbarStrip() const { return m_toolbar; }
    QMdiArea *mdiArea() const { return m_mdiArea; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void openWithDialog();
    void reloadDocument();
    void saveDocument();
    void saveDocumentAs();
    void addItem();
    void removeItem();
    void removeAllItems();
    void renameItem();
    void importText();
    void exportText();
    void findNextItem();
    void undoRemoval();
    void findInItem();
    void replaceInItem();
    void findInAllItems();
    void closeActiveWindow();
    void closeAllWindows();
    void saveAllDocuments();
    void toggleToolbar();
    void showAbout();
    void focusItemSearch();
    void openRecentFile(const QString &path);
    void rememberRecentFile(const QString &path);
    void tellOthersOfSave(DocumentWindow *saver, const QString &path);
    void clearRecentFiles();
    void tellRecoveryUnavailable(const QString &reason);

private:
    void createActions();
    void createMenus();
    void createCentralArea();
    DocumentWindow *createDocumentWindow();
    QList<QMdiSubWindow *> openSubWindows() const;
    void acceptFileDrops();
    void refreshWindowList();
    void followCaption(DocumentWindow &window, QMdiSubWindow *sub);
    void captionsChanged();
    void refreshCaptions();
    QString distinctCaption(DocumentWindow &window) const;
    static QString fileToolTip(DocumentWindow &window);
    void refreshRecentFiles();
    void updateDocumentActions();
    DocumentWindow *windowWithCurrentItem();
    void restorePlacement();
    void savePlacement();
    void setToolbarShown(bool shown);
    MessageAnswer ask(const QString &text, MessageStyle style, const QString &title);
    void updateUndoAction();
    void activeDocumentShown();
    enum class AfterRefusal { Stop, GoOn };
    bool closeAllDocuments(AfterRefusal afterRefusal);
    void keepOneDocument();
    void numberRecoveredUntitled(std::vector<RecoveryRecord::RecoveredDocument> &documents);

    AppPrompts m_prompts;
    QSettings &m_settings;
    RecentFiles m_recentFiles;
    RecoveryStore *m_recovery = nullptr;
    // The one watch on the file system that every document shares; the
    // documents hold it too, so it lasts until the last of them is gone.
    std::shared_ptr<DiskWatchHub> m_diskWatches;
    Actions m_actions;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_windowMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    ToolbarStrip *m_toolbar = nullptr;
    FileDropFilter *m_fileDrops = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    int m_untitledCount = 0;
    bool m_captionsPending = false;
    bool m_toldRecoveryUnavailable = false;
    QList<QAction *> m_windowListActions;
    QList<QAction *> m_recentFileActions;
};
