/*
 * Compares the JSON text made from fnd values with exact expected strings, and checks which values
 * are refused. Most tests hand a whole value to the one-call string functions; one drives a
 * YAJLGen event by event and reads its buffer. The options decide what becomes of a value JSON has
 * no form for: extended text, null, or an exception, whose reason the helper turns into a string
 * to compare.
 */
#include "util/json/yajl/YAJLGen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Exception.h"
#include "util/json/yajl/YAJL.h"

using namespace lumentra;

namespace {

// Seconds since 1970 as a date value (dates count from 2001).
fnd::Value dateAt1970Plus(double seconds)
{
    // 978307200 is the number of seconds from the start of 1970 to the start of 2001. So 1.25
    // becomes -978307198.75, which the generator must write as 1250, in milliseconds since 1970.
    return fnd::Value::date(seconds - 978307200.0);
}

// Gives the reason of the exception and checks its name on the way. A call that doesn't raise
// returns a text that matches no expected reason, so the caller's comparison fails.
std::string exceptionReason(const fnd::Value& value, unsigned options)
{
    try {
        yajl_JSONStringWithOptions(value, options, "");
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), YAJLGenInvalidObjectException);
        return e.reason();
    }
    return "<no exception>";
}

// Supplies its own JSON, which is written in its place even with no options set.
class Url final : public fnd::Object {
public:
    std::string className() const override { return "Custom"; }
    std::string description() const override { return "<custom>"; }
    std::optional<fnd::Value> JSON() const override
    {
        return fnd::Value::array({ fnd::Value("own"), fnd::Value::integer(1) });
    }
};

// Leaves JSON() as inherited, so even GenExtendedTypes can't write it. The reason is put together
// from className and description.
class Opaque final : public fnd::Object {
public:
    std::string className() const override { return "Opaque"; }
    std::string description() const override { return "<opaque>"; }
};

} // namespace

TEST(YAJLGenValues, EachKindAsText)
{
    // Members go in unsorted and are expected back in key order.
    fnd::Value d = fnd::Value::dictionary();
    d.set("n", fnd::Value::integer(-5));
    d.set("u", fnd::Value::unsignedInteger(UINT64_MAX));
    d.set("r", fnd::Value::real(0.1));
    // A whole real keeps its ".0", which tells it apart from an integer.
    d.set("whole", fnd::Value::real(3.0));
    d.set("t", fnd::Value::boolean(true));
    d.set("c", fnd::Value::character(1)); // a one-byte character number is a boolean here
    d.set("z", fnd::Value::null());
    d.set("s", fnd::Value("\"q\"\t/\xd0\x96"));
    // Digits 125, exponent -2, negative: -1.25.
    d.set("dec", fnd::Value::decimal({ 125, -2, true }));
    EXPECT_EQ(yajl_JSONString(d),
        R"({"c":true,"dec":-1.25,"n":-5,"r":0.1,"s":"\"q\"\t/Ж",)"
        R"("t":true,"u":18446744073709551615,"whole":3.0,"z":null})");
    EXPECT_EQ(yajl_JSONString(fnd::Value::array({})), "[]");
}

TEST(YAJLGenValues, BeautifyUsesTheIndentString)
{
    fnd::Value v = fnd::Value::dictionary();
    v.set("a", fnd::Value::array({ fnd::Value::integer(1) }));
    // The indent is repeated once per level, so the 1 at level two gets four spaces. Beautified
    // text also ends in a line break, which the compact form lacks.
    EXPECT_EQ(yajl_JSONStringWithOptions(v, GenBeautify, "  "), "{\n  \"a\": [\n    1\n  ]\n}\n");
    // An indent that is not white space is refused instead of being written through as a null pointer.
    EXPECT_EQ(yajl_JSONStringWithOptions(v, GenBeautify, "ab"), "{\n    \"a\": [\n        1\n    ]\n}\n");
}

