// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// A one-pixel line in the button-shadow colour of the palette, drawn like a
// sunken edge. It is one pixel thick across its orientation; a layout gives
// it its length.
class BorderLine : public QWidget
{
public:
    explicit BorderLine(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
