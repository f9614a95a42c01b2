// A book file opened from elsewhere (`lumentra FILE`, lumentra-tool) comes into the caches folder beside the
// library's books and never takes the place of one of them.
#include "app/opening/BookOpening.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "support/AppHomeTest.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// Supplies two books whose bytes differ, so a clash of names can be tried both with equal and with
// different contents.
class BookOpeningTest : public test::AppHomeTest {
protected:
    std::string sample() const { return test::sourceDir() + "/resources/books/sample.epub"; }
    // Another EPUB: the sample's entries with one more.
    void writeOtherBook(const std::string& path) const
    {
        // Python's zipfile copies every entry and adds extra.txt, so the result still has the
        // sample's container and chapters but can't match it byte for byte.
        ASSERT_EQ(test::run("/usr/bin/python3 -c "
                      + test::shellQuote("import zipfile, sys\n"
                                         "src = zipfile.ZipFile(sys.argv[1])\n"
                                         "out = zipfile.ZipFile(sys.argv[2], 'w')\n"
                                         "for i in src.infolist(): out.writestr(i, src.read(i.filename))\n"
                                         "out.writestr('extra.txt', 'another book')\n"
                                         "out.close()\n")
                      + " " + test::shellQuote(sample()) + " " + test::shellQuote(path)),
            0);
    }
};

TEST_F(BookOpeningTest, AFileNamedLikeALibraryBookTakesAFreeNameAndLeavesTheBookAndItsMarks)
{
    test::TempDir elsewhere;
    // The base name has to equal the book.epub planted in the cases below, or no clash would
    // arise.
    const std::string other = elsewhere.file("book.epub");
    writeOtherBook(other);
    struct Case {
        const char* label;
        std::map<std::string, std::string> present; // in the caches folder: name and the file whose bytes it has
        std::string opened; // "other", or a name in the caches folder
        std::string expected;
    } cases[] = {
        { "a library book of the name, with marks", { { "book.epub", sample() }, { ".book folder/marks.plist", "" } },
            "other", "book(1).epub" },
        { "and its first copy", { { "book.epub", sample() }, { "book(1).epub", sample() } }, "other", "book(2).epub" },
        { "the folder of a book whose file went", { { ".book folder/marks.plist", "" } }, "other", "book(1).epub" },
        { "the same bytes there already", { { "book.epub", sample() } }, "book.epub", "book.epub" },
        { "the same bytes under a copy's name", { { "book.epub", sample() }, { "book(1).epub", other } }, "other",
            "book(1).epub" },
        { "the library's own file", { { "book.epub", other } }, "book.epub", "book.epub" },
        { "nothing of the name", {}, "other", "book.epub" },
    };
    // Each case plants its files, opens one book, then checks the name chosen, the bytes under it
    // and that the planted files are unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The case's index names its home (0 for the first), so no case sees another's files. The
        // subtraction needs c to be a reference into the array, not a copy.
        const std::string home = m_home.file(std::to_string(&c - cases));
        std::unique_ptr<app::BookOpening> opening = app::BookOpening::prepare("test", "open", home);
        ASSERT_TRUE(opening);
        std::map<std::string, std::string> before;
        for (const auto& [name, source] : c.present) {
            const std::string path = caches() + "/" + name;
            // A name may include a folder, as the marks do, and that folder must exist before the
            // write.
            fs::create_directories(fs::path(path).parent_path());
            // An empty source means there is no file to copy, so the literal text marks is
            // written.
            test::writeFile(path, source.empty() ? std::string("marks") : readFile(source));
            before[name] = readFile(path);
        }
        const std::string opened = c.opened == "other" ? other : caches() + "/" + c.opened;
        // Read before opening, since the opened file may itself be the one in the caches folder.
        const std::string bytes = readFile(opened);

        ASSERT_TRUE(opening->open(opened));
        // With book.epub and book(1).epub both holding the sample, the other book gets
        // book(2).epub; where book(1).epub already holds its bytes, that copy is used again.
        EXPECT_EQ(opening->book().filePath(), caches() + "/" + c.expected);
        EXPECT_EQ(readFile(opening->book().filePath()), bytes);
        for (const auto& [name, was] : before) EXPECT_EQ(readFile(caches() + "/" + name), was) << name;
        EXPECT_TRUE(fs::exists(opening->contentRoot() + "/META-INF/container.xml"));
        // rfind with position 0 gives 0 only for a name that starts with .opening.
        for (const auto& e : fs::directory_iterator(caches()))
            EXPECT_NE(e.path().filename().string().rfind(".opening", 0), 0u) << "a copy left behind";
    }
}

} // namespace
} // namespace lumentra
