/*
 * Pins down what the regex calls answer for splitting, matching, replacing and building
 * dictionaries, and how they fail. Most of it is a table of small calls whose results, or the
 * exceptions they throw, are turned into text and compared with an expected string. The remaining
 * tests cover what such a string cannot show well: the details in error objects, texts changed in
 * place between calls, and the forms that take a block. Throughout, a pattern that does not
 * compile is reported by the return value, while misuse and errors during matching raise an
 * exception.
 */
#include "engine/regex/RegexLayer.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <unicode/utypes.h>

#include "engine/regex/RegexOp.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

using namespace lumentra;

namespace {

// The patterns the style-sheet reader uses.
const char16_t* const kSelectorPattern = u"([\\@\\w\\d\\-]*)?(?:\\.([\\w\\d\\-]*))?(?:\\#([\\w\\d\\-]*))?";
// At least one space is needed before the opening brace, which is why "p{color:red}" does not
// match. The lazy groups leave the spaces around the selector and the body outside the captures.
const char16_t* const kRuleLinePattern = u"^\\s*(.+?)\\s+\\{\\s*(.*?)\\s*\\}\\s*$";
const char16_t* const kCommentPattern = u"\\/\\*.*\\*\\/";

std::string quoteText(const std::u16string& s)
{
    return "\"" + fnd::toUtf8(s) + "\"";
}

std::string render(const RXLStringArray& strings)
{
    std::string out = "[";
    for (size_t i = 0; i < strings.size(); ++i) out += (i ? "," : "") + quoteText(strings[i]);
    return out + "]";
}

// Keeps apart two answers that are easy to confuse: "nil" for no result at all, as with a pattern
// that does not compile, and "[]" for a valid pattern that produced nothing.
std::string render(const std::optional<RXLStringArray>& strings)
{
    return strings ? render(*strings) : "nil";
}

std::string render(const std::optional<RXLCaptureComponents>& groups)
{
    if (!groups) return "nil";
    std::string out = "[";
    for (size_t i = 0; i < groups->size(); ++i) out += (i ? "," : "") + render((*groups)[i]);
    return out + "]";
}

// A replacement renders as its count and the receiver afterwards.
std::string replaced(std::u16string subject, RXLStringArg regex, RXLStringArg replacement)
{
    // The subject was passed by value, so the change stays in this copy and the caller's text is
    // not touched. The count is -1 when the pattern does not compile.
    const long count = replaceOccurrencesOfRegex(subject, regex, replacement);
    return std::to_string(count) + " " + quoteText(subject);
}

// Turns an exception of the foundation into "name: reason", so that one expected string can stand
// for either an answer or a failure. Other exceptions pass through.
std::string attempt(const std::function<std::string()>& run)
{
    try {
        return run();
    } catch (const fnd::Exception& e) {
        return e.name() + ": " + e.reason();
    }
}

// Calls the common routine directly, for the misuse that the typed entry points cannot express.
std::string performed(uint32_t code, const std::u16string* subject, const fnd::Range* range)
{
    RXLOp op;
    // The exception messages are built from this caller: the kind gives the "-" before the
    // bracket, and the names give the class and method inside it.
    op.caller = { RXLCaller::Kind::Instance, "NSString", "componentsSeparatedByRegex:" };
    op.code = code;
    op.regex = u",";
    op.matchString = subject;
    op.matchRange = range;
    rxl_performRegexOp(op);
    // Returned when nothing was thrown, so a missing exception shows up as a mismatch in the
    // table.
    return "no exception";
}

// Named objects because performed() takes addresses, which literals and temporaries could not
// give.
const std::u16string kAbc = u"abc";
const fnd::Range kWhole = RXLWholeRange;

struct Case {
    const char* what;
    // The call is stored rather than made here, so it runs inside attempt() during the test and
    // its exception can be caught.
    std::function<std::string()> run;
    const char* expected;
};

// Splitting keeps empty pieces at the start and in the middle but drops them at the end: ",a"
// gives "" and "a", while "a,,", gives just "a". Captures of the separator are added between the
// pieces, as an empty string when the group took no part. A pattern that can match nothing still
// moves forward: "x*" matches "ab" at 0, 1 and 2, so replacing with "-" gives "-a-b-" and a count
// of 3. A replacement that names a group the pattern lacks raises an exception, while one with a
// valid reference such as "$1" inserts the capture.
const Case kCases[] = {
    // Splitting.
    { "split of the empty string", [] { return render(componentsSeparatedByRegex(u"", u",")); }, "[]" },
    { "split without a separator", [] { return render(componentsSeparatedByRegex(u"abc", u",")); }, "[\"abc\"]" },
    { "two separators in a row", [] { return render(componentsSeparatedByRegex(u"a,,b", u",")); },
        "[\"a\",\"\",\"b\"]" },
    { "separator at the start", [] { return render(componentsSeparatedByRegex(u",a", u",")); }, "[\"\",\"a\"]" },
    { "separators at the end", [] { return render(componentsSeparatedByRegex(u"a,,", u",")); }, "[\"a\"]" },
    { "nothing but a separator", [] { return render(componentsSeparatedByRegex(u",", u",")); }, "[]" },
    { "split with a capture group", [] { return render(componentsSeparatedByRegex(u"a1b2c", u"(\\d)")); },
        "[\"a\",\"1\",\"b\",\"2\",\"c\"]" },
    { "split with a group that took no part", [] { return render(componentsSeparatedByRegex(u"a-b", u"(x)?-")); },
        "[\"a\",\"\",\"b\"]" },
    { "split by a pattern matching the empty string", [] { return render(componentsSeparatedByRegex(u"abc", u"x*")); },
        "[\"a\",\"b\",\"c\"]" },
    { "selector list", [] { return render(componentsSeparatedByRegex(u"h1 , h2,h3", u"\\s*,\\s*")); },
        "[\"h1\",\"h2\",\"h3\"]" },
    { "declaration", [] { return render(componentsSeparatedByRegex(u"color : red", u"\\s*\\:\\s*")); },
        "[\"color\",\"red\"]" },
    { "split within a range",
        [] {
            // Three characters from 2 are "b,c"; the text outside the range adds no pieces.
            return render(componentsSeparatedByRegex(u"a,b,c,d", u",", fnd::Range { 2, 3 }));
        },
        "[\"b\",\"c\"]" },
    { "an empty pattern does not compile", [] { return render(componentsSeparatedByRegex(u"abc", u"")); }, "nil" },
    { "split by a pattern that does not compile", [] { return render(componentsSeparatedByRegex(u"a(b", u"(")); },
        "nil" },

    // Matching with captures.
    { "selector pattern with its trailing empty match",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"p.note", kSelectorPattern)); },
        "[[\"p.note\",\"p\",\"note\",\"\"],[\"\",\"\",\"\",\"\"]]" },
    { "selector pattern on an id",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"#main", kSelectorPattern)); },
        "[[\"#main\",\"\",\"\",\"main\"],[\"\",\"\",\"\",\"\"]]" },
    { "rule-line pattern on a line without braces",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"no braces here", kRuleLinePattern)); }, "[]" },
    { "rule-line pattern on a rule",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"  p  {  color: red ;  }", kRuleLinePattern)); },
        "[[\"  p  {  color: red ;  }\",\"p\",\"color: red ;\"]]" },
    { "rule-line pattern without space before the brace",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"p{color:red}", kRuleLinePattern)); }, "[]" },
    { "a pattern matching the empty string ends its pass",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"ab", u"x*")); }, "[[\"\"],[\"\"],[\"\"]]" },
    { "captures of a pattern that does not compile",
        [] { return render(arrayOfCaptureComponentsMatchedByRegex(u"abc", u"[a")); }, "nil" },
    { "first match's captures", [] { return render(captureComponentsMatchedByRegex(u"k=v; x=y", u"(\\w)=(\\w)")); },
        "[\"k=v\",\"k\",\"v\"]" },
    { "one capture of every match", [] { return render(componentsMatchedByRegex(u"k=v; x=y", u"(\\w)=(\\w)", 2L)); },
        "[\"v\",\"y\"]" },
    { "range of a capture",
        [] {
            // In "xx k=v" the second capture is the v at 5. Locations count from the start of the
            // subject, not from the start of the match at 3.
            const fnd::Range r = rangeOfRegex(u"xx k=v", u"(\\w)=(\\w)", 2L);
            return std::to_string(r.location) + "," + std::to_string(r.length);
        },
        "5,1" },
    { "no match is not found", [] { return std::to_string(rangeOfRegex(u"abc", u"z").location); }, "2147483647" },
    { "text of the first match", [] { return fnd::toUtf8(stringByMatching(u"one two", u"\\w+$").value_or(u"nil")); },
        "two" },

    // Replacing in place.
    { "greedy comment removal on one line", [] { return replaced(u"a/*x*/b/*y*/c", kCommentPattern, u""); },
        "1 \"ac\"" },
    { "replace answers its count", [] { return replaced(u"banana", u"a", u"X"); }, "3 \"bXnXnX\"" },
    { "replace with a capture", [] { return replaced(u"banana", u"(a)", u"[$1]"); }, "3 \"b[a]n[a]n[a]\"" },
    { "replace with no match leaves the receiver", [] { return replaced(u"banana", u"z", u"X"); }, "0 \"banana\"" },
    { "replace with a pattern that does not compile", [] { return replaced(u"banana", u"(", u"X"); }, "-1 \"banana\"" },
    { "replace with a pattern matching the empty string", [] { return replaced(u"ab", u"x*", u"-"); }, "3 \"-a-b-\"" },
    { "replace growing past the first buffer", [] { return replaced(u"aaaa", u"a", u"0123456789"); },
        "4 \"0123456789012345678901234567890123456789\"" },
    { "copying replace within a range",
        [] {
            // The result holds the replaced range alone, so the two outer letters are missing:
            // "bb" and not "abba".
            return fnd::toUtf8(*stringByReplacingOccurrencesOfRegex(u"aaaa", u"a", u"b", fnd::Range { 1, 2 }));
        },
        "bb" },

    // Failure handling: names and reasons.
    { "nil pattern", [] { return render(componentsSeparatedByRegex(kAbc, nullptr)); },
        "NSInvalidArgumentException: *** -[NSString componentsSeparatedByRegex:]: The regular expression argument is "
        "NULL." },
    { "nil pattern of a class method", [] { return std::to_string(captureCountForRegex(nullptr)); },
        "NSInvalidArgumentException: *** +[NSString captureCountForRegex:]: The regular expression argument is "
        "NULL." },
    { "nil subject", [] { return performed(RXLSplitOp, nullptr, &kWhole); },
        "NSInternalInconsistencyException: *** -[NSString componentsSeparatedByRegex:]: The match string argument "
        "is NULL." },
    { "nil range", [] { return performed(RXLSplitOp, &kAbc, nullptr); },
        "NSInternalInconsistencyException: *** -[NSString componentsSeparatedByRegex:]: The match range argument is "
        "NULL." },
    { "nil replacement", [] { return replaced(u"abc", u"a", nullptr); },
        "NSInvalidArgumentException: *** -[NSMutableString replaceOccurrencesOfRegex:withString:]: The replacement "
        "string argument is NULL." },
    { "nil keys",
        [] {
            // The captures are valid and the count is 1, which leaves the missing keys as the one
            // thing to complain about; the next case turns this round.
            const int captures[] = { 0 };
            dictionaryByMatchingRegex(kAbc, u"a", RXLNoOptions, kWhole, nullptr, nullptr, captures, 1);
            return std::string("no exception");
        },
        "NSInvalidArgumentException: *** -[NSString "
        "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The keys argument is NULL." },
    { "nil captures",
        [] {
            const RXLStringArg keys[] = { u"k" };
            arrayOfDictionariesByMatchingRegex(kAbc, u"a", RXLNoOptions, kWhole, nullptr, keys, nullptr, 1);
            return std::string("no exception");
        },
        "NSInvalidArgumentException: *** -[NSString "
        "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The captures argument "
        "is NULL." },
    { "range beyond the subject",
        [] {
            // The range would end at 7 in a text of 3 characters.
            return render(componentsSeparatedByRegex(kAbc, u"b", fnd::Range { 2, 5 }));
        },
        "NSRangeException: *** -[NSString componentsSeparatedByRegex:range:]: Range or index out of bounds." },
    { "range beyond the subject with a pattern that does not compile",
        [] {
            // A location of 4 is out of bounds for 3 characters even with length 0. The range is
            // checked before the pattern is compiled, otherwise the broken pattern would give
            // "nil" here.
            return render(componentsSeparatedByRegex(kAbc, u"(", fnd::Range { 4, 0 }));
        },
        "NSRangeException: *** -[NSString componentsSeparatedByRegex:range:]: Range or index out of bounds." },
    { "capture the pattern does not have", [] { return std::to_string(rangeOfRegex(kAbc, u"(a)", 2L).location); },
        "NSInvalidArgumentException: *** -[NSString rangeOfRegex:capture:]: The capture argument is not valid." },
    { "nil capture key",
        [] {
            // The second key is missing, and the message counts from one: "key 2 of 2". Both
            // captures are 0, the whole match, which is valid for any pattern.
            const RXLStringArg keys[] = { u"k", nullptr };
            const int captures[] = { 0, 0 };
            dictionaryByMatchingRegex(kAbc, u"a", RXLNoOptions, kWhole, nullptr, keys, captures, 2);
            return std::string("no exception");
        },
        "NSInvalidArgumentException: *** -[NSString "
        "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:]: The capture key (key 2 of 2) is "
        "NULL." },
    { "capture key with a capture the pattern does not have",
        [] {
            // The pattern has one group, so capture 3 does not exist. The message gives the
            // capture number as well as its place in the list, "capture 1 of 1".
            dictionaryByMatchingRegex(kAbc, u"(a)", { { u"v", 3 } });
            return std::string("no exception");
        },
        "NSInvalidArgumentException: *** -[NSString dictionaryByMatchingRegex:withKeysAndCaptures:]: The capture "
        "argument 3 (capture 1 of 1) for key 'v' is not valid." },
    { "unknown operation code", [] { return performed(9, &kAbc, &kWhole); },
        "NSInternalInconsistencyException: Unknown regexOp code." },
    { "a search backtracking without end gives up",
        [] { return render(componentsSeparatedByRegex(std::u16string(40, u'a'), u"(a+)+b")); },
        "RXLICURegexException: *** -[NSString componentsSeparatedByRegex:]: ICU regular expression error #66322, "
        "U_REGEX_TIME_OUT." },
    { "ICU error while replacing", [] { return replaced(u"abc", u"a", u"$9"); },
        "RXLICURegexException: *** -[NSMutableString replaceOccurrencesOfRegex:withString:]: ICU regular expression "
        "error #8, U_INDEX_OUTOFBOUNDS_ERROR." },
};

