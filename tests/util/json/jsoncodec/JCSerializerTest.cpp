/*
 * Feeds values to the JSON serializer and compares the exact text or the exact error message. Most
 * tests go through one helper that turns string and data results into the same form and checks the
 * error's fixed parts. Tables cover value kinds, flags and failures, and a depth test ties the
 * writer's limit to what the decoder reads. The last test covers the convenience functions for
 * strings and collections, including how a block or a delegate supplies text for a value JSON
 * cannot hold.
 */
#include "util/json/jsoncodec/JCSerializer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Exception.h"
#include "util/json/jsoncodec/JSONCodecSerializing.h"
#include "util/json/jsoncodec/JSONDecoder.h"

using namespace lumentra;

namespace {

// Outcome of one call: the text on success or the error message on failure, never both.
struct Written {
    std::optional<std::string> text;
    std::string message;
};

// Serializes through the general entry point without a delegate. Bytes and strings both end up in
// the text field, so a table row can compare either output form with a plain literal.
Written serialize(const fnd::Value& value, unsigned options, unsigned encode = JCOutputAsString,
    const JCUnsupportedClassFormatter& block = {})
{
    std::optional<fnd::Error> error;
    auto result = JCSerializer::serializeObject(value, options, encode, block, nullptr, nullptr, &error);
    Written w;
    if (result)
        w.text = result->isData() ? std::string(result->asData().begin(), result->asData().end()) : result->asString();
    if (error) {
        EXPECT_EQ(error->domain(), JCErrorDomain);
        EXPECT_EQ(error->code(), -1);
        // Position information belongs to parsing text; an error from writing a value has none.
        EXPECT_FALSE(error->userInfo().contains(JCAtIndexKey));
        w.message = error->localizedDescription();
    }
    // Exactly one of the two must be filled: a result without a message, or a message without a
    // result.
    EXPECT_NE(w.text.has_value(), !w.message.empty());
    return w;
}

fnd::Value date()
{
    return fnd::Value::date(0);
}

// Delegate that turns dates into a fixed text. It answers to a single selector, so the last test
// can also offer it one it does not know, and it returns nothing for values that are not dates.
class Dates final : public JCSerializerDelegate {
public:
    bool respondsToSelector(std::string_view selector) const override { return selector == "formatDate:"; }
    std::optional<fnd::Value> performSelector(std::string_view, const fnd::Value& object) override
    {
        return object.isDate() ? std::optional<fnd::Value>("2001-01-01") : std::nullopt;
    }
};

} // namespace

TEST(JCSerializerValues, EachKindAndFlag)
{
    // Members are added out of order; the expected text lists them sorted by key.
    fnd::Value d = fnd::Value::dictionary();
    d.set("b", fnd::Value::boolean(true));
    d.set("c", fnd::Value::character(1)); // a character number stays a number here
    d.set("i", fnd::Value::integer(-42, fnd::NumberType::SInt16));
    d.set("u", fnd::Value::unsignedInteger(UINT64_MAX));
    // Reals are written with 17 significant digits, so 0.1 shows its binary rounding. The float
    // below is widened to double first and therefore reads 0.10000000149011612.
    d.set("r", fnd::Value::real(0.1));
    d.set("f", fnd::Value::real(0.1f, fnd::NumberType::Float));
    d.set("n", fnd::Value::null());
    // The slash is escaped only on request, and 0x7F stays raw even in ASCII-only output because
    // it is already ASCII. The last character lies above U+FFFF, so there it becomes the surrogate
    // pair d83d de00.
    d.set("s", fnd::Value("a/\"\\\b\t\n\f\r\x01\x7f\xc3\xa9\xf0\x9f\x98\x80"));
    struct Row {
        unsigned options;
        const char* text;
    } rows[] = {
        { 0,
            "{\"b\":true,\"c\":1,\"f\":0.10000000149011612,\"i\":-42,\"n\":null,\"r\":0.10000000000000001,"
            "\"s\":\"a/\\\"\\\\\\b\\t\\n\\f\\r\\u0001\x7f\xc3\xa9\xf0\x9f\x98\x80\",\"u\":18446744073709551615}" },
        { JCWriteFlagAsciiOnly | JCWriteFlagEscapeSlash,
            "{\"b\":true,\"c\":1,\"f\":0.10000000149011612,\"i\":-42,\"n\":null,\"r\":0.10000000000000001,"
            "\"s\":\"a\\/\\\"\\\\\\b\\t\\n\\f\\r\\u0001\x7f\\u00e9\\ud83d\\ude00\",\"u\":18446744073709551615}" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.options);
        EXPECT_EQ(serialize(d, r.options).text.value_or("<nil>"), r.text);
    }
}

