// The rectangle list: growth, copies and merges that leave their inputs alone.
#include <gtest/gtest.h>

#include "renderer/textgeometry/CGRectPath.h"

namespace lumentra {
namespace {

// Exercises a growing list of rectangles through its add, copy and merge functions. listOf builds
// lists whose rectangles differ only in y and ysOf reads those values back, so content and order
// compare as plain numbers. After a copy or merge, a test adds to one list and checks the other to
// show that they are independent.
CGRectPathRef listOf(std::initializer_list<double> ys)
{
    CGRectPathRef path = rectPathCreate();
    for (double y : ys) rectPathAddRect(*path, 1, y, 10, 5);
    return path;
}

std::vector<double> ysOf(const CGRectPath& path)
{
    std::vector<double> ys;
    for (const gfx::Rect& r : path.rects()) ys.push_back(r.y());
    return ys;
}

TEST(RectPath, TheNinthRectangleDoublesTheRoomToSixteen)
{
    CGRectPathRef path = rectPathCreate();
    EXPECT_EQ(path->capacity(), 8u);
    for (int i = 0; i < 8; ++i) rectPathAddRect(*path, i, 0, 1, 1);
    // Filling the last place does not grow the list; adding to a full one does. The x values below
    // show that growth kept all nine in order.
    EXPECT_EQ(path->capacity(), 8u);
    rectPathAddRect(*path, 8, 0, 1, 1);
    EXPECT_EQ(path->capacity(), 16u);
    ASSERT_EQ(path->count(), 9u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ((*path)[i].x(), i);
}

TEST(RectPath, ACopyKeepsRoomAndRectanglesAndIsIndependent)
{
    CGRectPathRef path = listOf({ 1, 2, 3 });
    CGRectPathRef copy = rectPathCopy(*path);
    rectPathAddRect(*path, 0, 4, 1, 1);
    EXPECT_EQ(copy->capacity(), 8u);
    EXPECT_EQ(ysOf(*copy), (std::vector<double> { 1, 2, 3 }));
}

// Lists are joined whole, not interleaved by height: {70, 1} and {70, 2} give 70, 2, 70, 1.
TEST(RectPath, MergePutsTheHigherListFirstAndLeavesBothInputs)
{
    struct Case {
        std::initializer_list<double> a, b;
        std::vector<double> merged;
    } cases[] = {
        { { 100, 90 }, { 50 }, { 100, 90, 50 } },
        { { 50 }, { 100, 90 }, { 100, 90, 50 } },
        { { 70, 1 }, { 70, 2 }, { 70, 2, 70, 1 } }, // level: b first
        // An empty side is left out instead of being read.
        { {}, { 30, 20 }, { 30, 20 } },
        { { 30, 20 }, {}, { 30, 20 } },
        { {}, {}, {} },
    };
    for (const Case& c : cases) {
        CGRectPathRef a = listOf(c.a), b = listOf(c.b);
        CGRectPathRef merged = rectPathMerge(*a, *b);
        ASSERT_TRUE(merged);
        EXPECT_EQ(ysOf(*merged), c.merged);
        if (c.a.size() && c.b.size()) {
            EXPECT_EQ(merged->capacity(), merged->count());
        }
        // If merge handed back b itself for an empty a, this would raise b's count from 2 to 3.
        rectPathAddRect(*merged, 0, 0, 1, 1);
        EXPECT_EQ(a->count(), c.a.size());
        EXPECT_EQ(b->count(), c.b.size());
    }
}

} // namespace
} // namespace lumentra