class RegexLayerCases : public ::testing::Test {
protected:
    // Many cases fail on purpose, so logging is switched off while they run and set to Info
    // afterwards for the tests that follow.
    void SetUp() override { fnd::setLogLevel(fnd::LogLevel::Off); }
    void TearDown() override { fnd::setLogLevel(fnd::LogLevel::Info); }
};

} // namespace

TEST_F(RegexLayerCases, AnswerAsTheStyleSheetReaderNeeds)
{
    for (const Case& c : kCases) {
        // Names the case in a failure message; as the check below does not end the test, the
        // remaining cases still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(attempt(c.run), c.expected);
    }
}

TEST(RegexLayerErrors, UncompilablePatternFillsTheErrorWithWhereItFailed)
{
    fnd::Error error;
    // A pattern that does not compile gives an empty optional and fills the error passed in,
    // without an exception.
    EXPECT_FALSE(componentsSeparatedByRegex(u"abc", u"a(b", RXLNoOptions, RXLWholeRange, &error));
    EXPECT_EQ(error.domain(), "RXLICURegexErrorDomain");
    EXPECT_EQ(error.code(), U_REGEX_MISMATCHED_PAREN);
    const fnd::Value& info = error.userInfo();
    EXPECT_EQ(info.get("NSLocalizedDescription").asString(), "There was an error compiling the regular expression.");
    EXPECT_EQ(info.get("RXLICURegexRegex").asString(), "a(b");
    EXPECT_EQ(info.get("RXLICURegexErrorName").asString(), "U_REGEX_MISMATCHED_PAREN");
    EXPECT_TRUE(info.contains("RXLICURegexLine"));
    // The two contexts are the parts of the pattern before and after the point of failure. Joining
    // them must give back the whole pattern; where exactly ICU splits it is left open, as is the
    // column in the reason below.
    EXPECT_EQ(info.get("RXLICURegexPreContext").asString() + info.get("RXLICURegexPostContext").asString(), "a(b");
    EXPECT_TRUE(fnd::hasPrefix(info.get("NSLocalizedFailureReason").asString(),
        "The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column "));

    // Zero is a valid count for a pattern without groups, so failure needs the separate value -1.
    EXPECT_EQ(captureCountForRegex(u"[", RXLNoOptions, &error), -1);
    EXPECT_FALSE(isRegexValid(u"*"));
    EXPECT_TRUE(isRegexValid(u"(a)(b)"));
    EXPECT_EQ(captureCount(u"(a)(b)"), 2);
}

