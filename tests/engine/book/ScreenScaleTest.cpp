#include "engine/book/ScreenScale.h"

#include <gtest/gtest.h>

#include "foundation/Bundle.h"

namespace lumentra {
namespace {

// One process-wide value: 1 until start-up sets it, and the same value the bundle uses to pick "@2x" images.
TEST(ScreenScale, StartsAtOneAndIsSharedWithTheBundle)
{
    EXPECT_EQ(screenScale(), 1.0) << "nothing in this program sets the scale before this test";
    struct Row {
        double set;
        double expected;
    } rows[] = { { 2, 2 }, { 1, 1 }, { 0, 1 }, { -2, 1 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        setScreenScale(row.set);
        EXPECT_EQ(screenScale(), row.expected);
        EXPECT_EQ(fnd::Bundle::screenScale(), row.expected);
    }
    setScreenScale(1);
}

} // namespace
} // namespace lumentra
