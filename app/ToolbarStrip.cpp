/*
 * Lays out a fixed-height strip of picture buttons, a search box and border lines, all placed in
 * twips converted to pixels. Button releases and Enter in the search box are sent on as
 * buttonReleased with the button's index. Dropped local files are sent on as filesDropped. On each
 * resize the top line is stretched and the about button is kept at the right edge.
 */
#include "app/ToolbarStrip.h"

#include "app/FileDropFilter.h"
#include "app/ImageButton.h"
#include "document/DocumentLayout.h"
#include "platform/BorderLine.h"
#include "platform/ChineseFont.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

// Every position and size in this file is in twips and goes through this conversion.
int px(int twips)
{
    return DocumentLayout::toPixels(twips);
}

// left is the button's x position in twips; the top and the square size are shared by all buttons.
struct ButtonDesign {
    const char *picture;
    const char *toolTip;
    int left; // twips
};

// The order of this table is the index sent with buttonReleased, so frmMain::toolbarCommand's
// cases must follow it.
const ButtonDesign kButtons[ToolbarStrip::ButtonCount] = {
    {":/icons/new.svg", "新建", 120},
    {":/icons/open.svg", "打开", 600},
    {":/icons/save.svg", "保存", 1080},
    {":/icons/newitem.svg", "新建项", 1680},
    {":/icons/delitem.svg", "删除项", 2160},
    {":/icons/find.svg", "查找下一项(支持模式匹配)", 5040},
    {":/icons/about.svg", "关于...", 5880},
};

constexpr int kButtonSize = 360;
constexpr int kTop = 120;
constexpr int kAboutRightGap = 240;

} // namespace

ToolbarStrip::ToolbarStrip(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(px(615));
    setFont(chineseFont(9));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setAcceptDrops(true);

    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonDesign &d = kButtons[i];
        imgBtn[i] = new ImageButton(QString::fromLatin1(d.picture), QString::fromUtf8(d.toolTip), this);
        imgBtn[i]->setGeometry(px(d.left), px(kTop), px(kButtonSize), px(kButtonSize));
        // The index is captured by value, so each button reports its own position in kButtons.
        connect(imgBtn[i], &ImageButton::released, this, [this, i] { Q_EMIT buttonReleased(i); });
    }

    txtSrch = new QLineEdit(this);
    txtSrch->setGeometry(px(2880), px(kTop), px(2055), px(375));
    txtSrch->setAccessibleName(QStringLiteral("查找"));
    txtSrch->installEventFilter(this);

    for (auto &line : linBrd)
        line = new BorderLine(this);
    // These are vertical separators at 1560, 2640 and 5640 twips, each in a gap between button
    // groups. linBrd[0] is the top line, which resizeEvent stretches.
    linBrd[2]->setEnds(1560, 600, 1560, 0);
    linBrd[1]->setEnds(2640, 600, 2640, 0);
    linBrd[3]->setEnds(5640, 600, 5640, 0);
    linBrd[0]->setEnds(0, 0, 12000, 0);
}

void ToolbarStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This is the width in twips. The top line spans it, and the about button's left edge is set
    // so that 240 twips remain between its right edge and the strip's right edge.
    const int w = width() * DocumentLayout::TwipsPerPixel;
    linBrd[0]->setEnds(0, 0, w, 0);
    ImageButton *about = imgBtn[6];
    about->move(px(w - kButtonSize - kAboutRightGap), about->y());
}

void ToolbarStrip::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags that carry at least one local file are accepted; any other drag shows no drop
    // cursor.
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
    if (watched == txtSrch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // 5 is the find button's index, so Enter acts exactly like releasing that button.
            Q_EMIT buttonReleased(5);
            return true;
        }
    }
    // Every other event passes on unchanged.
    return false;
}