TEST(RegexLayerErrors, IcuFailureCarriesTheOperationInItsUserInfo)
{
    std::u16string subject = u"abc";
    try {
        // The pattern has no groups, so "$7" fails only once the replacement is carried out, after
        // the pattern has compiled and matched.
        replaceOccurrencesOfRegex(subject, u"b", u"$7");
        FAIL() << "no exception";
    } catch (const fnd::Exception& e) {
        EXPECT_EQ(e.userInfo().get("RXLICURegexRegex").asString(), "b");
        EXPECT_EQ(e.userInfo().get("RXLICURegexSubjectString").asString(), "abc");
        // No range was given, and the exception reports the whole subject with its real length.
        EXPECT_EQ(e.userInfo().get("RXLICURegexSubjectRange").asString(), "{0, 3}");
        EXPECT_EQ(e.userInfo().get("RXLICURegexReplacementString").asString(), "$7");
        EXPECT_EQ(e.userInfo().get("RXLICURegexErrorName").asString(), "U_INDEX_OUTOFBOUNDS_ERROR");
    }
    // The failed replacement must leave the receiver as it was, with no partial result in it.
    EXPECT_EQ(subject, u"abc");
}

// The cache keeps its own copies: a string changed in place is matched as what it now holds.
TEST(RegexLayerSubjects, TextChangedInPlaceIsNeverMatchedAsTheOldText)
{
    std::u16string subject = u"aaaa";
    EXPECT_EQ(rangeOfRegex(subject, u"b").location, fnd::NSNotFound);
    // Changes one character without changing the length of the string, so a cache that recognised
    // a text by its address and length alone would still answer "not found".
    subject[2] = u'b';
    EXPECT_EQ(rangeOfRegex(subject, u"b"), (fnd::Range { 2, 1 }));

    // The same check for the pattern: "a+" becomes "b+" in the same string object, and the
    // compiled form of the old pattern must not be used for it.
    std::u16string pattern = u"a+";
    EXPECT_EQ(rangeOfRegex(u"xbbb", pattern), fnd::Range::notFound());
    pattern[0] = u'b';
    EXPECT_EQ(rangeOfRegex(u"xbbb", pattern), (fnd::Range { 1, 3 }));
}

