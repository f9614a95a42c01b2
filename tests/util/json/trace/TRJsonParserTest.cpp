/*
 * Checks a JSON parser that, when it fails, leaves a trace of errors running from the innermost
 * cause outwards. One parser reads a table of texts in sequence, as whole documents or as
 * fragments, and both value and trace are compared. Further tests cover how errors link to one
 * another, how numbers are held as decimals and how deep nesting is stopped. A facade pairing the
 * parser with a writer is then checked for what it copies and when, followed by the one-line
 * functions.
 */
#include "util/json/trace/TRJsonParser.h"

#include <gtest/gtest.h>

#include "TraceTestSupport.h"
#include "util/json/trace/TRJSON.h"
#include "util/json/trace/TRJsonConveniences.h"

using namespace lumentra;

namespace {

using test::describe;

std::string nested(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

} // namespace

TEST(TRJsonParserInput, GoodBadAndBorderlineTexts)
{
    // Object rows need an array or dictionary as the root, Fragment rows take any value: 42 passes
    // as a fragment but fails as a document.
    enum Kind { Object, Fragment };
    struct Row {
        std::string text;
        Kind kind;
        // The innermost error comes first and the containers around a failed value add theirs. For
        // {"o":[{"x":tru}]} that gives the bad literal, key x, the array, then key o.
        std::vector<std::string> trace; // empty: success with `value`
        // Commas between elements may be missing, so "[1 2]" gives (1, 2), but a comma right
        // before the closing bracket is refused. A repeated key keeps its last value.
        std::string value = "";
    } rows[] = {
        { "[1 2]", Object, {}, "(1, 2)" },
        { "[\"a\"\"b\" true false null]", Object, {}, "(a, b, 1, 0, <null>)" },
        { "[1,]", Object, { "9 Trailing comma disallowed in array" } },
        { "[,1]", Object, { "3 Unrecognised leading character", "3 Expected value while parsing array" } },
        { "\"s\"", Object, { "4 Valid fragment, but not JSON" } },
        { "\"s\"", Fragment, {}, "s" },
        { "42", Object, { "4 Valid fragment, but not JSON" } },
        { "42", Fragment, {}, "42" },
        // 2^64 keeps 20 significant digits: the decimal mantissa is 64 bits wide.
        { "[18446744073709551616]", Object, {}, "(18446744073709551620)" },
        { "-12.50", Fragment, {}, "-12.50" },
        { "", Object, { "11 Unexpected end of string" } },
        { " \t\r\n\v\f", Object, { "11 Unexpected end of string" } },
        { "[01]", Object, { "2 Leading 0 disallowed in number", "3 Expected value while parsing array" } },
        { "[-a]", Object, { "2 No digits after initial minus", "3 Expected value while parsing array" } },
        { "[1.]", Object, { "2 No digits after decimal point", "3 Expected value while parsing array" } },
        { "[1e+]", Object, { "2 No digits after exponent", "3 Expected value while parsing array" } },
        { "[+1]", Object, { "2 Leading + disallowed in number", "3 Expected value while parsing array" } },
        { "[1e999]", Object, { "2 Failed creating decimal instance", "3 Expected value while parsing array" } },
        { "[\"\\ud83d\\ude00\\u00e9\\/\\b\\f\\n\\r\\t\\\"\\\\\"]", Object, {},
            "(\xf0\x9f\x98\x80\xc3\xa9/\b\f\n\r\t\"\\)" },
        { "[\"\\udc00\"]", Object,
            { "6 Invalid high character in surrogate pair", "6 Broken unicode character",
                "3 Expected value while parsing array" } },
        { "[\"\\ud83dx\"]", Object,
            { "6 Missing low character in surrogate pair", "6 Broken unicode character",
                "3 Expected value while parsing array" } },
        { "[\"\\ud83d\\u0041\"]", Object,
            { "6 Invalid low surrogate char", "6 Broken unicode character", "3 Expected value while parsing array" } },
        { "[\"\\u12x4\"]", Object,
            { "6 Missing hex digit in quad", "6 Missing hex quad", "6 Broken unicode character",
                "3 Expected value while parsing array" } },
        { "[\"\\u0000\"]", Object, {}, std::string("(\0)", 3) },
        { "[\"\\x\"]", Object, { "8 Illegal escape sequence '0x78'", "3 Expected value while parsing array" } },
        { "[\"\\\xc3\xa9\"]", Object, { "8 Illegal escape sequence '0xe9'", "3 Expected value while parsing array" } },
        { "[\"a\tb\"]", Object, { "5 Unescaped control character '0x9'", "3 Expected value while parsing array" } },
        { "[\"abc", Object, { "11 Unexpected EOF while parsing string", "3 Expected value while parsing array" } },
        { "[1", Object, { "11 End of input while parsing array" } },
        { "[ ", Object, { "11 Unexpected end of string", "3 Expected value while parsing array" } },
        { "{\"a\":1", Object, { "11 End of input while parsing object" } },
        { "{\"a\" 1}", Object, { "3 Expected ':' separating key and value" } },
        { "{a:1}", Object, { "3 Object key string expected" } },
        { "{\"a\\x\":1}", Object, { "8 Illegal escape sequence '0x78'", "3 Object key string expected" } },
        { "{\"a\":}", Object, { "3 Unrecognised leading character", "3 Object value expected for key: a" } },
        { "{\"a\":1,}", Object, { "9 Trailing comma disallowed in object" } },
        { "{\"a\":1 \"b\":2}", Object, {}, "{a = 1; b = 2; }" },
        { "{\"k\":1,\"k\":2}", Object, {}, "{k = 2; }" },
        { "{\"o\":[{\"x\":tru}]}", Object,
            { "3 Expected 'true'", "3 Object value expected for key: x", "3 Expected value while parsing array",
                "3 Object value expected for key: o" } },
        { "truex", Fragment, { "10 Garbage after JSON" } },
        { "[1] x", Object, { "10 Garbage after JSON" } },
        { "fals", Fragment, { "3 Expected 'false'" } },
        { "nul", Fragment, { "3 Expected 'null'" } },
        { "@", Fragment, { "3 Unrecognised leading character" } },
        { std::string("[1]\0garbage", 11), Object, {}, "(1)" },
        { "[\"\xff\"]", Object, { "12 Input was 'nil'" } },
    };
    // Shared by all rows, so errors left over from a failing row would show up in the trace of a
    // later one.
    TRJsonParser parser;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        auto value = r.kind == Object ? parser.objectWithString(r.text) : parser.fragmentWithString(r.text);
        EXPECT_EQ(describe(parser.errorTrace()), r.trace);
        EXPECT_EQ(value.has_value(), r.trace.empty());
        // Guarded rather than asserted, so a wrong row is reported and the rows after it still
        // run.
        if (value) {
            EXPECT_EQ(value->description(), r.value);
        }
        for (const fnd::Error& e : parser.errorTrace()) EXPECT_EQ(e.domain(), TRJsonErrorDomain);
    }
    // No string at all gives the same single entry as the row whose bytes are not valid UTF-8.
    EXPECT_FALSE(parser.objectWithString(std::nullopt));
    EXPECT_EQ(describe(parser.errorTrace()), std::vector<std::string> { "12 Input was 'nil'" });
}

