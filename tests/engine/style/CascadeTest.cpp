// The cascade over small chapters: each element's tag and rules, inherited through the tree, become the text's
// fonts, colours, superscripts and paragraph styles, and its pictures' margins and floating.
#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "engine/chapter/ChapterTestSupport.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubCSSParser.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra {
namespace {

using S = txt::ParagraphStyleSpecifier;
using txt::AttributeKey;

// Rules give lengths in points while paragraph styles and picture margins hold pixels, so expected
// values go through the same converter as the styling.
float px(float points)
{
    return epubPPIConvertor::pointsToPixels(points);
}

// Tests put short marker words in the body and look up the attributes at a marker's first
// character. A marker must therefore not occur earlier in the text, not even inside another word.
class CascadeTest : public test::StyleTest {
protected:
    // A chapter with its own style sheet, styled for a phone page.
    std::unique_ptr<epubXMLParser> style(const std::string& css, const std::string& body, gfx::Size page = { 320, 480 })
    {
        // Each call gets new file names, so two chapters styled in one test do not share a style
        // sheet.
        const std::string name = "c" + std::to_string(++m_count);
        m_book.write("OEBPS/" + name + ".css", css);
        const std::string path = m_book.chapter("OEBPS/" + name + ".xhtml",
            "<head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + name + ".css\"/></head><body>" + body
                + "</body>");
        auto chapter = test::styledChapter(path, page);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded
        // here and the chapter is returned all the same.
        EXPECT_TRUE(chapter && chapter->attributedText());
        return chapter;
    }

    // The attributes of the first character of the `nth` occurrence of `needle`.
    static txt::AttributesRef at(const epubXMLParser& chapter, std::string_view needle, int nth = 0)
    {
        const std::u16string& text = chapter.attributedText()->string();
        // Counting starts at 0, and each further search begins one character after the last hit.
        size_t position = text.find(fnd::toUtf16(needle));
        while (position != std::u16string::npos && nth-- > 0) position = text.find(fnd::toUtf16(needle), position + 1);
        if (position == std::u16string::npos) {
            ADD_FAILURE() << "no " << needle << " in " << fnd::toUtf8(text);
            // Empty attributes rather than null, so that callers can go on dereferencing the
            // result once the failure is recorded.
            return std::make_shared<const txt::Attributes>();
        }
        return chapter.attributedText()->attributesAtIndex(static_cast<long>(position));
    }
    static double paragraph(const txt::AttributesRef& attributes, S specifier)
    {
        const txt::ParagraphStyleRef style = attributes->paragraphStyle();
        if (!style) {
            ADD_FAILURE() << "no paragraph style";
            // Spacings of -1 are not expected anywhere, so the caller's comparison fails too.
            return -1;
        }
        return style->value(specifier);
    }
    static double size(const txt::AttributesRef& attributes)
    {
        // Text without a font gives -1, which matches no expected size, so the comparison fails
        // instead of reading through a null font.
        return attributes->font() ? attributes->font()->size() : -1;
    }

