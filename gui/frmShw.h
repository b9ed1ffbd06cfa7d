#pragma once

#include "core/KvelDocument.h"

#include <QWidget>
#include <array>

class BorderLine;
class ItemEditorView;
class PropertyBag;
class QLineEdit;
class QListView;
class QFocusEvent;
class QMenu;

// The window of one document: the item list with the rename box above it on
// the left, the current item's text on the right.
class frmShw : public QWidget
{
    Q_OBJECT

public:
    explicit frmShw(QWidget *parent = nullptr);
    ~frmShw() override;

    KvelDocument &document() { return m_document; }
    ItemModel &model() { return m_document.model(); }

    bool NewItem(const QString &sTitle = {}, const QString &sContain = {});
    void RemoveItem(bool bAll = false);
    bool SearchItem(const QString &sSch);
    void ReInit();
    void LoadKvel(const QString &sPath, bool IsReload);
    int GetKvelPack(PropertyBag &pb) const;
    bool KvelCompare(const QString &sPath) const;
    int SaveKvel(bool IsSaveAs = false);

    // The menu shown when the right button is released over the item list.
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    void setDialogOwner(QObject *owner) { m_document.setDialogOwner(owner); }

    QWidget *picBar;
    QWidget *picTools;
    QLineEdit *txtName;
    QListView *lstItem;
    ItemEditorView *txtView;
    std::array<BorderLine *, 4> linBrd;

Q_SIGNALS:
    void popupRequested(const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectModel();
    void layoutControls();
    void showCurrent(int position);
    void showVisibleItem();
    bool renameBoxKey(QKeyEvent *key);
    static bool leavesTheBox(const QFocusEvent *event);
    bool listMouse(QEvent *event);

    KvelDocument m_document;
    QMenu *m_popup = nullptr;
    bool m_syncingSelection = false;
};
