/*
 * Renders an SVG picture at 24 by 24 pixels in the widget's centre and emits released() when a
 * mouse button is let go inside it; the tooltip is also the accessible name.
 */
#include "gui/ImageButton.h"

#include <QMouseEvent>
#include <QPainter>

ImageButton::ImageButton(const QString &svgResource, const QString &toolTip, QWidget *parent)
    : QWidget(parent)
    , m_picture(svgResource)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture is 24 x 24, centred; rendering from the vector keeps it crisp.
    const QSize size(24, 24);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    m_picture.render(&painter, target);
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A release outside the widget emits nothing, so dragging away abandons a press.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT released();
}
