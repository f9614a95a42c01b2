// Downloaded archives: checkForArchive unpacks them into a folder of their own and brings the one book they hold
// into the caches folder, under a name no other book has.
#include "engine/book/EMBook.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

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
    // The names in the caches folder that begin with ".", book folders passed over.
    std::set<std::string> hiddenInCaches() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(caches())) {
            const std::string name = e.path().filename().string();
            if (name[0] == '.' && !name.ends_with(" folder") && !name.ends_with(".folder")) names.insert(name);
        }
        return names;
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
    const std::map<std::string, std::string> folders
        = { { "b.epub", ".b folder" }, { "Tale1.fb2", ".Tale1.fb2.folder" }, { "Сказка2.fb2", ".Сказка2.fb2.folder" } };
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
        EXPECT_EQ(book->bookFolder(), caches() + "/" + folders.at(c.book));
        EXPECT_EQ(book->fileFormat(), c.format);
        EXPECT_EQ(readFile(book->filePath()), unzipped);
        EXPECT_EQ(unzipped, content);
        // The archive went once its book was safe, and so did the folder it was unpacked into.
        EXPECT_EQ(visibleInCaches(), (std::set<std::string> { c.book }));
        EXPECT_EQ(hiddenInCaches(), std::set<std::string> {});
    }
}

TEST_F(BookArchiveTest, OnlyTheFileNameIsLookedAtForTheRenamingRule)
{
    fnd::AppHome::setRoot(m_home.file("shelf.fb2-x"));
    zipIntoCaches("b.epub.zip", { { "b.epub", sampleBook() } });
    auto book = download("b.epub.zip");
    book->checkForArchive();
    EXPECT_EQ(book->filePath(), caches() + "/b.epub");
    EXPECT_EQ(visibleInCaches(), (std::set<std::string> { "b.epub" }));
}

TEST_F(BookArchiveTest, NothingFollowingTheMarkerMeansNoRenaming)
{
    zipIntoCaches("Tale.fb2-", { { "Tale", "text" }, { "Tale.txt", "text" } });
    auto book = download("Tale.fb2-");
    book->unzip();
    EXPECT_EQ(book->filePath(), caches() + "/Tale");
    EXPECT_EQ(visibleInCaches(), (std::set<std::string> { "Tale" }));
}

TEST_F(BookArchiveTest, AnArchiveBringsItsOneBookUnderANameNoOtherBookHas)
{
    struct Case {
        const char* label;
        const char* archive;
        std::vector<std::pair<std::string, std::string>> entries;
        std::map<std::string, std::string> present; // in the caches folder before, names and bytes
        std::set<std::string> heldByLibrary;
        const char* expected;
    };
    const Case cases[] = {
        { "a library book of the name, its marks beside it", "b.epub.zip", { { "b.epub", "new" } },
            { { "b.epub", "library" }, { ".b folder/marks.plist", "marks" } }, {}, "b(1).epub" },
        { "the first copy's name taken too", "b.epub.zip", { { "b.epub", "new" } },
            { { "b.epub", "library" }, { "b(1).epub", "copy" } }, {}, "b(2).epub" },
        { "a record whose file went", "b.epub.zip", { { "b.epub", "new" } }, {}, { "b.epub" }, "b(1).epub" },
        { "the folder of a record whose file went", "t.fb2.zip", { { "t.fb2", "new" } },
            { { ".t.fb2.folder/marks.plist", "marks" } }, {}, "t(1).fb2" },
        { "nothing else of the archive reaches the caches folder", "b.epub.zip",
            { { "b.epub", "new" }, { "other.epub", "x" }, { "c.fb2", "y" }, { "notes.txt", "z" } }, {}, {}, "b.epub" },
        { "named otherwise, its only book", "shop-12.zip", { { "Real Title.fb2", "new" }, { "read me.txt", "z" } }, {},
            {}, "Real Title.fb2" },
        { "its only book in a subfolder", "c.epub.zip", { { "OEBPS/c.epub", "new" } }, {}, {}, "c.epub" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
        for (const auto& [name, bytes] : c.present) {
            fs::create_directories(fs::path(caches() + "/" + name).parent_path());
            writeFile(caches() + "/" + name, bytes);
        }
        zipIntoCaches(c.archive, c.entries);
        auto book = download(c.archive);
        book->checkForArchive([&](const std::string& name) { return c.heldByLibrary.count(name) > 0; });
        EXPECT_EQ(book->filePath(), caches() + "/" + c.expected);
        EXPECT_EQ(readFile(book->filePath()), "new");
        for (const auto& [name, bytes] : c.present) EXPECT_EQ(readFile(caches() + "/" + name), bytes) << name;
        std::set<std::string> visible { c.expected };
        for (const auto& [name, bytes] : c.present)
            if (name[0] != '.') visible.insert(name);
        EXPECT_EQ(visibleInCaches(), visible);
        EXPECT_EQ(
            std::count_if(fs::directory_iterator(caches()), fs::directory_iterator(),
                [](const fs::directory_entry& e) { return e.path().filename().string().rfind(".unpacking", 0) == 0; }),
            0);
    }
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
    // The folder is a book's whose file went: the name stays that book's.
    EXPECT_EQ(book->filePath(), caches() + "/c(1).epub");
    EXPECT_EQ(readFile(book->filePath()), "book");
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
        { "an archive of no book", "f.epub.zip",
            [this](const std::string&) {
                zipIntoCaches("f.epub.zip", { { "f.txt", "text" } });
            } },
        { "the book's entry a folder", "g.epub.zip",
            [](const std::string& path) {
                ASSERT_EQ(test::run("/usr/bin/python3 -c "
                              + shellQuote("import zipfile, sys\n"
                                           "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                           "z.writestr('g.epub/', '')\n"
                                           "z.writestr('g.epub/mimetype', 'application/epub+zip')\n"
                                           "z.close()\n")
                              + " " + shellQuote(path)),
                    0);
            } },
        { "two books and neither named as the archive", "h.zip",
            [this](const std::string&) {
                zipIntoCaches("h.zip", { { "one.epub", "1" }, { "two.fb2", "2" } });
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
        // The archive stays for its download to remove; nothing of it reached the caches folder.
        EXPECT_EQ(visibleInCaches(), (std::set<std::string> { c.archive }));
        EXPECT_EQ(hiddenInCaches(), std::set<std::string> {});
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
    }
}

} // namespace
} // namespace lumentra
