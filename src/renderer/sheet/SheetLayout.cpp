/*
 * Works out a sheet's geometry from the page rectangle, the text rectangle, the mode and the
 * screen scale. The bitmap sizes and margins come first, because the title band is placed by the
 * margin just stored. Button positions are handed over in pixels and their sizes in points, which
 * are scaled on the way in. Nothing is kept between calls, so any change of input needs a new
 * layout.
 */
#include "renderer/sheet/SheetLayout.h"

#include <cmath>

namespace lumentra {

unsigned powerOfTwoAtLeast(double length)
{
    // The fraction is dropped before rounding up, so 1024.6 gives 1024 and 600 gives 1024. Zero
    // and negative lengths become 0 and end as 1.
    const unsigned n = length > 0 ? unsigned(length) : 0;
    if (n == 1) return 1;
    unsigned p = 1;
    while (p < n) p *= 2;
    return p;
}

namespace {

void setButtons(SheetLayout& l, const gfx::Rect& P, const gfx::Rect& T, int mode, bool tablet, double s)
{
    auto set = [&](HudButton button, double x, double y, double w, double h) {
        l.buttons[size_t(button)] = gfx::Rect(x, y, w * s, h * s);
    };
    if (tablet) {
        const double row = P.height() - 50 * s;
        const double right = T.x() + T.width();
        set(HudButton::Library, mode == 0 ? T.x() + 69 * s : T.x(), row, 30, 24);
        set(HudButton::Contents, mode == 0 ? T.x() + 150 * s : T.x() + 75 * s, row, 17, 24);
        set(HudButton::Brightness, right - 179 * s, row, 24, 24);
        set(HudButton::Search, right - 109 * s, row, 30, 24);
        set(HudButton::Font, right - 34 * s, row, 22, 24);
        set(HudButton::Bookmark, mode == 0 ? T.x() : 30 * s, row - 15 * s, 35, 65);
        return;
    }
    // A phone's buttons run left to right, each a gap after the one before.
    const double row = P.height() - 40 * s;
    const double gap = (P.width() < P.height() ? 19.7 : 46.5) * s;
    // Upright at scale 1, Library starts at 62.7, Contents at 62.7 + 30 + 19.7 = 112.4 and Search
    // at 149.1.
    double x = 43 * s + gap;
    for (auto [button, w] : { std::pair(HudButton::Library, 30.0), std::pair(HudButton::Contents, 17.0),
             std::pair(HudButton::Search, 30.0), std::pair(HudButton::Font, 22.0),
             std::pair(HudButton::Brightness, 24.0), std::pair(HudButton::Lock, 16.0) }) {
        set(button, x, row, w, 24);
        x += w * s + gap;
    }
    set(HudButton::Bookmark, 20 * s, row - 3 * s, 23, 43);
}

} // namespace

SheetLayout SheetLayout::make(const gfx::Rect& P, const gfx::Rect& T, int mode, bool tablet, double s)
{
    SheetLayout l;
    l.width = powerOfTwoAtLeast(P.width());
    l.height = powerOfTwoAtLeast(P.height());
    // The extra half pixel keeps the far edge just inside the page's share: 768 of 1024 gives
    // 0.7496 instead of 0.75.
    l.maxS = P.width() / (l.width + 0.5);
    l.maxT = P.height() / (l.height + 0.5);
    l.leftMargin = T.x();
    l.topMargin = T.y();
    setButtons(l, P, T, mode, tablet, s);

    l.titleRect = gfx::Rect(P.width() / 10, P.height() - l.topMargin, std::round(P.width() * 8 / 10), 35 * s);
    l.titleTextureWidth = powerOfTwoAtLeast(l.titleRect.width());
    l.titleTextureHeight = powerOfTwoAtLeast(l.titleRect.height());
    l.titleMaxS = l.titleRect.width() / (l.titleTextureWidth + 0.5);
    l.titleMaxT = l.titleRect.height() / (l.titleTextureHeight + 0.5);
    l.pageNumberRect = gfx::Rect(P.width() * 0.5 - 100 * s, 8 * s, 200 * s, 15 * s);
    return l;
}

} // namespace lumentra
