// Case-insensitive search: hits by Unicode case folding, in order, not overlapping, counted in UTF-16 code units.
#include <gtest/gtest.h>

#include "foundation/TextSearch.h"

namespace lumentra::fnd {
namespace {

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

} // namespace
} // namespace lumentra::fnd
