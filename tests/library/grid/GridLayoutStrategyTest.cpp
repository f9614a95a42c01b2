// The layout strategies' worked examples and edge cases, and the factory.
#include <memory>

#include <gtest/gtest.h>

#include "library/grid/GVGridViewLayoutHorizontalPagedLTRStrategy.h"
#include "library/grid/GVGridViewLayoutStrategyFactory.h"
#include "library/grid/GVGridViewLayoutVerticalStrategy.h"

using namespace lumentra::library;

namespace {

// Builds a ready strategy for the tests below: item size, spacing, insets and centring go in
// first, then the item count and bounds that the slots are laid out from. The factory's result is
// not checked for null here, so type must be 0 to 3; the factory test shows that 4 and -1 give
// null.
std::unique_ptr<GVGridViewLayoutStrategy> make(
    int type, GridSize item, int spacing, GridInsets insets, bool centred, int count, GridRect bounds)
{
    auto strategy = GVGridViewLayoutStrategyFactory::strategyFromType(type);
    strategy->setupItemSize(item, spacing, insets, centred);
    strategy->rebaseWithItemCount(count, bounds);
    return strategy;
}

// The same inset on the four sides, so every size worked out with it carries 10 points beyond the
// items and their spacing.
constexpr GridInsets kFive { 5, 5, 5, 5 };

} // namespace

TEST(GridLayoutStrategy, TheFactoryMakesFourTypes)
{
    struct Case {
        int type;
        bool exists, paging;
    };
    // 4 and -1 stand just outside the valid types on either side and must give null rather than
    // some default strategy.
    const Case cases[] = { { 0, true, false }, { 1, true, false }, { 2, true, true }, { 3, true, true },
        { 4, false, false }, { -1, false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto strategy = GVGridViewLayoutStrategyFactory::strategyFromType(c.type);
        ASSERT_EQ(strategy != nullptr, c.exists);
        if (!strategy) continue;
        EXPECT_EQ(strategy->type(), c.type);
        EXPECT_EQ(strategy->requiresEnablingPaging(), c.paging);
    }
}

TEST(GridLayoutStrategy, TheVerticalWorkedExample)
{
    // Across, 340 less 10 of insets leaves 330; three items need 3 * 100 + 2 * 10 = 320 and a
    // fourth would need 430. Ten items then fill four rows, so the content is 320 + 10 wide and 4
    // * 100 + 3 * 10 + 10 = 440 high.
    auto strategy = make(0, { 100, 100 }, 10, kFive, false, 10, { 0, 0, 340, 480 });
    EXPECT_EQ(static_cast<GVGridViewLayoutVerticalStrategy&>(*strategy).numberOfItemsPerRow(), 3);
    EXPECT_EQ(strategy->contentSize(), (GridSize { 330, 440 }));
    EXPECT_EQ(strategy->originForItemAtPosition(4), (GridPoint { 115, 115 }));
    // 112 less the inset is 107, past the 100 points of the first item but short of the 110 where
    // the second begins. At 116 the remainder is 111, so column 1 of row 1 is hit, which is
    // position 4.
    EXPECT_EQ(strategy->itemPositionFromLocation({ 112, 112 }), -1) << "in the spacing";
    EXPECT_EQ(strategy->itemPositionFromLocation({ 116, 116 }), 4);
    EXPECT_EQ(strategy->itemPositionFromLocation({ 3, 50 }), -1) << "in the inset";
    EXPECT_EQ(strategy->itemPositionFromLocation({ 120, 335 }), -1) << "the empty slot after the last item";
    EXPECT_EQ(strategy->itemPositionFromLocation({ 10, 335 }), 9);
    // One row above and one below the visible ones.
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({ 0, 0 }), (GridRange { 0, 18 }));
    // Rows 2 to 6 show between 250 and 730, so the range runs from row 1 to row 7: start 3, length
    // 21. It counts slots and is not cut at the ten items. A negative offset, as in a bounce,
    // answers like 0.
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({ 0, 250 }), (GridRange { 3, 21 }));
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({ 0, -40 }), (GridRange { 0, 18 }));
}

