#include "util/ext/ImageAdditional.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra;
using lumentra::gfx::Color;
using lumentra::gfx::Rect;

namespace {

// 100 by 50: red on the left half, blue on the right, a green band along the top 5 rows and a black square
// 40 by 35 in the middle (y up).
std::unique_ptr<gfx::BitmapContext> picture()
{
    auto context = gfx::BitmapContext::create(100, 50);
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, 50, 45));
    context->setFillColor(Color::blueColor());
    context->fillRect(Rect(50, 0, 50, 45));
    context->setFillColor(Color::greenColor());
    context->fillRect(Rect(0, 45, 100, 5));
    context->setFillColor(Color::blackColor());
    context->fillRect(Rect(30, 5, 40, 35));
    return context;
}

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba Red { 255, 0, 0, 255 }, Blue { 0, 0, 255, 255 }, Green { 0, 255, 0, 255 }, Black { 0, 0, 0, 255 };

} // namespace

// Squeezed to 40 by 40, every part keeps its share of each side: the halves meet at x 20, the band takes the top
// 4 rows, and the square becomes 16 wide and 28 high.
TEST(ImageAdditional, ScaledImageIsStretchedToTheWholeSize)
{
    auto source = picture();
    auto scaled = imageWithImage(*source, gfx::Size(40, 40));
    ASSERT_TRUE(scaled);
    ASSERT_EQ(scaled->width(), 40);
    ASSERT_EQ(scaled->height(), 40);
    EXPECT_TRUE(scaled->writePNG(test::artifactsDir() + "/image-scaled-40x40.png"));
    struct Probe {
        int x, y;
        Rgba expected;
    } probes[] = {
        { 1, 1, Red }, { 10, 20, Red }, { 18, 2, Red }, // left half, beside and below the square
        { 38, 1, Blue }, { 30, 20, Blue }, { 22, 2, Blue }, // right half
        { 1, 38, Green }, { 20, 38, Green }, { 38, 37, Green }, // the band, 4 rows high now
        { 13, 5, Black }, { 26, 30, Black }, { 20, 17, Black }, // the square, 12..28 by 4..32
        { 10, 30, Red }, { 30, 30, Blue }, { 17, 34, Red }, // just outside it
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(scaled->pixel(p.x, p.y), p.expected);
    }
    // The source is left as it was.
    EXPECT_EQ(source->pixel(60, 2), Blue);
}

TEST(ImageAdditional, SizesWithoutAreaMakeNoImage)
{
    auto source = picture();
    EXPECT_FALSE(imageWithImage(*source, gfx::Size(0, 40)));
    EXPECT_FALSE(imageWithImage(*source, gfx::Size(40, -1)));
    auto enlarged = imageWithImage(*source, gfx::Size(300, 75));
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->pixel(2, 2), Red);
    EXPECT_EQ(enlarged->pixel(297, 72), Green);
}