TEST(RegexLayerSubjects, ReplacingInPlaceThenMatchingSeesTheNewText)
{
    std::u16string subject = u"one two";
    EXPECT_EQ(render(componentsSeparatedByRegex(subject, u" ")), "[\"one\",\"two\"]");
    // Both letters o are replaced, so the text goes from "one two" to "0ne tw0", and the split
    // after it must see the new letters.
    EXPECT_EQ(replaceOccurrencesOfRegex(subject, u"o", u"0"), 2);
    EXPECT_EQ(render(componentsSeparatedByRegex(subject, u" ")), "[\"0ne\",\"tw0\"]");
    // Dropping the cached data for a subject must not affect later matching on it.
    flushCachedRegexData(subject);
    EXPECT_EQ(rangeOfRegex(subject, u"tw"), (fnd::Range { 4, 2 }));
}

TEST(RegexLayerDictionaries, KeysReceiveTheirCaptures)
{
    // Capture 3 belongs to the optional group (x)?, which takes no part in these matches. Its key
    // is still present, with an empty string as value.
    const RXLKeysAndCaptures keys = { { u"name", 1 }, { u"value", 2 }, { u"missing", 3 } };
    const auto first = dictionaryByMatchingRegex(u"a=1, b=2", u"(\\w)=(\\d)(x)?", keys);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (RXLDictionary { { u"name", u"a" }, { u"value", u"1" }, { u"missing", u"" } }));

    const auto all = arrayOfDictionariesByMatchingRegex(u"a=1, b=2", u"(\\w)=(\\d)(x)?", keys);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1].at(u"name"), u"b");
    // With a valid pattern and no match the answer is an empty dictionary, not an empty optional.
    EXPECT_EQ(dictionaryByMatchingRegex(u"zzz", u"(\\w)=(\\d)", { { u"k", 1 } }), RXLDictionary());
}