    test::BookFolder m_book;
    int m_count = 0;
};

TEST_F(CascadeTest, FontSizesInEmAndPercentAreOfTheBaseSizeHoweverDeep)
{
    auto chapter = style(".a { font-size: 1.5em }\n.b { font-size: 150% }\n.w { font-size: large }\n"
                         ".z { font-size: 0 }\n.n { font-size: -2pt }\n.x { font-size: inf }",
        "<h1>H<span class=\"a\">A</span><span class=\"w\">W</span><span class=\"z\">Z</span>"
        "<span class=\"n\">N</span><span class=\"x\">X</span></h1><p><b><em><span class=\"b\">B</span></em></b></p>");
    // The base size is 16 and an h1 makes it three times as large, 48. Relative sizes ignore that:
    // 1.5em inside the heading is 1.5 × 16 = 24, not 72, and 150% below p, b and em is also 24.
    EXPECT_DOUBLE_EQ(size(at(*chapter, "H")), 48);
    EXPECT_DOUBLE_EQ(size(at(*chapter, "A")), 24);
    EXPECT_DOUBLE_EQ(size(at(*chapter, "B")), 24);
    // A value without a number is the base size, also inside a heading; zero and negative sizes change nothing.
    EXPECT_DOUBLE_EQ(size(at(*chapter, "W")), 16);
    EXPECT_DOUBLE_EQ(size(at(*chapter, "Z")), 48);
    EXPECT_DOUBLE_EQ(size(at(*chapter, "N")), 48);
    // The word inf is not read as an infinite number; it falls back to the base size, just as
    // large does.
    EXPECT_DOUBLE_EQ(size(at(*chapter, "X")), 16);
}

TEST_F(CascadeTest, TagsAndFontRulesPickTheFace)
{
    auto chapter = style("body { font-family: Georgia }\n.q { font-family: \"Verdana\" }\n"
                         ".s { font-family: 'Verdana' }\n.l { font-family: \"Verdana\", serif }\n"
                         ".r { font-weight: normal; font-style: normal }\n.k { font-weight: 700; font-style: oblique }",
        "<p>plain <b>bold <em>both</em></b> <i>it</i> <strong>strong</strong></p><h2>Head <span "
        "class=\"r\">roman</span>"
        "<span class=\"k\">kept</span></h2><p class=\"q\">quoted</p><p class=\"s\">single</p><p class=\"l\">list</p>");
    // The tags b, i and em change the face inherited from body, while strong leaves it as it is.
    // Of the three family rules only the one with a single double-quoted name takes effect; the
    // single-quoted name and the list leave Georgia in place. In the heading, normal takes the
    // bold away, and 700 with oblique leaves the text bold and upright.
    struct Row {
        const char* needle;
        const char* font;
    } rows[] = {
        { "plain", "Georgia" },
        { "bold", "Georgia-Bold" },
        { "both", "Georgia-BoldItalic" },
        { "it", "Georgia-Italic" },
        { "strong", "Georgia" },
        { "Head", "Georgia-Bold" },
        { "roman", "Georgia" },
        { "kept", "Georgia-Bold" },
        { "quoted", "Verdana" },
        { "single", "Georgia" },
        { "list", "Georgia" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.needle);
        // Stops the test if there is no font, because the next line reads through it.
        ASSERT_TRUE(at(*chapter, row.needle)->font());
        EXPECT_EQ(at(*chapter, row.needle)->font()->name(), row.font);
    }
    // An h2 is two and a half times the base size: 2.5 × 16 = 40.
    EXPECT_DOUBLE_EQ(size(at(*chapter, "Head")), 40);
}

TEST_F(CascadeTest, SingleSideMarginsSetTheNodeMarginAndTheShorthandAdds)
{
    auto chapter = style(".one { margin-top: 1em; padding-top: 1em }\n.two { margin: 1em; padding: 1em }\n"
                         ".sides { margin: 1em 2em }\n.flat { text-indent: 0 }\n.three { margin: 1pt 2pt 3pt }\n"
                         ".four { padding: 1pt  2pt\t3pt 4pt 5pt }",
        "<p class=\"one\">one</p><p class=\"two\">two</p><p class=\"sides\">sides</p><p class=\"flat\">flat</p>"
        "<p class=\"three\">three</p><p class=\"four\">four</p>");
    // Single sides overwrite each other: margin-top and padding-top of 1em each leave 16, not 32.
    // The shorthands add up instead, so margin and padding of 1em each give 32 for the second
    // paragraph.
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "one"), S::ParagraphSpacingBefore), px(16));
    // No rule here sets an indent, so these 16 are what a paragraph gets by default. An explicit
    // text-indent of 0, as in the flat paragraph, takes them away.
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "one"), S::FirstLineHeadIndent), px(16));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "two"), S::ParagraphSpacingBefore), px(32));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "two"), S::ParagraphSpacing), px(32));
    const auto sides = at(*chapter, "sides");
    // With two values the first goes to top and bottom and the second to both sides: 1em is 16 and
    // 2em is 32.
    EXPECT_FLOAT_EQ(paragraph(sides, S::ParagraphSpacingBefore), px(16));
    EXPECT_FLOAT_EQ(paragraph(sides, S::ParagraphSpacing), px(16));
    EXPECT_FLOAT_EQ(paragraph(sides, S::HeadIndent), px(32));
    EXPECT_FLOAT_EQ(paragraph(sides, S::TailIndent), px(32));
    // The first line's indent stays at its default although the left margin is 32: side margins go
    // into the head and tail indents alone.
    EXPECT_FLOAT_EQ(paragraph(sides, S::FirstLineHeadIndent), px(16));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "flat"), S::FirstLineHeadIndent), 0);
    const auto three = at(*chapter, "three");
    // With three values the order is top, both sides, bottom, so the 2 appears in the head and the
    // tail indent alike.
    EXPECT_FLOAT_EQ(paragraph(three, S::ParagraphSpacingBefore), px(1));
    EXPECT_FLOAT_EQ(paragraph(three, S::TailIndent), px(2));
    EXPECT_FLOAT_EQ(paragraph(three, S::HeadIndent), px(2));
    EXPECT_FLOAT_EQ(paragraph(three, S::ParagraphSpacing), px(3));
    // Four values at most, however the white space runs.
    const auto four = at(*chapter, "four");
    // With four values the order is top, right, bottom, left, as in CSS, so the third is the
    // spacing after and the fourth the head indent. The fifth, 5pt, is dropped.
    EXPECT_FLOAT_EQ(paragraph(four, S::ParagraphSpacingBefore), px(1));
    EXPECT_FLOAT_EQ(paragraph(four, S::TailIndent), px(2));
    EXPECT_FLOAT_EQ(paragraph(four, S::ParagraphSpacing), px(3));
    EXPECT_FLOAT_EQ(paragraph(four, S::HeadIndent), px(4));
}

