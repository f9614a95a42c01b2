/*
 * Exercises the regex wrapper on small fixed texts: matching, compile errors, replacement,
 * enumeration, locale and descriptions. Most tests build a regex through one helper that reports a
 * pattern that fails, and several repeat the question through the px_ functions, which take the
 * pattern as text. Enumerations are flattened into tagged strings, so that a whole run of segments
 * compares as one vector. The process and thread locale are the only state a test changes, and it
 * puts them back.
 */
#include "util/regex/PXRegex.h"

#include <clocale>
#include <locale.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/regex/PXRegexAdditions.h"
#include "util/regex/PXRegexEnumerator.h"

using namespace lumentra;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using Groups = std::vector<std::optional<std::string>>;

// A failed compile is reported but null is still returned, since gtest's fatal assertions need a
// void function. Callers dereference the result at once, so pass only patterns that compile.
std::shared_ptr<PXRegex> compile(std::string_view pattern, unsigned options = PXRegexOptionsNone)
{
    auto regex = PXRegex::regexWithPattern(pattern, options);
    EXPECT_TRUE(regex) << pattern;
    return regex;
}

// Each segment as "m:text" or "-:text".
std::vector<std::string> segments(const PXRegex& regex, std::string_view text, bool treatStart = false)
{
    auto enumerator = regex.segmentEnumeratorForString(text);
    enumerator->treatStartOfNewSegmentAsBeginningOfString(treatStart);
    std::vector<std::string> out;
    for (const PXRegexStringSegment& segment : enumerator->allObjects())
        out.push_back((segment.isMatch() ? "m:" : "-:") + segment.string());
    return out;
}

TEST(PXRegexMatching, DocumentedEdgeCases)
{
    // Index 0 is the whole match and index n is group n. A group that took no part is nullopt
    // inside the list, while a text that does not match from end to end, like "xac", gives nullopt
    // for the list itself.
    EXPECT_EQ(compile("a(b)?c")->subPatternsOfString("ac"), (Groups { "ac", std::nullopt }));
    EXPECT_EQ(compile("a(b)?c")->subPatternsOfString("abc"), (Groups { "abc", "b" }));
    EXPECT_EQ(compile("a(b)?c")->subPatternsOfString("xac"), std::nullopt);
    EXPECT_EQ(compile("a(b)?c")->subPatternCount(), 1u);

    // matchesString wants the whole text covered, so the leading "a" fails it; the substring calls
    // search anywhere.
    EXPECT_FALSE(compile("b+")->matchesString("abbb"));
    EXPECT_TRUE(compile("b+")->matchesSubStringInString("abbb"));
    EXPECT_EQ(compile("b+")->firstSubStringMatchedInString("abbbcb"), "bbb");
    EXPECT_EQ(compile("b+")->firstSubStringMatchedInString("ac"), std::nullopt);

    EXPECT_EQ(segments(*compile("a+"), "baac"), (std::vector<std::string> { "-:b", "m:aa", "-:c" }));
    auto matchesOnly = compile("a+")->matchSegmentEnumeratorForString("baacaaa")->allObjects();
    ASSERT_EQ(matchesOnly.size(), 2u);
    EXPECT_EQ(matchesOnly[1].string(), "aaa");

    EXPECT_TRUE(compile("ABC", PXRegexIgnoreCase)->matchesString("abc"));
    EXPECT_FALSE(compile("ABC")->matchesString("abc"));
    // By default ^ also matches after a newline and a dot stops at one; PXRegexNoNewlineSupport
    // reverses both.
    EXPECT_EQ(compile("^b")->firstSubStringMatchedInString("a\nb"), "b");
    EXPECT_FALSE(compile("^b", PXRegexNoNewlineSupport)->matchesSubStringInString("a\nb"));
    EXPECT_TRUE(compile("a.b", PXRegexNoNewlineSupport)->matchesString("a\nb"));
    EXPECT_FALSE(compile("a.b")->matchesString("a\nb"));
    EXPECT_TRUE(compile(".*")->matchesString(""));

    EXPECT_EQ(PXRegex::escapedPatternForString("a.b"), "a\\.b");
    // The closing ] and } stay bare, as they are only special after an opening one, which is
    // escaped.
    EXPECT_EQ(PXRegex::escapedPatternForString("$()*+.?[\\^{|]}x"), "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\^\\{\\|]}x");
    EXPECT_TRUE(compile(PXRegex::escapedPatternForString("(1+1)*[x]"))->matchesString("(1+1)*[x]"));
}

TEST(PXRegexMatching, TextsHoldingNulBytesAreSearchedToTheirEnd)
{
    // The explicit length keeps the bytes after the NUL, where a plain literal would end at "a".
    std::string text("a\0b", 3);
    EXPECT_EQ(compile("b")->firstSubStringMatchedInString(text), "b");
    EXPECT_EQ(segments(*compile("b"), text), (std::vector<std::string> { "-:" + std::string("a\0", 2), "m:b" }));
}

