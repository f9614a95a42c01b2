// The container, package and contents parsers over small files written by the test.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "EpubTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/epubContainerParser.h"
#include "engine/epub/epubNcxParser.h"
#include "engine/epub/epubOpfParser.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

using test::BookFiles;
using test::containerWith;
using test::ncxWith;
using test::opfWith;

// Runs a parser's construction and turns its outcome into a string, so a table can hold the
// expected failure as a key. When nothing is raised the text "(nothing raised)" comes back and
// fits no key; an exception of another type passes through and fails the test.
std::string keyOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const InvalidBookException& e) {
        EXPECT_EQ(e.name(), "Invalid book");
        return e.messageKey();
    }
    return "(nothing raised)";
}

// Keeps an absent text apart from an empty one: a missing title reads "(none)", an empty title
// element reads "".
std::string orNone(const std::optional<std::string>& text)
{
    return text ? *text : "(none)";
}

// Each test gets its own temporary book folder and writes the files it needs below it before it
// builds a parser, since the parsers read their file in the constructor. The rows of a table share
// that folder, so a row can meet files of the rows before it.
class EpubParsersTest : public test::EpubTest {
protected:
    // The book's root folder, holding "OEBPS/" and "META-INF/".
    std::string root() const { return m_book.path(); }
    std::string write(const BookFiles& files)
    {
        test::writeTree(root(), files);
        return root();
    }
    // One line per entry: index readOrder level number "title" file[#start][>finish] [shared].
    std::string dump(const ContentsList& contents) const
    {
        std::string out;
        for (const auto& e : contents) {
            std::string file = e->fileName() ? *e->fileName() : "(none)";
            // Only a path below the root is shortened; one that led out of the book would stay
            // whole in the dump and fail the comparison.
            if (fnd::hasPrefix(file, root() + "/")) file = file.substr(root().size() + 1);
            out += fnd::format("%d %d %d %s \"%s\" %s", e->index(), e->readOrder(), e->level(),
                orNone(e->number()).c_str(), orNone(e->title()).c_str(), file.c_str());
            if (e->startAnchor()) out += "#" + *e->startAnchor();
            if (e->finishAnchor()) out += ">" + *e->finishAnchor();
            if (e->sharesFileWithOtherChapters()) out += " shared";
            out += "\n";
        }
        return out;
    }
    test::TempDir m_book;
};

// The attributes go in as written, so a case can leave out playOrder or give a bad one. Title and
// src are not escaped either: references and CDATA in them reach the XML parser. Children stand
// inside the navPoint after its content, which is what gives them a deeper level.
std::string navPoint(
    const std::string& attributes, const std::string& title, const std::string& src, const std::string& children = "")
{
    return "<navPoint " + attributes + "><navLabel><text>" + title + "</text></navLabel><content src=\"" + src + "\"/>"
        + children + "</navPoint>\n";
}