TEST_F(CascadeTest, EnclosingElementsThatStartOrEndWithAParagraphAddTheirMargins)
{
    auto chapter = style(".d { margin-top: 5pt; margin-bottom: 7pt }\n.e { margin-top: 11pt; margin-bottom: 13pt }\n"
                         "p { margin-top: 1pt; margin-bottom: 2pt }",
        "<div class=\"e\"><div class=\"d\"><p>first</p><p>middle</p><p>last</p></div></div>");
    // The first paragraph opens both enclosing elements and gathers their top margins, 1 + 5 + 11
    // = 17; the last closes both and gathers the bottom ones, 2 + 7 + 13 = 22. The margins are
    // summed, not collapsed to the largest, and the middle paragraph keeps its own 1 and 2.
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "first"), S::ParagraphSpacingBefore), px(1 + 5 + 11));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "first"), S::ParagraphSpacing), px(2));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "middle"), S::ParagraphSpacingBefore), px(1));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "middle"), S::ParagraphSpacing), px(2));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "last"), S::ParagraphSpacingBefore), px(1));
    EXPECT_FLOAT_EQ(paragraph(at(*chapter, "last"), S::ParagraphSpacing), px(2 + 7 + 13));
}

TEST_F(CascadeTest, AParagraphWithLineBreaksIsStyledPieceByPiece)
{
    auto chapter = style("p { margin-top: 3pt; margin-bottom: 4pt; text-align: center }\n.e { text-align: left }",
        "<p>one<br/>two<br/>three</p><p>whole</p><p class=\"e\">end<br/></p>");
    const std::u16string& text = chapter->attributedText()->string();
    // Each line break and each paragraph end becomes one newline, except that a break directly
    // before the closing tag and the paragraph's end share one. The positions in the rows below
    // count on exactly this text.
    ASSERT_EQ(fnd::toUtf8(text), "one\ntwo\nthree\nwhole\nend\n");
    // Here start and length give the stretch over which one paragraph style must run, newline
    // included: "one" with its newline is 0 and 4, so "two" starts at 4. An alignment of 2 is
    // centred and 0 is left.
    struct Row {
        const char* needle;
        double before, after, alignment;
        long start, length;
    } rows[] = {
        // The first piece keeps the spacing before, the last (with the paragraph's closing break) the spacing after.
        { "one", px(3), 0, 2, 0, 4 },
        { "two", 0, 0, 2, 4, 4 },
        { "three", 0, px(4), 2, 8, 6 },
        // No break before the last character: the whole paragraph in one style.
        { "whole", px(3), px(4), 2, 14, 6 },
        { "end", px(3), px(4), 0, 20, 4 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.needle);
        const auto attributes = at(*chapter, row.needle);
        EXPECT_FLOAT_EQ(paragraph(attributes, S::ParagraphSpacingBefore), row.before);
        EXPECT_FLOAT_EQ(paragraph(attributes, S::ParagraphSpacing), row.after);
        EXPECT_EQ(paragraph(attributes, S::Alignment), row.alignment);
        txt::Range range;
        // Fills range with the run that shares the paragraph style found at start, so the
        // comparison below fails if pieces were merged or a whole paragraph was split.
        chapter->attributedText()->attributeAtIndex(AttributeKey::ParagraphStyle, row.start, &range);
        EXPECT_EQ(range, txt::Range(row.start, row.length));
    }
}

