// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/BorderLine.h"

#include "gui/DocumentLayout.h"

#include <QPainter>

BorderLine::BorderLine(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BorderLine::setEnds(int x1, int y1, int x2, int y2)
{
    const int left = Twips::toPixels(std::min(x1, x2));
    const int top = Twips::toPixels(std::min(y1, y2));
    const int width = Twips::toPixels(std::abs(x2 - x1));
    const int height = Twips::toPixels(std::abs(y2 - y1));
    setGeometry(left, top, std::max(width, 1), std::max(height, 1));
}

void BorderLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
}
