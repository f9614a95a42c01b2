/*
 * Turns a device profile into tool options and a file-name part, lays out the pages that profile
 * shows, and reads pixels back from a decoded PNG. shownPages takes its geometry in points and
 * multiplies by the scale, so its rectangles fit the image. The two meet in Screen::at, which maps
 * a page point to an image pixel and needs ok() to have been true first.
 */
#include "ScreenProbes.h"

#include "foundation/Text.h"

namespace lumentra::test {

std::string ScreenProfile::options() const
{
    std::string o = scale == 2 ? " --scale 2" : " --scale 1";
    if (pad) o += " --pad";
    if (landscape) o += " --landscape";
    return o;
}

std::string ScreenProfile::name() const
{
    return std::string(pad ? "pad" : "phone") + (landscape ? "-landscape" : "") + (scale == 2 ? "@2x" : "");
}

std::vector<ShownPage> shownPages(const ScreenProfile& profile)
{
    const PageGeometry g = pageGeometry(profile.idiom(), profile.orientation(), false);
    const double s = profile.scale;
    const double W = g.viewFrame.width() * s, H = g.viewFrame.height() * s, top = g.viewFrame.y() * s;
    const double pageWidth = g.mode == 1 ? W / 2 : W;
    std::vector<ShownPage> pages;
    for (int i = 0; i < (g.mode == 1 ? 2 : 1); ++i) {
        ShownPage page;
        page.frame = { i * pageWidth, top, pageWidth, H };
        const gfx::Rect sheet(0, 0, pageWidth, H);
        page.text = pageTextRect(sheet.size, profile.idiom(), s);
        page.layout = SheetLayout::make(sheet, page.text, g.mode, profile.pad, s);
        page.leftHand = g.mode == 1 && i == 0;
        pages.push_back(page);
    }
    return pages;
}

Screen::Screen(const std::string& png)
    : m_image(gfx::Image::contentsOfFile(png))
{
}

RGBA Screen::at(int x, int y) const
{
    return m_image->pixel(x, y);
}

RGBA Screen::at(const ShownPage& page, double x, double y) const
{
    // Page y 0 is the bottom row: with the frame's top at 20 and a height of 460, y 0 reads row
    // 479 and y 459 reads row 20.
    return at(int(page.frame.x() + x), int(page.frame.y() + page.frame.height() - 1 - y));
}

} // namespace lumentra::test
