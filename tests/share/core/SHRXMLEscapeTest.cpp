// Text that goes into XML documents sent to services: markup becomes references, what XML forbids goes.
#include <gtest/gtest.h>

#include <string>

#include "share/core/SHRXMLEscape.h"

using namespace lumentra;

// Runs a table of inputs through SHRXMLEscape and compares the whole result: an ampersand, angle
// brackets and double quotes become references, single quotes, tabs and line breaks pass as they
// are, and control characters, noncharacters and malformed UTF-8 are dropped while the text around
// them stays.
TEST(SHRXMLEscape, MarkupBecomesReferencesAndForbiddenCharactersGo)
{
    const struct {
        // A std::string, not a char pointer, so a row can hold a NUL inside its text.
        std::string text;
        std::string escaped;
    } cases[] = {
        { "", "" },
        { "plain words", "plain words" },
        { "<a & b>", "&lt;a &amp; b&gt;" },
        { "\"quoted\" 'single'", "&quot;quoted&quot; 'single'" },
        { "&amp;", "&amp;amp;" },
        { "tab\tline\ncr\r", "tab\tline\ncr\r" },
        { std::string("nul\0bell\x07"
                      "esc\x1b",
              12),
            "nulbellesc" },
        { "Война и мир — «Том 1»", "Война и мир — «Том 1»" },
        { "emoji \xF0\x9F\x93\x96", "emoji \xF0\x9F\x93\x96" },
        { "noncharacters \xEF\xBF\xBE\xEF\xBF\xBF end", "noncharacters  end" },
        { "lone \xC3 byte, overlong \xC0\xBC, surrogate \xED\xA0\x80 <", "lone  byte, overlong , surrogate  &lt;" },
        { "cut at the end \xE2\x80", "cut at the end " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SHRXMLEscape(c.text), c.escaped);
    }
}