TEST(TRJsonParserTrace, EachErrorCarriesTheOneBeforeIt)
{
    TRJsonParser parser;
    // One bad hex digit fails on four levels: the digit, the quad, the character and the array
    // element.
    EXPECT_FALSE(parser.objectWithString("[\"\\u12x4\"]"));
    const auto& trace = parser.errorTrace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_FALSE(trace[0].underlyingError());
    for (size_t i = 1; i < trace.size(); ++i) {
        std::optional<fnd::Error> underlying = trace[i].underlyingError();
        ASSERT_TRUE(underlying);
        EXPECT_EQ(underlying->localizedDescription(), trace[i - 1].localizedDescription());
    }
    // A success empties the trace, so it describes the latest call only.
    EXPECT_TRUE(parser.objectWithString("[]"));
    EXPECT_TRUE(parser.errorTrace().empty());
}

TEST(TRJsonParserNumbers, DecimalsKeepTheirDigits)
{
    TRJsonParser parser;
    auto value = parser.objectWithString(
        "[1.5e3, -0.001, 18446744073709551615, -9223372036854775808, 1e-310, 123456789012345678901234567890, -0]");
    ASSERT_TRUE(value);
    const fnd::Value& a = *value;
    // Whole numbers are decimals too, not only those with a fraction or exponent.
    for (const fnd::Value& n : a.asArray()) EXPECT_TRUE(n.isDecimalNumber());
    EXPECT_EQ(a.at(0).asInt(), 1500);
    EXPECT_EQ(a.at(0).description(), "1500");
    EXPECT_EQ(a.at(1).description(), "-0.001");
    // 2^64 - 1 is the largest value a 64-bit mantissa holds, so it survives exactly; the next
    // element needs only 2^63 and a sign.
    EXPECT_EQ(a.at(2).asUnsigned(), UINT64_MAX);
    EXPECT_EQ(a.at(3).asInt(), INT64_MIN);
    // Below the smallest normal double but still representable, so it must not fail as 1e999 does
    // in the table.
    EXPECT_EQ(a.at(4).asDouble(), 1e-310);
    EXPECT_EQ(a.at(5).description(), "123456789012345678900000000000"); // 20 digits kept, rounded
    EXPECT_EQ(a.at(6).asInt(), 0);
    EXPECT_EQ(a.at(2), fnd::Value::unsignedInteger(UINT64_MAX));
    EXPECT_EQ(a.at(3), fnd::Value::integer(INT64_MIN));
}

