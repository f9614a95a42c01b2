// The search-hit highlight's entries: growth and which entries a range takes.
#include <gtest/gtest.h>

#include "renderer/selection/EMEAGLTextSelection.h"

using namespace lumentra;

namespace {

CGRectPathRef pathAt(double y)
{
    auto path = rectPathCreate();
    rectPathAddRect(*path, 0, y, 10, 10);
    return path;
}

} // namespace

TEST(TextSelection, AFifthPathDoublesTheRoomAndEveryEntryStaysReadable)
{
    EMEAGLTextSelection selection(gfx::Color(1, 1, 0, 0.2));
    EXPECT_EQ(selection.pathsMaxCount(), 4u);
    for (int i = 0; i < 5; ++i) selection.addRectPath(*pathAt(100 - 10 * i), txt::Range(10 * i, 5));
    EXPECT_EQ(selection.pathsMaxCount(), 8u);
    ASSERT_EQ(selection.pathsCount(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(selection.range(size_t(i)), txt::Range(10 * i, 5));
        EXPECT_EQ(selection.path(size_t(i))->rects().front().y(), 100 - 10 * i);
    }
}

TEST(TextSelection, TakesEveryEntryThatOverlapsTheRange)
{
    EMEAGLTextSelection selection(gfx::Color(1, 1, 0, 0.2));
    selection.addRectPath(*pathAt(100), txt::Range(0, 10));
    selection.addRectPath(*pathAt(80), txt::Range(10, 10));
    selection.addRectPath(*pathAt(60), txt::Range(20, 10));
    struct Case {
        txt::Range range;
        size_t rects;
    } const cases[] = {
        { { 0, 10 }, 1 }, // exactly the first
        { { 5, 10 }, 2 }, // the range starts inside the first; the second starts inside the range
        { { 9, 1 }, 1 }, // the last character of the first
        { { 10, 0 }, 1 }, // an empty range inside the second
        { { 0, 30 }, 3 },
        { { 30, 5 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.location << "," << c.range.length);
        const CGRectPathRef path = selection.createRectInsideRange(c.range);
        EXPECT_EQ(path ? path->count() : 0u, c.rects);
    }
    // Merged in text order, top line first.
    const CGRectPathRef all = selection.createRectInsideRange({ 0, 30 });
    EXPECT_EQ(all->rects().front().y(), 100);
    EXPECT_EQ(all->rects().back().y(), 60);
}
