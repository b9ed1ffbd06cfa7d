// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/PictureButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

PictureButton::PictureButton(const QString &svgResource, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , m_picture(svgResource)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setText(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture is 24 x 24, centred; rendering from the vector keeps it crisp.
    const QSize size(24, 24);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    m_picture.render(&painter, target);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// Every button counts, not only the left one, and the picture never looks
// pressed: the command runs on release over the picture.
void PictureButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()))
        click();
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
