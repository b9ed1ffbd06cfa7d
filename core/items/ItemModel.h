// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemNames.h"
#include "core/items/ItemText.h"
#include "core/items/RemovalHistory.h"

#include <QAbstractListModel>
#include <QSet>
#include <memory>
#include <vector>

// The items of one document in display order and the current position. No
// widgets: the document window shows this model. A refused operation (a
// duplicate name, nothing found, ...) emits refused(); the window beeps.
class Clock;

class ItemModel : public QAbstractListModel, public TextEditListener
{
    Q_OBJECT

public:
    static constexpr int MaxItems = ItemNames::MaxItems;
    // The most characters of a name the list shows; longer names end in "…".
    static constexpr int ShownNameLength = 4096;
    static const QString TemplateText; // "DefaultText\r\n"
    static const QString DefaultName;  // "Default"

    enum class RenameResult { Renamed, RestoredEmpty, Refused };

    // The clock names the items that are added without a name.
    explicit ItemModel(Clock &clock, QObject *parent = nullptr);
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

    // Adds an item at the end and makes it current. Without a name the item
    // is named after the clock and holds its own name as text.
    bool addItem(const QString &name = {}, const QString &text = {});
    void removeCurrent();
    // Leaves one fresh item with a generated name.
    void removeAll();
    // The next item after the current one whose name matches the pattern
    // or contains the text, ignoring case; it becomes current. With no match
    // up to the last item it is refused, and the same search from the same
    // item then starts over at the first item.
    bool findNext(const QString &pattern);
    // Back to the one item "Default" with the template text.
    void reset();
    // Enter in the rename box with the box's text.
    RenameResult commitRename(const QString &boxText);

    // Replaces every item at once (a load); names must be unique already.
    void replaceItems(std::vector<std::pair<QString, QString>> items);
    // The same with items made by a load (texts that stay in the loaded
    // file's bytes until used); the model takes them over as they are.
    void replaceItems(std::vector<StoredItem> items);

    // The untouched default document: one item "Default" with the template text.
    bool isPristineDefault() const;

    // Undo of removeCurrent() and removeAll(), newest removal first. Puts the
    // items back at their positions with their names and texts (unsaved
    // edits included) and restores the current item. Refused (refused(),
    // false, nothing changes, the step stays) when there is nothing to undo
    // or a name has been taken since. A load or reset() ends the history.
    bool undoRemoval();
    bool canUndoRemoval() const { return !m_removals.isEmpty(); }
    int removalUndoDepth() const { return m_removals.depth(); }

Q_SIGNALS:
    // The selection handling: the rename box and the editor follow.
    void currentChanged(int position);
    // An operation was refused and changed nothing.
    void refused();
    // A name longer than ItemNames::MaxNameLength was refused (no beep: the
    // document says why).
    void nameTooLong(qsizetype length);
    // Anything that a save would write has (or may have) changed: items
    // added, removed, renamed or replaced, or a shown text edited.
    void contentChanged();
    // The undo of removals became possible or impossible, or deeper.
    void removalHistoryChanged();

private:
    // A shown text was edited.
    void textEdited() override { Q_EMIT contentChanged(); }
    bool undoRemoveCurrent(RemovalHistory::Step &step);
    bool undoRemoveAll(RemovalHistory::Step &step);
    int untouchedPlaceholder(const QString &name) const;
    void clearRemovalHistory();
    QString generatedName() const;
    void appendItem(const QString &name, std::unique_ptr<ItemText> text, const QString &origin = {});
    void clearItems();

    Clock &m_clock;
    std::vector<StoredItem> m_items;
    QSet<QString> m_names;
    int m_current = -1;
    RemovalHistory m_removals;
    // Where a search last ran past the end without a match.
    struct SearchEnd {
        QString pattern;
        int position = -2;
    } m_searchEnd;
};
