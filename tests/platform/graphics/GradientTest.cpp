// Two-stop linear gradients: the ramp between the stops, and what lies beyond the ends.
#include "graphics/Gradient.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "graphics/BitmapContext.h"

using namespace lumentra::gfx;

namespace {

// True when no channel, alpha included, differs by more than `tolerance`; the default allows for
// rounding in the blend.
bool near(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b, int tolerance = 2)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

} // namespace

TEST(Gradient, ColoursFollowTheStopsInOrder)
{
    // The ramp fills only the middle half: at 0.5 it is (0.5 - 0.25) / 0.5 = 0.5 of the way.
    // Outside the stops the nearer end's colour holds, even at -1 and 2. Checking red is enough
    // for a grey.
    const GradientRef ramp = Gradient::create(Color::blackColor(), Color::whiteColor(), 0.25, 0.75);
    const struct {
        double location;
        double white;
    } cases[] = { { -1, 0 }, { 0, 0 }, { 0.25, 0 }, { 0.5, 0.5 }, { 0.75, 1 }, { 2, 1 } };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ramp->colorAt(c.location).red, c.white) << c.location;

    // Stops given the wrong way round keep their colours.
    const GradientRef reversed = Gradient::create(Color::blackColor(), Color::whiteColor(), 0.9, 0.1);
    // The stops are sorted together with their colours: white at 0.1 becomes the start and black
    // at 0.9 the end.
    EXPECT_DOUBLE_EQ(reversed->startLocation(), 0.1);
    EXPECT_EQ(reversed->startColor(), Color::whiteColor());
    EXPECT_EQ(reversed->colorAt(0.95), Color::blackColor());
}

TEST(Gradient, AShadowBandFadesAlongItsAxisAndStopsAtItsEnds)
{
    // The spine shadow of a page: black at a quarter alpha fading to nothing over 20 pixels from x = 10.
    const GradientRef shadow = Gradient::create(Color(0, 0, 0, 0.25), Color(0, 0, 0, 0));
    const struct {
        GradientDrawing drawing;
        bool before, after;
    } cases[] = {
        { GradientDrawing::NoExtension, false, false },
        { GradientDrawing::DrawsBeforeStart, true, false },
        { GradientDrawing::DrawsAfterEnd, false, true },
        { GradientDrawing::DrawsBoth, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.drawing));
        auto ctx = BitmapContext::create(40, 4);
        ctx->setFillColor(Color::whiteColor());
        ctx->fillRect({ 0, 0, 40, 4 });
        // The axis is horizontal, so the colour depends on x alone and the band covers the
        // bitmap's full height.
        ctx->drawLinearGradient(*shadow, { 10, 0 }, { 30, 0 }, c.drawing);
        // A quarter of black over white leaves 255 × 0.75 = 191. Half way along, alpha is 0.125,
        // which leaves the 223 expected below.
        const std::array<uint8_t, 4> white { 255, 255, 255, 255 }, darkest { 191, 191, 191, 255 };
        EXPECT_TRUE(near(ctx->pixel(10, 2), darkest));
        EXPECT_TRUE(near(ctx->pixel(20, 2), { 223, 223, 223, 255 }));
        // The centre of pixel 29 is at 29.5, just short of the end, so a trace of shadow remains;
        // hence the wider tolerance.
        EXPECT_TRUE(near(ctx->pixel(29, 2), white, 4));
        EXPECT_TRUE(near(ctx->pixel(3, 0), c.before ? darkest : white)) << "before the start";
        EXPECT_TRUE(near(ctx->pixel(35, 3), white)) << "after the end, the end colour (clear) or nothing";
    }
}

TEST(Gradient, TheAxisMayRunAnyWayAndADegenerateOneDrawsNothing)
{
    const GradientRef ramp = Gradient::create(Color::redColor(), Color::blueColor());
    auto ctx = BitmapContext::create(10, 40);
    // The axis runs downwards, from y = 30 to y = 10, so red is at the top. Pixel 29's centre is
    // 0.5 / 20 = 0.025 along, about 6 levels off pure red, which the tolerance of 8 allows.
    ctx->drawLinearGradient(*ramp, { 0, 30 }, { 0, 10 }, GradientDrawing::NoExtension);
    EXPECT_TRUE(near(ctx->pixel(5, 29), { 255, 0, 0, 255 }, 8));
    EXPECT_TRUE(near(ctx->pixel(5, 10), { 0, 0, 255, 255 }, 8));
    // Above the start and below the end, with no extension, the bitmap stays clear.
    EXPECT_EQ(ctx->pixel(5, 35)[3], 0);
    EXPECT_EQ(ctx->pixel(5, 5)[3], 0);

    auto empty = BitmapContext::create(10, 10);
    // Equal points give the axis no direction, so even DrawsBoth paints neither end colour.
    empty->drawLinearGradient(*ramp, { 5, 5 }, { 5, 5 }, GradientDrawing::DrawsBoth);
    EXPECT_EQ(empty->pixel(5, 5)[3], 0);
}