// Read orders stand as given when each entry has one, so 5 and 9 stay 5 and 9. If one entry lacks
// it, the whole list is renumbered from 0: 7, nothing, 3 becomes 0, 1, 2. A value that is present
// but no number does not count as lacking: "x" reads 0 and " 2nd" reads 2, and both stay.
TEST_F(EpubParsersTest, NcxGivesTheFlatContentsList)
{
    struct Case {
        const char* name;
        std::string navMap;
        std::string expected;
    };
    // Entries share a file when their paths meet after cleaning, so text/../ch1.html and
    // ./ch1.html are one file. In the slicing row A begins at the top of ch1.html and ends at s2,
    // where B begins; B has no end, because the next entry lies in another file. A page list
    // reference marks the file as shared without ending the slice, and it adds no entry.
    const Case cases[] = {
        { "read orders as given",
            navPoint("id=\"a\" playOrder=\"5\"", "A", "a.xhtml") + navPoint("id=\"b\" playOrder=\"9\"", "B", "b.xhtml"),
            "0 5 0 a \"A\" OEBPS/a.xhtml\n1 9 0 b \"B\" OEBPS/b.xhtml\n" },
        { "no play order renumbers all", navPoint("id=\"a\"", "A", "a.xhtml") + navPoint("id=\"b\"", "B", "b.xhtml"),
            "0 0 0 a \"A\" OEBPS/a.xhtml\n1 1 0 b \"B\" OEBPS/b.xhtml\n" },
        { "one missing play order renumbers all",
            navPoint("id=\"a\" playOrder=\"7\"", "A", "a.xhtml") + navPoint("id=\"b\"", "B", "b.xhtml")
                + navPoint("id=\"c\" playOrder=\"3\"", "C", "c.xhtml"),
            "0 0 0 a \"A\" OEBPS/a.xhtml\n1 1 0 b \"B\" OEBPS/b.xhtml\n2 2 0 c \"C\" OEBPS/c.xhtml\n" },
        { "a play order that is no number reads 0",
            navPoint("id=\"a\" playOrder=\"x\"", "A", "a.xhtml")
                + navPoint("id=\"b\" playOrder=\" 2nd\"", "B", "b.xhtml"),
            "0 0 0 a \"A\" OEBPS/a.xhtml\n1 2 0 b \"B\" OEBPS/b.xhtml\n" },
        { "nesting gives levels, parents first",
            navPoint("id=\"p\" playOrder=\"1\"", "Part", "p.xhtml",
                navPoint("id=\"c\" playOrder=\"2\"", "Chapter", "c.xhtml",
                    navPoint("id=\"s\" playOrder=\"3\"", "Section", "s.xhtml")))
                + navPoint("id=\"q\" playOrder=\"4\"", "Next", "q.xhtml"),
            "0 1 0 p \"Part\" OEBPS/p.xhtml\n1 2 1 c \"Chapter\" OEBPS/c.xhtml\n2 3 2 s \"Section\" OEBPS/s.xhtml\n"
            "3 4 0 q \"Next\" OEBPS/q.xhtml\n" },
        { "a shared file is sliced by the next entry's anchor",
            navPoint("id=\"a\" playOrder=\"1\"", "A", "ch1.html")
                + navPoint("id=\"b\" playOrder=\"2\"", "B", "ch1.html#s2")
                + navPoint("id=\"c\" playOrder=\"3\"", "C", "ch2.html"),
            "0 1 0 a \"A\" OEBPS/ch1.html>s2 shared\n1 2 0 b \"B\" OEBPS/ch1.html#s2 shared\n2 3 0 c \"C\" "
            "OEBPS/ch2.html\n" },
        { "hrefs meet in one file however they are written",
            navPoint("id=\"a\" playOrder=\"1\"", "A", "text/../ch1.html")
                + navPoint("id=\"b\" playOrder=\"2\"", "B", "./ch1.html#b"),
            "0 1 0 a \"A\" OEBPS/ch1.html>b shared\n1 2 0 b \"B\" OEBPS/ch1.html#b shared\n" },
        { "a page list's reference shares the file",
            navPoint("id=\"a\" playOrder=\"1\"", "A", "ch1.html")
                + "</navMap><pageList><pageTarget id=\"p1\" type=\"normal\" value=\"1\"><navLabel><text>1</text>"
                  "</navLabel><content src=\"ch1.html#p1\"/></pageTarget></pageList><navMap>",
            "0 1 0 a \"A\" OEBPS/ch1.html shared\n" },
        { "slash after a blank becomes a dot", navPoint("id=\"a\" playOrder=\"1\"", "Part 1 /Chapter 2", "a.xhtml"),
            "0 1 0 a \"Part 1.Chapter 2\" OEBPS/a.xhtml\n" },
        { "the whole text, across references",
            navPoint("id=\"a\" playOrder=\"1\"", "Q&amp;A &#x2014; caf&eacute;&nbsp;<![CDATA[<tail>]]>", "a.xhtml"),
            "0 1 0 a \"Q&A \xE2\x80\x94 caf\xC3\xA9\xC2\xA0<tail>\" OEBPS/a.xhtml\n" },
        { "an empty text is an empty title", navPoint("id=\"a\" playOrder=\"1\"", "", "a.xhtml"),
            "0 1 0 a \"\" OEBPS/a.xhtml\n" },
        { "names with blanks are percent-decoded", navPoint("id=\"a\" playOrder=\"1\"", "A", "Chapter%201.xhtml#x%20y"),
            "0 1 0 a \"A\" OEBPS/Chapter 1.xhtml#x%20y\n" },
        { "a literal name with a percent sign is kept when only it exists",
            navPoint("id=\"a\" playOrder=\"1\"", "A", "100%25.xhtml"), "0 1 0 a \"A\" OEBPS/100%25.xhtml\n" },
        { "an href out of the book leads nowhere",
            navPoint("id=\"a\" playOrder=\"1\"", "A", "../../../../etc/passwd")
                + navPoint("id=\"b\" playOrder=\"2\"", "B", "../../x.html#b"),
            "0 1 0 a \"A\" (none)\n1 2 0 b \"B\" (none)#b\n" },
        { "an href up to a sibling folder stays in the book",
            navPoint("id=\"a\" playOrder=\"1\"", "A", "../Text/a.xhtml"), "0 1 0 a \"A\" Text/a.xhtml\n" },
    };
    // The parser looks at the disk, so this file has to exist before the loop. Decoded, its name
    // would be 100%.xhtml, which is not there, so the name is kept as written; Chapter%201.xhtml
    // exists in neither form and is decoded. The anchor x%20y stays undecoded.
    test::writeFile(root() + "/OEBPS/100%25.xhtml", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { "OEBPS/toc.ncx", ncxWith(c.navMap) } });
        // The second argument is the limit for hrefs, which are resolved from the NCX's own
        // folder: ../Text/a.xhtml from OEBPS ends in Text below the root and is kept, while
        // ../../x.html would pass the root and yields no file. The entry itself stays in the list,
        // with its anchor.
        epubNcxParser ncx(root() + "/OEBPS/toc.ncx", root());
        EXPECT_FALSE(ncx.failed());
        EXPECT_EQ(dump(ncx.contents()), c.expected);
    }
}