TEST(GridLayoutStrategy, ThePagedWorkedExample)
{
    // Three columns by two rows make 6 a page; 20 items need 4 pages, each as wide as the bounds:
    // 4 * 340 = 1360.
    auto strategy = make(2, { 100, 100 }, 10, kFive, false, 20, { 0, 0, 340, 230 });
    const auto& paged = static_cast<GVGridViewLayoutHorizontalPagedLTRStrategy&>(*strategy);
    EXPECT_EQ(paged.numberOfItemsPerPage(), 6);
    EXPECT_EQ(paged.numberOfPages(), 4);
    EXPECT_EQ(strategy->contentSize(), (GridSize { 1360, 230 }));
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({ 0, 0 }), (GridRange { 0, 18 }));
    // Offset 680 is page 2, so pages 1 to 3 are wanted, positions 6 to 23. Unlike the vertical
    // range this one is cut at the item count: 20 - 6 = 14.
    EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset({ 680, 0 }), (GridRange { 6, 14 }));
    EXPECT_EQ(strategy->originForItemAtPosition(7), (GridPoint { 340 + 115, 5 }));
    EXPECT_EQ(strategy->itemPositionFromLocation({ 340 + 120, 10 }), 7);
    EXPECT_EQ(strategy->itemPositionFromLocation({ 1020 + 10, 10 }), 18);
    EXPECT_EQ(strategy->itemPositionFromLocation({ 1020 + 230, 10 }), -1) << "an empty slot of the last page";
    EXPECT_EQ(strategy->itemPositionFromLocation({ 2, 10 }), -1) << "left of the first slot";

    auto ttb = make(3, { 100, 100 }, 10, kFive, false, 20, { 0, 0, 340, 230 });
    EXPECT_EQ(ttb->originForItemAtPosition(1), (GridPoint { 5, 115 })) << "top to bottom";
    EXPECT_EQ(ttb->originForItemAtPosition(2), (GridPoint { 115, 5 }));
    EXPECT_EQ(ttb->itemPositionFromLocation({ 120, 10 }), 2);
}

TEST(GridLayoutStrategy, EdgeCases)
{
    struct Case {
        const char* name;
        int type;
        GridSize item;
        int spacing;
        bool centred;
        int count;
        GridRect bounds;
        GridPoint firstOrigin;
        GridSize content;
    };
    // With centring, half the spare space replaces the inset. In the 341 by 215 case two columns
    // take 210, leaving 131, so x is 65 and the content 2 * 65 + 210 = 340; the single row leaves
    // 115, so y is 57 and the height 214.
    const Case cases[] = {
        { "narrower than an item: still one per row", 0, { 100, 100 }, 10, false, 3, { 0, 0, 50, 400 }, { 5, 5 },
            { 110, 330 } },
        { "exactly three fit", 0, { 100, 100 }, 10, false, 3, { 0, 0, 330, 400 }, { 5, 5 }, { 330, 110 } },
        { "one item centred in a wide grid", 0, { 100, 100 }, 10, true, 1, { 0, 0, 340, 400 }, { 120, 150 },
            { 340, 400 } },
        { "centred columns: the floor of half the spare width", 1, { 100, 100 }, 10, true, 2, { 0, 0, 341, 215 },
            { 65, 57 }, { 340, 214 } },
        { "zero item size and spacing: one per row, no hang", 0, { 0, 0 }, 0, false, 5, { 0, 0, 320, 480 }, { 5, 5 },
            { 10, 10 } },
        { "zero item size, paged", 2, { 0, 0 }, 0, false, 5, { 0, 0, 320, 480 }, { 5, 5 }, { 1600, 480 } },
        { "no items, paged: no width", 2, { 100, 100 }, 10, true, 0, { 0, 0, 320, 480 }, { 0, 0 }, { 0, 480 } },
        { "bounds of no width, paged", 2, { 100, 100 }, 10, false, 5, { 0, 0, 0, 480 }, { 5, 5 }, { 0, 480 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto strategy = make(c.type, c.item, c.spacing, kFive, c.centred, c.count, c.bounds);
        if (c.count > 0) {
            EXPECT_EQ(strategy->originForItemAtPosition(0), c.firstOrigin);
        }
        EXPECT_EQ(strategy->contentSize(), c.content);
        EXPECT_EQ(strategy->originForItemAtPosition(-3), (GridPoint {}));
        // No item size, no divisor: nothing is hit, the ranges answer at once.
        if (c.item.width == 0 || c.bounds.width == 0) {
            EXPECT_EQ(strategy->itemPositionFromLocation({ 5, 5 }), -1);
            // 1e30 does not fit an int, so the length must stay bounded however far the offset
            // lies.
            for (float x : { 0.0f, 100.0f, 1e30f }) {
                const GridRange range = strategy->rangeOfPositionsInBoundsFromOffset({ x, x });
                EXPECT_GE(range.length, 0);
                EXPECT_LE(range.length, 1000);
            }
        }
    }
}
