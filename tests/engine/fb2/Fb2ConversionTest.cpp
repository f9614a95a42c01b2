// The FB2 conversion on small books written inline: the files of the book folder, the contents entries, the
// rewritten links and images, the cover choice, and the failures that leave the book folder as it was.
#include <filesystem>

#include "Fb2TestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "foundation/Text.h"
#include "util/codec/YAJL_PXBase64.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::fb2Book;

// A 1×1 PNG, as an FB2 embeds it (base64 with line breaks).
const char kPixelPNG[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlE\n"
                         "QVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// The id goes into the attribute as it stands, so callers can pass paths and other odd names. The
// content type is image/png for every id, even "notes.txt" or "data.bin"; a test that tells
// pictures from other data therefore rests on the id alone.
std::string binary(const std::string& id, const std::string& base64 = kPixelPNG)
{
    return "<binary id=\"" + id + "\" content-type=\"image/png\">" + base64 + "</binary>\n";
}

// The bytes an image file must hold after conversion, decoded from the same constant that binary()
// embeds by default.
std::string pixelBytes()
{
    // The line break is taken out first, so the expected bytes do not depend on how the decoder
    // treats white space.
    std::string compact = fnd::replaceAll(kPixelPNG, "\n", "");
    auto bytes = YAJL_PXBase64::decodeString(compact);
    return std::string(bytes->begin(), bytes->end());
}

// "readOrder/level/title/file" for every entry, file names relative to the book folder.
std::vector<std::string> entries(const fb2BookCache& cache)
{
    // One string per entry lets a test compare the whole list at once, order included. Read order
    // 1, level 0, title "One" and a path ending in section1.xml give "1/0/One/section1.xml". A
    // missing title shows as "(none)", so it differs from an empty one.
    std::vector<std::string> out;
    for (const auto& e : cache.contents())
        out.push_back(fnd::format("%d/%d/", e->readOrder(), e->level()) + e->title().value_or("(none)") + "/"
            + fs::path(e->fileName().value_or("")).filename().string());
    return out;
}

// open() keeps the book in m_book, and file() and has() look into the folder of that book. Call
// open() first: until then m_book is null and both would dereference it.
class Fb2ConversionTest : public test::Fb2Test {
protected:
    // Converts `bytes` as "book.fb2"; the opened cache, or a failed test.
    std::shared_ptr<fb2BookCache> open(const std::string& bytes)
    {
        m_book = bookFrom("book.fb2", bytes);
        std::shared_ptr<fb2BookCache> cache;
        // A failed load is only recorded here, because GoogleTest's ASSERT macros cannot be used
        // in a function that returns a value. Tests that go on to use the cache therefore start
        // with ASSERT_TRUE(cache).
        std::string result = load(m_book, &cache);
        EXPECT_EQ(result, "(opened)");
        return cache;
    }
    std::string file(const std::string& name) const { return test::readFile(m_book->bookFolder() + "/" + name); }
    bool has(const std::string& name) const { return fs::exists(m_book->bookFolder() + "/" + name); }

    std::shared_ptr<EMBook> m_book;
};

// Three sections and a notes body give four files. The notes body counts as one entry under the
// body's own title, however many sections it holds; the title "1" of its section stays inside the
// file and makes no entry.
TEST_F(Fb2ConversionTest, SectionsAndNotesBecomeFilesAndEntries)
{
    auto cache = open(fb2Book("<body><section><title><p>One</p></title><p>a</p></section>"
                              "<section><title><p>Two</p></title><p>b</p></section>"
                              "<section><p>c</p></section></body>"
                              "<body name=\"notes\"><title><p>Notes</p></title>"
                              "<section id=\"n1\"><title><p>1</p></title><p>note</p></section></body>"));
    ASSERT_TRUE(cache);
    EXPECT_EQ(entries(*cache),
        (std::vector<std::string> { "1/0/One/section1.xml", "2/0/Two/section2.xml",
            // A section without a title of its own takes the latest one.
            "3/0/Two/section3.xml", "4/0/Notes/notes.xml" }));
    // Two numberings run side by side: index counts from 0, while number is the same position as
    // text counted from 1, so the entry with index 3 has number "4".
    for (size_t i = 0; i < cache->contents().size(); ++i) {
        EXPECT_EQ(cache->contents()[i]->index(), int(i));
        EXPECT_EQ(cache->contents()[i]->number(), fnd::format("%d", int(i) + 1));
        EXPECT_FALSE(cache->contents()[i]->sharesFileWithOtherChapters());
    }
    EXPECT_EQ(file("section1.xml"), "<body><section><h3><p>One</p></h3><p>a</p></section></body>");
    // In the notes file a section is written as a div that keeps its id, so a link to n1 finds its
    // target there. Titles become h3 at both depths, the body's and the section's.
    EXPECT_EQ(file("notes.xml"),
        "<body name=\"notes\"><h3><p>Notes</p></h3><div id=\"n1\"><h3><p>1</p></h3><p>note</p></div></body>");
    EXPECT_EQ(file("description.xml"),
        "<description><title-info><author><first-name>Ann</first-name><last-name>Author</last-name></author>"
        "<book-title>A Small Book</book-title></title-info></description>");
    EXPECT_EQ(m_book->bookName(), "A Small Book");
    EXPECT_EQ(m_book->authorName(), "Ann Author");
    EXPECT_FALSE(m_book->broken());
    ASSERT_TRUE(cache->notes());
}

// Several FB2 elements share one HTML element: epigraph, annotation, poem, stanza and cite all
// become blockquote, so a stanza inside a poem gives two nested ones. Elements such as sup, table
// and text-author pass through under their own names.
TEST_F(Fb2ConversionTest, ElementsAreRenamedAndAttributesKept)
{
    open(fb2Book("<body><section><title><p>T</p></title><subtitle>S</subtitle><epigraph><p>e</p></epigraph>"
                 "<annotation><p>a</p></annotation><poem><stanza><v>v</v></stanza></poem><cite><p>c</p></cite>"
                 "<empty-line/><p><strong>b</strong><emphasis>i</emphasis><sup>1</sup><sub>2</sub></p>"
                 "<table><tr><td align=\"left\">x</td></tr></table><text-author>A</text-author></section></body>"));
    // The comparison covers the whole file, so it also fixes the form of empty elements: a start
    // tag and an end tag, as in <br></br>, never the short form.
    EXPECT_EQ(file("section1.xml"),
        "<body><section><h3><p>T</p></h3><h4>S</h4><blockquote><p>e</p></blockquote>"
        "<blockquote><p>a</p></blockquote><blockquote><blockquote><p>v</p></blockquote></blockquote>"
        "<blockquote><p>c</p></blockquote><br></br><p><b>b</b><em>i</em><sup>1</sup><sub>2</sub></p>"
        "<table><tr><td align=\"left\">x</td></tr></table><text-author>A</text-author></section></body>");
}

// Books made by converters put an id on every section; each still starts a file of its own, keeps its
// attributes, and the links into it find it.
TEST_F(Fb2ConversionTest, SectionsWithAttributesStartFilesOfTheirOwn)
{
    // The link points forward, to an id that the book declares only in its second section, yet
    // section1.xml must already name section2.xml. The body title "Book" stands before any section
    // and makes no entry.
    auto cache = open(fb2Book("<body><title><p>Book</p></title>"
                              "<section id=\"one\"><title><p>One</p></title><p>see <a l:href=\"#p2\">two</a></p>"
                              "</section><section id=\"two\" class=\"x\"><p id=\"p2\">there</p></section></body>"));
    ASSERT_TRUE(cache);
    EXPECT_EQ(entries(*cache), (std::vector<std::string> { "1/0/One/section1.xml", "2/0/One/section2.xml" }));
    EXPECT_EQ(file("section1.xml"),
        "<body><section id=\"one\"><h3><p>One</p></h3><p>see <a href=\"section2.xml#p2\">two</a></p></section></body>");
    // The id on the section and the id on its paragraph both survive. The rewritten link names the
    // paragraph's id, so dropping the attribute would leave the link without a target.
    EXPECT_EQ(file("section2.xml"), "<body><section id=\"two\" class=\"x\"><p id=\"p2\">there</p></section></body>");
}

// Sections are numbered in the order in which they start, and the level is the nesting depth: Part
// is 1 at level 0, Chapter is 2 at level 1, and the untitled section is 3, back at level 0. It
// takes the title "Chapter", the latest one seen, and not that of its outer neighbour.
TEST_F(Fb2ConversionTest, ANestedSectionSplitsItsOuterSection)
{
    auto cache = open(fb2Book("<body><section><title><p>Part</p></title><p>intro</p>"
                              "<section><title><p>Chapter</p></title><p>text</p></section>"
                              "<p>after the chapter</p></section><section><p>next</p></section></body>"));
    ASSERT_TRUE(cache);
    EXPECT_EQ(entries(*cache),
        (std::vector<std::string> { "1/0/Part/section1.xml", "2/1/Chapter/section2.xml", "3/0/Chapter/section3.xml" }));
    // The outer part is closed where the nested section starts; what follows the nested one has no file.
    EXPECT_EQ(file("section1.xml"), "<body><section><h3><p>Part</p></h3><p>intro</p></section></body>");
    EXPECT_EQ(file("section2.xml"), "<body><section><h3><p>Chapter</p></h3><p>text</p></section></body>");
    // The third file is where the text after the nested section could slip in unnoticed; the first
    // two files are compared in full above.
    EXPECT_EQ(file("section3.xml").find("after"), std::string::npos);
}

TEST_F(Fb2ConversionTest, LinksAndImagesAreRewritten)
{
    // Each pair holds a fragment as the book has it and the same fragment as the section file must
    // have it. A known id gets its file name in front, even when the target is in the same file;
    // an unknown id stays "#nowhere"; and an outside address gets a "#" in front. The type
    // attribute makes no difference to the result.
    struct Case {
        const char* fb2;
        const char* written;
    } cases[] = {
        { "<a l:href=\"#n1\" type=\"note\">1</a>", "<a href=\"notes.xml#n1\" type=\"note\">1</a>" },
        { "<a l:href=\"#here\">in</a>", "<a href=\"section1.xml#here\">in</a>" },
        { "<a l:href=\"#n1\">note without type</a>", "<a href=\"notes.xml#n1\">note without type</a>" },
        { "<a l:href=\"#nowhere\">x</a>", "<a href=\"#nowhere\">x</a>" },
        { "<a l:href=\"http://example.com/a?b=1&amp;c=2\">x</a>",
            "<a href=\"#http://example.com/a?b=1&amp;c=2\">x</a>" },
        { "<image l:href=\"#pic.png\"/>", "<img src=\"pic.png\"></img>" },
        // Another prefix is not understood; the reader reports namespace declarations first.
        { "<image xlink:href=\"#pic.png\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>",
            "<img xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#pic.png\"></img>" },
    };
    std::string paragraphs;
    // Every fragment gets a paragraph of its own, so all cases share one conversion and each can
    // be found again by its surrounding <p> tags.
    for (const Case& c : cases) paragraphs += std::string("<p>") + c.fb2 + "</p>";
    open(fb2Book("<body><section><p id=\"here\">x</p>" + paragraphs
            + "</section></body>"
              "<body name=\"notes\"><section id=\"n1\"><p>note</p></section></body>",
        binary("pic.png")));
    const std::string section = file("section1.xml");
    // The search includes the enclosing <p> and </p>, so an extra attribute or stray text around
    // the fragment makes the case fail. The whole section is printed on failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fb2);
        EXPECT_NE(section.find(std::string("<p>") + c.written + "</p>"), std::string::npos) << section;
    }
    EXPECT_EQ(file("pic.png"), pixelBytes());
}

