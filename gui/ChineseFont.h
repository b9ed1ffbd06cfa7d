// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The interface font: Microsoft YaHei where it exists, else the usual
// Simplified Chinese fonts of a Linux desktop.
QFont chineseFont(qreal pointSize);
