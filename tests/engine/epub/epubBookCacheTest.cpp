// Opening EPUB books: unzipped once into the book folder, read through the container, package and NCX, and
// every failure raised with its message key.
#include "engine/epub/epubBookCache.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "EpubTestSupport.h"
#include "engine/book/epubContentsElement.h"
#include "engine/marks/epubNotesManager.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::BookFiles;
using test::readFile;
using test::writeFile;

// Opens the book through a fresh cache and reduces the outcome to one string, so tests can compare
// a success and a failure alike. Each failure also has its name and its localized reason checked
// here. An exception of another type is not caught and fails the calling test.
std::string loadKey(const std::shared_ptr<EMBook>& book)
{
    // The cache lives only for this call, so a second call on the same book has nothing to go on
    // but the record and what lies on disk.
    epubBookCache cache(book);
    try {
        cache.load();
    } catch (const InvalidBookException& e) {
        EXPECT_EQ(e.name(), "Invalid book");
        EXPECT_EQ(e.reason(), fnd::localizedString(e.messageKey()));
        return e.messageKey();
    }
    return "(opened)";
}

// Lists one level only, names starting with a dot included, so a leftover scratch folder shows up.
// The iteration order of a directory is unspecified, hence the sort. A missing folder throws, so
// expecting an empty list also demands that the folder exists.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EpubBookCacheTest : public test::EpubTest { };

TEST_F(EpubBookCacheTest, OpensABook)
{
    auto book = bookFrom("small.epub", test::sampleBookFiles());
    // Held by a shared pointer because the book is handed the same cache, as it would be while
    // open.
    auto cache = std::make_shared<epubBookCache>(book);
    book->setBookCache(cache);
    cache->load();

    EXPECT_EQ(cache->bookPath(), book->bookFolder() + "/book");
    EXPECT_EQ(book->bookName(), "A Small Book");
    EXPECT_EQ(book->authorName(), "Ann Author");
    // An assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(cache->contents().size(), 2u);
    EXPECT_EQ(*cache->contents()[1]->title(), "Two");
    EXPECT_EQ(*cache->contents()[1]->fileName(), cache->bookPath() + "/OEBPS/text/ch2.xhtml");
    EXPECT_TRUE(fs::is_regular_file(*cache->contents()[1]->fileName()));
    ASSERT_TRUE(cache->notes());
    EXPECT_EQ(cache->notes()->cache(), cache.get());
    // The sample book holds no image, so no cover path is set.
    EXPECT_EQ(book->coverPath(), "");
    // Book and cache refer to each other from setBookCache on; this undoes the link before both go
    // out of scope.
    book->setBookCache(nullptr);
}

// The same two entries as in the sample, but each element carries a prefix bound to the NCX
// namespace. A reader that compared raw names with "navPoint" would not find them.
TEST_F(EpubBookCacheTest, OpensABookWhoseNcxPrefixesItsElements)
{
    BookFiles files = test::sampleBookFiles();
    files["OEBPS/toc.ncx"]
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<ncx:ncx xmlns:ncx=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
          "<ncx:docTitle><ncx:text>A Small Book</ncx:text></ncx:docTitle>\n<ncx:navMap>\n"
          "<ncx:navPoint id=\"n1\" playOrder=\"1\"><ncx:navLabel><ncx:text>One</ncx:text></ncx:navLabel>"
          "<ncx:content src=\"text/ch1.xhtml\"/></ncx:navPoint>\n"
          "<ncx:navPoint id=\"n2\" playOrder=\"2\"><ncx:navLabel><ncx:text>Two</ncx:text></ncx:navLabel>"
          "<ncx:content src=\"text/ch2.xhtml\"/></ncx:navPoint>\n"
          "</ncx:navMap>\n</ncx:ncx>\n";
    auto book = bookFrom("prefixed.epub", files);
    epubBookCache cache(book);
    cache.load();
    ASSERT_EQ(cache.contents().size(), 2u);
    EXPECT_EQ(cache.contents()[0]->title(), "One");
    EXPECT_EQ(cache.contents()[1]->title(), "Two");
    EXPECT_EQ(*cache.contents()[1]->fileName(), cache.bookPath() + "/OEBPS/text/ch2.xhtml");
}

