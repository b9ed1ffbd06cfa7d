// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DocumentLayout.h"

namespace {

std::optional<QRect> rectIfValid(int left, int top, int width, int height)
{
    // Zero still yields a rectangle; only a negative side gives nothing.
    if (width < 0 || height < 0)
        return std::nullopt;
    return QRect(left, top, width, height);
}

} // namespace

DocumentLayout DocumentLayout::compute(int w, int h)
{
    DocumentLayout out;
    out.paneLineBottom = h;
    out.topLineRight = w;
    // E.g. 5000 x 3000 twips: editor at (3615, 120), 1265 wide, 2760 high; below 3735 twips wide
    // it is left out.
    out.editor = rectIfValid(PaneWidth + Margin, Margin, w - PaneWidth - 2 * Margin, h - 2 * Margin);
    out.list = rectIfValid(0, ToolsHeight, PaneWidth, h - ToolsHeight);
    return out;
}

QRect Twips::toPixels(const QRect &twips)
{
    // Each value is divided separately, truncating: 3615 twips gives 241 pixels.
    return QRect(toPixels(twips.left()), toPixels(twips.top()), toPixels(twips.width()),
                 toPixels(twips.height()));
}