TEST(PXRegexCreation, EmptyPatternFailsSilentlyAndBadPatternReportsWhy)
{
    fnd::Error error;
    EXPECT_FALSE(PXRegex::regexWithPattern("", PXRegexOptionsNone, &error));
    EXPECT_EQ(error.domain(), "");

    // A NUL is refused in a pattern, though a searched text may hold one.
    for (std::string_view pattern : { std::string_view("a(b"), std::string_view("a\0b", 3) }) {
        SCOPED_TRACE(pattern);
        // Starts clean, so that the first pattern's error cannot satisfy the checks for the
        // second.
        error = fnd::Error();
        EXPECT_FALSE(PXRegex::regexWithPattern(pattern, PXRegexOptionsNone, &error));
        EXPECT_EQ(error.domain(), PXRegexErrorDomain);
        EXPECT_EQ(error.code(), -100);
        EXPECT_EQ(error.userInfo().get("pattern").asString(), pattern);
        EXPECT_FALSE(error.userInfo().get("patternError").asString().empty());
    }
    EXPECT_FALSE(PXRegex::regexWithPattern("a(b")); // no error asked for
    // With a bad pattern the text functions answer false even for identical text, and nullopt
    // instead of the unchanged text when replacing.
    EXPECT_FALSE(px_matchesPattern("a(b", "a(b"));
    EXPECT_EQ(px_stringByReplacingMatchesOfPattern("abc", "(", "x"), std::nullopt);
}

TEST(PXRegexReplacement, BackReferencesAndEscapes)
{
    // C++ halves the backslashes, so the second row's replacement is \\1 and comes out as it
    // stands, both backslashes kept. In the third, \\\1, the pair is kept and the last backslash
    // starts a reference, giving \\o. The twenty-digit group number is too big for 64 bits and
    // must still count as a missing group, not wrap round to a real one.
    struct Row {
        const char* pattern;
        const char* text;
        const char* replacement;
        const char* expected;
    } rows[] = {
        { "(o)", "foo", "[\\1]", "f[o][o]" },
        { "(o)", "foo", "\\\\1", "f\\\\1\\\\1" }, // an escaped backslash keeps the digits literal
        { "(o)", "foo", "\\\\\\1", "f\\\\o\\\\o" }, // three: an escaped backslash, then the group
        { "(a)(b)", "ab ab", "\\2\\1", "ba ba" }, // adjacent references
        { "(a)(b)", "ab", "x\\2\\2\\1y", "xbbay" },
        { "(a)", "a", "\\2|\\9|\\99999999999999999999", "||" }, // groups that do not exist
        { "a(x)?b", "ab", "<\\1>", "<>" }, // a group that took no part
        { "o", "foo", "", "f" }, // an empty replacement deletes
        { "(о)", "молоко", "[\\1]", "м[о]л[о]к[о]" }, { "^", "line", "> ", "> line" },
        { "x*", "abc", "-", "-a-b-c" }, // empty matches end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " / " + row.replacement);
        EXPECT_EQ(compile(row.pattern)->stringByReplacingMatchesInString(row.text, row.replacement), row.expected);
        EXPECT_EQ(px_stringByReplacingMatchesOfPattern(row.text, row.pattern, row.replacement), row.expected);
    }
}

