#pragma once
// How a book is laid out on the screen for a device and orientation: the reading surface's frame (the screen
// below the status bar), whether it shows one page or a two-page spread, and the text area of a page, which is
// both the pager's frame and, in pixels, the page sheets' text rectangle.
#include "graphics/Rect.h"
#include "ui/core/Device.h"

namespace lumentra {

// The margins around a page's text, in points. `top` is the margin under the text (it holds the page number)
// although the name says otherwise: pages are drawn with y up. `bottom` is the margin above the text, where
// the HUD buttons and the title lie.
struct PageInsets {
    double side;
    double top;
    double bottom;
};
PageInsets pageInsets(ui::UserInterfaceIdiom idiom);

// The text area of a page of `pageSize` (points or pixels at `scale` pixels a point), with y up from the
// page's lower edge: (side, top, width - 2 side, height - top - bottom), the insets times `scale`.
gfx::Rect pageTextRect(gfx::Size pageSize, ui::UserInterfaceIdiom idiom, double scale = 1);

struct PageGeometry {
    // The surface's frame in the window, in points.
    gfx::Rect viewFrame;
    // 0 one page, 1 a two-page spread.
    int mode = 0;
    // The pager pads chapters for a spread.
    bool doublePages = false;
    // The pager's frame in points: one page's text area, at the origin.
    gfx::Rect pagerFrame;
};

// A tablet in landscape shows a spread unless `singlePageLandscape` is set.
PageGeometry pageGeometry(ui::UserInterfaceIdiom idiom, ui::InterfaceOrientation orientation, bool singlePageLandscape);

} // namespace lumentra
