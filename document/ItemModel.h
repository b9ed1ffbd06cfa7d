#pragma once

#include "document/ItemText.h"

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
    // The most characters of a name the list shows; longer names end in "…".
    static constexpr int ShownNameLength = 4096;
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

Q_SIGNALS:
    // The selection handling: the rename box and the editor follow.
    void currentChanged(int position);

private:
    struct Item {
        QString name;
        std::unique_ptr<ItemText> text;
    };
    QString generatedName() const;
    void appendItem(const QString &name, const QString &text);
    void clearItems();

    std::vector<Item> m_items;
    QSet<QString> m_names;
    int m_current = -1;
};
