#pragma once
// How the host shows a frame larger than the room its window has on the display (a tablet at two pixels a point
// on a smaller screen): scaled down whole, keeping its proportions, with window positions mapped back to the
// frame's pixels.
#include "graphics/Point.h"

namespace lumentra::host {

struct FrameFit {
    // The frame's size and the size it is shown at, in pixels.
    int frameWidth = 0;
    int frameHeight = 0;
    int shownWidth = 0;
    int shownHeight = 0;

    // The largest size, at most the frame's own, that keeps the frame's proportions within `roomWidth` by
    // `roomHeight` pixels (never below one pixel). A room of zero or less in either direction sets no limit.
    static FrameFit of(int frameWidth, int frameHeight, int roomWidth, int roomHeight);

    bool scaled() const { return shownWidth != frameWidth || shownHeight != frameHeight; }
    // A position in the shown window, in the frame's pixels.
    gfx::Point toFrame(double x, double y) const;
};

} // namespace lumentra::host
