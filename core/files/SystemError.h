// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The system's reason for a failed call, as the user reads it: the errors
// people meet (a missing file, no permission, a full or read-only disk, a
// file or name too long, a failing disk) in Chinese, the rarer ones in the
// system's own words.
QString systemErrorText(int error);
