/*
 * Checks a JSON writer that turns values into text, compact or indented, and keeps a trace of
 * errors when it cannot. An object may hand over a proxy to be written in its place; two small
 * classes here supply a fixed proxy and one that never ends. The tests go from layout and key
 * order through scalars and escapes to failures and depth limits, ending with the facade passing
 * on the writer's error.
 */
#include "util/json/trace/TRJsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TraceTestSupport.h"
#include "util/json/trace/TRJSON.h"

using namespace lumentra;

namespace {

using test::describe;

// Hands the writer a fixed value in its place. No test expects its description, so that text would
// show up if it were written instead.
class Proxied final : public fnd::Object {
public:
    explicit Proxied(fnd::Value proxy)
        : m_proxy(std::move(proxy))
    {
    }
    std::string className() const override { return "Proxied"; }
    std::string description() const override { return "<proxied>"; }
    std::optional<fnd::Value> proxyForJson() const override { return m_proxy; }

private:
    fnd::Value m_proxy;
};

// An object that answers itself as its proxy.
class Endless final : public fnd::Object, public std::enable_shared_from_this<Endless> {
public:
    std::string className() const override { return "Endless"; }
    std::string description() const override { return "<endless>"; }
    // shared_from_this needs a shared_ptr to own the object already, hence make_shared in the
    // tests. In a const method it gives a pointer to const, which the cast undoes.
    std::optional<fnd::Value> proxyForJson() const override
    {
        return fnd::Value::object(std::const_pointer_cast<Endless>(shared_from_this()));
    }
};

} // namespace

TEST(TRJsonWriterLayout, CompactAndHumanReadableWithSortedKeys)
{
    fnd::Value d = fnd::Value::dictionary();
    // The parts are mantissa, exponent and sign: this is 1, and {25, -1, true} further down is
    // -2.5.
    d.set("b", fnd::Value::decimal({ 1, 0, false }));
    d.set("a", fnd::Value::array({ fnd::Value::integer(1), fnd::Value::integer(2) }));
    TRJsonWriter writer;
    EXPECT_EQ(writer.stringWithObject(d), "{\"a\":[1,2],\"b\":1}");
    writer.setHumanReadable(true);
    writer.setSortKeys(true);
    EXPECT_EQ(writer.stringWithObject(d), "{\n  \"a\" : [\n    1,\n    2\n  ],\n  \"b\" : 1\n}");
    // Empty containers stay on one line in both layouts.
    for (bool human : { false, true }) {
        writer.setHumanReadable(human);
        EXPECT_EQ(writer.stringWithObject(fnd::Value::array({})), "[]");
        EXPECT_EQ(writer.stringWithObject(fnd::Value::dictionary()), "{}");
    }
}

// Sorting follows UTF-16 code units, as strings compare on the platform: a surrogate pair sorts before U+FFFD.
TEST(TRJsonWriterLayout, SortedKeysInUtf16Order)
{
    fnd::Value d = fnd::Value::dictionary();
    d.set("\xef\xbf\xbd", fnd::Value::integer(1)); // U+FFFD
    d.set("\xf0\x9f\x98\x80", fnd::Value::integer(2)); // U+1F600
    d.set("z", fnd::Value::integer(3));
    TRJsonWriter writer;
    // Without sorting, these keys come out in the order of their UTF-8 bytes: 7A, EF, F0.
    EXPECT_EQ(writer.stringWithObject(d), "{\"z\":3,\"\xef\xbf\xbd\":1,\"\xf0\x9f\x98\x80\":2}");
    writer.setSortKeys(true);
    // U+1F600 is D83D DE00 in UTF-16, and D83D is below FFFD, so the two swap.
    EXPECT_EQ(writer.stringWithObject(d), "{\"z\":3,\"\xf0\x9f\x98\x80\":2,\"\xef\xbf\xbd\":1}");
}

