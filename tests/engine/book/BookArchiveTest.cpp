// Downloaded archives: checkForArchive unpacks them into the caches folder and points the record at the book.
#include "engine/book/EMBook.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "BookTestSupport.h"
#include "engine/book/InvalidBookException.h"
#include "foundation/Bundle.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::shellQuote;
using test::writeFile;

class BookArchiveTest : public test::BookTest {
protected:
    // Makes `archive` in the caches folder with Info-ZIP zip from files {name, bytes} placed in a staging folder.
    void zipIntoCaches(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files)
    {
        test::TempDir staging;
        std::string names;
        for (const auto& [name, bytes] : files) {
            fs::create_directories(fs::path(staging.file(name)).parent_path());
            writeFile(staging.file(name), bytes);
            names += " " + shellQuote(name);
        }
        ASSERT_EQ(test::run("cd " + shellQuote(staging.path()) + " && zip -qX " + shellQuote(caches() + "/" + archive)
                      + names),
            0);
    }
    std::shared_ptr<EMBook> download(const std::string& archive)
    {
        return EMBook::initWithDownload(std::make_shared<test::FakeDownload>(archive, "download1"));
    }
    std::string sampleBook() const { return readFile(test::sourceDir() + "/resources/books/sample.epub"); }
};

TEST_F(BookArchiveTest, ABookFileThatIsNoArchiveIsLeftAlone)
{
    writeFile(caches() + "/b.epub", sampleBook());
    auto book = download("b.epub");
    book->checkForArchive();
    EXPECT_EQ(book->filePath(), caches() + "/b.epub");
    EXPECT_EQ(book->fileFormat(), 10);
    EXPECT_EQ(visibleInCaches(), (std::set<std::string> { "b.epub" }));
}

TEST_F(BookArchiveTest, DownloadedArchivesBecomeTheirBooks)
{
    struct Case {
        const char* archive;
        const char* inside;
        const char* book;
        int32_t format;
    };
    const Case cases[] = {
        { "b.epub.zip", "b.epub", "b.epub", 10 },
        { "Tale.fb2-1.zip", "Tale.fb2", "Tale1.fb2", 11 },
        { "Сказка.fb2-2.zip", "Сказка.fb2", "Сказка2.fb2", 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
        std::string content = c.format == 10 ? sampleBook() : "<FictionBook>a tale</FictionBook>";
        zipIntoCaches(c.archive, { { c.inside, content } });
        std::string unzipped;
        ASSERT_EQ(test::run("unzip -p " + shellQuote(caches() + "/" + c.archive), &unzipped), 0);

        auto book = download(c.archive);
        EXPECT_EQ(book->fileFormat(), 0);
        book->checkForArchive();
        EXPECT_EQ(book->filePath(), caches() + "/" + c.book);
        EXPECT_EQ(book->bookFolder(), caches() + "/." + fs::path(c.book).stem().string() + " folder");
        EXPECT_EQ(book->fileFormat(), c.format);
        EXPECT_EQ(readFile(book->filePath()), unzipped);
        EXPECT_EQ(unzipped, content);
        // The archive stays, under its new name when it was renamed.
        EXPECT_EQ(visibleInCaches(), (std::set<std::string> { c.book, c.book + std::string(".zip") }));
    }
}

TEST_F(BookArchiveTest, OnlyTheFileNameIsLookedAtForTheRenamingRule)
{
    fnd::AppHome::setRoot(m_home.file("shelf.fb2-x"));
    zipIntoCaches("b.epub.zip", { { "b.epub", sampleBook() } });
    auto book = download("b.epub.zip");
    book->checkForArchive();
    EXPECT_EQ(book->filePath(), caches() + "/b.epub");
    EXPECT_EQ(visibleInCaches(), (std::set<std::string> { "b.epub", "b.epub.zip" }));
}

TEST_F(BookArchiveTest, NothingFollowingTheMarkerMeansNoRenaming)
{
    zipIntoCaches("Tale.fb2-", { { "Tale.txt", "text" } });
    auto book = download("Tale.fb2-");
    book->unzip();
    EXPECT_EQ(book->filePath(), caches() + "/Tale");
    EXPECT_EQ(visibleInCaches(), (std::set<std::string> { "Tale.fb2-", "Tale.txt" }));
}

TEST_F(BookArchiveTest, AnArchiveNeverReplacesTheLibraryFileOrBookFolders)
{
    writeFile(caches() + "/.Books.plist", "the library");
    fs::create_directories(caches() + "/.c folder");
    zipIntoCaches(
        "c.epub.zip", { { ".Books.plist", "replaced" }, { ".c folder/marks.plist", "forged" }, { "c.epub", "book" } });
    auto book = download("c.epub.zip");
    book->checkForArchive();
    EXPECT_EQ(book->fileFormat(), 10);
    EXPECT_EQ(readFile(caches() + "/c.epub"), "book");
    EXPECT_EQ(readFile(caches() + "/.Books.plist"), "the library");
    EXPECT_FALSE(fs::exists(caches() + "/.c folder/marks.plist"));
}

TEST_F(BookArchiveTest, ArchivesThatCannotBeUnpackedRaiseInvalidBook)
{
    struct Case {
        const char* label;
        const char* archive;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        { "not an archive", "d.epub.zip", [](const std::string& path) { writeFile(path, "not a zip archive"); } },
        { "an entry climbing out of the caches folder", "e.epub.zip",
            [](const std::string& path) {
                ASSERT_EQ(test::run("/usr/bin/python3 -c "
                              + shellQuote("import zipfile, sys\n"
                                           "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                           "z.writestr('e.epub', 'book')\n"
                                           "z.writestr('../../escape.epub', 'x')\n"
                                           "z.close()\n")
                              + " " + shellQuote(path)),
                    0);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.make(caches() + "/" + c.archive);
        auto book = download(c.archive);
        try {
            book->checkForArchive();
            ADD_FAILURE() << "no exception";
        } catch (const InvalidBookException& e) {
            EXPECT_EQ(e.name(), "Invalid book");
            EXPECT_EQ(e.messageKey(), "STRING_UNZIP_FAILED");
            EXPECT_EQ(e.reason(), fnd::localizedString("STRING_UNZIP_FAILED"));
            EXPECT_NE(e.reason(), "STRING_UNZIP_FAILED");
        }
        EXPECT_EQ(book->filePath(), caches() + "/" + c.archive);
        EXPECT_FALSE(fs::exists(m_home.path() + "/escape.epub"));
        EXPECT_FALSE(fs::exists(caches() + "/e.epub"));
    }
}

} // namespace
} // namespace lumentra
