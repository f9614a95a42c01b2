// Every FB2 of the corpus converts into exactly the files that an independent converter
// (tests/peers/fb2_peer.py, over Python's expat, base64 and plistlib) makes of it, and opens with its title,
// author and cover. A second open reads the folder and writes nothing.
#include <algorithm>
#include <filesystem>

#include "Fb2TestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::peerEscape;
using test::shellQuote;

// What the peer prints, kept unparsed. The test builds the same three lines from the opened book
// and compares the text in one step.
struct PeerResult {
    std::string lines; // "title\t…\nauthor\t…\ncover\t…\n", or "error\t…\n"
};

// The peer writes its files into the given folder and its result lines to standard output. Every
// path is quoted for the shell, since corpus file names may hold spaces or quotes. A status other
// than 0 is recorded as a failure, but the lines are still returned.
PeerResult runPeer(const std::string& book, const std::string& folder, bool hasCover = false)
{
    const std::string peer = test::sourceDir() + "/tests/peers/fb2_peer.py";
    PeerResult result;
    int status = test::run("/usr/bin/python3 " + shellQuote(peer) + " " + shellQuote(book) + " " + shellQuote(folder)
            + (hasCover ? " --has-cover" : ""),
        &result.lines);
    EXPECT_EQ(status, 0);
    return result;
}

// Only the names directly in the folder are taken. A set puts them in sorted order, so two folders
// can be compared although directory iteration has no fixed order.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// The lists are compared as Python values, so layout and the order of keys in a dictionary do not
// count, while the order of the array does. sys.exit(False) gives status 0 for equal lists; a
// difference gives 1, and so does a file that plistlib cannot load, which therefore counts as not
// equal.
bool samePropertyLists(const std::string& a, const std::string& b)
{
    return test::run("/usr/bin/python3 -c 'import plistlib, sys\n"
                     "load = lambda p: plistlib.load(open(p, \"rb\"))\n"
                     "sys.exit(load(sys.argv[1]) != load(sys.argv[2]))' "
               + shellQuote(a) + " " + shellQuote(b))
        == 0;
}

class Fb2CorpusTest : public test::Fb2Test { };

// Each book is converted twice, by the peer into a temporary folder and by the engine into its
// book folder. The results are compared from the outside in: title, author and cover, then the
// file names, then the contents of each file, then the entries read back.
TEST_F(Fb2CorpusTest, EveryBookConvertsAsTheIndependentConverterDoes)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::vector<fs::path> books = test::corpusBooks("fb2");
    // The loop below would pass without checking anything if the corpus folder were empty, so a
    // least number of books is required.
    ASSERT_GE(books.size(), 4u);

    for (const fs::path& path : books) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        test::TempDir expected;
        PeerResult peer = runPeer(path.string(), expected.path());
        // Only a conversion that succeeded starts with the title line. An "error" line from the
        // peer stops the test here, with the text shown, before any comparison.
        ASSERT_TRUE(fnd::hasPrefix(peer.lines, "title\t")) << peer.lines;

        // The book is copied in under its own name because the record is made from that bare name
        // and not from the corpus path.
        fs::copy_file(path, caches() + "/" + name, fs::copy_options::overwrite_existing);
        auto book = EMBook::initWithFilePath(name);
        std::shared_ptr<fb2BookCache> cache;
        ASSERT_EQ(load(book, &cache), "(opened)");
        const std::string folder = book->bookFolder();
        // The cover is put into the peer's form: "\-" for none, otherwise the path relative to the
        // book folder. The folder's length plus one also cuts the slash, so folder + "/cover.jpg"
        // becomes "cover.jpg". A cover anywhere else is marked "(outside)", so that it shows up as
        // a difference.
        const std::string cover = book->coverPath().empty()
            ? "\\-"
            : peerEscape(fnd::hasPrefix(book->coverPath(), folder + "/") ? book->coverPath().substr(folder.size() + 1)
                                                                         : "(outside) " + book->coverPath());
        EXPECT_EQ("title\t" + peerEscape(book->bookName()) + "\nauthor\t" + peerEscape(book->authorName()) + "\ncover\t"
                + cover + "\n",
            peer.lines);

        // The names must agree before the files are read; after this, each name in the loop stands
        // for a file on both sides.
        ASSERT_EQ(namesIn(folder), namesIn(expected.path()));
        for (const std::string& file : namesIn(folder)) {
            SCOPED_TRACE(file);
            const std::string mine = folder + "/" + file;
            if (file == "contents.plist") {
                // The two converters may lay out a property list differently and still mean the
                // same, so this file is compared by value. All other files have to match byte for
                // byte.
                EXPECT_TRUE(samePropertyLists(mine, expected.file(file)));
            } else {
                // The equality is tested inside EXPECT_TRUE because EXPECT_EQ would print both
                // files in full when they differ, and these can be whole chapters or pictures.
                EXPECT_TRUE(test::readFile(mine) == test::readFile(expected.file(file))) << "differs from the peer's";
                if (fnd::hasSuffix(file, ".xml")) {
                    EXPECT_EQ(test::run("xmllint --noout " + shellQuote(mine) + " 2>&1"), 0);
                }
            }
        }

        // The contents entries read back are the peer's, with full paths.
        ASSERT_FALSE(cache->contents().empty());
        for (const auto& entry : cache->contents()) {
            ASSERT_TRUE(entry->fileName());
            // Stored names are relative, but the entries handed out must lie directly in this
            // book's folder.
            EXPECT_EQ(fs::path(*entry->fileName()).parent_path().string(), folder);
            EXPECT_GE(entry->level(), 0);
        }

        // A new record of the same book reads the folder and writes nothing.
        test::FolderSnapshot before = test::snapshot(folder);
        // The second record knows nothing of the first open, so the title and the entries compared
        // below come from the folder. The snapshot taken before it shows that reading changes no
        // file.
        auto again = EMBook::initWithFilePath(name);
        std::shared_ptr<fb2BookCache> reopened;
        ASSERT_EQ(load(again, &reopened), "(opened)");
        EXPECT_EQ(test::snapshot(folder), before);
        EXPECT_EQ(again->bookName(), book->bookName());
        EXPECT_EQ(reopened->contents().size(), cache->contents().size());
    }
}

