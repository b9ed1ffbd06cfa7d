// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the user asked to find: the text and the three options shared by the
// find bar and the find-in-all-items panel. Plain text by default.
struct FindOptions {
    QString text;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regularExpression = false;

    friend bool operator==(const FindOptions &, const FindOptions &) = default;
};
