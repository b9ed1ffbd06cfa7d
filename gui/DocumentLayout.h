// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <optional>

// Every size of the windows is designed in twips, 15 to a pixel.
namespace Twips {
constexpr int PerPixel = 15;
constexpr int toPixels(int twips) { return twips / PerPixel; }
QRect toPixels(const QRect &twips);
} // namespace Twips

// Where the document window's controls go for an inner size of W x H twips.
// A rectangle that would have a negative width or height is left out: that
// control keeps its last place.
struct DocumentLayout {
    static constexpr int PaneWidth = 3495;  // the left pane never changes width
    static constexpr int ToolsHeight = 615; // the strip above the item list
    static constexpr int Margin = 120;      // around the editor

    int paneLineBottom = 0; // the vertical line at the pane's right edge ends here
    int topLineRight = 0;   // the line along the top ends here
    std::optional<QRect> editor;
    std::optional<QRect> list; // relative to the pane

    static DocumentLayout compute(int widthTwips, int heightTwips);
};