// The styled text takes the chapter's text over; the chapter still reads it, and styling it again (as a caller may)
// gives the same attributes over the same text, with the paragraphs' equal styles shared.
TEST_F(CascadeTest, StylingAgainKeepsTheTextAndGivesTheSameAttributes)
{
    auto chapter = style("p { margin-top: 3pt }", "<p>one</p><div>mid</div><p>two</p><p>three<br/>four</p>");
    // Holds on to the first result, which must outlive the second styling to be compared with it.
    const std::shared_ptr<const txt::AttributedString> first = chapter->attributedText();
    ASSERT_TRUE(chapter->text());
    EXPECT_EQ(fnd::toUtf8(*chapter->text()), "one\nmid\ntwo\nthree\nfour\n");
    // The paragraph styles are compared by value here and by pointer on the next line, where the
    // two equal paragraphs must share a single object even though a div lies between them.
    EXPECT_NE(*at(*chapter, "one")->paragraphStyle(), *at(*chapter, "mid")->paragraphStyle());
    EXPECT_EQ(at(*chapter, "one")->paragraphStyle(), at(*chapter, "two")->paragraphStyle());
    ChapterStyling::shared().styleChapter(*chapter);
    // A second styling must produce a new object; comparing the contents would prove nothing if
    // both pointers led to the same one.
    ASSERT_TRUE(chapter->attributedText() && chapter->attributedText() != first);
    EXPECT_EQ(*chapter->attributedText(), *first);
    ASSERT_TRUE(chapter->text());
    EXPECT_EQ(*chapter->text(), first->string());
}

TEST_F(CascadeTest, LinksTakeTheLinkColourAndElementsInsideThemTheirOwn)
{
    // Both colours have to be set before the chapter is styled, since the link colour is mixed
    // from them.
    SettingsManager::manager().setTextColor({ 0.1, 0.2, 0.3, 1 });
    SettingsManager::manager().setBackgroundColor({ 0.9, 0.8, 0.7, 1 });
    auto chapter = style("p { color: red }\na { color: blue }\n.own { color: #00ff00 }\n.bad { color: #ff00zz }\n"
                         ".upper { color: Red }\n.short { color: #FF000 }",
        "<p>red <a href=\"#x\">link <span class=\"own\">own</span></a></p><div>plain <span class=\"bad\">bad</span>"
        "<span class=\"upper\">upper</span><span class=\"short\">short</span></div>");
    const gfx::Color text(0.1, 0.2, 0.3, 1);
    // A link is 60% text colour and 40% background: its red is 0.06 + 0.36 = 0.42. The rule that
    // makes a blue is passed over, and so is the paragraph's red.
    const gfx::Color link(0.6 * 0.1 + 0.4 * 0.9, 0.6 * 0.2 + 0.4 * 0.8, 0.6 * 0.3 + 0.4 * 0.7, 1);
    // A colour set on an element inside the link does apply, as the "own" row shows. The last
    // three rows hold values that are not understood, a hex number with wrong digits, a
    // capitalised name and one with five digits, and keep the text colour.
    struct Row {
        const char* needle;
        gfx::Color color;
    } rows[] = { { "red", gfx::Color(1, 0, 0) }, { "link", link }, { "own", gfx::Color(0, 1, 0) }, { "plain", text },
        { "bad", text }, { "upper", text }, { "short", text } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.needle);
        const auto color = at(*chapter, row.needle)->foregroundColor();
        ASSERT_TRUE(color);
        EXPECT_NEAR(color->red, row.color.red, 1e-6);
        EXPECT_NEAR(color->green, row.color.green, 1e-6);
        EXPECT_NEAR(color->blue, row.color.blue, 1e-6);
        EXPECT_EQ(color->alpha, 1);
    }
}

