// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

// Runs work once the window has been painted for the first time (from the
// event loop, right after that paint). Start-up defers here what the first
// painted window does not need, such as the translation of Qt's own
// dialogs.
void runAfterFirstPaint(QWidget *window, std::function<void()> work);