// Text that speaks of tags keeps its brackets, and every written file is well-formed, whatever the book quoted.
TEST_F(Fb2ConversionTest, TextAndAttributeValuesAreEscaped)
{
    // The class value is given in single quotes with plain double quotes inside. The converter
    // writes attributes in double quotes, so those inner quotes have to come out as &quot; or the
    // value would end early.
    auto cache = open(fb2Book("<body><section><title><p>Tag &lt;emphasis&gt;</p></title>"
                              "<p>Tag &lt;emphasis&gt; &amp; a &gt; b</p><p class='say \"hi\" &lt;&amp;'>q</p>"
                              "</section></body>"));
    ASSERT_TRUE(cache);
    EXPECT_EQ(file("section1.xml"),
        "<body><section><h3><p>Tag &lt;emphasis&gt;</p></h3><p>Tag &lt;emphasis&gt; &amp; a &gt; b</p>"
        "<p class=\"say &quot;hi&quot; &lt;&amp;\">q</p></section></body>");
    // The contents entry carries the title as plain text, with real brackets; only the XML files
    // carry the escaped form.
    EXPECT_EQ(cache->contents()[0]->title(), "Tag <emphasis>");
    // xmllint ends with status 0 only for a well-formed file, so this check does not depend on the
    // exact text expected above. The tool must be installed where the tests run.
    for (const char* name : { "section1.xml", "description.xml" })
        EXPECT_EQ(test::run("xmllint --noout " + test::shellQuote(m_book->bookFolder() + "/" + name) + " 2>&1"), 0)
            << name;
}

