// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <optional>

class QSettings;

// What the main window keeps of itself between runs, and the rule for
// whether a stored place may be used: a place off every screen (a monitor
// that is gone, a changed layout) is dropped, and the window starts centred
// at its designed size instead.
namespace WindowPlacement {

struct Stored {
    QByteArray geometry; // QWidget::saveGeometry()
    QByteArray state;    // QMainWindow::saveState()
    bool toolbarVisible = true;
};

// Settings keys "mainWindow/geometry", "mainWindow/state" and
// "mainWindow/toolbarVisible". Values of the wrong type read as absent.
Stored load(const QSettings &settings);
void save(QSettings &settings, const Stored &stored);

// The parts of a saveGeometry() blob that decide where the window goes.
struct Geometry {
    QRect frame;  // the frame as it was at the save
    QRect normal; // the place when not maximized
    bool maximized = false;
};
// Nothing for an empty or damaged blob.
std::optional<Geometry> readGeometry(const QByteArray &saved);

// True when the top strip of the frame (where a title bar is grabbed) lies
// on one of the screens by at least 100 pixels wide (the frame's width when
// narrower) and 16 pixels high.
bool isPlaceVisible(const QRect &frame, const QList<QRect> &screens);

// Whether the window should call restoreGeometry(saved): the blob is sound
// and its normal place is visible on the available screen areas.
bool shouldRestore(const QByteArray &saved, const QList<QRect> &availableScreens);

} // namespace WindowPlacement
