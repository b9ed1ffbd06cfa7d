// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>

class QWidget;

// A flat one-pixel ring drawn over a widget's outermost pixels after every
// paint of the widget, so the themed sunken frame of a list looks flat.
// The ring goes away with the widget.
class FlatBorder final : public QObject
{
    Q_OBJECT

public:
    // Frames widget in colour; a widget that is framed already only takes the
    // new colour. Returns nullptr for no widget.
    static FlatBorder *frame(QWidget *widget, const QColor &colour);
    static FlatBorder *of(const QWidget *widget);

    QColor colour() const { return m_colour; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FlatBorder(QWidget *widget, const QColor &colour);

    QColor m_colour;
    bool m_painting = false;
};