TEST(YAJLGenValues, ExtendedTypesUnknownAsNullOrRaise)
{
    // A row sets either text or reason. NaN and the infinities have no JSON form, so they count as
    // unknown objects. The date 0.0009765625 is 0.9765625 ms and comes out as 1: milliseconds are
    // rounded, not cut off.
    struct Row {
        fnd::Value value;
        unsigned options;
        const char* text; // nullptr: raises
        const char* reason;
    } rows[] = {
        { dateAt1970Plus(1.25), GenExtendedTypes, "[1250]", nullptr },
        { dateAt1970Plus(0.0009765625), GenExtendedTypes, "[1]", nullptr },
        { dateAt1970Plus(-0.0015), GenExtendedTypes, "[-2]", nullptr }, // halves away from zero
        { dateAt1970Plus(1.25), GenUnknownAsNull, "[null]", nullptr },
        { dateAt1970Plus(1.25), 0, nullptr, "Unknown object type: NSDate (" },
        { fnd::Value::data("\x01\x02\x03\xfb", 4), GenExtendedTypes, "[\"AQID+w==\"]", nullptr },
        { fnd::Value::data(fnd::Data {}), GenExtendedTypes, "[\"\"]", nullptr },
        { fnd::Value::url("http://example.org/a?b=1"), GenExtendedTypes, "[\"http://example.org/a?b=1\"]", nullptr },
        { fnd::Value::url("http://example.org/"), 0, nullptr, "Unknown object type: NSURL (http://example.org/)" },
        { fnd::Value::object(std::make_shared<Url>()), 0, "[[\"own\",1]]", nullptr },
        { fnd::Value::object(std::make_shared<Opaque>()), GenExtendedTypes, nullptr,
            "Unknown object type: Opaque (<opaque>)" },
        { fnd::Value::real(NAN), 0, nullptr, "Unknown object type: NSNumber (nan)" },
        { fnd::Value::real(INFINITY), GenUnknownAsNull, "[null]", nullptr },
        { fnd::Value::real(-INFINITY, fnd::NumberType::Float), GenExtendedTypes, nullptr,
            "Unknown object type: NSNumber (-inf)" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value.description() + " options " + std::to_string(r.options));
        fnd::Value wrapped = fnd::Value::array({ r.value });
        if (r.text) {
            EXPECT_EQ(yajl_JSONStringWithOptions(wrapped, r.options, ""), r.text);
        } else {
            std::string reason = exceptionReason(wrapped, r.options);
            // Compares only as much as the row gives, so the NSDate row can stop before the date's
            // own text.
            EXPECT_EQ(reason.substr(0, std::string(r.reason).size()), r.reason);
        }
    }
}

// A generator that has written one value writes the next after clear.
TEST(YAJLGenEvents, ClearStartsANewDocument)
{
    YAJLGen gen;
    gen.object(fnd::Value::array({ fnd::Value::integer(1) }));
    EXPECT_EQ(gen.buffer(), "[1]");
    gen.clear();
    EXPECT_EQ(gen.buffer(), "");
    gen.startDictionary();
    gen.string("k");
    gen.boolean(false);
    gen.endDictionary();
    EXPECT_EQ(gen.buffer(), "{\"k\":false}");
}

// Nesting past the library's 127 levels fails cleanly. No container can hold itself: one appended to itself holds
// what it was before.
TEST(YAJLGenDepth, TooDeepContainersRaiseAndNoneHoldsItself)
{
    fnd::Value loop = fnd::Value::array({});
    loop.append(loop);
    EXPECT_EQ(yajl_JSONString(loop), "[[]]");

    fnd::Value deep = fnd::Value::array({});
    // The empty array is already one level, so 126 wraps give 127 levels: 127 opening and 127
    // closing brackets, 254 characters. One more wrap goes over the limit.
    for (int i = 1; i < 127; ++i) deep = fnd::Value::array({ deep });
    EXPECT_EQ(yajl_JSONString(deep).size(), 254u);
    EXPECT_EQ(
        exceptionReason(fnd::Value::array({ deep }), 0), "Nesting too deep: NSMutableArray (more than 127 levels)");
}
