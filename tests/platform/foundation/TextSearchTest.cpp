// Case-insensitive search: hits by Unicode case folding, in order, not overlapping, counted in UTF-16 code units.
#include <gtest/gtest.h>

#include "foundation/TextSearch.h"

namespace lumentra::fnd {
namespace {

// Both from and the hits count UTF-16 units, each hit being a location and a length; limit caps
// the number of hits, not the distance searched.
struct SearchCase {
    const char* name;
    std::u16string text;
    std::u16string target;
    size_t from;
    size_t limit;
    std::vector<Range> hits;
};

TEST(CaseInsensitiveSearch, FindsEveryFoldedOccurrenceFromThePosition)
{
    // In "aaaa" the search goes on at the end of a hit, giving 0 and 2 but not 1. The row outside
    // the BMP looks for U+10428 followed by B: the folded letter takes two units and the b one,
    // hence length 3. An unpaired surrogate matches only itself.
    const SearchCase cases[] = {
        { "Cyrillic", u"Война и МИР, мир", u"мир", 0, 10, { { 8, 3 }, { 13, 3 } } },
        { "no overlap", u"aaaa", u"AA", 0, 10, { { 0, 2 }, { 2, 2 } } },
        { "from a position", u"abcabc", u"ABC", 1, 10, { { 3, 3 } } },
        { "up to the limit", u"xaxaxa", u"a", 0, 2, { { 1, 1 }, { 3, 1 } } },
        { "Greek final sigma", u"ΣΊΣΥΦΟΣ", u"σίσυφος", 0, 10, { { 0, 7 } } },
        { "outside the BMP", u"a\U00010400b", u"\U00010428B", 0, 10, { { 1, 3 } } },
        { "empty target", u"abc", u"", 0, 10, {} },
        { "past the end", u"abc", u"c", 3, 10, {} },
        { "target longer than the text", u"ab", u"abc", 0, 10, {} },
        { "lone surrogate", u"\xD800x\xD800X", u"\xD800X", 0, 10, { { 0, 2 }, { 2, 2 } } },
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rangesOfStringCaseInsensitive(c.text, c.target, c.from, c.limit), c.hits);
    }
}

TEST(TextSearch, ContainsIgnoringCaseAndDiacritics)
{
    struct Row {
        const char* name;
        std::u16string_view text;
        std::u16string_view target;
        bool found;
    };
    // Marks are dropped from both sides before comparing: U+0401 decomposes into U+0415 and a
    // diaeresis, so it matches plain U+0435 once case is folded, and the separate U+0301 in the
    // decomposed row vanishes. An empty target counts as not found.
    const Row rows[] = {
        { "capitals find accented lower case", u"Le Vrai R\u00e9gime anti-cancer", u"REGIME", true },
        { "Cyrillic capitals", u"\u0412\u043e\u0439\u043d\u0430 \u0438 \u043c\u0438\u0440. \u0422\u043e\u043c 1",
            u"\u0412\u041e\u0419\u041d\u0410", true },
        { "yo is ye with a mark", u"\u0435\u043b\u043a\u0430", u"\u0401\u041b\u041a\u0410", true },
        { "accent in the target", u"cafe noir", u"Caf\u00e9", true },
        { "decomposed text", u"cafe\u0301", u"CAFE", true },
        { "not there", u"Moby Dick", u"whale", false },
        { "empty target", u"abc", u"", false },
        { "empty text", u"", u"a", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(containsStringIgnoringCaseAndDiacritics(row.text, row.target), row.found);
    }
}

} // namespace
} // namespace lumentra::fnd