// Each case spoils a sound book in one way, so the key names the step that failed: unzipping,
// container, package, NCX, or the XML itself.
TEST_F(EpubBookCacheTest, EachFailureHasItsKey)
{
    struct Case {
        const char* name;
        // Edits the case's own copy of the sample files before they are zipped.
        std::function<void(BookFiles&)> change;
        const char* key;
    };
    // Keeps the package pointing at its NCX in the case that breaks the package, so that the stray
    // tag is the only fault there.
    const std::string ncxItem = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    const Case cases[] = {
        { "an archive without entries", [](BookFiles& f) { f.clear(); }, "STRING_UNZIP_FAILED" },
        { "no container file", [](BookFiles& f) { f.erase("META-INF/container.xml"); }, "STRING_NO_CONTAINER_XML" },
        { "no package file", [](BookFiles& f) { f.erase("OEBPS/content.opf"); }, "STRING_NOOPF" },
        { "a container without a rootfile", [](BookFiles& f) { f["META-INF/container.xml"] = test::containerWith(""); },
            "STRING_NOOPF" },
        { "a rootfile outside the book",
            [](BookFiles& f) {
                // One step up from the book's root is already outside it; the path is answered
                // with the same key as a package that is absent.
                f["META-INF/container.xml"] = test::containerWith("<rootfile full-path=\"../x.opf\"/>");
            },
            "STRING_NOOPF" },
        { "no NCX file", [](BookFiles& f) { f.erase("OEBPS/toc.ncx"); }, "STRING_NOTOC" },
        { "a package without an NCX item", [](BookFiles& f) { f["OEBPS/content.opf"] = test::opfWith("", ""); },
            "STRING_NOTOC" },
        { "an NCX without entries", [](BookFiles& f) { f["OEBPS/toc.ncx"] = test::ncxWith(""); }, "STRING_BADTOC" },
        { "two entries with one read order",
            [](BookFiles& f) {
                // Both entries now claim position 1. The list itself is readable, so the key
                // differs from that of an NCX without entries.
                f["OEBPS/toc.ncx"] = fnd::replaceAll(f["OEBPS/toc.ncx"], "playOrder=\"2\"", "playOrder=\"1\"");
            },
            "STRING_TOC_READORDER_CHECK_FAIL" },
        { "an XML error in the container", [](BookFiles& f) { f["META-INF/container.xml"] += "<oops>"; },
            "STRING_INVALID_EPUB" },
        { "an XML error in the package",
            [&](BookFiles& f) {
                // The title and the NCX item come before the stray closing tag, so everything
                // needed has been read when the error appears; the book must fail all the same.
                f["OEBPS/content.opf"] = test::opfWith("<dc:title>T</dc:title>", ncxItem) + "</extra>";
            },
            "STRING_INVALID_EPUB" },
        { "an XML error in the NCX after its entries",
            [](BookFiles& f) { f["OEBPS/toc.ncx"] = fnd::replaceAll(f["OEBPS/toc.ncx"], "</ncx>", "<ncx>"); },
            "STRING_INVALID_EPUB" },
        { "a broken container that names no package",
            [](BookFiles& f) { f["META-INF/container.xml"] = "<container><rootfiles><rootfile"; },
            "STRING_INVALID_EPUB" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy each time, otherwise the damage of one case would carry over into the next.
        BookFiles files = test::sampleBookFiles();
        c.change(files);
        // Numbered names (book1.epub, book2.epub and so on) give each case its own book folder.
        // With a shared name, a folder unzipped by one case could be read by the next.
        auto book = bookFrom(fnd::format("book%d.epub", ++n), files);
        EXPECT_EQ(loadKey(book), c.key);
    }
}

// Text, an empty file and a missing file all end in the same key. The record can be made in each
// case; the failure only comes with the load.
TEST_F(EpubBookCacheTest, AFileThatIsNoZipFailsToUnzip)
{
    writeFile(caches() + "/plain.epub", "this is no zip archive");
    auto book = EMBook::initWithFilePath("plain.epub");
    EXPECT_EQ(loadKey(book), "STRING_UNZIP_FAILED");
    writeFile(caches() + "/nothing.epub", "");
    EXPECT_EQ(loadKey(EMBook::initWithFilePath("nothing.epub")), "STRING_UNZIP_FAILED");
    EXPECT_EQ(loadKey(EMBook::initWithFilePath("missing.epub")), "STRING_UNZIP_FAILED");
}

// A publisher's archive may name entries anywhere; an entry that climbs out of the book folder fails the book
// before anything of it is written.
TEST_F(EpubBookCacheTest, AnEntryLeavingTheBookFolderFailsAndWritesNothing)
{
    auto book = bookFrom("climbing.epub", test::sampleBookFiles());
    // Info-ZIP strips such names, so Python adds the entry.
    const std::string program = "import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                "    z.writestr('OEBPS/../../../../outside.xhtml', 'escaped')\n";
    // The first ".." cancels OEBPS and three remain. From Library/Caches/.climbing folder/book
    // they lead to Library, still inside the test's home, where the walk below would meet the
    // file. Mode 'a' appends, so the sound entries precede this one.
    ASSERT_EQ(
        test::run("/usr/bin/python3 -c " + test::shellQuote(program) + " " + test::shellQuote(book->filePath())), 0);

    EXPECT_EQ(loadKey(book), "STRING_UNZIP_FAILED");
    EXPECT_EQ(namesIn(book->bookFolder()), std::vector<std::string>());
    for (const auto& entry : fs::recursive_directory_iterator(m_home.path()))
        EXPECT_NE(entry.path().filename(), "outside.xhtml") << entry.path();
}

// A damaged entry after the container file: the extraction fails half-way. Nothing of it may pass for the
// book, now or at the next load.
TEST_F(EpubBookCacheTest, AHalfDoneExtractionIsNeverABook)
{
    // The damaged entry's name sorts last, and zipBook adds names in map order, so the container
    // and all other files come out before the extraction fails.
    BookFiles files = test::sampleBookFiles();
    // Bytes that do not compress, so that zip stores them as they are.
    std::string payload;
    // A fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and
    // the top byte is taken because the low bits of such a generator repeat quickly.
    uint32_t state = 12345;
    for (int i = 0; i < 4000; ++i) payload += static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    files["OEBPS/zz-last.xhtml"] = payload;
    auto book = bookFrom("damaged.epub", files);
    std::string bytes = readFile(book->filePath());
    // The payload can be found in the archive only if it was stored uncompressed.
    size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos) << "the entry should be stored";
    // XOR with a nonzero value is sure to change the byte, and the length stays the same, so the
    // offsets in the archive still hold and only the contents are wrong.
    bytes[at + 2000] = static_cast<char>(bytes[at + 2000] ^ 0x55); // the CRC no longer matches
    writeFile(book->filePath(), bytes);

    // The second round would open the book if the first had left a folder with a container file
    // behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(loadKey(book), "STRING_UNZIP_FAILED");
        EXPECT_EQ(namesIn(book->bookFolder()), std::vector<std::string>()) << "no book and no scratch folder left";
    }

    // Once the file is whole, the book opens.
    test::zipBook(book->filePath(), files);
    EXPECT_EQ(loadKey(book), "(opened)");
    EXPECT_EQ(namesIn(book->bookFolder()), std::vector<std::string> { "book" });
}

