// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AppIcon.h"

QIcon applicationIcon()
{
    Q_INIT_RESOURCE(resources);
    // Qt's SVG icon engine draws each size when it is first asked for, so
    // start-up renders nothing that is never shown.
    return QIcon(QStringLiteral(":/icons/app.svg"));
}
