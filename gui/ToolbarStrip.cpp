// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ToolbarStrip.h"

#include "gui/FileDropFilter.h"
#include "gui/PictureButton.h"
#include "gui/DocumentLayout.h"
#include "gui/BorderLine.h"
#include "gui/ChineseFont.h"

#include <QAction>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

using Twips::toPixels;

struct ButtonDesign {
    QAction *ToolbarStrip::Actions::*action;
    const char *picture;
    const char *toolTip;
    int left; // twips
};

using A = ToolbarStrip::Actions;
const ButtonDesign kButtons[ToolbarStrip::ButtonCount] = {
    {&A::newFile, ":/icons/new.svg", "新建", 120},
    {&A::open, ":/icons/open.svg", "打开", 600},
    {&A::save, ":/icons/save.svg", "保存", 1080},
    {&A::newItem, ":/icons/newitem.svg", "新建项", 1680},
    {&A::removeItem, ":/icons/delitem.svg", "删除项", 2160},
    {&A::findNextItem, ":/icons/find.svg", "查找下一项(支持模式匹配)", 5040},
    {&A::about, ":/icons/about.svg", "关于...", 5880},
};
constexpr int kAboutButton = 6;

constexpr int kButtonSize = 360;
constexpr int kTop = 120;
constexpr int kAboutRightGap = 240;

} // namespace

ToolbarStrip::ToolbarStrip(const Actions &actions, QWidget *parent)
    : QWidget(parent)
    , m_findNext(actions.findNextItem)
{
    setFixedHeight(toPixels(615));
    setFont(chineseFont(9));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setAcceptDrops(true);
    createButtons(actions);

    m_searchBox = new QLineEdit(this);
    m_searchBox->setGeometry(toPixels(2880), toPixels(kTop), toPixels(2055), toPixels(375));
    m_searchBox->setAccessibleName(QStringLiteral("查找"));
    m_searchBox->installEventFilter(this);
    // Tab goes from the pictures before the box to the box, then on.
    setTabOrder(m_buttons[4], m_searchBox);
    setTabOrder(m_searchBox, m_buttons[5]);
    createLines();
}

void ToolbarStrip::createButtons(const Actions &actions)
{
    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonDesign &d = kButtons[i];
        auto *button = new PictureButton(QString::fromLatin1(d.picture), QString::fromUtf8(d.toolTip), this);
        button->setGeometry(toPixels(d.left), toPixels(kTop), toPixels(kButtonSize), toPixels(kButtonSize));
        QAction *action = actions.*d.action;
        connect(button, &PictureButton::clicked, action, &QAction::trigger);
        m_buttons[size_t(i)] = button;
    }
}

// Separators between the groups of pictures and a line along the top.
void ToolbarStrip::createLines()
{
    for (const int x : {2640, 1560, 5640})
        (new BorderLine(this))->setEnds(x, 600, x, 0);
    m_bottomLine = new BorderLine(this);
    m_bottomLine->setEnds(0, 0, 12000, 0);
}

QString ToolbarStrip::searchText() const
{
    return m_searchBox->text();
}

void ToolbarStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width() * Twips::PerPixel;
    m_bottomLine->setEnds(0, 0, w, 0);
    PictureButton *about = m_buttons[kAboutButton];
    about->move(toPixels(w - kButtonSize - kAboutRightGap), about->y());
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
