// The bundle's pattern files and the tool that converts Debian's dictionaries into them.
#include <gtest/gtest.h>

#include <set>

#include "engine/hyphen/localizedHyphenator.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

using lumentra::localizedHyphenator;
namespace test = lumentra::test;

namespace {

struct Language {
    const char* code;
    std::string letters; // in the file's encoding
};

std::string latinLetters()
{
    return "abcdefghijklmnopqrstuvwxyz";
}

// а..я are 0xE0..0xFF in Windows-1251, ё is 0xB8.
std::string russianLetters()
{
    std::string s;
    // The counter is an int because an eight-bit one could not pass 0xFF to end the loop.
    for (int b = 0xE0; b <= 0xFF; ++b) s += char(b);
    return s + char(0xB8);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out = lumentra::fnd::split(text, "\n");
    // Text that ends in a newline splits into one empty piece too many; that last piece alone is
    // dropped, so an empty line elsewhere still reaches the checks.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Drops the digits and keeps the "." of a word boundary: ".ab1c" gives ".abc", and "1ba" gives
// "ba".
std::string lettersOf(const std::string& pattern)
{
    std::string s;
    for (char c : pattern)
        if (c < '0' || c > '9') s += c;
    return s;
}

} // namespace

// Matching stops at the first letter pair that starts no pattern, so the shipped lists must file every pair.
TEST(PatternFiles, EveryLetterPairStartsAPatternAndEveryLineIsOne)
{
    for (const Language& language : { Language { "en", latinLetters() }, Language { "ru", russianLetters() } }) {
        SCOPED_TRACE(language.code);
        std::string path = test::bundleDir() + "/hyph_" + language.code + ".dic";
        std::vector<std::string> patterns = lines(test::readFile(path));
        ASSERT_GT(patterns.size(), 4000u);

        std::set<std::string> pairs;
        for (const std::string& pattern : patterns) {
            std::string letters = lettersOf(pattern);
            // This must come before substr below, since a pattern with a single letter has no pair
            // to file.
            ASSERT_GE(letters.size(), 2u) << pattern;
            for (char c : letters)
                ASSERT_TRUE(c == '.' || language.letters.find(c) != std::string::npos) << "line " << pattern;
            pairs.insert(letters.substr(0, 2));
        }
        // With the boundary mark, English has 27 symbols and so 729 pairs, Russian 34 and so 1156.
        // The pair ".." is among them.
        std::string withBoundary = "." + language.letters;
        for (char first : withBoundary)
            for (char second : withBoundary) EXPECT_TRUE(pairs.count({ first, second })) << first << second;

        // The loader must take each line as one rule; a line it skipped or merged with another
        // would make the counts differ.
        localizedHyphenator hyphenator(language.code, path);
        EXPECT_EQ(hyphenator.ruleCount(), patterns.size());
    }
}

TEST(PatternFiles, ConversionKeepsPatternLinesOnly)
{
    test::TempDir dir;
    // The source mixes what must survive (".ab1c", "4z3z"), what must be rewritten ("1b") and what
    // must go: the encoding line, a setting, a comment, a ligature and the exception block.
    test::writeFile(dir.file("source.dic"),
        "UTF-8\n"
        "LEFTHYPHENMIN 2\n"
        "% a comment\n"
        ".ab1c\n"
        "1b\n"
        "a2\xEF\xAC\x81\n" // a2ﬁ: a ligature
        "\\hyphenation{\n"
        "ab-ca\n"
        "}\n"
        "4z3z\n");
    std::string command = "python3 " + test::shellQuote(test::sourceDir() + "/tools/make-hyphen-patterns.py")
        + " --language en " + dir.file("source.dic") + " " + dir.file("hyph_en.dic");
    ASSERT_EQ(test::run(command), 0);
    std::vector<std::string> out = lines(test::readFile(dir.file("hyph_en.dic")));
    std::set<std::string> patterns(out.begin(), out.end());

    EXPECT_EQ(out.front(), ".ab1c");
    EXPECT_TRUE(patterns.count("4z3z"));
    // The one-letter pattern in each of its two-letter forms.
    for (const char* form : { ".1b", "1b.", "a1b", "1ba", "z1b", "1bz" }) EXPECT_TRUE(patterns.count(form)) << form;
    for (const char* dropped : { "1b", "LEFTHYPHENMIN 2", "% a comment", "ab-ca", "}", "\\hyphenation{" })
        EXPECT_FALSE(patterns.count(dropped)) << dropped;
    // Pairs starting no pattern get a digit-free one; pairs that start one get none.
    EXPECT_TRUE(patterns.count("qq"));
    // No source pattern starts with "..", while ".ab1c" already starts the pair ".a" and "4z3z"
    // the pair "zz".
    EXPECT_TRUE(patterns.count(".."));
    EXPECT_FALSE(patterns.count(".a"));
    EXPECT_FALSE(patterns.count("zz"));
    // The ligature's UTF-8 form begins with the byte 0xEF, which no ASCII letter, digit or "."
    // contains.
    for (const std::string& p : out) EXPECT_EQ(p.find("\xEF"), std::string::npos) << "a ligature kept";
}

TEST(PatternFiles, RussianIsConvertedFromKoi8rToWindows1251)
{
    test::TempDir dir;
    // "KOI8-R", then ".ё1ж" (ё is 0xA3 and ж 0xD6 in KOI8-R).
    test::writeFile(dir.file("source.dic"),
        "KOI8-R\n.\xA3"
        "1\xD6\n");
    std::string command = "python3 " + test::shellQuote(test::sourceDir() + "/tools/make-hyphen-patterns.py")
        + " --language ru " + dir.file("source.dic") + " " + dir.file("hyph_ru.dic");
    ASSERT_EQ(test::run(command), 0);
    EXPECT_EQ(lines(test::readFile(dir.file("hyph_ru.dic"))).front(),
        ".\xB8"
        "1\xE6");
}

TEST(PatternFiles, AnUnknownLineFailsTheConversion)
{
    test::TempDir dir;
    // "ab1c" is a good pattern, but one line the tool does not understand must fail the whole run
    // and leave no output file, not a partial list.
    test::writeFile(dir.file("source.dic"), "UTF-8\nab1c\nf1f/ff=f,1,2\n");
    std::string command = "python3 " + test::shellQuote(test::sourceDir() + "/tools/make-hyphen-patterns.py")
        + " --language en " + dir.file("source.dic") + " " + dir.file("hyph_en.dic") + " 2>/dev/null";
    EXPECT_NE(test::run(command), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("hyph_en.dic")));
}