TEST_F(Fb2CorpusTest, TheFeaturesBookTakesItsCoverThroughAMisspelledLinkNamespace)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string source = test::corpusDir() + "/fb2/en-features-test.fb2";
    // The point of the test is the doubled slash in the namespace address. If the corpus file were
    // replaced by one with the right spelling, the test would still pass but prove nothing, so the
    // spelling is checked first.
    ASSERT_NE(test::readFile(source).find("xmlns:l=\"http://www.w3.org//xlink\""), std::string::npos);
    fs::copy_file(source, caches() + "/en-features-test.fb2");
    auto book = EMBook::initWithFilePath("en-features-test.fb2");
    ASSERT_EQ(load(book), "(opened)");
    EXPECT_EQ(book->coverPath(), book->bookFolder() + "/cover.jpg");
    // Text that names tags keeps its angle brackets.
    std::string all;
    // The section files are joined in whatever order the directory gives them. That is enough
    // here, because the search only asks whether the text occurs somewhere.
    for (const auto& e : fs::directory_iterator(book->bookFolder()))
        if (fnd::hasPrefix(e.path().filename().string(), "section")) all += test::readFile(e.path().string());
    EXPECT_NE(all.find("&lt;emphasis&gt;"), std::string::npos);
}

// Damaged copies of a real book fail, each leaving its book folder as it was: a book never opens shortened.
TEST_F(Fb2CorpusTest, DamagedCopiesFailAndChangeNothing)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string original = test::readFile(test::corpusDir() + "/fb2/moby-dick.fb2");
    // The first </p> in the second half of the book is the tag to spoil, so the parser has read
    // much sound text before it meets the error. The check for npos matters because the position
    // is used below to cut the string.
    const size_t middle = original.find("</p>", original.size() / 2);
    ASSERT_NE(middle, std::string::npos);
    std::string withoutSections = original;
    // Start tags without attributes and all end tags go first; the loop below then takes the start
    // tags that have attributes. With both kinds gone the book is still well-formed, and it fails
    // for having no contents and not for a parse error.
    for (const char* tag : { "<section>", "</section>" }) withoutSections = fnd::replaceAll(withoutSections, tag, "");
    size_t at;
    // Each pass erases one tag from its "<" through its ">": a tag from 10 to 25 loses 25 + 1 - 10
    // = 16 characters. The loop ends because every pass leaves one tag fewer.
    while ((at = withoutSections.find("<section ")) != std::string::npos)
        withoutSections.erase(at, withoutSections.find('>', at) + 1 - at);
    // The mismatched copy swaps the four characters of </p> for </q>, which is why the rest of the
    // text starts at middle + 4.
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;
    } cases[] = {
        { "truncated.fb2", original.substr(0, original.size() / 2), test::kFb2Failure },
        { "mismatched.fb2", original.substr(0, middle) + "</q>" + original.substr(middle + 4), test::kFb2Failure },
        { "sectionless.fb2", withoutSections, "STRING_BADTOC" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each copy has a file name of its own, so the cases do not share a book folder and need
        // no cleaning up in between.
        auto book = bookFrom(c.name, c.bytes);
        fs::create_directories(book->bookFolder());
        test::writeFile(book->bookFolder() + "/marks.plist", "marks");
        const test::FolderSnapshot before = test::snapshot(book->bookFolder());
        const std::set<std::string> around = cachesNames();
        EXPECT_EQ(load(book), c.failure);
        EXPECT_EQ(test::snapshot(book->bookFolder()), before);
        EXPECT_EQ(cachesNames(), around);
        // The record had no cover before the load, and the failed conversion must not have given
        // it one.
        EXPECT_EQ(book->coverPath(), "");
    }
}