// A folder without its container file, and the scratch folder of a run that died while unzipping.
TEST_F(EpubBookCacheTest, LeftoversOfEarlierRunsGiveWay)
{
    auto book = bookFrom("stale.epub", test::sampleBookFiles());
    // Without META-INF/container.xml this folder does not count as an unzipped book, so the load
    // must unzip again.
    test::writeTree(book->bookFolder() + "/book", { { "OEBPS/leftover.xhtml", "old" } });
    test::writeTree(book->bookFolder() + "/.unzipping-Ab12Cd", { { "META-INF/container.xml", "half" } });
    // Shares the book folder but is no part of the extraction, so the cleaning up must spare it.
    test::writeFile(book->bookFolder() + "/marks.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/></plist>\n");
    EXPECT_EQ(loadKey(book), "(opened)");
    // The old folder is replaced as a whole; unzipping over it would have kept this file.
    EXPECT_FALSE(fs::exists(book->bookFolder() + "/book/OEBPS/leftover.xhtml"));
    EXPECT_TRUE(fs::exists(book->bookFolder() + "/book/META-INF/container.xml"));
    EXPECT_EQ(namesIn(book->bookFolder()), (std::vector<std::string> { "book", "marks.plist" }));
}

TEST_F(EpubBookCacheTest, ASecondLoadReadsTheFolderWithoutUnzipping)
{
    auto book = bookFrom("twice.epub", test::sampleBookFiles());
    std::string fileBytes = readFile(book->filePath());
    struct stat before { };
    ASSERT_EQ(::stat(book->filePath().c_str(), &before), 0);

    epubBookCache first(book);
    first.load();
    // Changed in the folder, and a different book file: the folder is what the next load reads.
    std::string opf = book->bookFolder() + "/book/OEBPS/content.opf";
    // The title tells which source was read: "A Small Book" comes from the archive, the changed
    // one from the folder.
    writeFile(opf, fnd::replaceAll(readFile(opf), "A Small Book", "Changed In The Folder"));
    BookFiles other = test::sampleBookFiles();
    other["OEBPS/content.opf"] = fnd::replaceAll(other["OEBPS/content.opf"], "A Small Book", "Another File");
    test::TempDir elsewhere;
    test::zipBook(elsewhere.file("other.epub"), other);

    // A new record, so the title cannot be one that the first load left on it.
    epubBookCache second(EMBook::initWithFilePath("twice.epub"));
    second.load();
    EXPECT_EQ(second.currentBook()->bookName(), "Changed In The Folder");

    // Opening never touches the book file.
    EXPECT_EQ(readFile(book->filePath()), fileBytes);
    struct stat after { };
    ASSERT_EQ(::stat(book->filePath().c_str(), &after), 0);
    // Time to the nanosecond and mode are compared as well, because rewriting the file with equal
    // bytes would pass the check on contents.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// Here the archive at the book's own path is swapped after the first load. The container file in
// the folder decides, not the age or contents of the archive, so the old title stays.
TEST_F(EpubBookCacheTest, ReplacedBookFileIsNotUnzippedAgain)
{
    auto book = bookFrom("replaced.epub", test::sampleBookFiles());
    epubBookCache(book).load();
    BookFiles other = test::sampleBookFiles();
    other["OEBPS/content.opf"] = fnd::replaceAll(other["OEBPS/content.opf"], "A Small Book", "Another File");
    test::zipBook(book->filePath(), other);
    epubBookCache again(book);
    again.load();
    EXPECT_EQ(book->bookName(), "A Small Book");
}

TEST_F(EpubBookCacheTest, TitleAndAuthorAreTrimmedOrFallBack)
{
    struct Case {
        const char* name;
        std::string metadata;
        const char* title;
        const char* author;
    };
    // A missing title falls back to the file name, but one that is present and blank stays empty.
    // A missing author becomes empty too. Trimming takes the no-break space U+00A0 and keeps the
    // blank inside "Au Thor".
    const Case cases[] = {
        { "no title element: the file name", "<dc:creator>A</dc:creator>", "x.epub", "A" },
        { "a title of blanks and line ends", "<dc:title> \n\t\r\n </dc:title>", "", "" },
        { "trimmed at both ends", "<dc:title>\n  Title  \n</dc:title><dc:creator>\u00A0Au Thor\n</dc:creator>", "Title",
            "Au Thor" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookFiles files = test::sampleBookFiles();
        files["OEBPS/content.opf"]
            = test::opfWith(c.metadata, "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
        test::TempDir home;
        // All cases use the name x.epub, so each needs a home of its own; otherwise the folder
        // unzipped for the first would serve the others.
        fnd::AppHome::setRoot(home.path());
        auto book = bookFrom("x.epub", files);
        // Set beforehand to see what a load overwrites: the author must go even when the package
        // names none, while the broken flag must stay.
        book->setAuthorName("stale");
        book->setBroken(true);
        epubBookCache(book).load();
        EXPECT_EQ(book->bookName(), c.title);
        EXPECT_EQ(book->authorName(), c.author);
        EXPECT_TRUE(book->broken()) << "loading an EPUB leaves the flag alone";
    }
}

TEST_F(EpubBookCacheTest, TheFirstCoverInWalkOrderBecomesTheCover)
{
    struct Case {
        const char* name;
        BookFiles images;
        const char* cover; // relative to the unzipped book; "" for none
    };
    // Files and folders are walked together by name, and a folder is entered when its turn comes.
    // "cover.png" precedes "images", so the file wins; "a" precedes "cover.png", so the deeper
    // file wins.
    const Case cases[] = {
        { "a file before a folder", { { "OEBPS/images/cover.jpg", "j" }, { "OEBPS/cover.png", "p" } },
            "OEBPS/cover.png" },
        { "a folder before a file", { { "OEBPS/a/cover.jpeg", "j" }, { "OEBPS/cover.png", "p" } },
            "OEBPS/a/cover.jpeg" },
        { "cover-named only, suffix case counts", { { "OEBPS/front.png", "f" }, { "OEBPS/cover.PNG", "p" } }, "" },
        { "any cover-like name", { { "OEBPS/img/coverimage.gif", "g" } }, "OEBPS/img/coverimage.gif" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BookFiles files = test::sampleBookFiles();
        files.insert(c.images.begin(), c.images.end());
        auto book = bookFrom(fnd::format("cover%d.epub", ++n), files);
        epubBookCache cache(book);
        cache.load();
        // An empty cover string means that no cover is expected, and then the path must be empty
        // rather than the bare book folder.
        EXPECT_EQ(book->coverPath(), *c.cover ? cache.bookPath() + "/" + c.cover : "");
    }
}

// Paths are percent-decoded in the container, the manifest and the NCX, and each NCX source is
// resolved from the folder of the NCX: "../Chapter%201.xhtml" in My Book/nav gives My Book/Chapter
// 1.xhtml.
TEST_F(EpubBookCacheTest, NamesWithBlanksAndEscapingHrefs)
{
    BookFiles files = test::sampleBookFiles();
    files["META-INF/container.xml"] = test::containerWith("<rootfile full-path=\"My%20Book/the%20package.opf\"/>");
    files["My Book/the package.opf"] = test::opfWith("<dc:title>Blanks</dc:title>",
        "<item id=\"ncx\" href=\"nav/table%20of%20contents.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
    files["My Book/nav/table of contents.ncx"]
        = test::ncxWith("<navPoint id=\"a\" playOrder=\"1\"><navLabel><text>A</text></navLabel><content "
                        "src=\"../Chapter%201.xhtml\"/></navPoint>"
                        "<navPoint id=\"b\" playOrder=\"2\"><navLabel><text>B</text></navLabel><content "
                        "src=\"../../../../../x.xhtml\"/></navPoint>");
    files["My Book/Chapter 1.xhtml"] = "<html/>";
    auto book = bookFrom("blanks.epub", files);
    epubBookCache cache(book);
    cache.load();
    EXPECT_EQ(book->bookName(), "Blanks");
    ASSERT_EQ(cache.contents().size(), 2u);
    EXPECT_EQ(cache.contents()[0]->fileName(), cache.bookPath() + "/My Book/Chapter 1.xhtml");
    // Two of the five steps up reach the book's root from My Book/nav, and three lead out of it.
    // The entry stays in the contents without a file name, and the book still opens.
    EXPECT_FALSE(cache.contents()[1]->fileName());
}

} // namespace
} // namespace lumentra