TEST_F(CascadeTest, SubAndSupMarkSuperscriptsThatNestedElementsKeep)
{
    auto chapter = style(".big { font-size: 2em }",
        "<p>x<sub>low<em>deep</em></sub>y<sup>high<span class=\"big\">"
        "big</span><sub>down</sub></sup>z</p>");
    // Here nullopt means that the attribute is absent, not zero. An em or a resized span inside
    // keeps the mark, a sub inside a sup replaces 1 with -1 instead of adding up to 0, and "y" and
    // "z" show that the mark ends with its element.
    struct Row {
        const char* needle;
        std::optional<int32_t> superscript;
    } rows[] = { { "x", std::nullopt }, { "low", -1 }, { "deep", -1 }, { "y", std::nullopt }, { "high", 1 },
        { "big", 1 }, { "down", -1 }, { "z", std::nullopt } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.needle);
        EXPECT_EQ(at(*chapter, row.needle)->superscript(), row.superscript);
    }
}

TEST_F(CascadeTest, PicturesTakeTheirMarginsTheParagraphsSpacingAtItsEdgesAndFloat)
{
    m_book.write("OEBPS/p.png", test::pngHeader(40, 30));
    auto chapter = style(".pic { margin-top: 10pt; margin-left: 20pt; margin-bottom: 6pt; margin-right: 8pt }\n"
                         "img.m { margin: 1pt 2pt 3pt 4pt }\nimg.s { margin-top: 5pt; float: left }\n"
                         ".right { float: right }\n.none { float: none }",
        "<p class=\"pic\"><img src=\"p.png\"/>first</p>"
        "<p class=\"pic\">last<img src=\"p.png\"/></p>"
        "<p>plain <img class=\"m\" src=\"p.png\"/> mid</p>"
        "<p><img class=\"s\" src=\"p.png\"/></p>"
        "<div class=\"right\">a<img src=\"p.png\"/>b<img src=\"p.png\"/></div><div class=\"none\"><img "
        "src=\"p.png\"/></div>");
    const auto& images = chapter->images();
    // The loop below indexes the rows by picture, so any other count has to end the test here.
    ASSERT_EQ(images.size(), 7u);
    // The rows follow the pictures in document order. A floating of 0 is none, 1 is left and 2 is
    // right. The third picture stands between words, so only its own margins count, while the
    // fifth and sixth have no rule of their own and take the floating of the div around them.
    struct Row {
        float top, right, bottom, left;
        int floating;
    } rows[] = {
        { px(10), 0, 0, px(20), 0 }, // first in its paragraph: the spacing before and the left indent
        { 0, px(8), px(6), 0, 0 }, // last: the spacing after and the right indent
        { px(1), px(2), px(3), px(4), 0 },
        { px(5), 0, 0, 0, 1 }, // alone: both edges, of a paragraph that has no spacing
        { 0, 0, 0, 0, 2 },
        { 0, 0, 0, 0, 2 },
        { 0, 0, 0, 0, 0 },
    };
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(images[i]->marginTop(), rows[i].top);
        EXPECT_FLOAT_EQ(images[i]->marginRight(), rows[i].right);
        EXPECT_FLOAT_EQ(images[i]->marginBottom(), rows[i].bottom);
        EXPECT_FLOAT_EQ(images[i]->marginLeft(), rows[i].left);
        EXPECT_EQ(images[i]->floating(), rows[i].floating);
    }
}

TEST_F(CascadeTest, TheLaterRuleWinsWhereAPropertySetsAValue)
{
    // The linked sheet comes before the style element in the head, so its rules are the earlier
    // ones.
    m_book.write("OEBPS/shared.css", "p { color: red; text-align: left }\n.c { text-align: right }");
    const std::string path = m_book.chapter("OEBPS/later.xhtml",
        "<head><link rel=\"stylesheet\" type=\"text/css\" href=\"shared.css\"/>"
        "<style type=\"text/css\">p { color: blue }\n#i { text-align: justify }</style></head>"
        "<body><p>first</p><p class=\"c\">second</p><p class=\"c\" id=\"i\">third</p></body>");
    auto chapter = test::styledChapter(path, { 320, 480 });
    EXPECT_EQ(at(*chapter, "first")->foregroundColor(), gfx::Color(0, 0, 1));
    // The later p rule turns the text blue but does not mention alignment, so left, 0, from the
    // linked sheet stays in force. Winning is decided property by property.
    EXPECT_EQ(paragraph(at(*chapter, "first"), S::Alignment), 0);
    EXPECT_EQ(paragraph(at(*chapter, "second"), S::Alignment), 1);
    // Three rules set this alignment in turn, left from p, right from the class and justify from
    // the id: 0, then 1, and finally 3.
    EXPECT_EQ(paragraph(at(*chapter, "third"), S::Alignment), 3);
}

