#pragma once

#include "document/ItemText.h"
#include "document/RemovalHistory.h"

#include <QAbstractListModel>
#include <QSet>
#include <memory>
#include <vector>

// The items of one document in display order, the current position and the
// document's path. No widgets: the document window shows this model.
// Refusals (a duplicate name, nothing found, ...) beep through the toolkit.
class ItemModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int MaxItems = 32767;
    static const QString TemplateText; // "DefaultText\r\n"
    static const QString DefaultName;  // "Default"

    enum class RenameResult { Renamed, RestoredEmpty, Refused };

    explicit ItemModel(QObject *parent = nullptr);
    ~ItemModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int count() const { return int(m_items.size()); }
    const QString &name(int position) const { return m_items[size_t(position)].name; }
    ItemText &text(int position) const { return *m_items[size_t(position)].text; }
    bool contains(const QString &name) const { return m_names.contains(name); }
    // The name under which this item's text stands in the document's file
    // (see StoredItem); empty for an item made since the last load or save.
    const QString &origin(int position) const { return m_items[size_t(position)].origin; }
    // After a save the file holds every item under its present name.
    void takeNamesAsOrigins();

    // -1 when no item is current.
    int currentPosition() const { return m_current; }
    QString currentName() const;
    // Makes an item current and runs the selection handling (currentChanged).
    void setCurrentPosition(int position);

    QString sDocPath;

    bool NewItem(const QString &sTitle = {}, const QString &sContain = {});
    void RemoveItem(bool bAll = false);
    bool SearchItem(const QString &sSch);
    void ReInit();
    // Enter in the rename box with the box's text.
    RenameResult commitRename(const QString &boxText);

    // Replaces every item at once (a load); names must be unique already.
    void replaceItems(std::vector<std::pair<QString, QString>> items);

    // A name that the user may give an item: not empty, no space, no "/".
    static bool isValidUserName(const QString &name);
    // One of the two keys that never reach the rename box.
    static bool isRefusedNameKey(QChar key) { return key == u' ' || key == u'/'; }
    // The untouched default document: one item "Default" with the template text.
    bool isPristineDefault() const;

    // Undo of RemoveItem, newest removal first. Puts the items back at their
    // positions with their names and texts (unsaved edits included) and
    // restores the current item. Refused (false, nothing changes, the step
    // stays) when there is nothing to undo or a name has been taken since;
    // the caller beeps. A load or ReInit ends the history.
    bool undoRemoval();
    bool canUndoRemoval() const { return !m_removals.isEmpty(); }
    int removalUndoDepth() const { return m_removals.depth(); }

Q_SIGNALS:
    // The selection handling: the rename box and the editor follow.
    void currentChanged(int position);
    // Anything that a save would write has (or may have) changed: items
    // added, removed, renamed or replaced, or a shown text edited.
    void contentChanged();
    // The undo of removals became possible or impossible, or deeper.
    void removalHistoryChanged();

private:
    using Item = StoredItem;
    bool undoRemoveCurrent(RemovalHistory::Step &step);
    bool undoRemoveAll(RemovalHistory::Step &step);
    int untouchedPlaceholder(const QString &name) const;
    void clearRemovalHistory();
    QString generatedName() const;
    void appendItem(const QString &name, const QString &text, const QString &origin = {});
    void clearItems();

    std::vector<Item> m_items;
    QSet<QString> m_names;
    int m_current = -1;
    RemovalHistory m_removals;
};
