// The kinds of value the JSON facilities tell apart: decimal numbers, URLs and other objects, counted and
// immutable containers, and errors carried inside values.
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

using namespace lumentra::fnd;

namespace {

// A minimal object to carry in a Value. It offers a proxy for JSON but leaves JSON() to the base
// class, which answers nothing.
class Thing final : public Object {
public:
    std::string className() const override { return "Thing"; }
    std::string description() const override { return "<thing>"; }
    std::optional<Value> proxyForJson() const override { return Value("proxy"); }
};

} // namespace

// A decimal is a mantissa, a power of ten and a sign: { 15, -1, true } is -1.5, and { 15, 2, false
// } is 1500. As an integer it is cut toward zero, so -1.5 reads as -1, and a value beyond the
// 64-bit range stops at INT64_MAX or INT64_MIN instead of wrapping.
TEST(ValueDecimal, ReadsAsIntegersRealsAndText)
{
    struct Row {
        Decimal d;
        int64_t asInt;
        double asDouble;
        const char* text;
    } rows[] = {
        { { 15, 2, false }, 1500, 1500, "1500" },
        { { 15, -1, true }, -1, -1.5, "-1.5" },
        { { 1, -310, false }, 0, 1e-310, "1e-310" },
        { { 5, -7, false }, 0, 5e-7, "0.0000005" },
        { { 18446744073709551615ull, 0, false }, INT64_MAX, 1.8446744073709552e19, "18446744073709551615" },
        { { 9223372036854775808ull, 0, true }, INT64_MIN, -9.2233720368547758e18, "-9223372036854775808" },
        { { 12, 300, false }, INT64_MAX, 1.2e301, "1.2e301" },
        { { 0, 5, true }, 0, 0, "0" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Value v = Value::decimal(r.d);
        EXPECT_TRUE(v.isNumber() && v.isDecimalNumber() && !v.isIntegerNumber());
        EXPECT_EQ(v.className(), "NSDecimalNumber");
        EXPECT_EQ(v.asInt(), r.asInt);
        EXPECT_EQ(v.asDouble(), r.asDouble);
        // The text keeps every digit of the mantissa, even where a double would round it. Extreme
        // exponents are written as 1e-310, but 5e-7 is spelled out, and a negative zero loses its
        // sign.
        EXPECT_EQ(v.description(), r.text);
    }
    EXPECT_EQ(Value::decimal({ 18446744073709551615ull, 0, false }).asUnsigned(), UINT64_MAX);
    EXPECT_EQ(Value::decimal({ 1, 0, false }).decimalValue().mantissa, 1u);
    // decimalValue() does not convert: asked of a plain integer it answers a zero mantissa, so
    // callers have to check isDecimalNumber() first.
    EXPECT_EQ(Value::integer(1).decimalValue().mantissa, 0u);
}

TEST(ValueDecimal, ComparesExactlyWithIntegersAndByValueWithReals)
{
    EXPECT_EQ(Value::decimal({ 18446744073709551615ull, 0, false }), Value::unsignedInteger(UINT64_MAX));
    // The two numbers differ by one but round to the same double, 2^64, so this holds only if
    // integers are compared without going through a double.
    EXPECT_NE(Value::decimal({ 18446744073709551614ull, 0, false }), Value::unsignedInteger(UINT64_MAX));
    EXPECT_EQ(Value::decimal({ 100, -2, true }), Value::integer(-1));
    EXPECT_EQ(Value::decimal({ 25, -1, false }), Value::real(2.5));
    // Different spellings of one number are equal: 25 x 10^-1 and 250 x 10^-2 are both 2.5.
    EXPECT_EQ(Value::decimal({ 25, -1, false }), Value::decimal({ 250, -2, false }));
    EXPECT_NE(Value::decimal({ 1, 0, false }), Value::boolean(true));
}

TEST(ValueObjects, UrlsAndOtherObjects)
{
    Value url = Value::url("http://example.org/a");
    EXPECT_TRUE(url.isUrl());
    EXPECT_EQ(url.urlString(), "http://example.org/a");
    EXPECT_EQ(url.asString(), ""); // not a string
    EXPECT_EQ(url.className(), "NSURL");
    EXPECT_EQ(url, Value::url("http://example.org/a"));

    auto thing = std::make_shared<Thing>();
    Value v = Value::object(thing);
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.className(), "Thing");
    EXPECT_EQ(v.description(), "<thing>");
    // The object is reached through the value, so its own overrides answer here.
    EXPECT_EQ(v.asObject()->proxyForJson(), Value("proxy"));
    EXPECT_FALSE(v.asObject()->JSON());
    EXPECT_EQ(v, Value::object(thing));
    // Other objects are equal by identity: a second Thing with the same class name and description
    // is still a different value.
    EXPECT_NE(v, Value::object(std::make_shared<Thing>()));
    // A null pointer becomes the null value, so isObject() never has to be followed by a null
    // check for a value made this way.
    EXPECT_TRUE(Value::object(nullptr).isNull());
}