// A windows-1251 copy reads as the original: libxml2 decodes it by its declaration, and the files are UTF-8.
TEST_F(Fb2CorpusTest, AWindows1251CopyGivesTheOriginalsTitleAuthorAndSections)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string source = test::corpusDir() + "/fb2/war-and-peace-1.fb2";
    const std::string copy = caches() + "/war-and-peace-1251.fb2";
    // The text is converted to CP1251, with //TRANSLIT putting near equivalents in place of
    // characters which that code page lacks. The declaration in the first line is then changed to
    // match, since a parser that trusted the old one would misread the bytes.
    ASSERT_EQ(test::run("iconv -f UTF-8 -t CP1251//TRANSLIT " + shellQuote(source)
                  + " | sed '1s/encoding=\"UTF-8\"/encoding=\"windows-1251\"/' >" + shellQuote(copy)),
        0);
    // sed succeeds even when its pattern matches nothing, so the new declaration is looked for in
    // the result.
    ASSERT_NE(test::readFile(copy).find("encoding=\"windows-1251\""), std::string::npos);

    fs::copy_file(source, caches() + "/war-and-peace-1.fb2");
    auto original = EMBook::initWithFilePath("war-and-peace-1.fb2");
    std::shared_ptr<fb2BookCache> originalCache;
    ASSERT_EQ(load(original, &originalCache), "(opened)");
    auto converted = EMBook::initWithFilePath("war-and-peace-1251.fb2");
    std::shared_ptr<fb2BookCache> convertedCache;
    ASSERT_EQ(load(converted, &convertedCache), "(opened)");

    // The title is also checked against a literal, since two records that were wrong in the same
    // way would still agree with each other.
    EXPECT_EQ(converted->bookName(), "Война и мир. Том 1");
    EXPECT_EQ(converted->bookName(), original->bookName());
    EXPECT_EQ(converted->authorName(), original->authorName());
    // The sizes must agree first, because the loop uses one index for both lists.
    ASSERT_EQ(convertedCache->contents().size(), originalCache->contents().size());
    for (size_t i = 0; i < convertedCache->contents().size(); ++i)
        EXPECT_EQ(convertedCache->contents()[i]->title(), originalCache->contents()[i]->title());
    for (const auto& e : fs::directory_iterator(converted->bookFolder())) {
        // Pictures and the property list are passed over; the checks below are for the XML text
        // files.
        if (e.path().extension() != ".xml") continue;
        SCOPED_TRACE(e.path().filename().string());
        // A conversion from UTF-8 to UTF-8 changes nothing, but iconv fails at the first byte
        // sequence that is not valid, which makes it a test of the encoding.
        EXPECT_EQ(test::run("iconv -f UTF-8 -t UTF-8 " + shellQuote(e.path().string()) + " >/dev/null 2>&1"), 0);
        EXPECT_EQ(test::run("xmllint --noout " + shellQuote(e.path().string()) + " 2>&1"), 0);
    }
}

} // namespace
} // namespace lumentra
