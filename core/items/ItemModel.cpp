// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemModel.h"

#include "core/items/PatternMatch.h"
#include "core/Prompts.h"

const QString ItemModel::TemplateText = QStringLiteral("DefaultText\r\n");
const QString ItemModel::DefaultName = QStringLiteral("Default");

ItemModel::ItemModel(Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
{
}

ItemModel::~ItemModel() = default;

int ItemModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so only the invisible root has rows and each item row has none.
    return parent.isValid() ? 0 : count();
}

QVariant ItemModel::data(const QModelIndex &index, int role) const
{
    // Both the display role and the accessible text role get the same shortened name; any other
    // role, or a row at or past count(), gets an empty value.
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    // The list draws at most ShownNameLength characters of a name, so that a
    // name of millions of characters cannot stall each repaint; the item
    // keeps its whole name for renaming, searching and saving.
    const QString &full = name(index.row());
    if (full.size() <= ShownNameLength)
        return full;
    qsizetype cut = ShownNameLength;
    // The cut never splits a surrogate pair. If unit 4096 is the first half of a pair, only 4095
    // units are kept before the "…".
    if (full[cut - 1].isHighSurrogate())
        --cut;
    return QStringView(full).left(cut).toString() + QChar(0x2026);
}

QString ItemModel::currentName() const
{
    return m_current >= 0 ? name(m_current) : QString();
}

void ItemModel::setCurrentPosition(int position)
{
    // A position out of range, such as -1 or count(), leaves no item current. The signal is
    // emitted even when the position did not change.
    m_current = (position >= 0 && position < count()) ? position : -1;
    Q_EMIT currentChanged(m_current);
}

QString ItemModel::generatedName() const
{
    QString stamp = m_clock.nowText();
    // The clock's spaces and slashes are replaced so that the generated name passes fitsIndex (no
    // "/") and isValidUserName (no space).
    stamp.replace(u' ', u',').replace(u'/', u'-');
    return QStringLiteral("新建项") + stamp;
}

bool ItemModel::isPristineDefault() const
{
    return count() == 1 && name(0) == DefaultName && text(0).text() == TemplateText;
}

// appendItem sends no row notifications or signals, so callers wrap it in begin/end calls. It
// keeps m_names in step with m_items.
void ItemModel::appendItem(const QString &name, std::unique_ptr<ItemText> text, const QString &origin)
{
    m_names.insert(name);
    m_items.push_back(StoredItem{name, std::move(text), origin});
}

void ItemModel::clearItems()
{
    m_current = -1;
    m_items.clear();
    m_names.clear();
}

bool ItemModel::addItem(const QString &name, const QString &text)
{
    const QString itemName = name.isEmpty() ? generatedName() : name;
    // The length is checked before anything else so that an overlong name gets nameTooLong and no
    // beep. If two unnamed adds get the same clock text, the second is refused as a duplicate.
    if (!ItemNames::fitsLength(itemName)) {
        Q_EMIT nameTooLong(itemName.size());
        return false;
    }
    if (m_names.contains(itemName) || !ItemNames::fitsIndex(itemName) || count() >= MaxItems) {
        Q_EMIT refused();
        return false;
    }
    const int n = count();
    beginInsertRows({}, n, n);
    appendItem(itemName, std::make_unique<ItemText>(name.isEmpty() ? itemName : text, this));
    endInsertRows();
    setCurrentPosition(n);
    Q_EMIT contentChanged();
    return true;
}

// The removed items move into the history whole, so an undo gives back
// the very text objects, unsaved edits included.
void ItemModel::removeAll()
{
    // The items and names are moved out whole. clearItems then puts the moved-from containers and
    // m_current back into a known empty state before the placeholder is added.
    RemovalHistory::Step step;
    step.kind = RemovalHistory::Step::Kind::AllItems;
    step.previousCurrent = m_current;
    beginResetModel();
    step.items = std::move(m_items);
    step.names = std::move(m_names);
    clearItems();
    endResetModel();
    addItem();
    // The placeholder's name is recorded so that an undo can drop it again if it is still
    // untouched.
    step.placeholder = currentName();
    m_removals.push(std::move(step));
    setCurrentPosition(0);
    Q_EMIT contentChanged();
    Q_EMIT removalHistoryChanged();
}

