#pragma once
// What a frame holds. Internal to the layout folder: include it only from its .cpp files.
#include <vector>

#include "engine/layout/QVFrame.h"
#include "graphics/Path.h"
#include "graphics/Point.h"

namespace lumentra {

struct QVFrame {
    // Top to bottom; a hyphen line comes just before the text line it ends.
    std::vector<txt::LineRef> lines;
    // One per line: the start of its baseline, relative to the origin of the path's bounding box.
    std::vector<gfx::Point> linesOrigins;
    gfx::PathRef path;
    txt::Range stringRange;
};

} // namespace lumentra
