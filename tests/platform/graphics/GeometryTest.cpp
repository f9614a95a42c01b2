/*
 * Checks the arithmetic of rectangles, transforms, predefined colours and path bounds, without
 * drawing anything. Rectangles and colours run through tables whose row name is traced on failure.
 * The null rectangle recurs: it means "no area at all", unlike an empty rectangle, which still has
 * a position.
 */
#include "graphics/AffineTransform.h"
#include "graphics/Color.h"
#include "graphics/Path.h"
#include "graphics/Rect.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumentra::gfx;

TEST(RectOperations, FollowThePlatformRules)
{
    // The expected results are for a combined with b, in that order.
    struct Row {
        const char* name;
        Rect a, b;
        Rect intersection, united;
        bool intersects;
    } rows[] = {
        { "overlap", { 0, 0, 10, 10 }, { 5, 5, 10, 10 }, { 5, 5, 5, 5 }, { 0, 0, 15, 15 }, true },
        { "touching edges meet in an empty rectangle", { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, { 10, 0, 0, 5 },
            { 0, 0, 15, 10 }, true },
        { "apart", { 0, 0, 1, 1 }, { 5, 5, 1, 1 }, Rect::null(), { 0, 0, 6, 6 }, false },
        { "negative size is standardized", { 10, 10, -10, -10 }, { 0, 0, 5, 5 }, { 0, 0, 5, 5 }, { 0, 0, 10, 10 },
            true },
        { "null is ignored by union", Rect::null(), { 1, 2, 3, 4 }, Rect::null(), { 1, 2, 3, 4 }, false },
    };
    // In the overlap row the union runs from 0 to the larger far edge, 5 + 10 = 15. In the
    // negative row a becomes 0 to 10 on both axes before it is compared.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.a.intersection(r.b), r.intersection);
        EXPECT_EQ(r.a.united(r.b), r.united);
        EXPECT_EQ(r.a.intersects(r.b), r.intersects);
    }
    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point(0, 0)));
    EXPECT_FALSE(r.contains(Point(10, 5))); // the maximum edge is outside
    // This one ends at 10 on both axes: a rectangle may share the maximum edge, though a point on
    // it is outside.
    EXPECT_TRUE(r.contains(Rect(2, 2, 8, 8)));
    // Taking 6 from both sides of a width of 10 leaves -2, which gives null and not a flipped
    // rectangle.
    EXPECT_TRUE(r.insetBy(6, 1).isNull());
    // Grows outwards to whole numbers: x 0.5 to 1.5 and y 0.2 to 1.2 both become 0 to 2.
    EXPECT_EQ(Rect(0.5, 0.2, 1, 1).integral(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rect(1, 2, 3, 4).description(), "{{1, 2}, {3, 4}}");
}

TEST(AffineTransform, NewStepsApplyBeforeTheTransform)
{
    // As a context's transform: translate, then scale, means points are scaled first, then moved.
    AffineTransform t = AffineTransform::identity().translated(10, 20).scaled(2, 3);
    // 1 × 2 + 10 = 12 and 1 × 3 + 20 = 23. Moving first would give 22 and 63.
    EXPECT_EQ(t.apply(Point(1, 1)), Point(12, 23));
    AffineTransform inv = t.inverted();
    Point back = inv.apply(Point(12, 23));
    EXPECT_DOUBLE_EQ(back.x, 1);
    EXPECT_DOUBLE_EQ(back.y, 1);
    // A scale of 0 has no inverse; the transform comes back unchanged.
    EXPECT_EQ(AffineTransform::makeScale(0, 1).inverted(), AffineTransform::makeScale(0, 1));
    // A quarter turn takes (x, y) to (-y, x), so the box spans x -1 to 0 and y 0 to 2. The cosine
    // of M_PI / 2 is not exactly 0, hence the tolerance below.
    Rect box = AffineTransform::makeRotation(M_PI / 2).apply(Rect(0, 0, 2, 1));
    EXPECT_NEAR(box.minX(), -1, 1e-12);
    EXPECT_NEAR(box.maxY(), 2, 1e-12);
}

TEST(PredefinedColors, HaveThePlatformValues)
{
    struct Row {
        const char* name;
        Color color;
        double r, g, b, a;
    } rows[] = {
        { "black", Color::blackColor(), 0, 0, 0, 1 },
        { "darkGray", Color::darkGrayColor(), 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 },
        { "lightGray", Color::lightGrayColor(), 2.0 / 3, 2.0 / 3, 2.0 / 3, 1 },
        { "white", Color::whiteColor(), 1, 1, 1, 1 },
        { "gray", Color::grayColor(), 0.5, 0.5, 0.5, 1 },
        { "red", Color::redColor(), 1, 0, 0, 1 },
        { "green", Color::greenColor(), 0, 1, 0, 1 },
        { "blue", Color::blueColor(), 0, 0, 1, 1 },
        { "cyan", Color::cyanColor(), 0, 1, 1, 1 },
        { "yellow", Color::yellowColor(), 1, 1, 0, 1 },
        { "magenta", Color::magentaColor(), 1, 0, 1, 1 },
        { "orange", Color::orangeColor(), 1, 0.5, 0, 1 },
        { "purple", Color::purpleColor(), 0.5, 0, 0.5, 1 },
        { "brown", Color::brownColor(), 0.6, 0.4, 0.2, 1 },
        { "clear", Color::clearColor(), 0, 0, 0, 0 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Compares within a few units in the last place, so thirds need not match bit for bit.
        EXPECT_DOUBLE_EQ(r.color.red, r.r);
        EXPECT_DOUBLE_EQ(r.color.green, r.g);
        EXPECT_DOUBLE_EQ(r.color.blue, r.b);
        EXPECT_DOUBLE_EQ(r.color.alpha, r.a);
    }
}

TEST(RectanglePath, KnowsWhetherItIsOneRectangle)
{
    // The width of -5 runs left from 10, so the path reports the standardized rectangle from x =
    // 5.
    PathRef one = Path::createWithRect({ 10, 10, -5, 5 });
    Rect r;
    ASSERT_TRUE(one->isRect(&r));
    EXPECT_EQ(r, Rect(5, 10, 5, 5));
    Path two;
    EXPECT_FALSE(two.isRect());
    // With nothing added the box is null, not a zero rectangle at the origin, which would wrongly
    // pull later unions towards it.
    EXPECT_TRUE(two.boundingBox().isNull());
    two.addRect({ 0, 0, 1, 1 });
    two.addRect({ 4, 4, 1, 1 });
    EXPECT_FALSE(two.isRect());
    EXPECT_EQ(two.boundingBox(), Rect(0, 0, 5, 5));
}
