#include "foundation/Date.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

using namespace lumentra::fnd;

TEST(DateDescription, IsTheUtcTimeToTheSecondBelow)
{
    struct Row {
        double seconds;
        const char* text;
    } rows[] = {
        { 0, "2001-01-01 00:00:00 +0000" },
        { 0.999, "2001-01-01 00:00:00 +0000" },
        { -0.5, "2000-12-31 23:59:59 +0000" }, // before the reference date, rounded down
        { 86400.0 * 365, "2002-01-01 00:00:00 +0000" },
        { 5097600, "2001-03-01 00:00:00 +0000" }, // 2001 is no leap year
        { 99705600, "2004-02-29 00:00:00 +0000" },
        { -kTimeIntervalBetween1970AndReferenceDate, "1970-01-01 00:00:00 +0000" },
        { std::numeric_limits<double>::quiet_NaN(), "0000-00-00 00:00:00 +0000" },
        { 1e300, "0000-00-00 00:00:00 +0000" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(Date { row.seconds }.description(), row.text);
    }
}

TEST(DateReference, IsTheFirstSecondOf2001InUtc)
{
    EXPECT_EQ(Date::fromTimeIntervalSince1970(978307200), Date { 0 });
    EXPECT_DOUBLE_EQ(Date { 12.25 }.timeIntervalSince1970(), 978307212.25);
    EXPECT_LT(Date { -1 }, Date { 0 });

    const std::time_t before = std::time(nullptr);
    const Date now = Date::now();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(std::floor(now.timeIntervalSince1970()), double(before));
    EXPECT_LE(std::floor(now.timeIntervalSince1970()), double(after));
}
