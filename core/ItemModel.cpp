/*
 * Keeps the items in a vector, with a set of their names for duplicate checks. Each change to the
 * items is wrapped in Qt's begin/end row or reset calls, and the current position is then set
 * through setCurrentPosition, which emits currentChanged. An operation that is turned down emits
 * refused() and returns before anything changes. The item texts are ItemText objects owned through
 * unique_ptr, so an item keeps its text and document across moves of the vector.
 */
#include "core/ItemModel.h"

#include "core/PatternMatch.h"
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
    return parent.isValid() ? 0 : count();
}

QVariant ItemModel::data(const QModelIndex &index, int role) const
{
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
    // Cutting before a high surrogate would split a pair, so the cut steps back one. For example,
    // if full[4095] is a high surrogate, 4095 units are shown plus the ellipsis.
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
    // Any position outside 0..count()-1 becomes -1, including 0 on an empty list. currentChanged
    // is emitted even when the position did not change.
    m_current = (position >= 0 && position < count()) ? position : -1;
    Q_EMIT currentChanged(m_current);
}

QString ItemModel::generatedName() const
{
    QString stamp = m_clock.nowText();
    // The clock text is kept, except that spaces become commas and slashes become dashes.
    stamp.replace(u' ', u',').replace(u'/', u'-');
    return QStringLiteral("新建项") + stamp;
}

bool ItemModel::isPristineDefault() const
{
    // When the text is unedited, text() gives the exact stored text, so this compares
    // "DefaultText\r\n" byte for byte.
    return count() == 1 && name(0) == DefaultName && text(0).text() == TemplateText;
}

void ItemModel::appendItem(const QString &name, std::unique_ptr<ItemText> text)
{
    m_names.insert(name);
    m_items.push_back(Item{name, std::move(text)});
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
    // A generated name is checked like any other. Two unnamed adds that get the same clock text
    // produce the same name, so the second is refused.
    if (m_names.contains(itemName) || !ItemNames::fitsIndex(itemName) || count() >= MaxItems) {
        Q_EMIT refused();
        return false;
    }
    const int n = count();
    beginInsertRows({}, n, n);
    // The test is on the argument name, not itemName: only an unnamed add stores its generated
    // name as its text.
    appendItem(itemName, std::make_unique<ItemText>(name.isEmpty() ? itemName : text));
    endInsertRows();
    setCurrentPosition(n);
    return true;
}

void ItemModel::removeAll()
{
    beginResetModel();
    clearItems();
    endResetModel();
    // The list is never left empty. After the reset, addItem puts in one generated item, and
    // position 0 is then made current explicitly.
    addItem();
    setCurrentPosition(0);
}

void ItemModel::removeCurrent()
{
    const int p = m_current;
    if (p < 0) {
        Q_EMIT refused();
        return;
    }
    beginRemoveRows({}, p, p);
    // The old position is cleared before the erase so that nothing reads an index that is about to
    // go stale.
    m_current = -1;
    m_names.remove(m_items[size_t(p)].name);
    m_items.erase(m_items.begin() + p);
    endRemoveRows();
    if (m_items.empty())
        addItem();
    // With 3 items, removing p=2 makes position 1 current. If the list emptied, the fresh item
    // sits at 0 and min(p, 0) gives 0.
    setCurrentPosition(std::min(p, count() - 1));
}

bool ItemModel::findNext(const QString &pattern)
{
    // An empty pattern or a lone "*" would match every name, so it is refused.
    if (pattern.isEmpty() || pattern == u"*") {
        Q_EMIT refused();
        return false;
    }
    const int n = count();
    // The search does not wrap. With 5 items and 2 current, only 3 and 4 are scanned. With the
    // last item current, or none (-1), the scan covers 0..4.
    const int start = (m_current == n - 1) ? 0 : m_current + 1;
    const QString needle = pattern.toLower();
    for (int i = start; i < n; ++i) {
        const QString &candidate = name(i);
        // The glob match uses the pattern as given; the substring test compares lowercased copies.
        if (PatternMatch::matches(candidate, pattern) || candidate.toLower().contains(needle)) {
            setCurrentPosition(i);
            return true;
        }
    }
    Q_EMIT refused();
    return false;
}

void ItemModel::reset()
{
    beginResetModel();
    clearItems();
    // appendItem is used directly, so nothing emits refused or currentChanged. m_current stays -1
    // until a caller sets it.
    appendItem(DefaultName, std::make_unique<ItemText>(TemplateText));
    endResetModel();
}

ItemModel::RenameResult ItemModel::commitRename(const QString &boxText)
{
    if (m_current < 0) {
        Q_EMIT refused();
        return RenameResult::Refused;
    }
    if (boxText.isEmpty()) {
        Q_EMIT refused();
        // An empty box gets its own result; like a refusal, it beeps and leaves the name as it
        // was.
        return RenameResult::RestoredEmpty;
    }
    // Renaming to the item's own name counts as a duplicate and is refused.
    if (m_names.contains(boxText) || !ItemNames::isValidUserName(boxText)) {
        Q_EMIT refused();
        return RenameResult::Refused;
    }
    Item &item = m_items[size_t(m_current)];
    m_names.remove(item.name);
    m_names.insert(boxText);
    item.name = boxText;
    const QModelIndex changed = index(m_current);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
    return RenameResult::Renamed;
}

template <typename Items>
void ItemModel::replaceAll(Items &items)
{
    beginResetModel();
    clearItems();
    m_items.reserve(items.size());
    m_names.reserve(int(items.size()));
    // Each text is moved out of the caller's vector into its ItemText. No duplicate or MaxItems
    // check happens here.
    for (auto &[itemName, itemText] : items)
        appendItem(itemName, std::make_unique<ItemText>(std::move(itemText)));
    endResetModel();
    setCurrentPosition(0);
}

void ItemModel::replaceItems(std::vector<std::pair<QString, QString>> items)
{
    replaceAll(items);
}

void ItemModel::replaceItems(std::vector<std::pair<QString, Utf8Slice>> items)
{
    replaceAll(items);
}