TEST(PXRegexEnumeration, EmptyMatchesAdvanceOneCharacterAndSegmentsCoverTheText)
{
    // An empty match is followed by the next character as unmatched text, and none is reported at
    // the end of the text. In "baac" the a* finds "aa" and then an empty match again before "c".
    EXPECT_EQ(segments(*compile("x*"), "abc"), (std::vector<std::string> { "m:", "-:a", "m:", "-:b", "m:", "-:c" }));
    EXPECT_EQ(segments(*compile("a*"), "baac"), (std::vector<std::string> { "m:", "-:b", "m:aa", "m:", "-:c" }));
    struct Row {
        const char* pattern;
        const char* text;
    } rows[] = {
        { "x*", "войнa и мир" },
        { "(б|)", "абв" },
        { "$", "a\nb\n" },
        { "^", "a\nb" },
        { "\\<", "два слова" },
        { "[[:alpha:]]*", "Привет, мир!" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        std::string joined;
        for (const std::string& segment : segments(*compile(row.pattern), row.text)) {
            joined += segment.substr(2);
            // No segment cuts a character in two.
            if (!segment.substr(2).empty()) {
                // Byte 2 is the first after the "m:" or "-:" tag; a UTF-8 continuation byte has 10
                // as its top bits.
                EXPECT_NE(static_cast<unsigned char>(segment[2]) & 0xC0, 0x80);
            }
        }
        EXPECT_EQ(joined, row.text);
        auto all = px_allSubstringsMatchedByPattern(row.text, row.pattern);
        ASSERT_TRUE(all);
    }
}

TEST(PXRegexEnumeration, SegmentStartsCountAsTextStartsOnlyWhenAsked)
{
    // After the first "a" the search resumes inside the line, so ^ fails and "aa" is left over in
    // one piece; with the flag set, each new start satisfies ^ again.
    EXPECT_EQ(segments(*compile("^a"), "aaa"), (std::vector<std::string> { "m:a", "-:aa" }));
    EXPECT_EQ(segments(*compile("^a"), "aaa", true), (std::vector<std::string> { "m:a", "m:a", "m:a" }));
    // The byte before the start still decides word boundaries when it is not a line start.
    EXPECT_EQ(segments(*compile("\\bx"), "axx x"), (std::vector<std::string> { "-:axx ", "m:x" }));
    EXPECT_EQ(segments(*compile("^b"), "a\nb\nb"), (std::vector<std::string> { "-:a\n", "m:b", "-:\n", "m:b" }));
}

TEST(PXRegexLocale, MatchesInUtf8WhateverTheProcessAndThreadLocale)
{
    // Copied, because the next setlocale call may overwrite the string it returned.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    // A thread locale takes precedence over the process one, so both are set to C.
    locale_t plainC = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t before = uselocale(plainC);

    EXPECT_TRUE(compile("ПРИВЕТ, МИР", PXRegexIgnoreCase)->matchesString("привет, мир"));
    // The letter is two bytes, so a single dot covers it only when the text is read as UTF-8.
    EXPECT_TRUE(compile("^.$")->matchesString("я"));
    EXPECT_EQ(compile("[[:alpha:]]+")->firstSubStringMatchedInString("— Ёлка!"), "Ёлка");
    EXPECT_EQ(px_allSubstringsMatchedByPattern("Война и мир", "[[:upper:]][[:lower:]]+"),
        (std::vector<std::string> { "Война" }));
    // The thread's own locale is given back.
    EXPECT_EQ(uselocale(nullptr), plainC);

    // The thread has to leave plainC before it is freed.
    uselocale(before);
    freelocale(plainC);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(PXRegexAdditions, AnswerAsTheRegexDoes)
{
    EXPECT_TRUE(px_matchesPattern("abc", "a.c"));
    EXPECT_FALSE(px_matchesPattern("abcd", "a.c"));
    EXPECT_TRUE(px_subStringMatchesPattern("xabcx", "a.c"));
    EXPECT_EQ(px_firstSubStringMatchedByPattern("x12y345", "[0-9]+"), "12");
    EXPECT_EQ(px_subPatternsOfPattern("12-34", "([0-9]+)-([0-9]+)"), (Groups { "12-34", "12", "34" }));
    EXPECT_EQ(px_allSubstringsMatchedByPattern("x12y345", "[0-9]+"), (std::vector<std::string> { "12", "345" }));
    EXPECT_EQ(px_segmentEnumeratorForPattern("x12y", "[0-9]+")->allObjects().size(), 3u);
    EXPECT_EQ(px_matchSegmentEnumeratorForPattern("x12y", "[0-9]+")->allObjects().size(), 1u);
    // No regex means no enumerator, whether the pattern is empty or the regex null.
    EXPECT_FALSE(px_segmentEnumeratorForPattern("x", ""));
    EXPECT_FALSE(PXRegexEnumerator::create(nullptr, "x", PXRegexSegments::All));
}

TEST(PXRegexDescriptions, NameTheirParts)
{
    EXPECT_THAT(compile("a+")->description(), StartsWith("PXRegex<0x"));
    EXPECT_THAT(compile("a+")->description(),
        HasSubstr("> { pattern=\"a+\", rawNumSubPatterns=0, options=( None(Default) ) }"));
    EXPECT_THAT(compile("(a)(b)", PXRegexIgnoreCase | PXRegexNoNewlineSupport)->description(),
        HasSubstr("rawNumSubPatterns=2, options=( IgnoreCase NoNewlineSupport ) }"));

    auto segmentsOf = compile("a(b)?c")->segmentEnumeratorForString("ac");
    EXPECT_THAT(segmentsOf->description(), HasSubstr(", allSegments=YES, string=\"ac...\" }"));
    EXPECT_THAT(segmentsOf->description(), HasSubstr("{ regex=\"PXRegex<"));
    EXPECT_THAT(segmentsOf->nextObject()->description(),
        HasSubstr("> { isMatch=\"YES\", subPatterns=( \"ac\", \"(null)\" ) }"));
    // The preview is cut after ten characters, not bytes, and the dots follow even a short text
    // such as "ac".
    EXPECT_THAT(compile("x")->matchSegmentEnumeratorForString("Длинный текст для описания")->description(),
        HasSubstr("allSegments=NO, string=\"Длинный те...\" }"));
}

} // namespace
