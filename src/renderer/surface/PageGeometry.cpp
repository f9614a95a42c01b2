/*
 * Fixed portrait screen sizes per device have their sides swapped for landscape, lose the status
 * bar's height, and are halved in width for a spread before the margins are taken off.
 */
#include "renderer/surface/PageGeometry.h"

namespace lumentra {

namespace {
constexpr double kStatusBarHeight = 20;
}

PageInsets pageInsets(ui::UserInterfaceIdiom idiom)
{
    if (idiom == ui::UserInterfaceIdiom::Pad) return { 45, 45, 70 };
    return { 20, 35, 50 };
}

gfx::Rect pageTextRect(gfx::Size pageSize, ui::UserInterfaceIdiom idiom, double scale)
{
    const PageInsets in = pageInsets(idiom);
    return { in.side * scale, in.top * scale, pageSize.width - 2 * in.side * scale,
        pageSize.height - (in.top + in.bottom) * scale };
}

PageGeometry pageGeometry(ui::UserInterfaceIdiom idiom, ui::InterfaceOrientation orientation, bool singlePageLandscape)
{
    const bool tablet = idiom == ui::UserInterfaceIdiom::Pad;
    gfx::Size screen = tablet ? gfx::Size(768, 1024) : gfx::Size(320, 480);
    if (ui::isLandscape(orientation)) screen = { screen.height, screen.width };
    PageGeometry g;
    g.viewFrame = { 0, kStatusBarHeight, screen.width, screen.height - kStatusBarHeight };
    g.doublePages = tablet && ui::isLandscape(orientation) && !singlePageLandscape;
    g.mode = g.doublePages ? 1 : 0;
    const gfx::Size page { g.doublePages ? screen.width / 2 : screen.width, g.viewFrame.height() };
    // Only the size of the text area is kept, at scale 1; its margin offset is dropped. A tablet
    // spread has pages of 1024 / 2 = 512 by 768 - 20 = 748, which leaves 512 - 90 = 422 by 748 -
    // 115 = 633.
    g.pagerFrame = { { 0, 0 }, pageTextRect(page, idiom).size };
    return g;
}

} // namespace lumentra
