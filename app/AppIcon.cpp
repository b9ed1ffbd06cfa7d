/*
 * Builds the application icon by rendering one SVG resource onto transparent square pixmaps of 16,
 * 32, 48 and 256 pixels and adding each of them to a single QIcon.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon applicationIcon()
{
    Q_INIT_RESOURCE(resources);
    QSvgRenderer svg(QStringLiteral(":/icons/app.svg"));
    QIcon icon;
    for (int size : {16, 32, 48, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