void ItemModel::removeCurrent()
{
    const int p = m_current;
    if (p < 0) {
        Q_EMIT refused();
        return;
    }
    RemovalHistory::Step step;
    step.previousCurrent = p;
    step.position = p;
    beginRemoveRows({}, p, p);
    m_current = -1;
    // The name must leave the set before the item is moved into the step, because moving the item
    // also moves its name out.
    m_names.remove(m_items[size_t(p)].name);
    step.items.push_back(std::move(m_items[size_t(p)]));
    m_items.erase(m_items.begin() + p);
    endRemoveRows();
    if (m_items.empty()) {
        addItem();
        step.placeholder = currentName();
    }
    m_removals.push(std::move(step));
    // With 5 items, removing position 3 makes the item that followed it current (3). Removing
    // position 4 gives min(4, 3) = 3.
    setCurrentPosition(std::min(p, count() - 1));
    Q_EMIT contentChanged();
    Q_EMIT removalHistoryChanged();
}

// The position of the item a removal added to an empty list, while it is
// still exactly as it was made (its own name as its text, never edited);
// -1 otherwise. Undoing that removal takes it away again.
int ItemModel::untouchedPlaceholder(const QString &name) const
{
    // Names are unique, so at most one item matches. Scanning from the end finds it soonest, since
    // the placeholder was appended there.
    if (name.isEmpty() || !m_names.contains(name))
        return -1;
    for (int i = count() - 1; i >= 0; --i) {
        const StoredItem &item = m_items[size_t(i)];
        if (item.name == name)
            return (!item.text->isEdited() && item.text->text() == name) ? i : -1;
    }
    return -1;
}

bool ItemModel::undoRemoval()
{
    if (m_removals.isEmpty()) {
        Q_EMIT refused();
        return false;
    }
    // Only the newest step is tried. A refused step stays in the history for a later try.
    RemovalHistory::Step &step = m_removals.newest();
    const bool undone =
        step.kind == RemovalHistory::Step::Kind::AllItems ? undoRemoveAll(step) : undoRemoveCurrent(step);
    if (!undone) {
        Q_EMIT refused();
        return false;
    }
    m_removals.dropNewest();
    Q_EMIT contentChanged();
    Q_EMIT removalHistoryChanged();
    return true;
}

bool ItemModel::undoRemoveCurrent(RemovalHistory::Step &step)
{
    StoredItem &removed = step.items.front();
    const int placeholder = untouchedPlaceholder(step.placeholder);
    // The removed name clashes only when an item other than the untouched placeholder holds it.
    // The placeholder is about to go, so its name does not count.
    const bool clash =
        m_names.contains(removed.name) && !(placeholder >= 0 && m_items[size_t(placeholder)].name == removed.name);
    // The item limit matters only when no placeholder is removed, because removing one and
    // inserting one leaves the count the same.
    if (clash || (placeholder < 0 && count() >= MaxItems))
        return false;
    if (placeholder >= 0) {
        beginRemoveRows({}, placeholder, placeholder);
        m_current = -1;
        m_names.remove(m_items[size_t(placeholder)].name);
        m_items.erase(m_items.begin() + placeholder);
        endRemoveRows();
    }
    // The old position is clamped to the end. An item removed at 5 goes back at 3 when only 3
    // items remain.
    const int at = std::min(step.position, count());
    beginInsertRows({}, at, at);
    m_names.insert(removed.name);
    m_items.insert(m_items.begin() + at, std::move(removed));
    endInsertRows();
    setCurrentPosition(at);
    return true;
}

bool ItemModel::undoRemoveAll(RemovalHistory::Step &step)
{
    // Items made since the removal stay, after the restored ones.
    const int placeholder = untouchedPlaceholder(step.placeholder);
    // The first pass only checks and counts, so a refusal changes nothing. Every item but the
    // untouched placeholder is kept, and none of them may reuse a restored name.
    int kept = 0;
    for (int i = 0; i < count(); ++i) {
        if (i == placeholder)
            continue;
        if (step.names.contains(m_items[size_t(i)].name))
            return false;
        ++kept;
    }
    if (int(step.items.size()) + kept > MaxItems)
        return false;
    beginResetModel();
    std::vector<StoredItem> restored = std::move(step.items);
    QSet<QString> names = std::move(step.names);
    for (int i = 0; i < count(); ++i) {
        if (i == placeholder)
            continue;
        names.insert(m_items[size_t(i)].name);
        restored.push_back(std::move(m_items[size_t(i)]));
    }
    m_items = std::move(restored);
    m_names = std::move(names);
    m_current = -1;
    endResetModel();
    // setCurrentPosition checks the old position, so one that no longer fits becomes -1.
    setCurrentPosition(step.previousCurrent);
    return true;
}

