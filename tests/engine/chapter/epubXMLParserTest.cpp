/*
 * Writes small chapters into a temporary book folder, parses them and checks what the parser
 * offers afterwards: plain text, node tree, anchors, links, pictures and inline style. Positions
 * in all of these count UTF-16 units of the same plain text, so a change in white space or line
 * feeds shifts them together. Most tests use unstyled parsers; two pass a styler, which runs after
 * a complete parse and before the delegate is told. A parse that fails leaves text() null, which
 * sets it apart from an empty chapter, whose text is empty but present.
 */
#include "engine/chapter/epubXMLParser.h"

#include "engine/chapter/ChapterStyler.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubXMLParserDelegate.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"

#include "ChapterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace lumentra {
namespace {

class epubXMLParserTest : public ::testing::Test {
protected:
    // Some tests feed broken chapters on purpose, so logging is off while a test runs. The level
    // is global to the process, hence the reset in TearDown.
    void SetUp() override { fnd::setLogLevel(fnd::LogLevel::Off); }
    void TearDown() override { fnd::setLogLevel(fnd::LogLevel::Info); }

    // The default path puts the chapter two folders deep, which the link and picture tests count
    // on: from there "../../" is the book folder itself and "../../../" is outside it.
    std::unique_ptr<epubXMLParser> parse(const std::string& inside, const std::string& file = "OEBPS/text/ch.xhtml")
    {
        auto parser = epubXMLParser::createUnstyled(m_book.chapter(file, inside), gfx::Size(600, 800), 16);
        EXPECT_TRUE(parser);
        return parser;
    }

    // The plain text as UTF-8, or "<none>" when the parse did not reach the end.
    std::string textOf(const std::string& inside)
    {
        auto parser = parse(inside);
        EXPECT_FALSE(parser->failed());
        return parser->text() ? fnd::toUtf8(*parser->text()) : "<none>";
    }

