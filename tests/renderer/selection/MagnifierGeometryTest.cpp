// Where the magnifier copies from and where it draws its loupe.
#include <gtest/gtest.h>

#include "renderer/magnifier/MagnifierGeometry.h"

using namespace lumentra;

// Each row is built at its scale, run through make() and compared with numbers worked out by hand.
// The ratio is the rectangle's height over the content height, held between 0.5 and 2: 10 / 32
// rises to 0.5, 20 / 32 stays 0.625 and 96 / 32 falls to 2.
TEST(MagnifierGeometry, RatioPlacesAndSides)
{
    struct Case {
        const char* name;
        double scale;
        gfx::Rect rect;
        int side;
        double ratio;
        // The rectangle's middle plus the left margin, less half the loupe's width: 103 + 20 - 70
        // = 53. Side 1 takes off the page width as well, giving -447. The page origin of 7 has no
        // part in it, unlike in the copied area.
        double loupeX;
    } const cases[] = {
        { "10 high at scale 1: twice enlarged", 1, { 100, 200, 6, 10 }, 0, 0.5, 103 + 20 - 70 },
        { "96 high: 3, capped to 2", 1, { 100, 200, 6, 96 }, 0, 2.0, 103 + 20 - 70 },
        { "20 high: 20/32", 1, { 100, 200, 6, 20 }, 0, 20.0 / 32, 103 + 20 - 70 },
        { "side 1 is shifted left by the page width", 1, { 100, 200, 6, 10 }, 1, 0.5, 103 + 20 - 70 - 500 },
        { "scale 2: 20 high is still under half the content", 2, { 200, 400, 12, 20 }, 0, 0.5, 206 + 40 - 140 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MagnifierPlacement p;
        p.leftMargin = 20 * c.scale;
        p.topMargin = 35 * c.scale;
        p.pageOrigin = gfx::Point(7, 0);
        p.pageWidth = 500;
        p.activeSide = c.side;
        p.contentSize = gfx::Size(128 * c.scale, 32 * c.scale);
        p.contentOffset = gfx::Point(6 * c.scale, 15 * c.scale);
        p.preferedSize = gfx::Size(140 * c.scale, 55 * c.scale);
        const auto g = MagnifierGeometry::make(c.rect, p);
        EXPECT_DOUBLE_EQ(g.ratio, c.ratio);
        EXPECT_DOUBLE_EQ(g.loupe.x, c.loupeX);
        // The copied area is centred on the rectangle, in framebuffer pixels (the page origin counts on side 0).
        EXPECT_NEAR(g.source.midX(), c.rect.midX() + p.leftMargin + (c.side == 0 ? 7 : 0), 1);
        EXPECT_NEAR(g.source.midY(), c.rect.midY() + p.topMargin, 1);
        // The ratio sets how much is copied: at 0.5 a window 128 wide is filled from 64 pixels, so
        // the text looks twice as large.
        EXPECT_NEAR(g.source.width(), p.contentSize.width * c.ratio, 1);
        // The loupe stands above the rectangle; its window shows the copy at the content size.
        EXPECT_GT(g.loupe.y, c.rect.maxY() + p.topMargin - p.preferedSize.height);
        EXPECT_DOUBLE_EQ(g.content.width(), p.contentSize.width);
    }
}

// A copy may not reach outside the 320 by 480 framebuffer, so the source is cut to it. The offset
// tells how far the kept part has moved from the source's own corner: x from -20 to 44 becomes 0
// to 44 with an offset of 20. Cutting at the far edges leaves the offset at 0, and a source wholly
// outside gives an empty area.
TEST(MagnifierGeometry, CopiesAreClampedToTheFramebuffer)
{
    struct Case {
        gfx::Rect source;
        gfx::Rect area;
        gfx::Point offset;
    } const cases[] = {
        { { 10, 10, 64, 16 }, { 10, 10, 64, 16 }, { 0, 0 } },
        { { -20, 10, 64, 16 }, { 0, 10, 44, 16 }, { 20, 0 } },
        { { 300, 470, 64, 16 }, { 300, 470, 20, 10 }, { 0, 0 } },
        { { 10, -6, 64, 16 }, { 10, 0, 64, 10 }, { 0, 6 } },
        { { 400, 10, 64, 16 }, { 0, 0, 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        const ClampedCopy copy = clampCopyToFramebuffer(c.source, 320, 480);
        EXPECT_EQ(copy.area, c.area);
        EXPECT_EQ(copy.offset.x, c.offset.x);
        EXPECT_EQ(copy.offset.y, c.offset.y);
    }
}