TEST(JCSerializerIndent, LevelsAndEmptyContainers)
{
    fnd::Value d = fnd::Value::dictionary();
    d.set("z", fnd::Value::array({ fnd::Value::integer(1), fnd::Value::integer(2) }));
    d.set("a", fnd::Value::dictionary());
    // An empty container still gets a line for its contents: a break, the inner indentation, then
    // the closing bracket on its own line.
    EXPECT_EQ(serialize(d, JCWriteFlagIndent).text, "{\n  \"a\": {\n    \n  },\n  \"z\": [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(serialize(fnd::Value::array({}), JCWriteFlagIndent).text, "[\n  \n]");
}

TEST(JCSerializerFailures, MessagesOfEachFailure)
{
    auto withDate = fnd::Value::dictionary({ { "when", date() } });
    // Returning nullopt means the formatter declines the value, which leaves the serializer to
    // report it as unsupported.
    auto toText = [](const fnd::Value& v) -> std::optional<fnd::Value> {
        if (v.isDate()) return fnd::Value("a date");
        return std::nullopt;
    };
    // Answers a date with another date. The replacement is not passed to the formatter again, so
    // the call fails with its own message instead of looping.
    auto toDate = [](const fnd::Value&) -> std::optional<fnd::Value> { return fnd::Value::date(1); };
    // Deeper than any array or dictionary the serializer writes (a value can never hold itself).
    fnd::Value tooDeep = fnd::Value::array({});
    // Starts from one array and wraps it JCMaxDepth + 1 times, which makes JCMaxDepth + 2 nested
    // arrays.
    for (unsigned level = 0; level <= JCMaxDepth; ++level) tooDeep = fnd::Value::array({ tooDeep });
    struct Row {
        fnd::Value value;
        unsigned options;
        unsigned encode;
        JCUnsupportedClassFormatter block;
        const char* expected; // the text, or the error message after "!"
    } rows[] = {
        { withDate, 0, JCOutputAsString, {}, "!Unable to serialize object class NSDate." },
        { withDate, 0, JCOutputAsString, toText, "{\"when\":\"a date\"}" },
        { withDate, 0, JCOutputAsString, toDate,
            "!Unable to serialize object class NSDate that was returned by the unsupported class formatter.  "
            "Original object class was NSDate." },
        { fnd::Value::array({ fnd::Value::url("http://x/") }), 0, JCOutputAsString, {},
            "!Unable to serialize object class NSURL." },
        { fnd::Value::integer(5), 0, JCOutputAsString | JCOutputRequireCollection, {},
            "!Unable to serialize object class NSNumber, expected a NSArray or NSDictionary." },
        { fnd::Value::integer(5), 0, JCOutputAsString, {}, "5" },
        { fnd::Value::array({}), 0, JCOutputAsString | JCOutputRequireString, {},
            "!Unable to serialize object class NSMutableArray, expected a NSString." },
        { fnd::Value("line\n"), 0, JCOutputAsString | JCOutputRequireString | JCOutputOmitQuotes, {}, "line\\n" },
        { fnd::Value::array({ fnd::Value::real(NAN) }), 0, JCOutputAsString, {},
            "!Floating point values must be finite.  JSON does not support NaN or Infinity." },
        { fnd::Value::array({ fnd::Value::real(-INFINITY) }), 0, JCOutputAsString, {},
            "!Floating point values must be finite.  JSON does not support NaN or Infinity." },
        { fnd::Value::array({}), 0, 3, {}, "!Unknown encode as type." },
        { fnd::Value::array({}), 0, JCOutputAsData, {}, "[]" },
        { tooDeep, 0, JCOutputAsString, {},
            "!Unable to serialize an array or dictionary nested deeper than 512 levels." },
        { fnd::Value::array({ fnd::Value("\xff") }), JCWriteFlagAsciiOnly, JCOutputAsString, {}, "[\"?\"]" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        Written w = serialize(r.value, r.options, r.encode, r.block);
        // A leading exclamation mark picks the message comparison, and adding 1 skips the mark.
        // None of the expected texts begins with one.
        if (r.expected[0] == '!')
            EXPECT_EQ(w.message, r.expected + 1);
        else
            EXPECT_EQ(w.text.value_or("<nil>"), r.expected);
    }
}

TEST(JCSerializerDepth, WritesWhatTheDecoderReadsAndNoDeeper)
{
    // 512 opening brackets and their 512 closing ones, the deepest nesting that has to survive
    // reading and writing unchanged.
    std::string text = std::string(512, '[') + std::string(512, ']');
    auto value = JSONDecoder().objectWithUTF8String(text.data(), text.size());
    ASSERT_TRUE(value);
    EXPECT_EQ(serialize(*value, 0).text, text);
    // One more array around it makes 513 levels, which is refused.
    EXPECT_FALSE(serialize(fnd::Value::array({ *value }), 0).text);
}

TEST(JCSerializerCategories, StringsCollectionsAndFormatters)
{
    EXPECT_EQ(JSONString(fnd::Value("a\nb")), "\"a\\nb\"");
    std::optional<fnd::Error> error = fnd::Error("stale", 1);
    EXPECT_EQ(JSONStringWithOptions(fnd::Value("a\nb"), 0, IncludeQuotes::No, &error), "a\\nb");
    EXPECT_FALSE(error); // a given error is cleared first
    EXPECT_EQ(JSONData(fnd::Value("/")), (fnd::Data { '"', '/', '"' }));
    EXPECT_EQ(JSONDataWithOptions(fnd::Value("/"), JCWriteFlagEscapeSlash, IncludeQuotes::No, nullptr),
        (fnd::Data { '\\', '/' }));
    EXPECT_EQ(JSONString(fnd::Value::array({ fnd::Value::integer(1) })), "[1]");
    EXPECT_EQ(JSONData(fnd::Value::dictionary()), (fnd::Data { '{', '}' }));
    // The general entry point writes a bare 5, but these functions accept only strings, arrays and
    // dictionaries at the top.
    EXPECT_FALSE(JSONString(fnd::Value::integer(1)));
    EXPECT_FALSE(JSONStringWithOptions(fnd::Value::integer(1), 0, &error));
    EXPECT_EQ(error->localizedDescription(),
        "Unable to serialize object class NSNumber, expected a NSArray or NSDictionary.");

    fnd::Value withDate = fnd::Value::array({ fnd::Value::date(0) });
    Dates dates;
    EXPECT_EQ(JSONStringWithOptions(withDate, 0, &dates, "formatDate:", nullptr), "[\"2001-01-01\"]");
    // The date text has 10 characters; two quotes and two brackets make 14.
    EXPECT_EQ(JSONDataWithOptions(withDate, 0, &dates, "formatDate:", nullptr)->size(), 14u);
    // A null value is a real replacement and is written as null, unlike an empty optional, which
    // declines.
    auto block = [](const fnd::Value&) -> std::optional<fnd::Value> { return fnd::Value::null(); };
    EXPECT_EQ(JSONStringWithOptions(withDate, 0, block, nullptr), "[null]");
    EXPECT_EQ(JSONDataWithOptions(withDate, 0, block, nullptr)->size(), 6u);
    // With no block and no delegate the date cannot be written; no error slot is passed, so the
    // empty result is the only sign.
    EXPECT_FALSE(JSONDataWithOptions(withDate, 0, nullptr));

    // A wrong delegate and selector pair raises an exception, whereas a value that cannot be
    // written comes back as an error. The lambda returns the reason so that both mistakes can be
    // compared below.
    auto reason = [&](const char* selector) -> std::string {
        try {
            JSONStringWithOptions(withDate, 0, &dates, selector, nullptr);
        } catch (const fnd::Exception& e) {
            EXPECT_EQ(e.name(), fnd::NSInvalidArgumentException);
            return e.reason();
        }
        return "<no exception>";
    };
    EXPECT_EQ(reason(nullptr), "The delegate argument is not NULL, but the selector argument is NULL.");
    EXPECT_EQ(reason("other:"),
        "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.");
}