TEST(TRJsonWriterValues, ScalarsAndEscapes)
{
    TRJsonWriter writer;
    struct Row {
        fnd::Value value;
        const char* text;
    } rows[] = {
        { fnd::Value("tab\there"), "\"tab\\there\"" },
        { fnd::Value("q\"b\\s/\b\f\n\r\x01\x1f\x7f\xc3\xa9"),
            "\"q\\\"b\\\\s/\\b\\f\\n\\r\\u0001\\u001f\x7f\xc3\xa9\"" },
        { fnd::Value(std::string("\0", 1)), "\"\\u0000\"" },
        { fnd::Value::boolean(true), "true" },
        { fnd::Value::character(0), "false" }, // the one-byte boolean type
        { fnd::Value::integer(-3, fnd::NumberType::SInt8), "-3" },
        { fnd::Value::real(0.5), "0.5" },
        { fnd::Value::decimal({ 25, -1, true }), "-2.5" },
        { fnd::Value::null(), "null" },
        { fnd::Value::object(std::make_shared<Proxied>(fnd::Value::array({ fnd::Value::integer(7) }))), "[7]" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(writer.stringWithFragment(r.value), r.text);
        EXPECT_TRUE(writer.errorTrace().empty());
    }
}

TEST(TRJsonWriterFailures, UnsupportedValuesAndTopLevelKinds)
{
    TRJsonWriter writer;
    EXPECT_FALSE(writer.stringWithFragment(fnd::Value::date(0)));
    EXPECT_EQ(
        describe(writer.errorTrace()), std::vector<std::string> { "1 JSON serialisation not supported for NSDate" });

    // JSON has no form for NaN. The number's error comes first, then the dictionary's with the
    // key; the array between them adds none.
    fnd::Value d = fnd::Value::dictionary({ { "when", fnd::Value::array({ fnd::Value::real(NAN) }) } });
    EXPECT_FALSE(writer.stringWithObject(d));
    EXPECT_EQ(describe(writer.errorTrace()),
        (std::vector<std::string> {
            "1 JSON serialisation not supported for NSNumber", "1 Unsupported value for key when in object" }));

    EXPECT_FALSE(writer.stringWithObject(fnd::Value::integer(1)));
    EXPECT_EQ(describe(writer.errorTrace()), std::vector<std::string> { "4 Not valid type for JSON" });
    // The root is judged by what the proxy yields: a proxied dictionary is a valid document, a
    // proxied number only a fragment.
    auto proxiedDictionary = fnd::Value::object(std::make_shared<Proxied>(fnd::Value::dictionary()));
    EXPECT_EQ(writer.stringWithObject(proxiedDictionary), "{}");
    auto proxiedNumber = fnd::Value::object(std::make_shared<Proxied>(fnd::Value::integer(1)));
    EXPECT_FALSE(writer.stringWithObject(proxiedNumber));
    EXPECT_EQ(writer.stringWithFragment(proxiedNumber), "1");

    // Following a proxy counts towards the depth limit; otherwise this call would never end.
    EXPECT_FALSE(writer.stringWithFragment(fnd::Value::object(std::make_shared<Endless>())));
    EXPECT_EQ(describe(writer.errorTrace()).front(), "7 Nested too deep");
    EXPECT_FALSE(writer.stringWithObject(fnd::Value::object(std::make_shared<Endless>())));
}

TEST(TRJsonWriterDepth, LimitAndTheCapWithoutALimit)
{
    // Starts at one level and the loop adds 511, which makes exactly the 512 that the default
    // limit allows.
    fnd::Value deep = fnd::Value::array({});
    for (int i = 1; i < 512; ++i) deep = fnd::Value::array({ deep });
    TRJsonWriter writer;
    EXPECT_TRUE(writer.stringWithObject(deep));
    EXPECT_FALSE(writer.stringWithObject(fnd::Value::array({ deep })));
    EXPECT_EQ(describe(writer.errorTrace()), std::vector<std::string> { "7 Nested too deep" });

    writer.setMaxDepth(0);
    EXPECT_TRUE(writer.stringWithObject(fnd::Value::array({ deep })));
    // Without a limit nesting still stops before the stack runs out (a value can never hold itself).
    fnd::Value endless = deep;
    for (unsigned level = 0; level <= TRJsonUnlimitedDepthCap; ++level) endless = fnd::Value::array({ endless });
    EXPECT_FALSE(writer.stringWithObject(endless));
    EXPECT_EQ(describe(writer.errorTrace()), std::vector<std::string> { "7 Nested too deep" });

    // A new facade has the default limit, so the 513 levels that passed with the limit lifted fail
    // again.
    TRJSON json;
    std::optional<fnd::Error> error;
    EXPECT_FALSE(json.stringWithObject(fnd::Value::array({ deep }), &error));
    EXPECT_EQ(error->code(), TRJsonErrorNestedTooDeep);
    EXPECT_EQ(json.stringWithFragment(fnd::Value("x"), &error), "\"x\"");
}
