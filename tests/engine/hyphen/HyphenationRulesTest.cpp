// The rules of the hyphenator that a plain Liang matcher lacks, over small pattern files and the bundle's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/hyphen/epubHyphenator.h"
#include "engine/hyphen/localizedHyphenator.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

using lumentra::epubHyphenator;
using lumentra::localizedHyphenator;
using Points = std::vector<int>;

namespace {

// Every gap between two "a" is a break, and "a" next to a boundary is filed: a word of "a" shows each rule.
const char* const everyGapBreaks = ".a\na1a\na.\n..\n";
// The same with "x" filed as well.
const char* const everyGapBreaksWithX = ".a\na1a\na.\n..\nax\nxa\n";
// The same with a break before every boundary, as some patterns put one at a word's end.
const char* const breakBeforeBoundary = ".a\na1a\na1.\n..\n";

struct Row {
    const char* why;
    const char* patterns; // a pattern file ("" none), or nullptr for the bundle's through the shared hyphenator
    std::u16string word;
    // 0 sets no limit. Otherwise it is the last point allowed, itself included: 4 keeps 2, 3 and
    // 4, while 1 or a negative value leaves none.
    int maxPosition;
    // Each point counts the UTF-16 units before the break, so a surrogate pair adds two: with four
    // letters on either side of it, the second point is 4 + 2 + 2 = 8.
    Points expected;
};

// A null pattern file goes to the shared hyphenator; any other row gets a hyphenator of its own,
// so no patterns carry over between rows.
Points hyphenate(const Row& row)
{
    if (!row.patterns) return epubHyphenator::sharedInstance().hyphenateWord(row.word, row.maxPosition);
    // Declared before the hyphenator and so destroyed after it: the pattern file is there for as
    // long as the hyphenator lives.
    lumentra::test::TempDir dir;
    // For "" nothing is written, and the path below names a file that does not exist.
    if (*row.patterns) lumentra::test::writeFile(dir.file("hyph_en.dic"), row.patterns);
    localizedHyphenator hyphenator("en", dir.file("hyph_en.dic"));
    // The 99 shows whether the call replaces the old contents. If it returned early without
    // clearing them, a row expecting no points would fail.
    std::vector<int> points { 99 };
    hyphenator.hyphenateWord(row.word, row.maxPosition, points);
    return points;
}

} // namespace

TEST(HyphenationRules, Table)
{
    // The longest length that still gets points; the row with one more "a" expects none.
    const std::u16string a64(64, u'a');
    // With a break in every gap, the missing points show the rule. Eight "a" have gaps 1 to 7, and
    // losing the first and last leaves 2 to 6. In "aaaa,aaaa" the comma also removes 4 and 5
    // beside it and 3 and 6 one character away, so 2 and 7 stay. A hyphen in its place removes
    // only 4, the gap before it, and gives 2, 3, 5, 6, 7.
    const Row rows[] = {
        { "three characters or fewer", everyGapBreaks, u"aaa", 0, {} },
        { "three characters, one a hyphen", everyGapBreaks, u"a-a", 0, {} },
        { "three Russian letters", nullptr, u"кот", 0, {} },
        { "no break after the first or before the last character", everyGapBreaks, u"aaaaaaaa", 0, { 2, 3, 4, 5, 6 } },
        { "punctuation: no break beside it or one character away", everyGapBreaks, u"aaaa,aaaa", 0, { 2, 7 } },
        { "punctuation first", everyGapBreaks, u",aaaaaa", 0, { 3, 4, 5 } },
        { "punctuation last", everyGapBreaks, u"aaaaaa,", 0, { 2, 3, 4 } },
        { "a digit counts as punctuation", everyGapBreaks, u"aaaa1aaaa", 0, { 2, 7 } },
        { "a point right after a hyphen", everyGapBreaks, u"aaaa-aaaa", 0, { 2, 3, 5, 6, 7 } },
        { "none right before it", breakBeforeBoundary, u"aaaa-aaaa", 0, { 2, 3, 5, 6, 7 } },
        { "two hyphens", everyGapBreaks, u"aaa--aaa", 0, { 2, 5, 6 } },
        { "a hyphen second", everyGapBreaks, u"a-aaaa", 0, { 2, 3, 4 } },
        { "no point after a hyphen the word's end follows closely", everyGapBreaks, u"aa-a", 0, {} },
        { "a hyphen followed by punctuation", everyGapBreaks, u"aaaa-,aaaa", 0, { 2, 3, 8 } },
        { "a character outside the encoding is punctuation, also inside a surrogate pair", everyGapBreaks,
            u"aaaa\U0001F600aaaa", 0, { 2, 8 } },
        { "the maximum position", everyGapBreaks, u"aaaaaaaa", 4, { 2, 3, 4 } },
        { "a maximum position beyond the word", everyGapBreaks, u"aaaaaaaa", 100, { 2, 3, 4, 5, 6 } },
        { "a maximum position of 1", everyGapBreaks, u"aaaaaaaa", 1, {} },
        { "a negative maximum position", everyGapBreaks, u"aaaaaaaa", -3, {} },
        { "a missing pair stops matching, earlier points stay", everyGapBreaks, u"aaaaxaaaaa", 0, { 2, 3 } },
        { "the same word with the pair filed", everyGapBreaksWithX, u"aaaaxaaaaa", 0, { 2, 3, 6, 7, 8 } },
        { "the longest word hyphenated", everyGapBreaks, a64, 0,
            [] {
                Points all;
                // 62 is two short of the length, as 63 would leave a single character after the
                // break.
                for (int p = 2; p <= 62; ++p) all.push_back(p);
                return all;
            }() },
        { "a longer word gets no points", everyGapBreaks, a64 + u"a", 0, {} },
        { "a missing pattern file", "", u"aaaa-aaaa", 0, {} },

        { "English", nullptr, u"hyphenation", 0, { 2, 6 } },
        { "any case", nullptr, u"HyPhEnAtIoN", 0, { 2, 6 } },
        { "a compound with a hyphen: no break before it", nullptr, u"self-control", 0, { 5, 8 } },
        { "a Russian compound", nullptr, u"сине-зелёный", 0, { 2, 5, 9 } },
        { "Russian in capitals", nullptr, u"ВЫПОЛНЕНИЕ", 0, { 2, 5, 7 } },
        { "one Latin letter among Russian ones: Russian patterns", nullptr, u"выполнениеz", 0, { 2, 5, 7, 9 } },
        { "one Russian letter among Latin ones: Russian patterns", nullptr, u"hyphenatiоn", 0, {} },
        { "the maximum position cuts the points", nullptr, u"hyphenation", 5, { 2 } },
        { "a match past the maximum position forbids a break at it", nullptr, u"abhorred", 5, { 2 } },
        { "a match past the maximum position allows a break at it", nullptr, u"aboriginal", 3, { 3 } },
    };
    for (const Row& row : rows) {
        // Names the rule and the word in a failure, since the loop reports the same source line
        // for every row.
        SCOPED_TRACE(std::string(row.why) + ": " + lumentra::fnd::toUtf8(row.word));
        EXPECT_EQ(hyphenate(row), row.expected);
    }
}