// The order of preference, as the cases show it: the first cover id in the book, then the cover
// the record already has, then the first picture. With a.png, cover.jpg and cover2.png the choice
// is cover.jpg, although a.png comes earlier and cover2.png is a cover id too.
TEST_F(Fb2ConversionTest, TheCoverIsTheCoverImageElseTheFirstPicture)
{
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool recordHasCover;
        const char* cover; // relative to the book folder; "" for none, "(kept)" for the record's own
    } cases[] = {
        { "a cover id wins", { "a.png", "cover.jpg", "cover2.png" }, false, "cover.jpg" },
        { "else the first picture", { "notes.txt", "a.gif", "b.png" }, false, "a.gif" },
        { "no picture, no cover", { "data.bin" }, false, "" },
        { "a record's cover stays", { "a.png" }, true, "(kept)" },
        { "unless the book names one", { "a.png", "cover.png" }, true, "cover.png" },
        { "an unwritten image is no cover", { "../cover.png", "cover.png/x", "b.jpeg" }, false, "b.jpeg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string binaries;
        for (const std::string& id : c.ids) binaries += binary(id);
        // The position in the table gives each case a book name, and so a folder, of its own.
        // Under a shared name, later cases would open the folder converted by the first one. The
        // loop variable has to stay a reference for the subtraction to work.
        const std::string name = fnd::format("book%d.fb2", int(&c - cases));
        auto book = bookFrom(name, fb2Book("<body><section><p>x</p></section></body>", binaries));
        // This path lies outside the book folder and nothing creates the file; only the string is
        // compared.
        const std::string kept = caches() + "/elsewhere.png";
        if (c.recordHasCover) book->setCoverPath(kept);
        ASSERT_EQ(load(book), "(opened)");
        // *c.cover is the first character of the text, so the empty string counts as false and
        // means that no cover is expected.
        std::string expected = std::string(c.cover) == "(kept)" ? kept
            : *c.cover                                          ? book->bookFolder() + "/" + c.cover
                                                                : "";
        EXPECT_EQ(book->coverPath(), expected);
    }
}

