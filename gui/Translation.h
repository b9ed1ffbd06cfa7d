// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// Loads Qt's own Simplified Chinese texts (buttons, file dialogs) and makes
// Chinese the default locale (sizes and dates) whatever the
// system locale. Returns false when the translation is not installed.
bool installChineseTranslation(QCoreApplication &app);
// Only the locale part: cheap, and due before the first widget exists.
void useChineseLocale();
