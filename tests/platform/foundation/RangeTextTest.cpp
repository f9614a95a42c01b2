/*
 * Pins the text form of a range in both directions: writing it, reading it leniently, and reading
 * back what was written. The reading rows show that only runs of digits count; braces, commas,
 * blanks and letters merely separate them.
 */
#include "foundation/RangeText.h"

#include <cstdint>

#include <gtest/gtest.h>

using namespace lumentra::fnd;

TEST(RangeText, WritesBracesLocationCommaSpaceLength)
{
    EXPECT_EQ(stringFromRange({ 3, 5 }), "{3, 5}");
    EXPECT_EQ(stringFromRange({ 0, 0 }), "{0, 0}");
    EXPECT_EQ(stringFromRange(Range::notFound()), "{2147483647, 0}");
    EXPECT_EQ(stringFromRange({ size_t(1) << 40, 1 }), "{1099511627776, 1}");
}

TEST(RangeText, ReadsTheFirstTwoNumbersAndReadsWhatIsMissingAsZero)
{
    // A number too large for size_t reads as SIZE_MAX instead of wrapping, and a third number, as
    // in "3 5 9", is ignored.
    struct Row {
        const char* text;
        Range range;
    } rows[] = {
        { "{3, 5}", { 3, 5 } },
        { "{3,5}", { 3, 5 } },
        { " { 12 ,\t7 } ", { 12, 7 } },
        { "3 5 9", { 3, 5 } },
        { "{12}", { 12, 0 } },
        { "", { 0, 0 } },
        { "{a, b}", { 0, 0 } },
        { "{-3, 5}", { 3, 5 } }, // a sign is no digit
        { "{99999999999999999999999, 1}", { SIZE_MAX, 1 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(rangeFromString(row.text), row.range);
    }
}

TEST(RangeText, RoundTrips)
{
    for (Range range :
        { Range { 0, 0 }, Range { 3, 5 }, Range { 0, 120 }, Range::notFound(), Range { SIZE_MAX, SIZE_MAX } })
        EXPECT_EQ(rangeFromString(stringFromRange(range)), range);
}