// An image id becomes a file name only when it is one plain name that none of the folder's own files has.
TEST_F(Fb2ConversionTest, ImageIdsNeverNameAnotherFile)
{
    const std::vector<std::string> refused = { "../x.png", "../../.Books.plist", "a/b.png", "a\\b.png", ".hidden.png",
        "..", "contents.plist", "description.xml", "notes.xml", "marks.plist", "section1.xml", "section7.xml" };
    std::string binaries;
    for (const std::string& id : refused) binaries += binary(id);
    // Two more ids have good names but bad data: one has a character that base64 does not know,
    // the other decodes to nothing. Neither leaves a file, and neither makes the conversion fail.
    binaries += binary("ok.png") + binary("broken.png", "iVBOR!w0KGgo=") + binary("empty.png", "\n");
    // A file with known text stands beside the book folder beforehand, so an image written to
    // "../x.png" would show as changed text.
    test::writeFile(caches() + "/x.png", "outside");
    auto cache = open(fb2Book(
        "<body><section><p>x</p></section></body><body name=\"notes\"><section><p>n</p></section></body>", binaries));
    ASSERT_TRUE(cache);

    EXPECT_EQ(test::readFile(caches() + "/x.png"), "outside");
    EXPECT_FALSE(fs::exists(caches() + "/.Books.plist"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(m_book->bookFolder())) names.insert(e.path().filename().string());
    // The exact set of names is compared, so a refused image saved under some altered name would
    // be noticed as well.
    EXPECT_EQ(
        names, (std::set<std::string> { "contents.plist", "description.xml", "notes.xml", "ok.png", "section1.xml" }));
    EXPECT_EQ(file("ok.png"), pixelBytes());
    EXPECT_EQ(file("section1.xml"), "<body><section><p>x</p></section></body>");
    // Default titles: with no title anywhere before it, a section is listed under its file name,
    // and a notes body without a title is listed as "Примечания".
    EXPECT_EQ(
        entries(*cache), (std::vector<std::string> { "1/0/section1.xml/section1.xml", "2/0/Примечания/notes.xml" }));
}

// A later body (comments) after the notes gets read orders of its own.
TEST_F(Fb2ConversionTest, ABodyAfterTheNotesContinuesTheReadOrder)
{
    auto cache = open(fb2Book("<body><section><p>a</p><p>see <a l:href=\"#c1\">comment</a></p></section></body>"
                              "<body name=\"notes\"><section id=\"n1\"><p>1</p></section>"
                              "<section id=\"n2\"><p>2</p></section></body>"
                              "<body name=\"comments\"><section id=\"c1\"><title><p>Comment</p></title>"
                              "<p>see <a l:href=\"#n2\">the second note</a></p></section></body>"));
    ASSERT_TRUE(cache);
    EXPECT_EQ(entries(*cache),
        (std::vector<std::string> {
            "1/0/section1.xml/section1.xml", "2/0/Примечания/notes.xml", "3/0/Comment/section3.xml" }));
    EXPECT_NE(file("section1.xml").find("href=\"section3.xml#c1\""), std::string::npos);
    // Every note, not only the first, lies in the notes file.
    EXPECT_NE(file("section3.xml").find("href=\"notes.xml#n2\""), std::string::npos);
}

// A book without a title keeps the name its record started with, here the file name. The author is
// built from the first name and the last name; a first name alone is enough, while a last name
// alone gives an empty author.
TEST_F(Fb2ConversionTest, ADescriptionWithoutTitleKeepsTheRecordsName)
{
    struct Case {
        const char* titleInfo;
        const char* name;
        const char* author;
    } cases[] = {
        { "<author><first-name>Ann</first-name></author>", "book0.fb2", "Ann" },
        { "<author><last-name>Author</last-name></author><book-title> Spaced\n</book-title>", "Spaced", "" },
        { "<author><first-name> Ann </first-name><middle-name>M</middle-name><last-name>Author</last-name></author>"
          "<author><first-name>Bob</first-name><last-name>Other</last-name></author>"
          "<book-title>First</book-title><book-title>Second</book-title>",
            "First", "Ann  Author" },
    };
    // In the third case the first author and the first title win, and the middle name is left out.
    // White space is trimmed only at the ends of the joined name: " Ann ", a joining space and
    // "Author" give "Ann  Author" with two spaces inside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleInfo);
        const std::string name = fnd::format("book%d", int(&c - cases));
        auto book = bookFrom(name + ".fb2", fb2Book("<body><section><p>x</p></section></body>", "", c.titleInfo));
        ASSERT_EQ(load(book), "(opened)");
        EXPECT_EQ(book->bookName(), c.name);
        EXPECT_EQ(book->authorName(), c.author);
    }
}

