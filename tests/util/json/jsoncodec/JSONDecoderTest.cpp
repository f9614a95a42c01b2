/*
 * Exercises a JSON decoder that turns UTF-8 bytes into values or, on failure, into an error
 * carrying a message, a byte offset and a line number. A large table feeds each text to a fresh
 * decoder, so no row depends on another. The tests after it cover the kinds chosen for numbers,
 * reuse of one decoder across good and bad texts, and exceptions for wrong arguments as opposed to
 * reported errors for wrong text. The last one checks the free functions that take UTF-16 strings
 * or raw data and return fixed or mutable results.
 */
#include "util/json/jsoncodec/JSONDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Exception.h"
#include "util/json/jsoncodec/JSONCodecDeserializing.h"

using namespace lumentra;

namespace {

// With options 0, comments, extra line breaks, malformed Unicode and text after the root are all
// rejected; each flag lifts one of these.
constexpr unsigned kComments = JCParseFlagComments;
constexpr unsigned kNewlines = JCParseFlagExtraNewlines;
constexpr unsigned kReplace = JCParseFlagReplaceBadUnicode;
constexpr unsigned kTrailing = JCParseFlagAllowTrailingText;
// Expected when no token can start at the reported offset, which includes running out of text
// between tokens: "[" fails with it at offset 1 and three spaces at offset 3, while an empty text
// gives the end-of-buffer message.
const char* const kUnexpectedToken = "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', "
                                     "'\"STRING\"', 'NUMBER'.";
// UTF-8 for U+FFFD. The number of replacements matters: under kReplace the bytes ED A0 80 give
// three, while the cut-off E2 82 before 'z' gives one.
const char* const kFFFD = "\xef\xbf\xbd";

// Keeps both results of a call, so that a row can check the one it expects and the absence of the
// other.
struct Outcome {
    std::optional<fnd::Value> value;
    std::optional<fnd::Error> error;
};

// Builds a decoder per call, so neither options nor position carry over. The error starts empty,
// which lets a success row assert that nothing was written to it.
Outcome decode(const std::string& text, unsigned options = 0)
{
    JSONDecoder decoder(options);
    Outcome o;
    o.value = decoder.objectWithUTF8String(text.data(), text.size(), &o.error);
    return o;
}

// nested(2) is "[[]]": the innermost array is empty, so only the number of levels can make the
// text fail.
std::string nested(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

} // namespace

// Each row: the text and options, then the root's description on success, or the message, byte offset and line.
TEST(JSONDecoderInput, GoodBadAndBorderlineTexts)
{
    struct Row {
        std::string text;
        unsigned options;
        // A number running up to the end of the text is refused as invalid: "42" fails that way,
        // while "42 " is read and then refused as a root. Numbers out of range are errors, not
        // rounded values, yet 0e-400 is plain zero.
        std::string expected; // description of the root, or the error message
        // For the depth rows this is the bracket that goes one level too far. After the 5 bytes of
        // {"a": the object is level 1, so the 512th '[' opens level 513, at 5 + 511 = 516.
        size_t index = 0;
        size_t line = 0; // 0: success
    } rows[] = {
        { "{}", 0, "{}" },
        { "[]", 0, "()" },
        { " \r\n\t[ ]\n", 0, "()" },
        { "", 0, "Reached the end of the buffer.", 0, 1 },
        { "   ", 0, kUnexpectedToken, 3, 1 },
        { "\"abc\"", 0, "Expected either '[' or '{'.", 0, 1 },
        { "42 ", 0, "Expected either '[' or '{'.", 0, 1 },
        { "42", 0, "Invalid number.", 0, 1 },
        { "true ", 0, "Expected either '[' or '{'.", 0, 1 },
        { "null ", 0, "Expected either '[' or '{'.", 0, 1 },
        { "[1,]", 0, "Unexpected ']'.", 3, 1 },
        { "[,1]", 0, "Unexpected ','.", 1, 1 },
        { "[1 2]", 0, "Unexpected value.", 3, 1 },
        { "[01]", 0, "Unexpected value.", 2, 1 },
        { "{\"a\":1,}", 0, "Unexpected '}'.", 7, 1 },
        { "{\"a\":1,\"a\":2}", 0, "{a = 2; }" },
        { "[18446744073709551615, 9223372036854775807, -9223372036854775808]", 0,
            "(18446744073709551615, 9223372036854775807, -9223372036854775808)" },
        { "[18446744073709551616]", 0,
            "The value '18446744073709551616' exceeded the maximum value that could be represented: "
            "18446744073709551615.",
            1, 1 },
        { "[-9223372036854775809]", 0,
            "The value '-9223372036854775809' exceeded the minimum value that could be represented: "
            "-9223372036854775808.",
            1, 1 },
        { "[-0, 1.5e3, 1E-2, 1e-310, 0e-400]", 0, "(-0, 1500, 0.01, 1e-310, 0)" },
        { "[1e999]", 0, "The value '1e999' could not be represented as a 'double' due to overflow.", 1, 1 },
        { "[-1e999]", 0, "The value '-1e999' could not be represented as a 'double' due to overflow.", 1, 1 },
        { "[1e-400]", 0, "The value '1e-400' could not be represented as a 'double' due to underflow.", 1, 1 },
        { "[-]", 0, "Invalid number.", 1, 1 },
        { "[1.]", 0, "Invalid number.", 1, 1 },
        { "[1e+]", 0, "Invalid number.", 1, 1 },
        { "[1", 0, "Invalid number.", 1, 1 },
        { "[+1]", 0, kUnexpectedToken, 1, 1 },
        { "['a']", 0, kUnexpectedToken, 1, 1 },
        { "[NaN]", 0, kUnexpectedToken, 1, 1 },
        { "[Infinity]", 0, kUnexpectedToken, 1, 1 },
        { "[tru]", 0, kUnexpectedToken, 1, 1 },
        { "[True]", 0, kUnexpectedToken, 1, 1 },
        { "[", 0, kUnexpectedToken, 1, 1 },
        { "[\"abc", 0, "Reached the end of the buffer.", 5, 1 },
        { "[\"a\x01\"]", 0, "Invalid character < 0x20 found in string: 0x01.", 3, 1 },
        { "[\"a\x1f\"]", 0, "Invalid character < 0x20 found in string: 0x1f.", 3, 1 },
        { "[\"\xff\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1 },
        { "[\"\xff\"]", kReplace, std::string("(") + kFFFD + ")" },
        { "[\"\xe2\x82", 0, "End of buffer reached while parsing UTF8 in \"\" string.", 2, 1 },
        { "[\"\xe2\x82", kReplace, "End of buffer reached while parsing UTF8 in \"\" string.", 2, 1 },
        { "[\"\xc0\x80\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1 },
        { "[\"\xef\xbf\xbe\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1 },
        { "[\"\xef\xb7\x90\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1 },
        { "[\"\xf4\x8f\xbf\xbf\"]", 0, "Illegal UTF8 sequence found in \"\" string.", 2, 1 },
        { "[\"\xed\xa0\x80z\"]", kReplace, std::string("(") + kFFFD + kFFFD + kFFFD + "z)" },
        { "[\"\xe2\x82z\"]", kReplace, std::string("(") + kFFFD + "z)" },
        { "[\"\\x\"]", 0, "Invalid escape sequence found in \"\" string.", 2, 1 },
        { "[\"\\u12g4\"]", 0,
            "Unexpected character found in \\u Unicode escape sequence.  Found 'g', expected [0-9a-fA-F].", 6, 1 },
        { "[\"\\u12\xe2\x82\xac\"]", 0,
            "Unexpected character found in \\u Unicode escape sequence.  Found '?', expected [0-9a-fA-F].", 6, 1 },
        { "[\"\\u00e9\\u00E9\\/\\b\\f\\n\\r\\t\\\"\\\\\"]", 0, "(\xc3\xa9\xc3\xa9/\b\f\n\r\t\"\\)" },
        { "[\"\\ud83d\\ude00\"]", 0, "(\xf0\x9f\x98\x80)" },
        { "[\"\\u0000\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1 },
        { "[\"\\u0000\"]", kReplace, std::string("(") + kFFFD + ")" },
        { "[\"\\ud800x\"]", 0,
            "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence.", 8, 1 },
        { "[\"\\ud800x\"]", kReplace, std::string("(") + kFFFD + "x)" },
        { "[\"\\ud800\\u0041z\"]", 0, "Illegal \\u Unicode escape sequence.", 8, 1 },
        { "[\"\\ud800\\u0041z\"]", kReplace, std::string("(") + kFFFD + "z)" }, // one for both escapes
        { "[\"\\udc00\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1 },
        { "[\"\\ufdd0\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1 },
        { "[\"\\uFFFF\"]", 0, "Illegal \\u Unicode escape sequence.", 2, 1 },
        { "[\"\\udbff\\udfff\"]", 0, "Illegal \\u Unicode escape sequence.", 8, 1 },
        { "{\"a\" 1}", 0, "Expected ':'.", 5, 1 },
        { "{\"a\":]", 0, "Expected a value or a '}', not ']'", 5, 1 },
        { "{\"a\":1,\"b\":}", 0, "Expected a value, not '}'", 11, 1 },
        { "{1:2}", 0, "Expected a \"STRING\" or a '}', not '1'", 1, 1 },
        { "{\"a\":1 \"b\":2}", 0, "Unexpected string.", 7, 1 },
        { "{\"a\":1,,}", 0, "Unexpected ','.", 7, 1 },
        { "{\"a\":1]", 0, "Expected a comma or a '}', not ']'", 6, 1 },
        { "{\"a\":1,]", 0, "Expected a \"STRING\", not ']'", 7, 1 },
        { "[1:2]", 0, "Expected a comma or a ']', not ':'", 2, 1 },
        { "[:", 0, "Expected a value or a ']', not ':'", 1, 1 },
        { "[1,:", 0, "Expected a value, not ':'", 3, 1 },
        { "[1] x", 0, "A valid JSON object was parsed but there were additional non-white-space characters remaining.",
            4, 1 },
        { "[1] x", kTrailing, "(1)" },
        { "[1] // end", 0,
            "A valid JSON object was parsed but there were additional non-white-space characters remaining.", 4, 1 },
        { "[1] // end", kComments, "(1)" },
        { "/* a\nb */ [1, // one\n 2 /* two */]", kComments, "(1, 2)" },
        { "[1 /* never closed", kComments, kUnexpectedToken, 18, 1 },
        { "[1,\n2,\n@]", 0, kUnexpectedToken, 7, 3 },
        { "[1,\r\n2,\r\n@]", 0, kUnexpectedToken, 9, 3 },
        { "[1,\r\r@]", 0, kUnexpectedToken, 5, 3 },
        { "[1,\xe2\x80\xa8 2]", 0, kUnexpectedToken, 3, 1 },
        { "[1,\xe2\x80\xa8 2]", kNewlines, "(1, 2)" },
        { "[\n\xc2\x85\xe2\x80\xa9@]", kNewlines, kUnexpectedToken, 7, 4 },
        { "[\"\xe2\x80\xa8\"]", kNewlines, "(\xe2\x80\xa8)" }, // inside a string it is a character
        { nested(512), 0, nested(512).replace(0, 512, std::string(512, '(')).replace(512, 512, std::string(512, ')')) },
        { nested(513), 0, "Internal error: Nesting deeper than 512 levels.", 512, 1 },
        { std::string(100000, '['), 0, "Internal error: Nesting deeper than 512 levels.", 512, 1 },
        { std::string(513, '{'), 0, "Expected a \"STRING\" or a '}', not '{'", 1, 1 },
        { "{\"a\":" + std::string(600, '['), 0, "Internal error: Nesting deeper than 512 levels.", 516, 1 },
    };
    for (const Row& r : rows) {
        // Cut to 40 bytes because one row is 100000 bytes long and would swamp a failure report.
        SCOPED_TRACE(r.text.substr(0, 40) + " options " + std::to_string(r.options));
        Outcome o = decode(r.text, r.options);
        if (r.line == 0) {
            // The streamed text is evaluated only when the assertion fails, so the empty error of
            // a success is not dereferenced. A failure here leaves the test, and later rows do not
            // run.
            ASSERT_TRUE(o.value) << o.error->localizedDescription();
            EXPECT_EQ(o.value->description(), r.expected);
            EXPECT_FALSE(o.error);
            continue;
        }
        EXPECT_FALSE(o.value);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->domain(), JCErrorDomain);
        EXPECT_EQ(o.error->code(), -1);
        EXPECT_EQ(o.error->localizedDescription(), r.expected);
        const fnd::Value& info = o.error->userInfo();
        EXPECT_EQ(info.get(JCAtIndexKey).numberType(), fnd::NumberType::UInt64);
        EXPECT_EQ(info.get(JCAtIndexKey).asUnsigned(), r.index);
        EXPECT_EQ(info.get(JCLineNumberKey).asUnsigned(), r.line);
    }
}

TEST(JSONDecoderNumbers, TypesFollowTheRange)
{
    // Integers take the signed kind while they fit: 9223372036854775807 is 2^63 - 1 and stays
    // signed, one more fits only unsigned. A fraction makes a double even when the value is whole,
    // as in 1.0.
    Outcome o = decode("[9223372036854775807, 9223372036854775808, -1, -0, 1.0, 7]");
    ASSERT_TRUE(o.value);
    const fnd::Value& a = *o.value;
    EXPECT_EQ(a.at(0).numberType(), fnd::NumberType::SInt64);
    EXPECT_EQ(a.at(1).numberType(), fnd::NumberType::UInt64);
    EXPECT_EQ(a.at(1).asUnsigned(), 9223372036854775808ull);
    EXPECT_EQ(a.at(2).numberType(), fnd::NumberType::SInt64);
    EXPECT_EQ(a.at(3).numberType(), fnd::NumberType::Double);
    // A signed integer cannot hold a minus on zero, hence the double. The sign bit is tested
    // because -0.0 and 0.0 compare equal.
    EXPECT_TRUE(std::signbit(a.at(3).asDouble()));
    EXPECT_EQ(a.at(4).numberType(), fnd::NumberType::Double);
    EXPECT_EQ(a.at(5).numberType(), fnd::NumberType::SInt64);
}

TEST(JSONDecoderValues, SharedBooleansAndNull)
{
    Outcome o = decode("{\"t\": true, \"f\": false, \"n\": null}");
    ASSERT_TRUE(o.value);
    EXPECT_TRUE(o.value->get("t").isBool() && o.value->get("t").asBool());
    EXPECT_TRUE(o.value->get("f").isBool() && !o.value->get("f").asBool());
    EXPECT_TRUE(o.value->get("n").isNull());
    // A null member must remain an entry of the dictionary, not be dropped.
    EXPECT_TRUE(o.value->contains("n"));
}

TEST(JSONDecoderUse, ErrorIsWrittenOnlyOnFailureAndTheDecoderIsReusable)
{
    JSONDecoder decoder;
    // Filled in advance, so that a success which wrote to the error or reset it would lose "kept".
    std::optional<fnd::Error> error = fnd::Error("kept", 7);
    std::string good = "[1]", bad = "[1,\n]";
    EXPECT_TRUE(decoder.objectWithUTF8String(good.data(), good.size(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "kept");
    EXPECT_FALSE(decoder.parseUTF8String(bad.data(), bad.size(), &error));
    EXPECT_EQ(error->userInfo().get(JCLineNumberKey).asUnsigned(), 2u);
    // Position and line start again for the next text.
    EXPECT_FALSE(decoder.parseJSONData(fnd::Data { '[', '}' }, &error));
    EXPECT_EQ(error->userInfo().get(JCLineNumberKey).asUnsigned(), 1u);
    EXPECT_EQ(error->userInfo().get(JCAtIndexKey).asUnsigned(), 1u);
    // Clearing the cache between texts must leave the decoder usable.
    decoder.clearCache();
    EXPECT_TRUE(decoder.objectWithData(fnd::Data { '{', '}' }));
    // Zero-length data is a reported failure, not an exception.
    EXPECT_FALSE(decoder.objectWithData(fnd::Data {}, &error));
    EXPECT_EQ(error->localizedDescription(), "Reached the end of the buffer.");
}

TEST(JSONDecoderUse, MisuseRaises)
{
    // Runs the body and returns the reason of the exception it raises. If nothing is raised, the
    // marker returned matches no expected reason, so the comparison fails.
    auto reason = [](auto&& body) -> std::string {
        try {
            body();
        } catch (const fnd::Exception& e) {
            EXPECT_EQ(e.name(), fnd::NSInvalidArgumentException);
            return e.reason();
        }
        return "<no exception>";
    };
    // Options are checked when the decoder is built, before there is a text: 16 and a word with
    // all bits set raise, while 15, the four low bits together, is accepted.
    EXPECT_EQ(reason([] { JSONDecoder decoder(16); }), "Invalid parse options.");
    EXPECT_EQ(reason([] { JSONDecoder::decoderWithParseOptions(0xFFFFFFFF); }), "Invalid parse options.");
    EXPECT_NO_THROW(JSONDecoder::decoderWithParseOptions(15));
    EXPECT_EQ(reason([] { JSONDecoder().objectWithUTF8String(nullptr, 3); }), "The string argument is NULL.");
}

TEST(JSONDecoderOneShot, StringsAndBuffers)
{
    std::optional<fnd::Value> fromString = objectFromJSONString(u"{\"k\": \"\u0416\"}");
    ASSERT_TRUE(fromString);
    // U+0416 goes in as one UTF-16 unit and comes out as the two UTF-8 bytes D0 96.
    EXPECT_EQ(fromString->get("k"), fnd::Value("\xd0\x96"));
    EXPECT_FALSE(fromString->isMutable());
    // A lone surrogate becomes "?" on the way to UTF-8.
    std::u16string lone = u"[\"a\"]";
    // A literal cannot spell a lone surrogate, so the 'a' at index 2, after '[' and the quote, is
    // overwritten instead.
    lone[2] = 0xD800;
    std::optional<fnd::Value> lossy = mutableObjectFromJSONString(lone);
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->at(0), fnd::Value("?"));
    EXPECT_TRUE(lossy->isMutable());

    std::optional<fnd::Error> error;
    // The same text fails with options 0 and passes once comments are allowed.
    EXPECT_FALSE(objectFromJSONStringWithParseOptions(u"[1] // c", 0, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(objectFromJSONStringWithParseOptions(u"[1] // c", JCParseFlagComments, &error));
    EXPECT_TRUE(mutableObjectFromJSONStringWithParseOptions(u"[1] x", JCParseFlagAllowTrailingText));
    EXPECT_TRUE(objectFromJSONData(fnd::Data { '[', ']' }));
    EXPECT_TRUE(mutableObjectFromJSONData(fnd::Data { '{', '}' })->isMutable());
    EXPECT_FALSE(objectFromJSONDataWithParseOptions(fnd::Data { '[' }, 0, &error));
    EXPECT_FALSE(mutableObjectFromJSONDataWithParseOptions(fnd::Data {}, 0, &error));
}
