#include "gui/FlatBorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

QColor lBorderColor;

namespace {

// Lets the widget paint itself first, then draws the ring over its outermost
// pixels, so nothing inside the ring changes.
class FlatBorderPainter final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painting)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        m_painting = true;
        QCoreApplication::sendEvent(widget, event); // the widget paints itself first
        m_painting = false;
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(lBorderColor, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
        return true;
    }

private:
    bool m_painting = false;
};

FlatBorderPainter *painter()
{
    static FlatBorderPainter instance;
    return &instance;
}

} // namespace

void SetFlatBorder(QWidget *widget, const QColor &colour)
{
    lBorderColor = colour;
    if (!widget || widget->property(FlatBorderProperty).toBool())
        return;
    widget->setProperty(FlatBorderProperty, true);
    widget->installEventFilter(painter());
    widget->update();
}