TEST(TRJsonParserDepth, LimitAndNoLimit)
{
    TRJsonParser parser;
    EXPECT_TRUE(parser.objectWithString(nested(512)));
    EXPECT_FALSE(parser.objectWithString(nested(513)));
    // One entry for the array that went too deep and one from each of the 512 arrays around it.
    ASSERT_EQ(parser.errorTrace().size(), 513u);
    EXPECT_EQ(describe(parser.errorTrace())[0], "7 Nested too deep");
    EXPECT_EQ(describe(parser.errorTrace())[1], "3 Expected value while parsing array");

    // Parsing stops at the limit, so a longer run of open brackets leaves no longer a trace.
    EXPECT_FALSE(parser.objectWithString(std::string(100000, '[')));
    EXPECT_EQ(parser.errorTrace().size(), 513u);

    // Zero lifts the set limit, so 2000 levels pass, but a fixed cap remains and 100000 brackets
    // still fail. The trace then holds the depth error plus one entry per level of the cap.
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.objectWithString(nested(2000)));
    EXPECT_FALSE(parser.objectWithString(std::string(100000, '[')));
    EXPECT_EQ(describe(parser.errorTrace())[0], "7 Nested too deep");
    EXPECT_EQ(parser.errorTrace().size(), TRJsonUnlimitedDepthCap + 1);
}

TEST(TRJSONFacade, CopiesTheTraceAndReportsTheOutermostError)
{
    TRJSON json;
    EXPECT_EQ(json.maxDepth(), 512u);
    EXPECT_EQ(json.jsonWriter().maxDepth(), 512u);
    std::optional<fnd::Error> error;
    EXPECT_FALSE(json.objectWithString("[,1]", &error));
    ASSERT_TRUE(error);
    // The caller gets the outermost error, the last in the trace; the unrecognised comma that
    // caused it is the entry before.
    EXPECT_EQ(error->localizedDescription(), "Expected value while parsing array");
    EXPECT_EQ(describe(json.errorTrace()).size(), 2u);

    std::optional<fnd::Error> untouched = fnd::Error("kept", 1);
    EXPECT_TRUE(json.objectWithString("{\"error_code\": 190}", &untouched));
    EXPECT_EQ(untouched->domain(), "kept");
    EXPECT_EQ(describe(json.errorTrace()).size(), 2u); // left as it was

    EXPECT_EQ(json.fragmentWithString("true", &error)->asBool(), true);
    EXPECT_FALSE(json.objectWithString("true"));
    // A failure replaces the facade's trace instead of adding to it: one entry now, where there
    // were two.
    EXPECT_EQ(describe(json.errorTrace()), std::vector<std::string> { "4 Valid fragment, but not JSON" });

    // Setting the limit reaches both parser and writer. With 1, the inner array of [[]] is level 2
    // and fails, and the error handed back is the outer array's.
    json.setMaxDepth(1);
    EXPECT_EQ(json.jsonParser().maxDepth(), 1u);
    EXPECT_EQ(json.jsonWriter().maxDepth(), 1u);
    EXPECT_FALSE(json.objectWithString("[[]]", &error));
    EXPECT_EQ(error->localizedDescription(), "Expected value while parsing array");
}

TEST(TRJsonConveniences, OneLineReadingAndWriting)
{
    EXPECT_EQ(JSONValue("{\"a\":[1]}")->get("a").at(0).asInt(), 1);
    // An empty result reports the failure. A bare string is refused here but accepted by the
    // fragment form.
    EXPECT_FALSE(JSONValue("\"s\""));
    EXPECT_EQ(JSONFragmentValue("\"s\""), fnd::Value("s"));
    EXPECT_FALSE(JSONFragmentValue("[1,]"));
    EXPECT_EQ(JSONRepresentation(fnd::Value::array({ fnd::Value::boolean(false) })), "[false]");
    EXPECT_FALSE(JSONRepresentation(fnd::Value("s")));
    EXPECT_EQ(JSONFragment(fnd::Value("s")), "\"s\"");
    // A date has no JSON form, so even the fragment form returns nothing.
    EXPECT_FALSE(JSONFragment(fnd::Value::date(0)));
}