TEST(ValueClassNames, AsMessagesNameThem)
{
    EXPECT_EQ(Value().className(), "NSNull");
    EXPECT_EQ(Value::boolean(true).className(), "NSNumber");
    EXPECT_EQ(Value::character(1).className(), "NSNumber");
    EXPECT_EQ(Value("s").className(), "NSString");
    EXPECT_EQ(Value::data("x", 1).className(), "NSData");
    EXPECT_EQ(Value::date(0).className(), "NSDate");
    // Containers are mutable unless told otherwise, and the class name says so. A name passed as
    // the last argument, as in the final check, is reported as given.
    EXPECT_EQ(Value::array().className(), "NSMutableArray");
    EXPECT_EQ(Value::dictionary().className(), "NSMutableDictionary");
    EXPECT_EQ(Value::array({}, Mutability::Immutable, "NSArray").className(), "NSArray");
}

TEST(ValueContainers, PlainArraysAcceptEditsAndRaiseOutOfRange)
{
    Value a = Value::array({ Value::integer(1) });
    a.insert(0, Value::integer(0));
    // An index equal to the count is allowed and appends. The list goes from [0, 1] to [0, 1, 2],
    // then the replacement and the removal leave ["one", 2].
    a.insert(2, Value::integer(2));
    a.replace(1, Value("one"));
    a.removeAt(0);
    EXPECT_EQ(a, Value::array({ Value("one"), Value::integer(2) }));
    EXPECT_TRUE(a.isMutable());
    EXPECT_EQ(a.mutationCount(), 0u); // plain containers do not count
    try {
        // With two elements the valid indexes are 0 and 1. The reason text is compared word for
        // word, including the class name of the container.
        a.at(2);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSRangeException);
        EXPECT_EQ(e.reason(), "*** -[NSMutableArray objectAtIndex:]: index (2) beyond bounds (2)");
    }
    // Editing a value of the wrong kind is reported as std::logic_error, apart from the range
    // exception above.
    EXPECT_THROW(Value("s").insert(0, Value()), std::logic_error);
}

TEST(ValueContainers, CountedContainersCountEveryChange)
{
    // Giving a class name is what makes this container count its changes; the plain array in the
    // test above stays at zero.
    Value d = Value::dictionary({}, Mutability::Mutable, "Counted");
    d.set("a", Value::integer(1));
    d.remove("a");
    d.mutableDictionary()["b"] = Value();
    // The set, the removal and the edit through mutableDictionary() make three, though the
    // dictionary's size is again one.
    EXPECT_EQ(d.mutationCount(), 3u);
    Value copy = d; // a copy goes on counting from the count it was made with; the original does not see it
    copy.set("c", Value());
    EXPECT_EQ(copy.mutationCount(), 4u);
    EXPECT_EQ(d.mutationCount(), 3u);
    // A deep copy is a plain mutable container: the special class name is not carried over,
    // whereas copy() keeps it below.
    EXPECT_EQ(d.deepCopy().className(), "NSMutableDictionary");

    Value frozen = Value::array({ Value::integer(1) }, Mutability::Immutable, "Frozen");
    EXPECT_THROW(frozen.append(Value()), Exception);
    EXPECT_EQ(frozen.copy().className(), "Frozen");
    // mutableCopy() is the way to edit an immutable container: the copy accepts the append and the
    // frozen one keeps its single element.
    Value thawed = frozen.mutableCopy();
    thawed.append(Value());
    EXPECT_EQ(thawed.count(), 2u);
    EXPECT_EQ(frozen.count(), 1u);
    EXPECT_EQ(Value::integer(3).copy(), Value::integer(3));
}

TEST(ErrorInValues, UnderlyingErrorTravelsInUserInfo)
{
    Error inner("inner.domain", 6, Value::dictionary({ { NSLocalizedDescriptionKey, Value("Missing hex quad") } }));
    Value info = Value::dictionary({ { NSLocalizedDescriptionKey, Value("outer") } });
    // An error is wrapped as a value to fit in the dictionary, and underlyingError() unwraps it
    // again with domain and code intact.
    info.set(NSUnderlyingErrorKey, inner.toValue());
    Error outer("outer.domain", 3, info);
    std::optional<Error> underlying = outer.underlyingError();
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), "inner.domain");
    EXPECT_EQ(underlying->code(), 6);
    EXPECT_EQ(inner.toValue().className(), "NSError");
    EXPECT_EQ(inner.description(), "Error Domain=inner.domain Code=6 \"Missing hex quad\"");
    // An error without that key has no underlying error, and a value of another kind, such as the
    // string below, does not convert to one.
    EXPECT_FALSE(inner.underlyingError());
    EXPECT_FALSE(Error::fromValue(Value("not an error")));
}