// A failed conversion raises and leaves the book folder, and the record's cover, as they were: a book never
// opens shortened, and nothing is left beside the folder.
TEST_F(Fb2ConversionTest, AFailedConversionChangesNothing)
{
    // The sound book that the bad ones are made from. It has two sections, so the truncated copy
    // still holds one complete section before its end, and it has a cover that a finished
    // conversion would give to the record.
    const std::string good
        = fb2Book("<body><section><p>one</p></section><section><p>two</p></section></body>", binary("cover.png"));
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;
    } cases[] = {
        { "truncated", good.substr(0, good.find("<section><p>two")), test::kFb2Failure },
        { "tags mismatched", fnd::replaceAll(good, "<p>two</p>", "<p>two</q>"), test::kFb2Failure },
        { "no sections", fb2Book("<body><title><p>t</p></title><p>x</p></body>", binary("cover.png")),
            "STRING_BADTOC" },
        { "no description", fnd::replaceAll(good, "description>", "desc>"), test::kFb2Failure },
        { "empty", "", test::kFb2Failure },
    };
    // Renaming "description>" changes the start tag and the end tag alike, so that case is
    // well-formed and fails only because the description is missing. The case without sections is
    // well-formed too and has a failure text of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto book = bookFrom("bad.fb2", c.bytes);
        const std::string folder = book->bookFolder();
        fs::create_directories(folder);
        test::writeFile(folder + "/marks.plist", "marks");
        // section1.xml is a name that the conversion itself would write, so its old text shows
        // whether a failed run reached the folder.
        test::writeFile(folder + "/section1.xml", "old");
        book->setCoverPath("/somewhere/cover.png");
        const test::FolderSnapshot before = test::snapshot(folder);
        // The names beside the book folder are taken as well, since a working folder left behind
        // would not appear in the snapshot of the book folder itself.
        const std::set<std::string> around = cachesNames();

        EXPECT_EQ(load(book), c.failure);
        EXPECT_EQ(test::snapshot(folder), before);
        EXPECT_EQ(cachesNames(), around);
        EXPECT_EQ(book->coverPath(), "/somewhere/cover.png");
        // Every later open converts again, and fails again.
        EXPECT_EQ(load(book), c.failure);
        // All cases use the same book name, so the folder is removed to let the next one start
        // from the same state.
        fs::remove_all(folder);
    }
}

// Once a folder is converted it stands in for the book file. The text now in book.fb2 could not be
// converted at all, so a successful open proves that the file was not parsed again.
TEST_F(Fb2ConversionTest, ALaterOpenReadsTheConvertedFolderOnly)
{
    open(fb2Book("<body><section><title><p>First</p></title><p>x</p></section></body>"));
    // The book file changes, and even breaks: the converted folder is what is read.
    test::writeFile(caches() + "/book.fb2", "<FictionBook><body>");
    const test::FolderSnapshot before = test::snapshot(m_book->bookFolder());
    // A new record is made, so the name checked below cannot be left over from the first open; it
    // has to come from the converted folder.
    auto again = EMBook::initWithFilePath("book.fb2");
    std::shared_ptr<fb2BookCache> cache;
    ASSERT_EQ(load(again, &cache), "(opened)");
    EXPECT_EQ(entries(*cache), (std::vector<std::string> { "1/0/First/section1.xml" }));
    EXPECT_EQ(again->bookName(), "A Small Book");
    EXPECT_EQ(test::snapshot(m_book->bookFolder()), before);
}

} // namespace
} // namespace lumentra