    test::BookFolder m_book;
};

TEST_F(epubXMLParserTest, PlainTextRules)
{
    struct Row {
        const char* inside;
        const char* text;
    };
    // Three no-break spaces in a row turn into one tab, so a run of four gives a tab and one
    // no-break space. An unknown entity vanishes without failing the parse, a break just before a
    // paragraph's end adds no second line feed, and text outside a paragraph ends in a space
    // instead of a line feed.
    const Row rows[] = {
        { "<body><p>one</p><p>two</p></body>", "one\ntwo\n" },
        { "<body><p>a<br/>b</p><p>c<br/></p></body>", "a\nb\nc\n" },
        { "<body>\n  <p>one</p>\n\n  <p>two</p>\n</body>", "one\ntwo\n" },
        { "<body><p><em>a</em> <b>b</b>\n<i>c</i></p></body>", "a b c\n" },
        { "<body><p>line\nfeed   and\tspaces</p></body>", "line feed and spaces\n" },
        { "<body><p>x&nbsp;&nbsp;&nbsp;y \u00A0\u00A0\u00A0\u00A0z</p></body>", "x\ty \t\u00A0z\n" },
        { "<body><p>AT&amp;T &lt;tag&gt; &mdash; &#171;q&#187; [&unknown;] a & b</p></body>",
            "AT&T <tag> \u2014 \u00ABq\u00BB [] a & b\n" },
        { "<body><div><strong>s</strong><section>t</section></div></body>", "st\n" },
        { "<head><title>T</title><style type=\"text/css\">p{}</style></head><body><p>x</p></body>", "x\n" },
        { "<body> <p>x</p></body>", "x\n" },
        { "<body><h1>T</h1>text after<div>d</div></body>", "T\ntext after\nd\n" },
        { "<body><ul><li>a</li><li>b</li></ul><blockquote>q</blockquote></body>", "a\nb\nq\n" },
        { "<body><p>x</p>tail</body>", "x\ntail " },
        { "<body><p>tab<!-- c -->\n  </p></body>", "tab \n" },
        { "<body><p><![CDATA[a < b]]></p></body>", "a < b\n" },
        { "<body></body>", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inside);
        EXPECT_EQ(textOf(row.inside), row.text);
    }
}

// An indented source (a line end and spaces inside a paragraph) reads as a page shows it: each stretch of spaces,
// tabs and line ends is one space, also where it spans elements, and none at the start of a line.
TEST_F(epubXMLParserTest, WhiteSpaceCollapsesToOneSpaceAsOnAPage)
{
    struct Row {
        const char* inside;
        const char* text;
    };
    // A space before a tag and one after it count as one stretch, so "a <em> b</em>" gives "a b".
    // No-break spaces are not part of a stretch: they stay, and the plain spaces on either side of
    // them stay too. A line break swallows the white space after it, but a picture does not, so
    // its placeholder is followed by one space.
    const Row rows[] = {
        { "<body><p>links to\n        comments</p></body>", "links to comments\n" },
        { "<body><p>a\t\t b \n\t c</p></body>", "a b c\n" },
        { "<body><p>a <em> b</em></p></body>", "a b\n" },
        { "<body><p><em>a </em>\n  <b> b</b></p></body>", "a b\n" },
        { "<body><p>a<em> b </em>c</p></body>", "a b c\n" },
        { "<body><p>a<em>b</em>c</p></body>", "abc\n" },
        { "<body><p>\n    Indented</p></body>", "Indented\n" },
        { "<body><p>a<br/>\n    b</p></body>", "a\nb\n" },
        { "<body><p>a \u00A0 \u00A0b</p></body>", "a \u00A0 \u00A0b\n" },
        { "<body><p>x  &nbsp;&nbsp;&nbsp;  y</p></body>", "x \t y\n" },
        { "<body><p><img src=\"p.png\"/>\n   after</p></body>", "\uFFFD after\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.inside);
        EXPECT_EQ(textOf(row.inside), row.text);
    }
}

TEST_F(epubXMLParserTest, StyleInsideTheBodyIsNoText)
{
    // The typed style goes to inlineStyle() even from inside an svg. The style without a type is
    // dropped together with the text of its child element, while the svg's own text element still
    // reads as page text.
    auto parser = parse("<body><p>a</p><svg xmlns=\"http://www.w3.org/2000/svg\"><style type=\"text/css\">"
                        "<![CDATA[.ps00 {fill:#221F1F;}]]></style><text>b</text><style><x>no type</x></style>"
                        "</svg></body>");
    ASSERT_TRUE(parser->text());
    EXPECT_EQ(fnd::toUtf8(*parser->text()), "a\nb ");
    EXPECT_EQ(parser->inlineStyle(), u".ps00 {fill:#221F1F;}");
}

TEST_F(epubXMLParserTest, HeadGivesTitleStyleSheetAndInlineStyle)
{
    // Only the stylesheet link sets cssFile(), and its name stays percent-encoded as written. The
    // style without a type is skipped, and the line feed that ends the typed one collapses to a
    // space, as white space does in the title.
    auto parser = parse("<head><title>My  Title</title><link rel=\"stylesheet\" type=\"text/css\" "
                        "href=\"../styles/a%20b.css\"/><link rel=\"icon\" href=\"x.png\"/><style>q{}</style>"
                        "<style type=\"text/css\">p { color: red; }\n</style></head><body/>");
    EXPECT_EQ(parser->chapterTitle(), u"My Title");
    EXPECT_EQ(parser->cssFile(), "../styles/a%20b.css");
    EXPECT_EQ(parser->inlineStyle(), u"p { color: red; } ");
    ASSERT_TRUE(parser->text());
    EXPECT_TRUE(parser->text()->empty());
    EXPECT_TRUE(parser->rootNode());
}

TEST_F(epubXMLParserTest, NodeTreeCoversTheText)
{
    m_book.write("OEBPS/text/p.png", test::pngHeader(4, 4));
    auto parser = parse("<body><p id=\"p1\" class=\"a b\">ab<em>c</em></p><p>d<br/>e</p><img src=\"p.png\"/></body>");
    ASSERT_TRUE(parser->text());
    // The placeholder U+FFFD stands at 8, after "abc", "d" and "e" with a line feed each, which
    // makes 9 units in all.
    EXPECT_EQ(*parser->text(), u"abc\nd\ne\n\uFFFD");

    std::string dump;
    // The lambda receives itself as its first argument because it cannot name itself. It uses
    // asTagNode() unchecked, which holds since runs of text get no node in this tree; a text node
    // would return null there.
    auto visit = [&](auto&& self, const epubNode& node, int depth) -> void {
        const epubTagNode* tag = node.asTagNode();
        dump += std::string(depth * 2, ' ') + *tag->tagInfo().tagName() + " #" + std::to_string(tag->nodeId()) + " "
            + std::to_string(tag->location()) + "+" + std::to_string(tag->length()) + "\n";
        for (const auto& child : node.children()) {
            EXPECT_EQ(child->parent(), &node);
            self(self, *child, depth + 1);
        }
    };
    ASSERT_TRUE(parser->rootNode());
    EXPECT_EQ(parser->rootNode()->parent(), nullptr);
    visit(visit, *parser->rootNode(), 0);
    // Ids count up from 0 in document order. A paragraph's length includes its line feed, so "abc"
    // gives 4, and a break covers the line feed it makes. The picture has length 0 although its
    // placeholder takes one unit of the text and is counted in the body's 9.
    EXPECT_EQ(dump,
        "body #0 0+9\n"
        "  p #1 0+4\n"
        "    em #2 2+1\n"
        "  p #3 4+4\n"
        "    br #4 5+1\n"
        "  img #5 8+0\n");
    const auto& first = *parser->rootNode()->firstChild()->asTagNode();
    EXPECT_EQ(first.tagInfo().tagClass(), "a b");
    EXPECT_EQ(first.tagInfo().tagId(), "p1");
    const auto& img = *parser->rootNode()->children()[2]->asTagNode();
    ASSERT_TRUE(img.image());
    EXPECT_EQ(img.image()->textPosition(), 8u);
    EXPECT_EQ(img.src(), m_book.path() + "/OEBPS/text/p.png");
}

TEST_F(epubXMLParserTest, ElementsThatOpenNoNodeLeaveTheEnclosingNodeWhereItStarts)
{
    // The title inside the svg adds its "t" to the text and the style adds nothing. Neither may
    // move the start of the div, which must still cover x, t, y and the line feed: 4 units from 0.
    auto parser = parse("<body><div>x<svg><title>t</title><style type=\"text/css\">s{}</style></svg>y</div></body>");
    ASSERT_TRUE(parser->text());
    EXPECT_EQ(*parser->text(), u"xty\n");
    const auto& div = *parser->rootNode()->firstChild()->asTagNode();
    EXPECT_EQ(div.range(), (fnd::Range { 0, 4 }));
}

TEST_F(epubXMLParserTest, AnchorsPointAtTheirElementsFirstCharacter)
{
    auto parser = parse("<head><title id=\"t\">T</title></head><body><p>one</p>\n<section id=\"s\"><h2 id=\"h\">"
                        "Title</h2></section><p>\U0001F600 <span id=\"sp\">word</span><a id=\"empty\"/></p></body>");
    ASSERT_TRUE(parser->text());
    const std::u16string& text = *parser->text();
    EXPECT_EQ(text, u"one\nTitle\n\U0001F600 word\n");
    // The title's anchor is 0 because no body text precedes it. "one" and its line feed put the
    // section and its heading both at 4. The emoji takes two units, 10 and 11, and the space is
    // 12, so the span starts at 13; the empty anchor lies just behind "word", at 17.
    const epubXMLParser::Anchors expected = { { "t", 0 }, { "s", 4 }, { "h", 4 }, { "sp", 13 }, { "empty", 17 } };
    EXPECT_EQ(parser->anchors(), expected);
    EXPECT_EQ(text[parser->anchors().at("sp")], u'w');
}

TEST_F(epubXMLParserTest, LinksLeadOnlyIntoTheBookFolder)
{
    m_book.write("OEBPS/text/notes.xhtml", "<html/>");
    m_book.write("OEBPS/text/my notes.xhtml", "<html/>");
    m_book.write("outside.xhtml", "<html/>");
    auto parser = parse("<body><p><a href=\"#n1\">1</a> <a href=\"notes.xhtml#n2\">22</a> "
                        "<a href=\"my%20notes.xhtml#n3\">3</a> <a href=\"../../../outside.xhtml#x\">4</a> "
                        "<a href=\"../../outside.xhtml\">5</a> <a href=\"http://example.com/a.html\">6</a> "
                        "<a id=\"plain\">7</a> <a href=\"mailto:a@b\">8</a></p></body>");
    ASSERT_TRUE(parser->text());
    EXPECT_EQ(*parser->text(), u"1 22 3 4 5 6 7 8\n");
    // A bare fragment gets the chapter's own file name in front, and the others stay
    // percent-encoded as written. The link that climbs out of the book, the web and mail addresses
    // and the anchor without an href are left out, but their text still counts: "5" is at 9
    // because "4" takes 7.
    const epubXMLParser::Footnotes expected = {
        { { 0, 1 }, "ch.xhtml#n1" },
        { { 2, 2 }, "notes.xhtml#n2" },
        { { 5, 1 }, "my%20notes.xhtml#n3" },
        { { 9, 1 }, "../../outside.xhtml" },
    };
    EXPECT_EQ(parser->footnotes(), expected);

    // The footnote's encoded string goes in as it is: decoding happens here, so the returned path
    // has a real space.
    auto spaced = parser->resolveLink("my%20notes.xhtml#n3");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->file, m_book.path() + "/OEBPS/text/my notes.xhtml");
    EXPECT_EQ(spaced->fragment, "n3");
    auto self = parser->resolveLink("ch.xhtml#n1");
    ASSERT_TRUE(self);
    EXPECT_EQ(self->file, parser->xmlPath());
    EXPECT_FALSE(parser->resolveLink("../../../outside.xhtml"));
    // Encoded slashes must count as slashes, so the check for leaving the folder has to see the
    // decoded name.
    EXPECT_FALSE(parser->resolveLink("..%2F..%2F..%2Foutside.xhtml"));
    // Without a file name nothing resolves. That is why footnotes carry the chapter's name even
    // for links within the chapter.
    EXPECT_FALSE(parser->resolveLink("#only-fragment"));
    // A NUL would end the name early at the file system: "notes.xhtml%00.png" must not open notes.xhtml.
    EXPECT_FALSE(parser->resolveLink("notes.xhtml%00.png"));
}

TEST_F(epubXMLParserTest, PicturesArePercentDecodedAndStayInsideTheBook)
{
    m_book.write("OEBPS/images/my pic.png", test::pngHeader(10, 20));
    m_book.write("secret.png", test::pngHeader(1, 1));
    auto parser = parse("<body><img src=\"../images/my%20pic.png\"/><p>x<img src=\"../../../secret.png\"/>"
                        "<img src=\"missing.png\"/><img/><img src=\"data:image/png;base64,AAAA\"/></p></body>");
    ASSERT_TRUE(parser->text());
    // A picture ends a line: no line feed follows it at the paragraph's end.
    EXPECT_EQ(*parser->text(), u"\uFFFDx\uFFFD");
    // Of five img elements two become pictures. One that points outside the book, has no source or
    // holds inline data leaves no placeholder, while a missing file inside the book keeps its
    // place and has an empty size.
    ASSERT_EQ(parser->images().size(), 2u);
    EXPECT_EQ(parser->images()[0]->src(), m_book.path() + "/OEBPS/images/my pic.png");
    EXPECT_EQ(parser->images()[0]->textPosition(), 0u);
    EXPECT_EQ(parser->images()[0]->size(), gfx::Size(10, 20));
    EXPECT_EQ(parser->images()[1]->src(), m_book.path() + "/OEBPS/text/missing.png");
    EXPECT_EQ(parser->images()[1]->textPosition(), 2u);
    EXPECT_EQ(parser->images()[1]->size(), gfx::Size());
}

TEST_F(epubXMLParserTest, PicturesByPosition)
{
    auto parser = parse("<body><p>ab<img src=\"a.png\"/>cd<img src=\"b.png\"/></p></body>");
    ASSERT_TRUE(parser->text());
    EXPECT_EQ(*parser->text(), u"ab\uFFFDcd\uFFFD");
    const auto& images = parser->images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(parser->firstImageFromPosition(0), images[0]);
    EXPECT_EQ(parser->firstImageFromPosition(3), images[1]);
    EXPECT_EQ(parser->firstImageFromPosition(6), nullptr);
    // The end of the range counts as inside: the pictures stand at 2 and 5, so start 3 with length
    // 2 reaches the second, length 1 stops at 4 and finds none, and start 0 with length 2 reaches
    // the first.
    EXPECT_EQ(parser->firstImageInCFRange(3, 2), images[1]);
    EXPECT_EQ(parser->firstImageInCFRange(3, 1), nullptr);
    EXPECT_EQ(parser->firstImageInCFRange(0, 2), images[0]);

    // The same inclusive end applies here, so 2 with length 3 covers both pictures, and 5 with
    // length 0 still covers the one at 5. The values are 0 for none, 1 for left and 2 for right.
    parser->setImageFloating("left", { 2, 3 });
    EXPECT_EQ(images[0]->floating(), 1);
    EXPECT_EQ(images[1]->floating(), 1);
    parser->setImageFloating("right", { 5, 0 });
    EXPECT_EQ(images[0]->floating(), 1);
    EXPECT_EQ(images[1]->floating(), 2);
    parser->setImageFloating("none", { 0, 10 });
    EXPECT_EQ(images[0]->floating(), 0);
    EXPECT_EQ(images[1]->floating(), 0);
}

// One run of text reads the same wherever the reader's 1024-byte chunks cut it: a cut just before a stretch of
// white space must not make that stretch a run of its own.
TEST_F(epubXMLParserTest, WhiteSpaceDoesNotDependOnWhereTheReaderSplitsText)
{
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += "w\u00E9rd ";
    paragraph += "end\n      ";
    auto document = [&](size_t padding) {
        return "<body><p>" + std::string(padding, 'x') + "</p><p>" + paragraph + "</p></body>";
    };
    // Where the stretch starts in the file with the smallest padding, so that each cut can be aimed at it.
    std::string probe = test::readFile(m_book.chapter("probe.xhtml", document(1)));
    size_t stretch = probe.find("end\n") + 3;
    for (size_t cut = 0; cut < 8; ++cut) {
        // Lengthens the first paragraph until a multiple of 1024 falls exactly `cut` bytes into
        // the white space. With the stretch at 500 and cut 2, the padding is 1 + 1546 % 1024 =
        // 523; the stretch moves by 522 to 1022, and the chunk ends two bytes later. Cuts 0 to 7
        // try each place from before the line feed to after the last space.
        size_t padding = 1 + (2048 - (stretch + cut) % 1024) % 1024;
        SCOPED_TRACE(padding);
        std::string text = textOf(document(padding));
        // The text after the first line feed is the second paragraph. Its last 7 characters, a
        // line feed and six spaces, must read as one space, followed by the paragraph's own line
        // feed.
        EXPECT_EQ(text.substr(text.find('\n') + 1), paragraph.substr(0, paragraph.size() - 7) + " \n");
    }
}

// Counts the chapters it is handed and styles each with its length.
class CountingStyler final : public ChapterStyler {
public:
    void styleChapter(epubXMLParser& chapter) const override
    {
        ++calls;
        // text() is dereferenced unchecked, so this styler relies on being called only for
        // chapters that were read to the end.
        chapter.setAttributedText(std::make_shared<const txt::AttributedString>(*chapter.text()));
    }
    // Mutable because styleChapter is const.
    mutable std::atomic<int> calls { 0 };
};

TEST_F(epubXMLParserTest, TheGivenStylerStylesEveryCompleteParseAndNothingElse)
{
    CountingStyler styler;
    const std::string good = m_book.chapter("OEBPS/text/good.xhtml", "<body><p>abc</p></body>");
    auto styled = epubXMLParser::create(good, gfx::Size(600, 800), 16, styler);
    EXPECT_EQ(styler.calls.load(), 1);
    ASSERT_TRUE(styled->attributedText());
    EXPECT_EQ(styled->attributedText()->string(), u"abc\n");

    // The wrong end tag comes after "x" was read, yet no partial text is kept and the styler's
    // count stays at 1.
    auto bad = epubXMLParser::create(
        m_book.chapter("OEBPS/text/bad.xhtml", "<body><p>x</b></body>"), gfx::Size(600, 800), 16, styler);
    EXPECT_TRUE(bad->failed());
    EXPECT_EQ(bad->text(), nullptr);
    EXPECT_EQ(bad->attributedText(), nullptr);
    EXPECT_EQ(styler.calls.load(), 1);

    // Another parser, made at the same time without a styler, stays unstyled.
    auto plain = epubXMLParser::createUnstyled(good, gfx::Size(600, 800), 16);
    ASSERT_TRUE(plain->text());
    EXPECT_EQ(plain->attributedText(), nullptr);
    EXPECT_EQ(styler.calls.load(), 1);
}

// Counts the parses it hears of, and whether the styler had run by then.
class FinishRecorder : public epubXMLParserDelegate {
public:
    void parserDidFinishLoading(epubXMLParser& parser) override
    {
        ++finished;
        // Starts true and can only fall to false, so it proves nothing unless `finished` shows
        // that a call came.
        styledFirst = styledFirst && parser.attributedText() != nullptr;
        readyThen = parser.isReady();
    }
    int finished = 0;
    bool styledFirst = true;
    bool readyThen = false;
};

TEST_F(epubXMLParserTest, TheDelegateHearsOfEveryParseThatReachedTheEndAfterItsStyling)
{
    CountingStyler styler;
    struct Case {
        const char* name;
        std::string inside;
        bool ready;
    } cases[] = {
        { "well formed", "<body><p>abc</p></body>", true },
        { "an empty body", "<body/>", true },
        { "not well formed", "<body><p>x</b></body>", false },
        { "cut short", "<body><p>x</p>", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the parser, which keeps a pointer to it, so that it is destroyed after
        // the parser.
        FinishRecorder recorder;
        auto parser = epubXMLParser::create(
            m_book.chapter("OEBPS/text/ch.xhtml", c.inside), gfx::Size(600, 800), 16, styler, {}, &recorder);
        ASSERT_TRUE(parser);
        EXPECT_EQ(parser->isReady(), c.ready);
        EXPECT_EQ(parser->delegate(), &recorder);
        EXPECT_EQ(recorder.finished, c.ready ? 1 : 0);
        if (c.ready) {
            EXPECT_TRUE(recorder.styledFirst);
            EXPECT_TRUE(recorder.readyThen);
        }
    }
    auto missing = epubXMLParser::createUnstyled(m_book.path() + "/none.xhtml", gfx::Size(600, 800), 16);
    EXPECT_FALSE(missing->isReady());
}

TEST_F(epubXMLParserTest, MissingOrBrokenFilesFail)
{
    // Without a path there is no parser at all, whereas a path to a missing file gives a parser
    // that reports failure. Callers therefore need both a null check and failed().
    EXPECT_EQ(epubXMLParser::createUnstyled("", gfx::Size(600, 800), 16), nullptr);
    auto missing = epubXMLParser::createUnstyled(m_book.path() + "/none.xhtml", gfx::Size(600, 800), 16);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->failed());
    EXPECT_EQ(missing->text(), nullptr);
    EXPECT_FALSE(missing->rootNode());
    // A wrong end tag, a body that is never closed and an attribute value without quotes.
    for (const char* broken : { "<body><p>x</b></body>", "<body><p>x</p>", "<body><p a=1>x</p></body>" }) {
        SCOPED_TRACE(broken);
        auto parser = parse(broken);
        EXPECT_TRUE(parser->failed());
        EXPECT_EQ(parser->text(), nullptr);
    }
}

TEST_F(epubXMLParserTest, HostileDocumentsReadCleanly)
{
    // Each entity holds ten references to the one before it, so lol9 would expand to a thousand
    // million copies of "lol". The text must come out as "abc": neither this entity nor the
    // external one that names a file contributes anything, and the parse still succeeds.
    std::string laughs = "<!DOCTYPE html [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><html><body><p>a&lol9;b&xxe;c</p></body></html>";
    auto parser = epubXMLParser::createUnstyled(m_book.write("OEBPS/evil.xhtml", laughs), gfx::Size(600, 800), 16);
    ASSERT_TRUE(parser);
    EXPECT_FALSE(parser->failed());
    ASSERT_TRUE(parser->text());
    EXPECT_EQ(*parser->text(), u"abc\n");
}

} // namespace
} // namespace lumentra
