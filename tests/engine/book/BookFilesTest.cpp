// What a file must hold to be shelved as a book, told from its bytes; the names and copies of book files in the
// caches folder, and when two files hold the same book.
#include "engine/book/BookFiles.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "BookTestSupport.h"
#include "engine/book/EMBook.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;
using test::writeFile;

class BookFilesTest : public test::BookTest { };

TEST_F(BookFilesTest, TheFormatOfAFileIsToldFromItsContent)
{
    const std::string zipOf = "/usr/bin/python3 -c "
        + shellQuote("import zipfile, sys\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                     "for name in sys.argv[2:]: z.writestr(name, 'x')\n"
                     "z.close()\n");
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;
        int32_t expected;
    } cases[] = {
        { "the sample EPUB",
            [](const std::string& path) { fs::copy_file(test::sourceDir() + "/resources/books/sample.epub", path); },
            BookFormatEPUB },
        { "a zip with a container",
            [&](const std::string& path) {
                ASSERT_EQ(test::run(zipOf + " " + shellQuote(path) + " mimetype META-INF/container.xml"), 0);
            },
            BookFormatEPUB },
        { "a zip without one",
            [&](const std::string& path) { ASSERT_EQ(test::run(zipOf + " " + shellQuote(path) + " book.html"), 0); },
            BookFormatUnknown },
        { "an FB2",
            [](const std::string& path) {
                writeFile(path, "<?xml version=\"1.0\"?><FictionBook><body/></FictionBook>");
            },
            BookFormatFB2 },
        { "an FB2 in windows-1251, a BOM-less comment first",
            [](const std::string& path) {
                writeFile(path,
                    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- \xcf\xf0\xe8 -->\n"
                    "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><body/>");
            },
            BookFormatFB2 },
        { "an FB2 with a BOM and a prefix",
            [](const std::string& path) {
                writeFile(path, "\xef\xbb\xbf<fb:FictionBook xmlns:fb=\"http://www.gribuser.ru/xml/fictionbook/2.0\">");
            },
            BookFormatFB2 },
        { "an HTML page",
            [](const std::string& path) {
                writeFile(path, "<!DOCTYPE html>\n<html><body><p>Not found. &lt;FictionBook&gt;</p></body></html>");
            },
            BookFormatUnknown },
        { "an HTML page that is no XML",
            [](const std::string& path) { writeFile(path, "<html><body><p>Gone<br></body>"); }, BookFormatUnknown },
        { "XML of another root", [](const std::string& path) { writeFile(path, "<?xml version=\"1.0\"?><rss/>"); },
            BookFormatUnknown },
        { "an empty file", [](const std::string& path) { writeFile(path, ""); }, BookFormatUnknown },
        { "a folder", [](const std::string& path) { fs::create_directories(path + "/META-INF"); }, BookFormatUnknown },
        { "nothing", [](const std::string&) {}, BookFormatUnknown },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = caches() + "/" + std::to_string(n++) + ".book";
        c.make(path);
        EXPECT_EQ(bookFormatOfContent(path), c.expected);
    }
}

TEST_F(BookFilesTest, NumberedNamesKeepTheExtension)
{
    const struct {
        const char* name;
        int n;
        const char* expected;
    } cases[] = {
        { "book.epub", 0, "book.epub" },
        { "book.epub", 1, "book(1).epub" },
        { "a.b.fb2", 12, "a.b(12).fb2" },
        { "plain", 2, "plain(2)" },
    };
    for (const auto& c : cases) EXPECT_EQ(numberedFileName(c.name, c.n), c.expected) << c.name << " " << c.n;
}

// Only regular files compare, read in pieces to the end: a FIFO (even an empty one, beside an empty file) is
// never opened to wait for a writer and never holds a book's bytes.
TEST_F(BookFilesTest, TwoFilesHoldTheSameBytesOnlyAsRegularFilesEqualToTheEnd)
{
    std::string large(200000, 'x');
    for (size_t i = 0; i < large.size(); i += 7) large[i] = char('a' + i % 26);
    std::string lastDiffers = large;
    lastDiffers.back() = '!';
    const std::string folder = caches();
    const auto file = [&](const std::string& name, const std::string& bytes) {
        writeFile(folder + "/" + name, bytes);
        return folder + "/" + name;
    };
    const std::string one = file("one", large);
    fs::create_hard_link(one, folder + "/hard-link");
    fs::create_symlink(one, folder + "/soft-link");
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    fs::create_directory(folder + "/folder");
    const struct {
        const char* label;
        std::string a, b;
        bool same;
    } cases[] = {
        { "copies larger than a piece", one, file("two", large), true },
        { "the last byte differs", one, file("last", lastDiffers), false },
        { "one a byte shorter", one, file("short", large.substr(1)), false },
        { "one file under two names", one, folder + "/hard-link", true },
        { "a link to the file", folder + "/soft-link", one, true },
        { "two empty files", file("empty", ""), file("empty-too", ""), true },
        { "an empty file and a FIFO", folder + "/empty", folder + "/fifo", false },
        { "a FIFO and itself", folder + "/fifo", folder + "/fifo", false },
        { "a folder and itself", folder + "/folder", folder + "/folder", false },
        { "a missing file", one, folder + "/missing", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filesHoldSameBytes(c.a, c.b), c.same) << c.label;
        EXPECT_EQ(filesHoldSameBytes(c.b, c.a), c.same) << c.label << ", the other way";
    }
}

// A copy takes the name whole or not at all, leaves nothing hidden behind, follows a link to its file's bytes,
// keeps what has the name already, and copies nothing but a regular file.
TEST_F(BookFilesTest, ACopyIntoTheCachesIsWholeAndNeverReplaces)
{
    const auto document = [&](const std::string& name) { return documents() + "/" + name; };
    const std::string bytes(150000, 'b');
    fs::create_directories(documents());
    writeFile(document("book.epub"), bytes);
    fs::create_symlink(document("book.epub"), document("link.epub"));
    ASSERT_EQ(::mkfifo(document("fifo.epub").c_str(), 0600), 0);
    writeFile(caches() + "/kept.epub", "kept");

    EXPECT_TRUE(copyIntoCachesAs(document("book.epub"), "book.epub"));
    EXPECT_EQ(test::readFile(caches() + "/book.epub"), bytes);
    EXPECT_TRUE(copyIntoCachesAs(document("link.epub"), "link.epub"));
    EXPECT_EQ(test::readFile(caches() + "/link.epub"), bytes);
    EXPECT_FALSE(fs::is_symlink(caches() + "/link.epub"));
    EXPECT_TRUE(copyIntoCachesAs(document("book.epub"), "kept.epub")) << "the name holds a file";
    EXPECT_EQ(test::readFile(caches() + "/kept.epub"), "kept");
    EXPECT_FALSE(copyIntoCachesAs(document("fifo.epub"), "fifo.epub"));
    EXPECT_FALSE(copyIntoCachesAs(document("missing.epub"), "missing.epub"));
    EXPECT_FALSE(fs::exists(caches() + "/fifo.epub"));
    for (const auto& entry : fs::directory_iterator(caches()))
        EXPECT_NE(entry.path().filename().string().rfind(".copy.", 0), 0u) << entry.path() << " was left behind";
}

} // namespace
} // namespace lumentra
