/*
 * Turns the text rectangle under the marker into the area to copy, centred on it, the loupe's
 * corner above it and the copy's place inside the loupe, and trims a copied area to the pixels the
 * framebuffer has.
 */
#include "renderer/magnifier/MagnifierGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumentra {

MagnifierGeometry MagnifierGeometry::make(const gfx::Rect& r, const MagnifierPlacement& p)
{
    const gfx::Size cs = p.contentSize;
    const gfx::Size ps = p.preferedSize;
    MagnifierGeometry g;
    // With a content height of 40, a line of 10 gives 0.5, one of 30 gives 0.75 and one of 100 is
    // held at 2.
    g.ratio = r.height() > cs.height / 2 ? r.height() / cs.height : 0.5;
    g.ratio = std::min(g.ratio, 2.0);
    const double w = cs.width * g.ratio;
    const double h = cs.height * g.ratio;
    double sx = r.x() + p.leftMargin - (w - r.width()) / 2;
    if (p.activeSide == 0) sx += p.pageOrigin.x;
    const double sy = r.y() + p.topMargin - (h - r.height()) / 2;
    g.source = gfx::Rect(std::trunc(sx), std::trunc(sy), std::trunc(w), std::trunc(h));

    double lx = r.x() + r.width() / 2 - ps.width / 2 + p.leftMargin;
    if (p.activeSide != 0) lx -= p.pageWidth;
    // Centred on the text, then raised by the loupe's own height less 2.5.
    const double ly = r.y() + p.topMargin - (ps.height - r.height()) / 2 - 2.5 + ps.height;
    g.loupe = gfx::Point(lx, ly);
    g.content = gfx::Rect(lx + p.contentOffset.x, ly + p.contentOffset.y, cs.width, cs.height);
    return g;
}

ClampedCopy clampCopyToFramebuffer(const gfx::Rect& source, int width, int height)
{
    // A source starting at x = -10 and 100 wide keeps 90 columns, at offset 10.
    const double x0 = std::max(source.minX(), 0.0);
    const double y0 = std::max(source.minY(), 0.0);
    const double x1 = std::min(source.maxX(), double(width));
    const double y1 = std::min(source.maxY(), double(height));
    if (x1 <= x0 || y1 <= y0) return {};
    return { gfx::Rect(x0, y0, x1 - x0, y1 - y0), gfx::Point(x0 - source.minX(), y0 - source.minY()) };
}

} // namespace lumentra
