#pragma once

#include <QSvgRenderer>
#include <QWidget>

// A picture that runs a command when any mouse button is released over it.
class ImageButton : public QWidget
{
    Q_OBJECT

public:
    ImageButton(const QString &svgResource, const QString &toolTip, QWidget *parent = nullptr);

Q_SIGNALS:
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSvgRenderer m_picture;
};