TEST_F(CascadeTest, ThirtyNestedHeadingsStopAtTheLargestSize)
{
    std::string body;
    for (int i = 0; i < 30; ++i) body += "<h1>";
    body += "deep";
    for (int i = 0; i < 30; ++i) body += "</h1>";
    auto chapter = style("", body);
    // If each heading triples the size, 16 grows to 48, 144, 432 and 1296, which passes 1000 at
    // the fourth level. The remaining levels must leave the size at that limit.
    EXPECT_DOUBLE_EQ(size(at(*chapter, "deep")), 1000);
}

TEST_F(CascadeTest, AChapterWithoutBodyOrTextIsColouredOnly)
{
    // The paragraph stands directly in the document with no body around it, so its text gets a
    // foreground colour but no font.
    const std::string path = m_book.chapter("OEBPS/nobody.xhtml", "<p>loose text</p>");
    auto chapter = test::styledChapter(path, { 320, 480 });
    ASSERT_TRUE(chapter->attributedText());
    for (const auto& [range, attributes] : chapter->attributedText()->runs()) {
        EXPECT_TRUE(attributes->foregroundColor());
        EXPECT_FALSE(attributes->font());
    }
    // An empty body still yields an attributed text, of length 0, and not a null one; the helper
    // checks for that as well.
    auto empty = style("", "");
    EXPECT_EQ(empty->attributedText()->length(), 0);
}

TEST_F(CascadeTest, TheParserStylesAGivenTextWithoutAChapter)
{
    // The number given to the parser is the base for relative sizes, chosen unlike 16 so that the
    // two can be told apart below.
    epubCSSParser parser(20);
    parser.appendRules(epubCSSParser::rulesForRawCSS(u"p { font-size: 2em }"));
    // The tree is built by hand over a text of six characters: body covers all of it and the p
    // begins at 2, the first newline.
    auto body = epubTagNode::node();
    body->setTagInfo(epubTagInfo(std::string("body"), std::nullopt, std::nullopt));
    body->setLength(6);
    auto p = epubTagNode::node();
    p->setTagInfo(epubTagInfo(std::string("p"), std::nullopt, std::nullopt));
    p->setParent(body.get());
    p->setLocation(2);
    p->setLength(40); // past the text's end: styled up to it
    body->addTextChild(p);
    txt::AttributedString text(u"ab\ncd\n");
    parser.applyToAttributedString(text, body.get(), { 320, 480 });
    // Text directly in body is not touched by the rule and has 16, whereas 2em in the p is 2 × 20
    // = 40. Index 5 is the last character, so the overlong p was cut to the text's end without
    // leaving a gap.
    EXPECT_DOUBLE_EQ(text.attributesAtIndex(0)->font()->size(), 16);
    EXPECT_DOUBLE_EQ(text.attributesAtIndex(5)->font()->size(), 40);
    // Any editing begun on the caller's text must be closed again when the parser returns.
    EXPECT_FALSE(text.isEditing());
    EXPECT_EQ(parser.targetSize(), gfx::Size(320, 480));
}

TEST_F(CascadeTest, AFontCachedAtOneScreenScaleIsNotReusedAtAnother)
{
    const char* css = "p { font-size: 20px }";
    const char* body = "<p>P</p>";
    // Style sheet and body are the same both times, so only the screen scale differs. A cached
    // font found without regard to the scale would give both chapters the same size.
    fnd::setDeviceProfile(fnd::DeviceProfile::phone(1));
    auto atOne = style(css, body);
    fnd::setDeviceProfile(fnd::DeviceProfile::phone(2));
    auto atTwo = style(css, body);
    // The profile is global, so it is set back to scale 1 before the check. The sizes compared are
    // already fixed in the two styled texts.
    fnd::setDeviceProfile(fnd::DeviceProfile::phone(1));
    EXPECT_DOUBLE_EQ(size(at(*atTwo, "P")), 2 * size(at(*atOne, "P")));
}

} // namespace
} // namespace lumentra
