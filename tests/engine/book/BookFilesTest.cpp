// What a file must hold to be shelved as a book, told from its bytes.
#include "engine/book/BookFiles.h"

#include <filesystem>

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

} // namespace
} // namespace lumentra
