/*
 * Checks dates held as seconds from the start of 2001 in UTC: their text, their conversion from
 * and to 1970-based time, the current date under a real and a virtual clock, and formatting in the
 * local time zone. The clock mode and the TZ variable belong to the whole process, so the tests
 * that change them put them back before they end.
 */
#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/DateFormatter.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace lumentra::fnd;

TEST(DateDescription, IsTheUtcTimeToTheSecondBelow)
{
    // Row 5097600 is 59 days, the 31 of January and 28 of February, and so lands on 1 March. Row
    // 99705600 is 1154 days: three years of 365 and another 59, which in the leap year 2004 is 29
    // February. Values that no calendar date can express give a text of zeros.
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

    // Reading the system time on both sides lets the test pass when a second ends between the
    // calls. The floor matches time(), which counts whole seconds.
    const std::time_t before = std::time(nullptr);
    const Date now = Date::now();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(std::floor(now.timeIntervalSince1970()), double(before));
    EXPECT_LE(std::floor(now.timeIntervalSince1970()), double(after));
}

TEST(DateNow, MovesOnlyWithTheVirtualClockWhileItRuns)
{
    const std::time_t before = std::time(nullptr);
    // The 500 is the virtual clock's own reading; the date does not start from it, as the check
    // against before shows.
    Clock::setVirtual(500);
    const Date start = Date::now();
    EXPECT_EQ(Date::now(), start); // stands still until advanced
    Clock::advance(172800.25);
    const Date later = Date::now();
    Clock::setReal();
    EXPECT_GE(std::floor(start.timeIntervalSince1970()), double(before)); // starts at the real time of the switch
    EXPECT_NEAR(later.secondsSinceReferenceDate - start.secondsSinceReferenceDate, 172800.25, 1e-6);
    // The advance was two days and a quarter second, so the real time must lie well before the
    // virtual date reached.
    EXPECT_LT(Date::now(), later); // the real clock again
}

TEST(DateFormatter, WritesDayMonthHoursMinutesInTheLocalZone)
{
    // 2021-06-15 12:34:56 UTC and 2021-01-01 00:10:00 UTC.
    const Date june = Date::fromTimeIntervalSince1970(1623760496);
    const Date newYear = Date::fromTimeIntervalSince1970(1609459800);
    // 12:34 UTC is 08:34 in New York in June, four hours behind, but 00:10 UTC in January is 19:10
    // the day before, five hours behind. Kolkata adds five and a half hours.
    struct Row {
        const char* zone;
        const Date date;
        const char* text;
    } rows[] = {
        { "UTC", june, "15.06 12:34" },
        { "Europe/Moscow", june, "15.06 15:34" },
        { "America/New_York", june, "15.06 08:34" }, // summer time
        { "America/New_York", newYear, "31.12 19:10" }, // the day and the month before
        { "Asia/Kolkata", newYear, "01.01 05:40" },
    };
    const char* saved = std::getenv("TZ");
    // Copied, since setting TZ below may invalidate the pointer from getenv.
    const std::string previous = saved ? saved : "";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        setenv("TZ", row.zone, 1);
        // Makes the C library read the changed TZ. The formatter is created afterwards, so both
        // its construction and its use see the row's zone.
        tzset();
        DateFormatter formatter("dd.MM HH:mm");
        EXPECT_EQ(formatter.dateFormat(), "dd.MM HH:mm");
        EXPECT_EQ(formatter.stringFromDate(row.date), row.text);
    }
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
