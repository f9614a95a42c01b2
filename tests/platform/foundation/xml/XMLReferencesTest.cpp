/*
 * Checks the rewriting of entity references in XML source, together with the name lookups and the
 * encoding test that go with it. One table of inputs runs through both the returning and the
 * in-place rewriter with the same modes, so the two must agree. Further tests change the modes for
 * bare ampersands and unknown names, look up XHTML names directly, and separate sources whose
 * markup is ASCII bytes from the rest.
 */
#include "foundation/xml/XMLReferences.h"

#include <string>

#include <gtest/gtest.h>

namespace lumentra::fnd {
namespace {

struct RewriteRow {
    const char* source;
    const char* expected;
};

TEST(XMLReferenceRewrite, KeepsMarkupAndRewritesOnlyReferences)
{
    // Unknown names fare differently by place: &foo; stays in text but is dropped from a quoted
    // attribute value. &#X41; is no reference because of its capital X, so its ampersand is
    // escaped. An unquoted value, as in b=c&nbsp;d, passes through unchanged.
    const RewriteRow rows[] = {
        { "", "" },
        { "<p>&nbsp;&mdash;&hellip;</p>", "<p>&#160;&#8212;&#8230;</p>" },
        { "<p>&amp;&lt;&gt;&quot;&apos;&#171;&#x2014;</p>", "<p>&amp;&lt;&gt;&quot;&apos;&#171;&#x2014;</p>" },
        { "<p>AT&T & co &#; &#x; &#X41; &name &1;</p>",
            "<p>AT&amp;T &amp; co &amp;#; &amp;#x; &amp;#X41; &amp;name &amp;1;</p>" },
        { "<p>&foo; &NBSP;</p>", "<p>&foo; &NBSP;</p>" },
        { "<a title='x&nbsp;y&foo;' alt=\"&foo;&amp;\">", "<a title='x&#160;y' alt=\"&amp;\">" },
        { "<a title='it\"s &foo;'>&foo;</a>", "<a title='it\"s '>&foo;</a>" },
        { "<!-- &nbsp; & --><![CDATA[&nbsp; &]]><?pi &nbsp; ?>",
            "<!-- &nbsp; & --><![CDATA[&nbsp; &]]><?pi &nbsp; ?>" },
        { "<!DOCTYPE r [<!ENTITY a \"&b; > ]\"><!-- ' --><?p ] ?>]><r>&nbsp;</r>",
            "<!DOCTYPE r [<!ENTITY a \"&b; > ]\"><!-- ' --><?p ] ?>]><r>&#160;</r>" },
        { "<p>unterminated <!-- &nbsp;", "<p>unterminated <!-- &nbsp;" },
        { "<p>trailing &", "<p>trailing &amp;" },
        { "<p>no reference at all</p>", "<p>no reference at all</p>" },
        { "<!-- & --><p a='&'>&nbsp;<?x & ?>&</p>", "<!-- & --><p a='&amp;'>&#160;<?x & ?>&amp;</p>" },
        { "<a b=c&nbsp;d>x&nbsp;</a>", "<a b=c&nbsp;d>x&#160;</a>" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(
            rewriteEntityReferences(row.source, BareAmpersand::Escape, UnknownEntityInAttribute::Drop), row.expected);
        std::string inPlace = row.source;
        rewriteEntityReferencesInPlace(inPlace, BareAmpersand::Escape, UnknownEntityInAttribute::Drop);
        EXPECT_EQ(inPlace, row.expected);
    }
}

TEST(XMLReferenceRewrite, KeepModesLeaveBareAmpersandsAndUnknownNames)
{
    EXPECT_EQ(rewriteEntityReferences("<a t='&foo;&'>&nbsp;&</a>", BareAmpersand::Keep, UnknownEntityInAttribute::Keep),
        "<a t='&foo;&'>&#160;&</a>");
    // Drop for text removes the &foo; between the tags, while the attribute's and the comment's
    // stay; &lt; is a known name and survives.
    EXPECT_EQ(rewriteEntityReferences("<a t='&foo;'>&foo;&lt;<!-- &foo; --></a>", BareAmpersand::Keep,
                  UnknownEntityInAttribute::Keep, UnknownEntityInText::Drop),
        "<a t='&foo;'>&lt;<!-- &foo; --></a>");
}

TEST(XMLReferenceRewrite, XHTMLEntityNamesAreCaseSensitive)
{
    EXPECT_EQ(xhtmlEntityCharacter("nbsp"), U'\u00A0');
    EXPECT_EQ(xhtmlEntityCharacter("mdash"), U'\u2014');
    EXPECT_EQ(xhtmlEntityCharacter("laquo"), U'\u00AB');
    EXPECT_EQ(xhtmlEntityCharacter("hellip"), U'\u2026');
    // Dagger and dagger name different characters, so folding case would merge them.
    EXPECT_EQ(xhtmlEntityCharacter("Dagger"), U'\u2021');
    EXPECT_EQ(xhtmlEntityCharacter("dagger"), U'\u2020');
    EXPECT_FALSE(xhtmlEntityCharacter("NBSP"));
    EXPECT_FALSE(xhtmlEntityCharacter("foo"));
    EXPECT_FALSE(xhtmlEntityCharacter(""));
    EXPECT_EQ(xhtmlEntityText("mdash"), "\u2014");
    EXPECT_EQ(xhtmlEntityText("eacute"), "\u00E9");
    EXPECT_FALSE(xhtmlEntityText("foo"));
}

TEST(XMLReferenceRewrite, OnlyAsciiCompatibleSourcesAreRewritten)
{
    using namespace std::string_literals;
    EXPECT_TRUE(isAsciiCompatibleXML("<?xml version='1.0' encoding='windows-1251'?>"));
    EXPECT_TRUE(isAsciiCompatibleXML("\xEF\xBB\xBF<r/>"));
    EXPECT_TRUE(isAsciiCompatibleXML(""));
    // The s suffix keeps the embedded NUL bytes; a plain literal would be cut at the first one on
    // conversion to a string.
    EXPECT_FALSE(isAsciiCompatibleXML("\xFF\xFE<\0r\0"s));
    EXPECT_FALSE(isAsciiCompatibleXML("\xFE\xFF\0<\0r"s));
    EXPECT_FALSE(isAsciiCompatibleXML("<\0?\0x\0"s));
    EXPECT_FALSE(isAsciiCompatibleXML("\x4C\x6F\xA7\x94"));
}

} // namespace
} // namespace lumentra::fnd
