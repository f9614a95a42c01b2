/*
 * Checks the tree of fnd values built from JSON text, and the status, error and partial tree left
 * when the text is bad or unfinished. Most tests feed a YAJLDocument, whole or in pieces, and read
 * its root afterwards. The yajl_JSON functions are tested on top of that: they raise on bad text
 * unless the caller passes somewhere to put the error. The last test hangs a delegate directly on
 * a YAJLParser to see how its exception travels.
 */
#include "util/json/yajl/YAJL.h"

#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "util/json/yajl/YAJLDocument.h"

using namespace lumentra;

namespace {

// A parse error's description goes on with lines that show the place in the input; the tables
// compare the reason alone. With no line break, find gives npos and substr returns the whole
// string.
std::string firstLine(const std::string& s)
{
    return s.substr(0, s.find('\n'));
}

// Holds the results by value, because the document they come from ends with the call to parse().
struct Outcome {
    YAJLParserStatus status;
    std::optional<fnd::Error> error;
    fnd::Value root;
};

// Feeds the text in one call and gives no sign that the input is over. That is why a bare "42"
// stays at InsufficientData in the table below while "42 " is OK.
Outcome parse(const std::string& text, unsigned options = 0)
{
    YAJLDocument document(options);
    Outcome o;
    o.status = document.parse(text.data(), text.size(), &o.error);
    o.root = document.root();
    return o;
}

// nested(2) is "[[]]". It is used on both sides of the 512-level limit.
std::string nested(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

} // namespace

TEST(YAJLDocumentTree, MembersOfEveryKind)
{
    Outcome o = parse(R"({"a": [1, 2.5, true, null, "x"]})");
    EXPECT_EQ(o.status, ParserStatusOK);
    EXPECT_FALSE(o.error);
    const fnd::Value& a = o.root.get("a");
    // Asserted, not just expected, since the lines below index up to element 4.
    ASSERT_EQ(a.count(), 5u);
    EXPECT_TRUE(a.at(0).isIntegerNumber());
    // A number without fraction or exponent is stored as a 64-bit signed integer, one with a
    // fraction as a double.
    EXPECT_EQ(a.at(0).numberType(), fnd::NumberType::SInt64);
    EXPECT_EQ(a.at(0).asInt(), 1);
    EXPECT_EQ(a.at(1).numberType(), fnd::NumberType::Double);
    EXPECT_EQ(a.at(1).asDouble(), 2.5);
    EXPECT_TRUE(a.at(2).isBool() && a.at(2).asBool());
    EXPECT_TRUE(a.at(3).isNull());
    EXPECT_EQ(a.at(4), fnd::Value("x"));
    EXPECT_TRUE(o.root.isMutable() && a.isMutable());
}

TEST(YAJLDocumentTree, RepeatedKeyKeepsTheLastValueAndNestingIsKept)
{
    // "after" follows a closed inner dictionary, so it lands in "o" only if the builder steps back
    // out to the right container.
    Outcome o = parse(R"({"k": 1, "k": 2, "o": {"i": {"j": []}, "after": "x"}})");
    EXPECT_EQ(o.root.get("k").asInt(), 2);
    EXPECT_EQ(o.root.get("o").get("after"), fnd::Value("x"));
    EXPECT_TRUE(o.root.get("o").get("i").get("j").isArray());
}

// Every chunking of a text gives the same tree and ends OK; before the end the status is InsufficientData.
TEST(YAJLDocumentChunks, AnySplitGivesTheSameTree)
{
    const std::string text
        = R"({"name": "\u0416\u0438\u0437\u043d\u044c 😀", "n": [123456789012, -7.25e-3, {"t": true}]})";
    fnd::Value whole = parse(text).root;
    // Runs from 1 to size - 1, so neither piece is empty and the first one lacks at least the
    // closing brace. That makes InsufficientData the right answer at every split.
    for (size_t split = 1; split < text.size(); ++split) {
        SCOPED_TRACE(split);
        YAJLDocument document;
        std::optional<fnd::Error> error;
        EXPECT_EQ(document.parse(text.data(), split, &error), ParserStatusInsufficientData);
        // Goes on in the same document: the parser must have kept its half-read token and its open
        // containers from the first call.
        EXPECT_EQ(document.parse(text.data() + split, text.size() - split, &error), ParserStatusOK);
        EXPECT_FALSE(error);
        EXPECT_EQ(document.root(), whole);
    }
}

TEST(YAJLDocumentStatus, StartsAtNone)
{
    YAJLDocument document;
    // None means that parse has not been called yet; parsing an empty text already moves the
    // status to InsufficientData.
    EXPECT_EQ(document.parserStatus(), ParserStatusNone);
    EXPECT_TRUE(document.root().isNull());
}

// The outcome of each text: status, error code and description (its first line), value key, and the root built.
TEST(YAJLParserInput, BadAndBorderlineTexts)
{
    const std::string deep513 = nested(513);
    // The root keeps what was complete before the stop: "[1,]" leaves (1), and "[1, [2" also
    // leaves (1), since the inner array was not closed. A scalar at the top level parses but
    // builds no root. 9223372036854775807 is the largest signed 64-bit integer; one more turns
    // into a double, or into an overflow error with ParseStrictIntegers. 1e999 is too large for a
    // double and fails with or without that option, while the tiny 1e-310 still fits.
    struct Row {
        std::string text;
        unsigned options;
        YAJLParserStatus status;
        long code; // 0: no error
        std::string message;
        const char* valueKey; // nullptr: none
        const char* root; // the root's description, "" for none
    } rows[] = {
        { "", 0, ParserStatusInsufficientData, 0, "", nullptr, "" },
        { " \n\t", 0, ParserStatusInsufficientData, 0, "", nullptr, "" },
        { "true", 0, ParserStatusOK, 0, "", nullptr, "" },
        { "42", 0, ParserStatusInsufficientData, 0, "", nullptr, "" }, // a number could still go on
        { "42 ", 0, ParserStatusOK, 0, "", nullptr, "" },
        { "\"s\"", 0, ParserStatusOK, 0, "", nullptr, "" },
        { "{\"a\":1,", 0, ParserStatusInsufficientData, 0, "", nullptr, "{a = 1; }" },
        { "[1, [2", 0, ParserStatusInsufficientData, 0, "", nullptr, "(1)" },
        { "[1,]", 0, ParserStatusError, 3, "parse error: unallowed token at this point in JSON text", nullptr, "(1)" },
        { "[01]", 0, ParserStatusError, 3, "parse error: after array element, I expect ',' or ']'", nullptr, "(0)" },
        { "[1] [2]", 0, ParserStatusError, 3, "parse error: trailing garbage", nullptr, "(1)" },
        { "[\"\\x\"]", 0, ParserStatusError, 3,
            "lexical error: inside a string, '\\' occurs before a character which it may not.", nullptr, "()" },
        { "[\"a\x01\"]", 0, ParserStatusError, 3, "lexical error: invalid character inside string.", nullptr, "()" },
        { "[\"\\udc00\"]", 0, ParserStatusError, 3, "lexical error: invalid bytes in UTF8 string.", nullptr, "()" },
        { "[\"\\ud800\"]", 0, ParserStatusOK, 0, "", nullptr, "(?)" }, // the library's own stand-in
        // The library joins a high surrogate with whatever escape follows; that is its decoding, kept as it is.
        { "[\"\\ud83d\\u0041\"]", 0, ParserStatusOK, 0, "", nullptr, "(\xf0\x9f\x91\x81)" },
        { "[\"\\ud83d\\ude00\"]", 0, ParserStatusOK, 0, "", nullptr, "(\xf0\x9f\x98\x80)" },
        { "[\"\xff\"]", 0, ParserStatusError, 3, "lexical error: invalid bytes in UTF8 string.", nullptr, "()" },
        { "[\"\xff\"]", ParseCheckUTF8, ParserStatusError, 3, "lexical error: invalid bytes in UTF8 string.", nullptr,
            "()" },
        { "[\"\xed\xa0\x80\"]", ParseCheckUTF8, ParserStatusError, 3, "lexical error: invalid bytes in UTF8 string.",
            nullptr, "()" },
        { "{\"\xc0\x80\":1}", 0, ParserStatusError, 3, "lexical error: invalid bytes in UTF8 string.", nullptr, "{}" },
        { "[9223372036854775807]", 0, ParserStatusOK, 0, "", nullptr, "(9223372036854775807)" },
        { "[9223372036854775808]", 0, ParserStatusOK, 0, "", nullptr, "(9.22337e+18)" },
        { "[9223372036854775808]", ParseStrictIntegers, ParserStatusError, YAJLErrorCodeIntegerOverflow,
            "integer overflow on '9223372036854775808'", "9223372036854775808", "()" },
        { "[-9223372036854775809]", ParseStrictIntegers, ParserStatusError, YAJLErrorCodeIntegerOverflow,
            "integer overflow on '-9223372036854775809'", "-9223372036854775809", "()" },
        { "[18446744073709551616]", 0, ParserStatusOK, 0, "", nullptr, "(1.84467e+19)" },
        { "[1e999]", 0, ParserStatusError, YAJLErrorCodeDoubleOverflow, "double overflow on '1e999'", "1e999", "()" },
        { "[-1e999]", ParseStrictIntegers, ParserStatusError, YAJLErrorCodeDoubleOverflow,
            "double overflow on '-1e999'", "-1e999", "()" },
        { "[1e-310]", 0, ParserStatusOK, 0, "", nullptr, "(1e-310)" },
        { "[-0]", 0, ParserStatusOK, 0, "", nullptr, "(0)" },
        { "[1 /* note */]", 0, ParserStatusError, 3,
            "lexical error: probable comment found in input text, comments are "
            "not enabled.",
            nullptr, "(1)" },
        { "[1 /* note */]", ParseAllowComments, ParserStatusOK, 0, "", nullptr, "(1)" },
        { nested(512), 0, ParserStatusOK, 0, "", nullptr, "(((" },
        { deep513, 0, ParserStatusError, 3, "parse error: nesting deeper than 512 levels", nullptr, "()" },
        { std::string(100000, '['), 0, ParserStatusError, 3, "parse error: nesting deeper than 512 levels", nullptr,
            "()" },
    };
    for (const Row& r : rows) {
        // Cut to 40 characters because one row is 100000 brackets long.
        SCOPED_TRACE(r.text.substr(0, 40) + " options " + std::to_string(r.options));
        Outcome o = parse(r.text, r.options);
        EXPECT_EQ(o.status, r.status);
        ASSERT_EQ(o.error.has_value(), r.code != 0);
        if (o.error) {
            EXPECT_EQ(o.error->domain(), YAJLErrorDomain);
            EXPECT_EQ(o.error->code(), r.code);
            EXPECT_EQ(firstLine(o.error->localizedDescription()), r.message);
            // The key is present for number overflows, where it carries the number as written;
            // other errors leave it out and find returns null.
            const fnd::Value* valueKey = o.error->userInfo().find(YAJLParserValueKey);
            EXPECT_EQ(valueKey ? valueKey->asString() : "<none>", r.valueKey ? r.valueKey : "<none>");
        }
        std::string root = o.root.isNull() ? "" : o.root.description();
        // The row's root is a prefix, which lets "(((" stand for 512 nested arrays.
        EXPECT_EQ(root.substr(0, std::string(r.root).size()), r.root);
        // An empty prefix matches every root, so the line above proves nothing for rows that
        // expect none. This one does.
        EXPECT_EQ(root.empty(), std::string(r.root).empty());
    }
}

// The library's verbose text: the reason, then the text around the error with a marker.
TEST(YAJLParserInput, ParseErrorDescriptionShowsWhere)
{
    // The bare x is no JSON token, so the error falls in the middle of the text and the excerpt
    // can show both sides of it.
    Outcome o = parse("[1, 2, x]");
    ASSERT_TRUE(o.error);
    EXPECT_NE(o.error->localizedDescription().find("[1, 2, x]"), std::string::npos);
    EXPECT_NE(o.error->localizedDescription().find("(right here) ------^"), std::string::npos);
}

TEST(YAJLCategory, ParsesTextsAndBuffersAlikeAndRaisesOnBadJSON)
{
    // The member named "error" is ordinary data and must not be taken for a failure.
    const std::string text = R"({"ok": 1, "error": "none"})";
    std::optional<fnd::Value> fromText = yajl_JSON(fnd::Value(text));
    std::optional<fnd::Value> fromData = yajl_JSON(fnd::Value::data(text.data(), text.size()));
    ASSERT_TRUE(fromText && fromData);
    EXPECT_EQ(*fromText, *fromData);
    EXPECT_EQ(fromText->get("ok").asInt(), 1);

    // Valid or unfinished scalars build no container, so the result is empty, without an
    // exception.
    EXPECT_FALSE(yajl_JSON(fnd::Value("true")));
    EXPECT_FALSE(yajl_JSON(fnd::Value("42")));
    // Text that just stops is not an error either: the part built so far is returned.
    std::optional<fnd::Value> partial = yajl_JSON(fnd::Value("{\"a\":1,"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->get("a").asInt(), 1);

    try {
        yajl_JSON(fnd::Value("[1,]"));
        // Reached if the call returns normally; without it the test would pass when nothing is
        // raised.
        ADD_FAILURE() << "no exception";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), YAJLParserException);
        EXPECT_EQ(firstLine(e.reason()), "parse error: unallowed token at this point in JSON text");
    }
    try {
        // A number is neither text nor data, so it is refused before any parsing, under a
        // different exception name that callers can tell from bad JSON.
        yajl_JSON(fnd::Value::integer(42));
        ADD_FAILURE() << "no exception";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.name(), YAJLParsingUnsupportedException);
        EXPECT_EQ(e.reason(), "Object of type (NSNumber) must implement dataUsingEncoding: to be parsed");
    }
}

