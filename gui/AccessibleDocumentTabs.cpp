// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AccessibleDocumentTabs.h"

#include <QAccessibleWidget>
#include <QMdiArea>

namespace {

// Qt calls this factory for each object. Only a QMdiArea gets a plain widget interface with the
// layered-pane role; null leaves every other object to the other factories.
QAccessibleInterface *documentAreaWithTabs(const QString &className, QObject *object)
{
    if (className != QLatin1String("QMdiArea") || !qobject_cast<QMdiArea *>(object))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::LayeredPane);
}

} // namespace

void AccessibleDocumentTabs::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(documentAreaWithTabs);
        return true;
    }();
    Q_UNUSED(installed);
}
