/*
 * Picks one scale for both axes, rounds the shown size to whole pixels and maps positions back.
 */
#include "host/FrameFit.h"

#include <algorithm>
#include <cmath>

namespace lumentra::host {

FrameFit FrameFit::of(int frameWidth, int frameHeight, int roomWidth, int roomHeight)
{
    FrameFit fit { frameWidth, frameHeight, frameWidth, frameHeight };
    if (roomWidth <= 0 || roomHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return fit;
    const double factor = std::min({ 1.0, double(roomWidth) / frameWidth, double(roomHeight) / frameHeight });
    if (factor >= 1) return fit;
    // Rounded down, so that the shown frame never passes the room.
    fit.shownWidth = std::max(1, int(std::floor(frameWidth * factor + 1e-9)));
    // The 1e-9 keeps a product just under a whole number from losing a pixel.
    fit.shownHeight = std::max(1, int(std::floor(frameHeight * factor + 1e-9)));
    return fit;
}

gfx::Point FrameFit::toFrame(double x, double y) const
{
    if (!scaled()) return { x, y };
    // Each axis uses its own ratio, since rounding can make them differ slightly from the common
    // factor.
    return { x * frameWidth / shownWidth, y * frameHeight / shownHeight };
}

} // namespace lumentra::host
