// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QSvgRenderer>

// A flat picture that runs its command when any mouse button is released
// over it, and from the keyboard with Space or Enter. To assistive
// technology it is a push button named by its tool tip.
class PictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    PictureButton(const QString &svgResource, const QString &toolTip, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSvgRenderer m_picture;
};
