// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ToolbarStrip.h"

#include "gui/FileDropFilter.h"
#include "gui/PictureButton.h"
#include "gui/BorderLine.h"
#include "gui/ChineseFont.h"

#include <QAction>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

struct ButtonDesign {
    QAction *ToolbarStrip::Actions::*action;
    const char *picture;
    const char *toolTip;
};

using A = ToolbarStrip::Actions;
const ButtonDesign Buttons[ToolbarStrip::ButtonCount] = {
    {&A::newFile, ":/icons/new.svg", "新建"},
    {&A::open, ":/icons/open.svg", "打开"},
    {&A::save, ":/icons/save.svg", "保存"},
    {&A::newItem, ":/icons/newitem.svg", "新建项"},
    {&A::removeItem, ":/icons/delitem.svg", "删除项"},
    {&A::findNextItem, ":/icons/find.svg", "查找下一项(支持模式匹配)"},
    {&A::about, ":/icons/about.svg", "关于..."},
};

// The strip's sizes in pixels. The pictures and the search box stand
// centred in its height; the separators hang from its top edge.
constexpr int Height = 41;
constexpr QSize PictureSize(24, 24);
constexpr QSize SearchBoxSize(137, 25);
constexpr int SeparatorHeight = 40;
constexpr int LeftEdge = 8;   // before the first picture
constexpr int RightEdge = 16; // after the about picture, which keeps to the right

} // namespace

ToolbarStrip::ToolbarStrip(const Actions &actions, QWidget *parent)
    : QWidget(parent)
    , m_findNext(actions.findNextItem)
{
    setFixedHeight(Height);
    setFont(chineseFont(9));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setAcceptDrops(true);
    createButtons(actions);

    m_searchBox = new QLineEdit(this);
    m_searchBox->setFixedSize(SearchBoxSize);
    m_searchBox->setAccessibleName(QStringLiteral("查找"));
    m_searchBox->installEventFilter(this);
    // Tab goes from the pictures before the box to the box, then on.
    setTabOrder(m_buttons[4], m_searchBox);
    setTabOrder(m_searchBox, m_buttons[5]);
    createLayout();
}

void ToolbarStrip::createButtons(const Actions &actions)
{
    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonDesign &d = Buttons[i];
        auto *button = new PictureButton(QString::fromLatin1(d.picture), QString::fromUtf8(d.toolTip), this);
        button->setFixedSize(PictureSize);
        QAction *action = actions.*d.action;
        connect(button, &PictureButton::clicked, action, &QAction::trigger);
        m_buttons[size_t(i)] = button;
    }
}

// From the left: the file pictures, the item pictures, the search box with
// find next, each group closed by a separator; the about picture keeps to
// the right edge. A line runs along the top over the whole row.
void ToolbarStrip::createLayout()
{
    const std::array separators{new BorderLine(Qt::Vertical, this), new BorderLine(Qt::Vertical, this),
                                new BorderLine(Qt::Vertical, this)};
    auto *topLine = new BorderLine(Qt::Horizontal, this);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(LeftEdge, 0, RightEdge, 0);
    row->setSpacing(0);
    // Each part after the gap before it, in pixels.
    const auto add = [row](int gapBefore, QWidget *part, Qt::Alignment alignment = Qt::AlignVCenter) {
        row->addSpacing(gapBefore);
        row->addWidget(part, 0, alignment);
    };
    for (BorderLine *line : separators)
        line->setFixedHeight(SeparatorHeight);
    const auto &b = m_buttons;
    add(0, b[0]);
    add(8, b[1]);
    add(8, b[2]);
    add(8, separators[0], Qt::AlignTop);
    add(7, b[3]);
    add(8, b[4]);
    add(8, separators[1], Qt::AlignTop);
    add(15, m_searchBox);
    add(7, b[5]);
    add(16, separators[2], Qt::AlignTop);
    row->addStretch(1);
    add(0, b[6]);

    // Both in the one cell: the line lies over the row's top edge.
    auto *cell = new QGridLayout(this);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->addLayout(row, 0, 0);
    cell->addWidget(topLine, 0, 0, Qt::AlignTop);
}

QString ToolbarStrip::searchText() const
{
    return m_searchBox->text();
}

void ToolbarStrip::dragEnterEvent(QDragEnterEvent *event)
{
    if (!FileDropFilter::localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ToolbarStrip::dropEvent(QDropEvent *event)
{
    const QStringList paths = FileDropFilter::localFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    Q_EMIT filesDropped(paths);
}

// Enter in the search box runs find next and never reaches the box.
bool ToolbarStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_findNext->trigger();
            return true;
        }
    }
    return false;
}
