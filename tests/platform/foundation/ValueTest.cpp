#include "foundation/Value.h"

#include <gtest/gtest.h>

using namespace lumentra::fnd;

TEST(ValueContainers, ShareByReferenceUntilDeepCopied)
{
    Value d = Value::dictionary();
    d.set("n", Value::integer(3));
    Value alias = d;
    alias.set("s", "text");
    EXPECT_EQ(d.get("s").asString(), "text");

    Value copy = d.deepCopy();
    copy.set("n", Value::integer(4));
    EXPECT_EQ(d.get("n").asInt(), 3);
    EXPECT_NE(copy, d);
}

TEST(ValueReaders, ConvertLooselyLikeThePlatform)
{
    struct Row {
        Value v;
        bool b;
        int64_t i;
        double d;
    } rows[] = {
        { Value(), false, 0, 0 },
        { Value::boolean(true), true, 1, 1 },
        { Value::integer(-5), true, -5, -5 },
        { Value::real(2.75), true, 2, 2.75 },
        { Value("YES"), true, 0, 0 },
        { Value("12"), true, 12, 12 },
        { Value("0"), false, 0, 0 },
        { Value("  t"), true, 0, 0 },
        { Value::unsignedInteger(UINT64_MAX), true, -1, 1.8446744073709552e19 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v.description());
        EXPECT_EQ(r.v.asBool(), r.b);
        EXPECT_EQ(r.v.asInt(), r.i);
        EXPECT_DOUBLE_EQ(r.v.asDouble(), r.d);
    }
}

TEST(ValueEquality, BooleansAreNotNumbersAndWidthsCompareByValue)
{
    EXPECT_NE(Value::boolean(true), Value::integer(1));
    EXPECT_NE(Value::boolean(true), Value::character(1));
    EXPECT_EQ(Value::integer(1), Value::real(1.0));
    EXPECT_EQ(Value::integer(7), Value::unsignedInteger(7));
    EXPECT_NE(Value::integer(-1), Value::unsignedInteger(UINT64_MAX));
    EXPECT_EQ(Value::array({ Value("a"), Value::data("xy", 2) }), Value::array({ Value("a"), Value::data("xy", 2) }));
    EXPECT_EQ(Value().get("missing"), Value());
    EXPECT_THROW(Value("s").set("k", Value()), std::logic_error);
}