TEST(RegexLayerBlocks, EnumerationsAgreeWithTheArrayForms)
{
    const std::u16string subject = u"a1b22c,";
    RXLCaptureComponents matches;
    // The block receives the whole match followed by its captures. In "a1b22c," these are "1",
    // "1", "" and then "22", "2", "2", the same rows that the array form returns.
    EXPECT_TRUE(enumerateStringsMatchedByRegex(subject, u"(\\d)(\\d)?",
        [&](const RXLStringArray& strings, const auto&, bool&) { matches.push_back(strings); }));
    EXPECT_EQ(render(std::optional(matches)), render(arrayOfCaptureComponentsMatchedByRegex(subject, u"(\\d)(\\d)?")));

    RXLStringArray pieces;
    EXPECT_TRUE(enumerateStringsSeparatedByRegex(
        subject, u"[\\d,]+", [&](const RXLStringArray& strings, const auto&, bool&) { pieces.push_back(strings[0]); }));
    EXPECT_EQ(render(pieces), render(componentsSeparatedByRegex(subject, u"[\\d,]+")));

    // The subject has six word characters, but setting `stop` on the second call ends the
    // enumeration after two. Stopping early still counts as success; a pattern that does not
    // compile returns false.
    int calls = 0;
    EXPECT_TRUE(enumerateStringsMatchedByRegex(
        subject, u"\\w", [&](const auto&, const auto&, bool& stop) { stop = ++calls == 2; }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(enumerateStringsMatchedByRegex(subject, u"(", [](const auto&, const auto&, bool&) {}));
}

TEST(RegexLayerBlocks, ReplacementBlocksMayUseTheLayerThemselves)
{
    std::u16string subject = u"x-1 y-22";
    // The block's result replaces the match. For "x-1" at 0 the digit becomes "#", followed by the
    // letter and the location: "#x0". For "y-22" at 4 the result is "##y4".
    const long count = replaceOccurrencesOfRegex(
        subject, u"(\\w)-(\\d+)", [](const RXLStringArray& strings, const std::vector<fnd::Range>& ranges, bool&) {
            // Runs without the cache lock: a nested operation must not deadlock.
            return *stringByReplacingOccurrencesOfRegex(strings[2], u"\\d", u"#") + strings[1]
                + fnd::toUtf16(std::to_string(ranges[0].location));
        });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(subject, u"#x0 ##y4");

    std::u16string untouched = u"abc";
    // Without a match the count is 0, not the -1 of a pattern that does not compile, and the text
    // stays as it was.
    EXPECT_EQ(replaceOccurrencesOfRegex(untouched, u"z", [](const auto&, const auto&, bool&) { return u"?"; }), 0);
    EXPECT_EQ(untouched, u"abc");
}
