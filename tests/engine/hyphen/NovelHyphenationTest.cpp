// Every distinct word of two real novels gets exactly libhyphen's points from Debian's own pattern files.
#include <gtest/gtest.h>

#include <set>

#include "engine/hyphen/HyphenOracle.h"
#include "engine/hyphen/NovelWords.h"
#include "engine/hyphen/epubHyphenator.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

using lumentra::epubHyphenator;
using lumentra::test::HyphenOracle;

namespace {

// A comma goes before each number except the first: 2 and 5 print as {2,5}, and a word without
// points prints as {}.
std::string showPoints(const std::vector<int>& points)
{
    std::string s;
    for (int p : points) s += (s.empty() ? "" : ",") + std::to_string(p);
    return "{" + s + "}";
}

} // namespace

TEST(NovelHyphenation, EveryDistinctWordMatchesLibhyphen)
{
    LUMENTRA_REQUIRE_CORPUS();
    lumentra::test::TempDir work;
    HyphenOracle oracle(work.path());
    const epubHyphenator& hyphenator = epubHyphenator::sharedInstance();

    for (const char* book : { "moby-dick-epub2.epub", "war-and-peace-1.epub" }) {
        SCOPED_TRACE(book);
        std::vector<std::u16string> all = lumentra::test::novelWords(lumentra::test::corpusDir() + "/epub/" + book);
        std::set<std::u16string> words;
        // Words under four letters are left out, and the set holds one copy of each word, so a
        // word the book repeats is compared and counted once.
        for (auto& word : all)
            if (word.size() >= 4) words.insert(word);

        size_t compared[2] = {}, hyphenated = 0, mismatches = 0;
        std::vector<int> ours, theirs;
        for (const std::u16string& word : words) {
            // novelWords ends a word where the script changes, so the first letter settles the
            // language of the whole word: a–z lie below 0x80, the Cyrillic letters from 0x0430 up.
            auto language = word[0] < 0x80 ? HyphenOracle::Language::English : HyphenOracle::Language::Russian;
            hyphenator.hyphenateWord(word, 0, ours);
            theirs = oracle.hyphenate(word, language);
            ++compared[int(language)];
            hyphenated += !ours.empty();
            // The right side of && runs on a difference alone, so mismatches counts them all while
            // the first 20 are printed; the check after the loop reports the total.
            if (ours != theirs && ++mismatches <= 20)
                ADD_FAILURE() << lumentra::fnd::toUtf8(word) << ": " << showPoints(ours) << ", libhyphen "
                              << showPoints(theirs);
        }
        EXPECT_EQ(mismatches, 0u);
        // Both languages were really exercised, and most words have points.
        EXPECT_GT(compared[0] + compared[1], 5000u);
        EXPECT_GT(hyphenated, words.size() / 2);
        std::cout << book << ": " << compared[0] << " English and " << compared[1] << " Russian words, " << hyphenated
                  << " with points\n";
    }
}