void ItemModel::clearRemovalHistory()
{
    // When there is nothing to clear, removalHistoryChanged is not emitted.
    if (m_removals.isEmpty())
        return;
    m_removals.clear();
    Q_EMIT removalHistoryChanged();
}

void ItemModel::takeNamesAsOrigins()
{
    for (StoredItem &item : m_items)
        item.origin = item.name;
}

bool ItemModel::findNext(const QString &pattern)
{
    // An empty pattern or a lone "*" is refused without moving the current item.
    if (pattern.isEmpty() || pattern == u"*") {
        Q_EMIT refused();
        return false;
    }
    const int n = count();
    // From the last item the search starts at the top. Past the last match
    // it beeps once; the same search again from the same item starts over.
    const bool fromTop = m_current == n - 1 || (m_searchEnd.pattern == pattern && m_searchEnd.position == m_current);
    m_searchEnd = {};
    const int start = fromTop ? 0 : m_current + 1;
    const QString needle = pattern.toLower();
    // Read once: a malformed pattern matches no name, only the plain text.
    const std::optional<PatternMatch::Pattern> wildcards = PatternMatch::Pattern::parse(pattern);
    for (int i = start; i < n; ++i) {
        const QString &candidate = name(i);
        // A name is found either by the wildcard pattern or by a case-insensitive substring match.
        if ((wildcards && wildcards->matches(candidate)) || candidate.toLower().contains(needle)) {
            setCurrentPosition(i);
            return true;
        }
    }
    // A failed search that started at the top leaves no marker, because it has already covered the
    // whole list.
    if (!fromTop)
        m_searchEnd = {pattern, m_current};
    Q_EMIT refused();
    return false;
}

void ItemModel::reset()
{
    beginResetModel();
    clearItems();
    // appendItem is used here rather than addItem, so the name is DefaultName and not a generated
    // one.
    appendItem(DefaultName, std::make_unique<ItemText>(TemplateText, this));
    endResetModel();
    clearRemovalHistory();
    Q_EMIT contentChanged();
}

ItemModel::RenameResult ItemModel::commitRename(const QString &boxText)
{
    if (m_current < 0) {
        Q_EMIT refused();
        return RenameResult::Refused;
    }
    if (boxText.isEmpty()) {
        Q_EMIT refused();
        return RenameResult::RestoredEmpty;
    }
    if (!ItemNames::fitsLength(boxText)) {
        Q_EMIT nameTooLong(boxText.size());
        return RenameResult::Refused;
    }
    // Renaming an item to its own present name is refused too, since that name is already in the
    // set.
    if (m_names.contains(boxText) || !ItemNames::isValidUserName(boxText)) {
        Q_EMIT refused();
        return RenameResult::Refused;
    }
    StoredItem &item = m_items[size_t(m_current)];
    m_names.remove(item.name);
    m_names.insert(boxText);
    item.name = boxText;
    const QModelIndex changed = index(m_current);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
    Q_EMIT contentChanged();
    return RenameResult::Renamed;
}

void ItemModel::replaceItems(std::vector<std::pair<QString, QString>> items)
{
    std::vector<StoredItem> made;
    made.reserve(items.size());
    for (auto &[name, text] : items)
        made.push_back(StoredItem{name, std::make_unique<ItemText>(std::move(text)), name});
    replaceItems(std::move(made));
}

void ItemModel::replaceItems(std::vector<StoredItem> items)
{
    // The loaded items become the model's own as they are: no copy of the
    // list exists beside them at any time.
    beginResetModel();
    // The names must already be unique. A duplicate would leave the set holding fewer names than
    // there are rows.
    clearItems();
    m_items = std::move(items);
    m_names.reserve(count());
    for (const StoredItem &item : m_items) {
        m_names.insert(item.name);
        // Setting the owner lets edits of each text reach contentChanged through textEdited.
        item.text->setOwner(this);
    }
    endResetModel();
    // The old removal steps belong to the replaced items, so the history is emptied.
    clearRemovalHistory();
    // If the list is empty, position 0 is out of range and no item becomes current.
    setCurrentPosition(0);
    Q_EMIT contentChanged();
}
