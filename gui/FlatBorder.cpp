#include "gui/FlatBorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

FlatBorder::FlatBorder(QWidget *widget, const QColor &colour)
    : QObject(widget)
    , m_colour(colour)
{
    widget->installEventFilter(this);
}

FlatBorder *FlatBorder::of(const QWidget *widget)
{
    return widget ? widget->findChild<FlatBorder *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

FlatBorder *FlatBorder::frame(QWidget *widget, const QColor &colour)
{
    if (!widget)
        return nullptr;
    FlatBorder *border = of(widget);
    if (border)
        border->m_colour = colour;
    else
        border = new FlatBorder(widget, colour);
    widget->update();
    return border;
}

// Lets the widget paint itself first, then draws the ring over its outermost
// pixels, so nothing inside the ring changes.
bool FlatBorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || m_painting)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    m_painting = true;
    QCoreApplication::sendEvent(widget, event);
    m_painting = false;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(m_colour, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
    return true;
}
