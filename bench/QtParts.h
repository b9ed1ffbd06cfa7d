// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// Side-by-side timings of the program's own UTF-8 check and name hash
// against the parts Qt offers for the same work, on the shapes of data a
// Kvel file has: one huge text, many short names, long names.
struct QtPartsFigure {
    QString name;
    double value;
    QString unit; // "ms", or empty for a ratio (Qt's time over the own)
};

QList<QtPartsFigure> measureQtParts();
