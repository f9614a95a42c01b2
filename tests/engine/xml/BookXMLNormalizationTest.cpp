/*
 * Checks the text repair that book XML goes through before it is parsed, first on strings and then
 * on a file. The table compares whole outputs, so a row also fails when something is changed that
 * should have been left alone.
 */
#include "engine/xml/BookXMLNormalization.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace lumentra {
namespace {

struct Row {
    std::string source;
    std::string expected;
};

TEST(BookXMLNormalization, RepairsWithoutLosingText)
{
    // Named references become decimal ones, and an ampersand that starts no reference is escaped.
    // An unknown reference is treated by its place: &foo; stays in text, but 'a&foo;b' in an
    // attribute becomes 'ab'.
    const Row rows[] = {
        { "", "" },
        { "<p>AT&amp;T &lt;b&gt; &#171;x&#187; &#x2014;</p>", "<p>AT&amp;T &lt;b&gt; &#171;x&#187; &#x2014;</p>" },
        { "<p>&nbsp;&mdash;&laquo;&rdquo;&ldquo;&#8211;&#8212;</p>",
            "<p>&#160;&#8212;&#171;&#8221;&#8220;&#8211;&#8212;</p>" },
        { "<p>AT&T & &name</p>", "<p>AT&amp;T &amp; &amp;name</p>" },
        { "<p title='a&foo;b'>&foo;</p>", "<p title='ab'>&foo;</p>" },
        { "<p>(\"quoted\") say(\"x\")</p>", "<p>(quoted) say(x)</p>" },
        { "<stanza><v>line</v><v>two</v></stanza>", "<epigraph><p>line</p><p>two</p></epigraph>" },
        { "<p>long<wbr>word</p>", "<p>longword</p>" },
        { "<![CDATA[a & b]]><!-- & -->", "<![CDATA[a & b]]><!-- & -->" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(normalizeBookXML(row.source), row.expected);
    }
}

TEST(BookXMLNormalization, SingleByteFilesKeepTheirTextButGetTheirReferencesRepaired)
{
    // windows-1251 "Привет" does not decode as UTF-8: the text replacements do not touch it, the references do.
    std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2";
    // The v element is the marker here: in UTF-8 text it would come out as p, and in this encoding
    // it must stay v.
    std::string source = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><v>" + cyrillic + " & &nbsp;</v>";
    EXPECT_EQ(normalizeBookXML(source),
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><v>" + cyrillic + " &amp; &#160;</v>");
}

TEST(BookXMLNormalization, ReadingAFileNeverChangesIt)
{
    test::TempDir dir;
    std::string original = "<r>AT&amp;T &lt; &mdash; & <v>x</v></r>";
    test::writeFile(dir.file("c.xhtml"), original);
    auto normalized = normalizedBookXMLFile(dir.file("c.xhtml"));
    ASSERT_TRUE(normalized);
    EXPECT_EQ(*normalized, "<r>AT&amp;T &lt; &#8212; &amp; <p>x</p></r>");
    EXPECT_EQ(test::readFile(dir.file("c.xhtml")), original);
    // A file that cannot be read gives no value, which differs from the empty string an empty
    // source gives.
    EXPECT_FALSE(normalizedBookXMLFile(dir.file("missing.xhtml")));
}

} // namespace
} // namespace lumentra
