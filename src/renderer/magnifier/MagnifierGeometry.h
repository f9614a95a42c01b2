#pragma once
// Where the magnifier copies the frame and where it draws the loupe, for the text rectangle under a dragged
// marker. Pure arithmetic, in pixels: the copy source in framebuffer pixels (y up from the bottom row), the
// loupe in the surface's view coordinates.
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra {

struct MagnifierPlacement {
    // The sheet's text margins, its page origin and width, and its active side.
    double leftMargin = 0;
    double topMargin = 0;
    gfx::Point pageOrigin;
    double pageWidth = 0;
    int activeSide = 0;
    // The loupe's content size and offset and its drawn size (EMEAGLMagnifyingGlassTexture).
    gfx::Size contentSize;
    gfx::Point contentOffset;
    gfx::Size preferedSize;
};

struct MagnifierGeometry {
    // The copied area is contentSize × ratio, shown at contentSize: at most twice enlarged, tall lines shrunk.
    double ratio = 0;
    // The area copied from the frame.
    gfx::Rect source;
    // The loupe's lower-left corner, and the rectangle the copy is drawn into.
    gfx::Point loupe;
    gfx::Rect content;

    // For `magnifyingRect` (text coordinates of the sheet).
    static MagnifierGeometry make(const gfx::Rect& magnifyingRect, const MagnifierPlacement& placement);
};

// The part of `source` that lies in a framebuffer of `width` × `height`, and where it goes in the copy
// texture (the offset of its lower-left corner from the source's). Empty when nothing of it lies inside.
struct ClampedCopy {
    gfx::Rect area;
    gfx::Point offset;
};
ClampedCopy clampCopyToFramebuffer(const gfx::Rect& source, int width, int height);

} // namespace lumentra
