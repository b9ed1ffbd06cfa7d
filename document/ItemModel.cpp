/*
 * Holds a document's items as a flat list model. Each row pairs a name with its ItemText, m_names
 * mirrors every name for the uniqueness checks, and m_current marks the selected row or -1. Each
 * change is wrapped in its begin/end insert, remove or reset calls, then setCurrentPosition emits
 * currentChanged so the rename box and editor follow. Refused requests beep and leave the items
 * unchanged.
 */
#include "document/ItemModel.h"

#include "document/PatternMatch.h"
#include "platform/Toolkit.h"

const QString ItemModel::TemplateText = QStringLiteral("DefaultText\r\n");
const QString ItemModel::DefaultName = QStringLiteral("Default");

ItemModel::ItemModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ItemModel::~ItemModel() = default;

int ItemModel::rowCount(const QModelIndex &parent) const
{
    // Only the root has rows; a valid parent has none, which keeps the list flat.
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
    // If the last kept character is a high surrogate, it is dropped so that no lone half of a pair
    // is shown; the name then ends one character earlier, before the ellipsis.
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
    m_current = (position >= 0 && position < count()) ? position : -1;
    Q_EMIT currentChanged(m_current);
}

QString ItemModel::generatedName() const
{
    QString stamp = Toolkit::instance().nowText();
    // Spaces and slashes are swapped out, so the generated name holds neither: "a/b c" becomes
    // "a-b,c".
    stamp.replace(u' ', u',').replace(u'/', u'-');
    return QStringLiteral("新建项") + stamp;
}

bool ItemModel::isValidUserName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u' ') && !name.contains(u'/');
}

bool ItemModel::isPristineDefault() const
{
    return count() == 1 && name(0) == DefaultName && text(0).text() == TemplateText;
}

void ItemModel::appendItem(const QString &name, const QString &text)
{
    m_names.insert(name);
    m_items.push_back(Item{name, std::make_unique<ItemText>(text)});
}

void ItemModel::clearItems()
{
    m_current = -1;
    m_items.clear();
    m_names.clear();
}

bool ItemModel::NewItem(const QString &sTitle, const QString &sContain)
{
    const QString itemName = sTitle.isEmpty() ? generatedName() : sTitle;
    // A "/" would split the name in the file's index, so no name may hold one.
    if (m_names.contains(itemName) || itemName.contains(u'/') || count() >= MaxItems) {
        Toolkit::instance().beep();
        return false;
    }
    const int n = count();
    beginInsertRows({}, n, n);
    // An untitled item gets its generated name as its text too; sContain is used only when a title
    // is given.
    appendItem(itemName, sTitle.isEmpty() ? itemName : sContain);
    endInsertRows();
    setCurrentPosition(n);
    return true;
}

void ItemModel::RemoveItem(bool bAll)
{
    if (bAll) {
        beginResetModel();
        clearItems();
        endResetModel();
        NewItem();
        setCurrentPosition(0);
        return;
    }
    const int p = m_current;
    if (p < 0) {
        Toolkit::instance().beep();
        return;
    }
    beginRemoveRows({}, p, p);
    m_current = -1;
    m_names.remove(m_items[size_t(p)].name);
    m_items.erase(m_items.begin() + p);
    endRemoveRows();
    // Removing the last item adds a fresh one, so the list never stays empty.
    if (m_items.empty())
        NewItem();
    // The selection keeps its position where it can: removing row 1 of 4 selects the item that
    // followed, and removing row 3 of 4 selects row 2.
    setCurrentPosition(std::min(p, count() - 1));
}

bool ItemModel::SearchItem(const QString &sSch)
{
    if (sSch.isEmpty() || sSch == u"*") {
        Toolkit::instance().beep();
        return false;
    }
    const int n = count();
    // The search starts after the current item and wraps to the top only when the last item is
    // current, or when none is. With 5 items and row 2 current, only rows 3 and 4 are tried.
    const int start = (m_current == n - 1) ? 0 : m_current + 1;
    const QString needle = sSch.toLower();
    for (int i = start; i < n; ++i) {
        const QString &candidate = name(i);
        // A name matches by the pattern or by containing the text, with case ignored.
        if (PatternMatch::matches(candidate, sSch) || candidate.toLower().contains(needle)) {
            setCurrentPosition(i);
            return true;
        }
    }
    Toolkit::instance().beep();
    return false;
}

void ItemModel::ReInit()
{
    sDocPath.clear();
    beginResetModel();
    clearItems();
    appendItem(DefaultName, TemplateText);
    endResetModel();
}

ItemModel::RenameResult ItemModel::commitRename(const QString &boxText)
{
    if (m_current < 0) {
        Toolkit::instance().beep();
        return RenameResult::Refused;
    }
    if (boxText.isEmpty()) {
        Toolkit::instance().beep();
        return RenameResult::RestoredEmpty;
    }
    // The current item's own name is in m_names too, so entering it unchanged is refused.
    if (m_names.contains(boxText) || !isValidUserName(boxText)) {
        Toolkit::instance().beep();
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

void ItemModel::replaceItems(std::vector<std::pair<QString, QString>> items)
{
    beginResetModel();
    clearItems();
    m_items.reserve(items.size());
    m_names.reserve(int(items.size()));
    for (auto &[itemName, itemText] : items)
        appendItem(itemName, itemText);
    endResetModel();
    // An empty vector leaves no current item, because setCurrentPosition turns 0 into -1.
    setCurrentPosition(0);
}
