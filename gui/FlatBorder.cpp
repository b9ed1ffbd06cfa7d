// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FlatBorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {
const char *const BorderProperty = "kvelFlatBorder";
}

// Not a child of the widget: a child would be destroyed while the widget's
// own children are, in the middle of its teardown; the ring goes right after.
FlatBorder::FlatBorder(QWidget *widget, const QColor &colour)
    : m_colour(colour)
{
    widget->setProperty(BorderProperty, QVariant::fromValue<QObject *>(this));
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this] { delete this; });
}

FlatBorder *FlatBorder::of(const QWidget *widget)
{
    return widget ? qobject_cast<FlatBorder *>(widget->property(BorderProperty).value<QObject *>()) : nullptr;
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
