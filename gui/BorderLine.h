// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// A one-pixel line between two points given in twips, in the button-shadow
// colour of the palette.
class BorderLine : public QWidget
{
public:
    explicit BorderLine(QWidget *parent = nullptr);

    void setEnds(int x1Twips, int y1Twips, int x2Twips, int y2Twips);

protected:
    void paintEvent(QPaintEvent *event) override;
};
