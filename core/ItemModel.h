#pragma once

#include "core/ItemNames.h"
#include "core/ItemText.h"

#include <QAbstractListModel>
#include <QSet>
#include <memory>
#include <vector>

// The items of one document in display order and the current position. No
// widgets: the document window shows this model. A refused operation (a
// duplicate name, nothing found, ...) emits refused(); the window beeps.
class Clock;

class ItemModel : public QAbstractListModel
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
    // or contains the text, ignoring case; it becomes current.
    bool findNext(const QString &pattern);
    // Back to the one item "Default" with the template text.
    void reset();
    // Enter in the rename box with the box's text.
    RenameResult commitRename(const QString &boxText);

    // Replaces every item at once (a load); names must be unique already.
    void replaceItems(std::vector<std::pair<QString, QString>> items);
    // The same with texts that stay in the loaded file's bytes until used.
    void replaceItems(std::vector<std::pair<QString, Utf8Slice>> items);

    // The untouched default document: one item "Default" with the template text.
    bool isPristineDefault() const;

Q_SIGNALS:
    // The selection handling: the rename box and the editor follow.
    void currentChanged(int position);
    // An operation was refused and changed nothing.
    void refused();

private:
    struct Item {
        QString name;
        std::unique_ptr<ItemText> text;
    };
    QString generatedName() const;
    void appendItem(const QString &name, std::unique_ptr<ItemText> text);
    template <typename Items>
    void replaceAll(Items &items);
    void clearItems();

    Clock &m_clock;
    std::vector<Item> m_items;
    QSet<QString> m_names;
    int m_current = -1;
};