TEST(YAJLCategory, ErrorOutParameterReceivesTheErrorAndThePartialRoot)
{
    // Starts out holding an old error, so the test can see it replaced by the overflow and later
    // cleared by a good parse.
    std::optional<fnd::Error> error = fnd::Error("stale", 1);
    // With a place for the error, bad text does not raise: the two numbers before 1e999 come back
    // as the root.
    std::optional<fnd::Value> root = yajl_JSONWithOptions(fnd::Value("[1, 2, 1e999]"), 0, &error);
    ASSERT_TRUE(root && error);
    EXPECT_EQ(root->count(), 2u);
    EXPECT_EQ(error->code(), YAJLErrorCodeDoubleOverflow);
    yajl_JSON(fnd::Value("[]"), &error);
    EXPECT_FALSE(error);
}

namespace {
// A delegate that fails: its exception must come out of parse, not through the library.
class Refusing final : public YAJLParserDelegate {
public:
    void parserDidStartDictionary(YAJLParser&) override { }
    void parserDidEndDictionary(YAJLParser&) override { }
    void parserDidStartArray(YAJLParser&) override { }
    void parserDidEndArray(YAJLParser&) override { }
    void parserDidMapKey(YAJLParser&, std::string) override { }
    // In "[1]" the start of the array passes quietly and the number throws, so the exception
    // starts while the library is in the middle of its work.
    void parserDidAdd(YAJLParser&, fnd::Value) override { throw std::runtime_error("refused"); }
};
} // namespace

TEST(YAJLParserEvents, DelegateExceptionIsRethrownAfterTheLibraryReturns)
{
    YAJLParser parser;
    Refusing refusing;
    parser.setDelegate(&refusing);
    // Checking for the exact type shows that the exception comes out as it was thrown, not turned
    // into a parser error.
    EXPECT_THROW(parser.parse(fnd::Data { '[', '1', ']' }), std::runtime_error);
}
