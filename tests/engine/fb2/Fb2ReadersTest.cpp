// The three small readers around the FB2 conversion: the anchor map read from the book file, and the
// description and contents read back from a converted book folder.
#include <filesystem>

#include "Fb2TestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/fb2/fb2AnchorsExtracter.h"
#include "engine/fb2/fb2ContentsParser.h"
#include "engine/fb2/fb2DescriptionParser.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

class Fb2ReadersTest : public test::Fb2Test { };

// Links come out right only if this map and the converter count alike. Sections are numbered as
// they start, nested ones included: a is in 1, s2 and b in 2, c in 3. The notes body takes 4 as a
// whole, so c1 falls in section 5.
TEST_F(Fb2ReadersTest, TheAnchorMapNumbersSectionsAsTheConverterDoes)
{
    test::TempDir place;
    test::writeFile(place.file("b.fb2"),
        test::fb2Book("<body><title><p id=\"bodytitle\">t</p></title>"
                      "<section><p id=\"a\">1</p></section>"
                      "<section id=\"s2\"><p id=\"b\">2</p><section><p id=\"c\">3</p></section><p id=\"lost\">x</p>"
                      "</section></body>"
                      "<body name=\"notes\"><section id=\"n1\"><p>1</p></section><section id=\"n2\"><p>2</p>"
                      "</section></body>"
                      "<body name=\"comments\"><section id=\"c1\"><p>c</p></section></body>"));
    fb2AnchorsExtracter anchors;
    ASSERT_TRUE(anchors.parseFb2(place.file("b.fb2")));
    struct Case {
        const char* id;
        const char* href;
    } cases[] = {
        { "a", "section1.xml#a" },
        { "s2", "section2.xml#s2" },
        { "b", "section2.xml#b" },
        { "c", "section3.xml#c" },
        { "lost", "#lost" }, // after a nested section: not converted
        { "bodytitle", "#bodytitle" }, // outside sections: not converted
        { "n1", "notes.xml#n1" },
        { "n2", "notes.xml#n2" },
        { "c1", "section5.xml#c1" }, // the notes take number 4
        { "missing", "#missing" },
    };
    // An id without a file comes back as "#" and the id, whether the book never had it or has it
    // in a place that is not converted.
    for (const Case& c : cases) EXPECT_EQ(anchors.fullHrefForAnchor(c.id), c.href) << c.id;

    // A broken book: reported, with the ids before the error still mapped.
    test::writeFile(place.file("broken.fb2"), "<FictionBook><body><section><p id=\"x\">1</p></section><section>");
    EXPECT_FALSE(anchors.parseFb2(place.file("broken.fb2")));
    EXPECT_EQ(anchors.fullHrefForAnchor("x"), "section1.xml#x");
    // Each parse starts a new map: "a" was known from the first book and is unknown after the
    // second, even though that second parse failed.
    EXPECT_EQ(anchors.fullHrefForAnchor("a"), "#a");
}

// The folder is filled by hand and the book file is empty, so what is read can only come from
// contents.plist.
TEST_F(Fb2ReadersTest, TheContentsAreReadBackWithFullPaths)
{
    auto book = bookFrom("b.fb2", "");
    const std::string folder = book->bookFolder();
    fs::create_directories(folder);
    test::writeFile(folder + "/contents.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
        "<dict><key>filename</key><string>section1.xml</string><key>index</key><integer>0</integer>"
        "<key>readOrder</key><integer>1</integer><key>number</key><string>1</string><key>level</key>"
        "<integer>0</integer><key>title</key><string>One</string></dict>"
        "<dict><key>filename</key><string>/old/place/notes.xml</string><key>index</key><integer>1</integer>"
        "<key>readOrder</key><integer>2</integer><key>title</key><string>Notes</string></dict>"
        "</array></plist>\n");
    fb2ContentsParser contents(*book);
    ASSERT_FALSE(contents.failed());
    ASSERT_EQ(contents.contents().size(), 2u);
    EXPECT_EQ(contents.contents()[0]->fileName(), folder + "/section1.xml");
    // Only the last part of a stored name counts. "/old/place/notes.xml" is read as notes.xml in
    // the present folder, so a list written with full paths still works after the folder has
    // moved. This entry also has no number and no level, and is accepted without them.
    EXPECT_EQ(contents.contents()[1]->fileName(), folder + "/notes.xml");
    EXPECT_EQ(contents.contents()[1]->readOrder(), 2);

    // A list without entries counts as a failure, just like an empty file, a dictionary at the top
    // or text that is no property list.
    for (const char* bad :
        { "", "<plist version=\"1.0\"><array/></plist>", "<plist version=\"1.0\"><dict/></plist>", "not a list" }) {
        test::writeFile(folder + "/contents.plist", bad);
        EXPECT_TRUE(fb2ContentsParser(*book).failed()) << bad;
    }
    // A missing file is reported in the same way, through failed().
    fs::remove(folder + "/contents.plist");
    EXPECT_TRUE(fb2ContentsParser(*book).failed());
}

// The reader works in its constructor, so failed() must be asked before the values are used. The
// first check runs with no file at all.
TEST_F(Fb2ReadersTest, AMissingOrMalformedDescriptionFails)
{
    auto book = bookFrom("b.fb2", "");
    const std::string folder = book->bookFolder();
    fs::create_directories(folder);
    EXPECT_TRUE(fb2DescriptionParser(*book).failed());
    test::writeFile(folder + "/description.xml", "<description><title-info><book-title>T</book-title>");
    // The book title is complete before the text breaks off, yet the whole description is refused.
    EXPECT_TRUE(fb2DescriptionParser(*book).failed());
    // Unknown entities read as nothing.
    test::writeFile(folder + "/description.xml",
        "<description><title-info><book-title>A&unknown; &amp; B</book-title></title-info></description>");
    fb2DescriptionParser description(*book);
    EXPECT_FALSE(description.failed());
    // &unknown; gives nothing and &amp; gives "&", so "A", " & " and "B" remain.
    EXPECT_EQ(description.bookName(), "A & B");
    // Without an author element the author is absent, and the reader still succeeds.
    EXPECT_FALSE(description.bookAuthor());
}

} // namespace
} // namespace lumentra
