// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/BorderLine.h"

#include <QPainter>

BorderLine::BorderLine(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent)
{
    // Clicks pass through to whatever lies beneath, so the line never takes the mouse.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void BorderLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole widget, so the line's thickness and length come entirely from its size.
    painter.fillRect(rect(), palette().color(QPalette::Dark));
}
