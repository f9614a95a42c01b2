/*
 * Checks the text helpers for JSON: a strict UTF-8 test, a repair that replaces malformed bytes,
 * and the spelling of numbers. The repair leaves valid input unchanged.
 */
#include "util/json/JSONText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumentra;

TEST(JsonTextUtf8, StrictCheckAndMaximalPartReplacement)
{
    // Bytes that begin a well-formed sequence share one replacement, so E2 82 before z gives a
    // single mark. ED A0 80 gives three, because A0 may not follow ED and the bytes cannot be
    // taken together.
    struct Row {
        std::string bytes;
        bool valid;
        const char* replaced;
    } rows[] = {
        { "plain ascii text that is long", true, "plain ascii text that is long" },
        { "\xd0\x96\xe2\x82\xac\xf0\x9f\x98\x80", true, "\xd0\x96\xe2\x82\xac\xf0\x9f\x98\x80" },
        { "\xef\xbf\xbf", true, "\xef\xbf\xbf" }, // noncharacters are characters here
        { "a\xc0\x80z", false, "a??z" }, // overlong
        { "a\xed\xa0\x80z", false, "a???z" }, // an encoded surrogate
        { "a\xf4\x90\x80\x80z", false, "a????z" }, // above U+10FFFF
        { "a\xe2\x82z", false, "a?z" }, // cut short: one replacement for the part
        { "a\xf0\x9f\x98", false, "a?" },
        { "\x80", false, "?" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.replaced);
        EXPECT_EQ(json::isValidUtf8(r.bytes), r.valid);
        EXPECT_EQ(json::toValidUtf8(r.bytes, "?"), r.replaced);
    }
}

TEST(JsonTextNumbers, ShortestRealsKeepTheirFraction)
{
    // The fraction is kept so that the text still reads as a real and not as an integer; the next
    // line keeps the sign of zero as well.
    EXPECT_EQ(json::numberText(fnd::Value::real(2.0)), "2.0");
    EXPECT_EQ(json::numberText(fnd::Value::real(-0.0)), "-0.0");
    EXPECT_EQ(json::numberText(fnd::Value::real(0.1)), "0.1");
    EXPECT_EQ(json::numberText(fnd::Value::real(1e22)), "1e+22");
    EXPECT_EQ(json::numberText(fnd::Value::real(1e-310)), "1e-310");
    EXPECT_EQ(json::numberText(fnd::Value::unsignedInteger(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(json::numberText(fnd::Value::integer(INT64_MIN)), "-9223372036854775808");
    // The fields are digits, power of ten and negative flag: 15 times 10^2 is 1500, and 15 times
    // 10^-3 with the flag set is -0.015.
    EXPECT_EQ(json::numberText(fnd::Value::decimal({ 15, 2, false })), "1500");
    EXPECT_EQ(json::numberText(fnd::Value::decimal({ 15, -3, true })), "-0.015");
    EXPECT_EQ(json::numberText(fnd::Value::decimal({ 1, -310, false })), "1e-310");
    EXPECT_TRUE(json::isNonFiniteNumber(fnd::Value::real(NAN)));
    EXPECT_FALSE(json::isNonFiniteNumber(fnd::Value::integer(1)));
}
