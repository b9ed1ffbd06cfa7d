// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The application icon, drawn from its SVG at 16, 32, 48 and 256 pixels.
QIcon applicationIcon();