// An NCX may write its elements with a prefix bound to the NCX namespace: the elements are the same. A prefix
// bound to another namespace names other elements, and a binding ends with the element that made it.
TEST_F(EpubParsersTest, NcxElementsAreKnownByLocalNameInTheNcxNamespace)
{
    const std::string ns = "http://www.daisy.org/z3986/2005/ncx/";
    // The id serves as play order too, so "2" shows up twice in a dumped line, as read order and
    // as number. The extra text lands in the navPoint's start tag, where a declared prefix already
    // counts for that same element.
    auto prefixed = [](const std::string& p, const std::string& id, const std::string& title, const std::string& src,
                        const std::string& extra = "") {
        return "<" + p + ":navPoint id=\"" + id + "\" playOrder=\"" + id + "\"" + extra + "><" + p + ":navLabel><" + p
            + ":text>" + title + "</" + p + ":text></" + p + ":navLabel><" + p + ":content src=\"" + src + "\"/></" + p
            + ":navPoint>\n";
    };
    struct Case {
        const char* name;
        std::string ncx;
        std::string expected;
    };
    // In the row on bindings, n means the NCX on the root, another namespace inside list, and the
    // NCX again after it, so Inner is skipped and After is read. After keeps its read order 3 but
    // has index 1: skipped elements take no index. An undeclared prefix does not set failed()
    // either.
    const Case cases[] = {
        { "every element prefixed",
            "<?xml version=\"1.0\"?>\n<ncx:ncx xmlns:ncx=\"" + ns
                + "\" version=\"2005-1\"><ncx:docTitle><ncx:text>Doc"
                  "</ncx:text></ncx:docTitle><ncx:navMap>"
                + prefixed("ncx", "1", "First", "a.xhtml") + prefixed("ncx", "2", "Second", "b.xhtml#s")
                + "</ncx:navMap></ncx:ncx>",
            "0 1 0 1 \"First\" OEBPS/a.xhtml\n1 2 0 2 \"Second\" OEBPS/b.xhtml#s\n" },
        { "a prefix declared inside, beside plain elements",
            ncxWith(navPoint("id=\"1\" playOrder=\"1\"", "Plain", "a.xhtml")
                + prefixed("n", "2", "Prefixed", "b.xhtml", " xmlns:n=\"" + ns + "\"")),
            "0 1 0 1 \"Plain\" OEBPS/a.xhtml\n1 2 0 2 \"Prefixed\" OEBPS/b.xhtml\n" },
        { "another namespace's navPoint is not an entry",
            ncxWith(navPoint("id=\"1\" playOrder=\"1\"", "Plain", "a.xhtml")
                + prefixed("x", "2", "Other", "b.xhtml", " xmlns:x=\"urn:other\"")),
            "0 1 0 1 \"Plain\" OEBPS/a.xhtml\n" },
        { "a binding ends with its element",
            "<ncx xmlns:n=\"" + ns + "\"><navMap>" + prefixed("n", "1", "Outer", "a.xhtml")
                + "<list xmlns:n=\"urn:other\">" + prefixed("n", "2", "Inner", "b.xhtml") + "</list>"
                + prefixed("n", "3", "After", "c.xhtml") + "</navMap></ncx>",
            "0 1 0 1 \"Outer\" OEBPS/a.xhtml\n1 3 0 3 \"After\" OEBPS/c.xhtml\n" },
        { "an undeclared prefix is no error and no entry",
            ncxWith(
                navPoint("id=\"1\" playOrder=\"1\"", "Plain", "a.xhtml") + prefixed("u", "2", "Undeclared", "b.xhtml")),
            "0 1 0 1 \"Plain\" OEBPS/a.xhtml\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { "OEBPS/toc.ncx", c.ncx } });
        epubNcxParser ncx(root() + "/OEBPS/toc.ncx", root());
        EXPECT_FALSE(ncx.failed());
        EXPECT_EQ(dump(ncx.contents()), c.expected);
    }
}

TEST_F(EpubParsersTest, NcxFailures)
{
    struct Case {
        const char* name;
        std::optional<std::string> ncx; // none: no file
        const char* key;
    };
    // A list without entries fails with STRING_BADTOC, whether it is empty or the XML breaks
    // first. Read orders are compared after renumbering: 3 and 3 clash, but 3, nothing, 3 becomes
    // 0, 1, 2 and passes.
    const Case cases[] = {
        { "no file", std::nullopt, "STRING_NOTOC" },
        { "no entry", ncxWith(""), "STRING_BADTOC" },
        { "only the document's title",
            ncxWith("</navMap><navList><navLabel><text>x</text></navLabel></navList><navMap>"), "STRING_BADTOC" },
        { "broken before any entry", "<ncx><navMap><bad></ncx>", "STRING_BADTOC" },
        { "two entries with one read order",
            ncxWith(navPoint("id=\"a\" playOrder=\"3\"", "A", "a.xhtml")
                + navPoint("id=\"b\" playOrder=\"3\"", "B", "b.xhtml")),
            "STRING_TOC_READORDER_CHECK_FAIL" },
        { "a clash found only after renumbering is none",
            ncxWith(navPoint("id=\"a\" playOrder=\"3\"", "A", "a.xhtml") + navPoint("id=\"b\"", "B", "b.xhtml")
                + navPoint("id=\"c\" playOrder=\"3\"", "C", "c.xhtml")),
            "(nothing raised)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = root() + "/toc.ncx";
        // The same path serves each row, so what the last one wrote has to go; otherwise a row
        // without a file would read the old NCX.
        std::filesystem::remove(path);
        if (c.ncx) test::writeFile(path, *c.ncx);
        EXPECT_EQ(keyOf([&] { epubNcxParser ncx(path, root()); }), c.key);
    }
}

TEST_F(EpubParsersTest, NcxXmlErrorAfterEntriesSetsFailed)
{
    // The second navPoint is opened and never closed, so the end of the ncx element breaks the XML
    // after one whole entry.
    write(
        { { "toc.ncx", "<ncx><navMap>" + navPoint("id=\"a\" playOrder=\"1\"", "A", "a.xhtml") + "<navPoint></ncx>" } });
    epubNcxParser ncx(root() + "/toc.ncx", root());
    // An entry is made when its navPoint opens, which is why the unfinished one counts and the
    // size is 2. With entries at hand the parser reports the error through failed() instead of
    // raising, so a caller has to ask for it.
    EXPECT_TRUE(ncx.failed());
    EXPECT_EQ(ncx.contents().size(), 2u);
}

TEST_F(EpubParsersTest, PackageGivesTitleAndAuthor)
{
    struct Case {
        const char* name;
        std::string metadata;
        const char* title;
        const char* author;
    };
    // A creator counts as author when its role is aut or when it has no role; an editor is passed
    // over and the search goes on, so an editor before Au still gives Au. The first match is kept
    // for both title and author. Text that arrives in pieces around references is joined, and its
    // white space is left alone.
    const Case cases[] = {
        { "author by role", "<dc:title>T</dc:title><dc:creator opf:role=\"aut\">A</dc:creator>", "T", "A" },
        { "no title element", "<dc:creator>A</dc:creator>", "(none)", "A" },
        { "an empty title", "<dc:title></dc:title>", "", "(none)" },
        { "the first title counts", "<dc:title>First</dc:title><dc:title>Second</dc:title>", "First", "(none)" },
        { "a creator without a role is the author", "<dc:creator>Nobody Else</dc:creator>", "(none)", "Nobody Else" },
        { "an editor is no author", "<dc:creator opf:role=\"edt\">Ed</dc:creator>", "(none)", "(none)" },
        { "an editor is passed over", "<dc:creator opf:role=\"edt\">Ed</dc:creator><dc:creator>Au</dc:creator>",
            "(none)", "Au" },
        { "the first author counts", "<dc:creator opf:role=\"aut\">One</dc:creator><dc:creator>Two</dc:creator>",
            "(none)", "One" },
        { "the whole text, across references", "<dc:title>Q&amp;A &mdash; R&eacute;sum&eacute;</dc:title>",
            "Q&A \xE2\x80\x94 R\xC3\xA9sum\xC3\xA9", "(none)" },
        { "unprefixed elements", "<title xmlns=\"http://purl.org/dc/elements/1.1/\">U</title>", "U", "(none)" },
        { "white space is kept for the loader to trim", "<dc:title>\n  Spaced  \n</dc:title>", "\n  Spaced  \n",
            "(none)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { "OEBPS/content.opf", opfWith(c.metadata, "") } });
        epubOpfParser opf(root() + "/OEBPS/content.opf", root());
        EXPECT_FALSE(opf.failed());
        EXPECT_EQ(orNone(opf.bookName()), c.title);
        EXPECT_EQ(orNone(opf.bookAuthor()), c.author);
        EXPECT_FALSE(opf.ncxFile());
    }
}

TEST_F(EpubParsersTest, PackageFindsTheNcx)
{
    struct Case {
        const char* name;
        std::string manifest;
        const char* ncx; // relative to the root
    };
    // The NCX media type is enough whatever the id, while text/xml needs the id ncx. A later match
    // replaces an earlier one, so b.ncx wins over a.ncx. From OEBPS the href ".." ends at the root
    // itself, which is no file in the book and so gives nothing.
    const Case cases[] = {
        { "by media type", "<item id=\"x\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>",
            "OEBPS/toc.ncx" },
        { "text/xml with the id ncx", "<item id=\"ncx\" href=\"t.xml\" media-type=\"text/xml\"/>", "OEBPS/t.xml" },
        { "text/xml with another id", "<item id=\"other\" href=\"t.xml\" media-type=\"text/xml\"/>", "(none)" },
        { "the last one wins",
            "<item id=\"a\" href=\"a.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
            "<item id=\"ncx\" href=\"b.ncx\" media-type=\"text/xml\"/>",
            "OEBPS/b.ncx" },
        { "percent-decoded", "<item id=\"x\" href=\"nav/the%20toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>",
            "OEBPS/nav/the toc.ncx" },
        { "never out of the book", "<item id=\"x\" href=\"../../toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>",
            "(none)" },
        { "never the book folder itself", "<item id=\"x\" href=\"..\" media-type=\"application/x-dtbncx+xml\"/>",
            "(none)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { "OEBPS/content.opf", opfWith("", c.manifest) } });
        epubOpfParser opf(root() + "/OEBPS/content.opf", root());
        std::string ncx = opf.ncxFile() ? opf.ncxFile()->substr(root().size() + 1) : "(none)";
        EXPECT_EQ(ncx, c.ncx);
    }
}

TEST_F(EpubParsersTest, PackageTellsWhetherItsPagesRunFromRightToLeft)
{
    struct Case {
        const char* spine;
        bool rightToLeft;
    };
    // The answer is true for rtl alone; ltr, default and a missing attribute give false. The last
    // row writes the element with a prefix bound to the package namespace.
    const Case cases[] = {
        { "<spine toc=\"ncx\" page-progression-direction=\"rtl\">", true },
        { "<spine toc=\"ncx\" page-progression-direction=\"ltr\">", false },
        { "<spine toc=\"ncx\" page-progression-direction=\"default\">", false },
        { "<spine toc=\"ncx\">", false },
        { "<opf:spine xmlns:opf=\"http://www.idpf.org/2007/opf\" page-progression-direction=\"rtl\">", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spine);
        std::string opf = opfWith("<dc:title>T</dc:title>", "");
        const std::string closing
            = std::string(c.spine).find("opf:spine") != std::string::npos ? "</opf:spine>" : "</spine>";
        // Swaps the empty spine that opfWith() writes for the row's own. If that text were not
        // found, find() would give npos and replace() would throw std::out_of_range.
        opf.replace(opf.find("<spine toc=\"ncx\"/>"), std::string("<spine toc=\"ncx\"/>").size(),
            std::string(c.spine) + "<itemref idref=\"c1\"/>" + closing);
        write({ { "OEBPS/content.opf", opf } });
        epubOpfParser parser(root() + "/OEBPS/content.opf", root());
        EXPECT_FALSE(parser.failed());
        EXPECT_EQ(parser.pageProgressionRightToLeft(), c.rightToLeft);
    }
}

TEST_F(EpubParsersTest, ContainerNamesThePackage)
{
    struct Case {
        const char* name;
        std::string rootfiles;
        const char* rootFile;
    };
    // Here the last rootfile wins, unlike title and author in the package, where the first does.
    // None of the named packages is written to disk, so the parser gives the path without
    // requiring the file to exist.
    const Case cases[] = {
        { "one rootfile", "<rootfile full-path=\"OEBPS/content.opf\"/>", "OEBPS/content.opf" },
        { "the last one wins", "<rootfile full-path=\"a.opf\"/><rootfile full-path=\"b/c.opf\"/>", "b/c.opf" },
        { "none", "", "(none)" },
        { "no path", "<rootfile media-type=\"application/oebps-package+xml\"/>", "(none)" },
        { "never out of the book", "<rootfile full-path=\"../content.opf\"/>", "(none)" },
        { "percent-decoded", "<rootfile full-path=\"my%20book/content.opf\"/>", "my book/content.opf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write({ { "META-INF/container.xml", containerWith(c.rootfiles) } });
        // Only the path of container.xml goes in; the book's root is worked out from it as the
        // folder above META-INF, and rootfile paths are resolved from that root, not from
        // META-INF.
        epubContainerParser container(root() + "/META-INF/container.xml");
        EXPECT_FALSE(container.failed());
        EXPECT_EQ(container.epubFolder(), root());
        std::string found = container.rootFile() ? container.rootFile()->substr(root().size() + 1) : "(none)";
        EXPECT_EQ(found, c.rootFile);
    }
}

TEST_F(EpubParsersTest, UnreadableFilesRaiseTheirKeys)
{
    std::string missing = root() + "/missing.xml";
    EXPECT_EQ(keyOf([&] { epubContainerParser parser(missing); }), "STRING_NO_CONTAINER_XML");
    EXPECT_EQ(keyOf([&] { epubOpfParser parser(missing, root()); }), "STRING_NOOPF");
    EXPECT_EQ(keyOf([&] { epubNcxParser parser(missing, root()); }), "STRING_NOTOC");
    // A folder is no file either.
    EXPECT_EQ(keyOf([&] { epubOpfParser parser(root(), root()); }), "STRING_NOOPF");
}

TEST_F(EpubParsersTest, XmlErrorsSetFailed)
{
    write({ { "META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"a.opf\"/></rootfiles>" },
        { "content.opf", "<package><metadata><dc:title>T</dc:title></metadata>" } });
    epubContainerParser container(root() + "/META-INF/container.xml");
    // Both files end before their outermost element is closed. The error raises nothing, and what
    // was read before it stays available, as the root file shows, so whoever uses the results has
    // to check failed().
    EXPECT_TRUE(container.failed());
    EXPECT_EQ(orNone(container.rootFile()), root() + "/a.opf");
    epubOpfParser opf(root() + "/content.opf", root());
    EXPECT_TRUE(opf.failed());
}

} // namespace
} // namespace lumentra
