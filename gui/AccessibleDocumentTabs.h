// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's accessible view of a document area lists only its windows, so a
// screen reader never finds the tabs. Once this is installed, the area shows
// all its child widgets instead: the tab bar with one page tab per document,
// and the windows inside the area's viewport.
namespace AccessibleDocumentTabs {

// Safe to call more than once; the first call installs it for the process.
void install();

} // namespace AccessibleDocumentTabs
