// What a finished download brings: one book, beside the library's and never over one of them, or a failed
// download when it brings no book.
#include <filesystem>

#include "DownloadTestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::DownloadRecorder;
using test::fileNameOf;
using test::readFile;
using test::shellQuote;

// Adds helpers for building the archives to be served and for telling whether a library file has
// changed.
class DownloadContentTest : public test::DownloadTest {
protected:
    // A zip archive at `path` of `entries`: a name ending in "/" is a folder, one given a file its bytes, any other
    // a few bytes of its own.
    static void zipFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // Names and files alternate on the command line. An empty file must still arrive as an
        // argument of its own, or the pairs taken by args[0::2] and args[1::2] would shift.
        std::string arguments;
        for (const auto& [name, file] : entries) arguments += " " + shellQuote(name) + " " + shellQuote(file);
        ASSERT_EQ(test::run("/usr/bin/python3 -c "
                      + shellQuote("import zipfile, sys\n"
                                   "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                   "args = sys.argv[2:]\n"
                                   "for name, file in zip(args[0::2], args[1::2]):\n"
                                   "    z.writestr(name, open(file, 'rb').read() if file else name)\n"
                                   "z.close()\n")
                      + " " + shellQuote(path) + arguments),
            0);
    }
    static std::string sha256(const std::string& path)
    {
        std::string out;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(test::run("sha256sum " + shellQuote(path), &out), 0);
        // sha256sum prints 64 hexadecimal digits before the file name, and only those are kept.
        return out.substr(0, 64);
    }
    std::string sample() const { return test::sourceDir() + "/resources/books/sample.epub"; }
};

// The library holds "book.epub" with its marks; a store sends an archive of another "book.epub" and three
// hundred files more. Either book's deletion leaves the other whole.
TEST_F(DownloadContentTest, AnArchiveNeverReplacesALibraryBookAndBringsOnlyItsBook)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string waste = corpusFile("epub", "wasteland.epub");
    test::TempDir served;
    std::vector<std::pair<std::string, std::string>> entries { { "book.epub", waste } };
    // These entries are named like books, but each holds just its own name as text.
    for (int i = 0; i < 300; ++i) entries.emplace_back(fnd::format("more/%d.epub", i), "");
    entries.emplace_back(".Books.plist", "");
    zipFile(served.file("book.epub.zip"), entries);

    for (bool deleteTheLibrarys : { false, true }) {
        SCOPED_TRACE(deleteTheLibrarys ? "the library's book deleted" : "the downloaded book deleted");
        // The second round must not find the first one's files, which would take up names and
        // appear in the listing below.
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
        startLibrary(fnd::Value::array(
            { fnd::Value::dictionary({ { "id", "s1" }, { "filename", "book.epub" }, { "format", "epub" } }) }));
        // The book and its marks are on disk before the manager is created, so the library starts
        // with s1 complete.
        copyFile(sample(), caches() + "/book.epub");
        test::writeFile(caches() + "/.book folder/marks.plist", "the library book's marks");
        // Taken before the download, this hash later shows that the library's file kept its exact
        // bytes.
        const std::string before = sha256(caches() + "/book.epub");

        auto library = BooksManager::create();
        auto shelved = library->bookWithId("s1");
        ASSERT_TRUE(shelved);
        library->createBookWithURL(peer("/book/a/book.epub.zip?" + fileQuery(served.file("book.epub.zip"))), "d1");
        ASSERT_TRUE(waitForDownloads());
        // Waiting for the downloads alone is not enough: the checks below look at unpacked files
        // and folders, so background work has to be finished too.
        ASSERT_TRUE(waitForBackgroundThreads(60));
        auto downloaded = library->bookWithId("d1");
        ASSERT_TRUE(downloaded);
        EXPECT_TRUE(downloaded->ready());
        // "book.epub" is taken, so the number goes before the extension. The book's folder follows
        // suit as ".book(1) folder".
        EXPECT_EQ(fileNameOf(downloaded), "book(1).epub");
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole books.
        EXPECT_TRUE(readFile(downloaded->filePath()) == readFile(waste));
        EXPECT_EQ(sha256(caches() + "/book.epub"), before);
        EXPECT_EQ(readFile(caches() + "/.book folder/marks.plist"), "the library book's marks");
        EXPECT_NE(downloaded->bookFolder(), shelved->bookFolder());
        // The names are in byte order: a space sorts before "(", and "(" before ".".
        EXPECT_EQ(cachesContents(),
            (std::vector<std::string> { ".book folder", ".book(1) folder", "book(1).epub", "book.epub" }))
            << "the archive and its other entries are gone";
        EXPECT_EQ(library->books().size(), 2u);

        library->deleteBook(deleteTheLibrarys ? shelved : downloaded);
        // The two rounds delete opposite books, so each is once the survivor whose file and folder
        // must remain.
        auto kept = deleteTheLibrarys ? downloaded : shelved;
        EXPECT_TRUE(fs::exists(kept->filePath()));
        EXPECT_TRUE(fs::is_directory(kept->bookFolder()));
        // Only the downloaded book has unpacked content to look for. The library's folder was made
        // by this test and is recognised by its marks.
        if (deleteTheLibrarys) {
            EXPECT_TRUE(fs::exists(kept->bookFolder() + "/book/META-INF/container.xml")) << "pre-opened";
        } else {
            EXPECT_EQ(sha256(kept->filePath()), before);
            EXPECT_EQ(readFile(kept->bookFolder() + "/marks.plist"), "the library book's marks");
        }
        // What remains is the surviving book and its folder.
        EXPECT_EQ(cachesContents().size(), 2u);
    }
}

TEST_F(DownloadContentTest, ADownloadThatBringsNoBookEndsAsAFailedDownload)
{
    test::TempDir served;
    test::writeFile(served.file("page.html"),
        "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><p>Please sign in.</p></body></html>");
    test::writeFile(served.file("empty"), "");
    // The entry has a book's name, but it is a folder with a file inside.
    zipFile(served.file("folder.zip"), { { "folder.epub/", "" }, { "folder.epub/mimetype", "" } });
    zipFile(served.file("page.zip"), { { "page.epub", served.file("page.html") } });
    zipFile(served.file("notes.zip"), { { "notes.txt", "" } });
    // A proper EPUB. Served under an .fb2 name it still has to fail, so a readable book is not
    // enough when its format contradicts its name.
    copyFile(sample(), served.file("sample.epub"));
    struct Row {
        const char* name;
        std::string path;
    } rows[] = {
        { "an HTML page served as an EPUB", "/book/h/page.epub?" + fileQuery(served.file("page.html")) },
        { "an HTML page served as an FB2", "/book/h/tale.fb2?" + fileQuery(served.file("page.html")) },
        { "an HTML page under no book's name", "/book/h/?" + fileQuery(served.file("page.html")) },
        { "an empty reply", "/book/e/empty.epub?" + fileQuery(served.file("empty")) },
        { "an archive whose book is a folder", "/book/z/folder.epub.zip?" + fileQuery(served.file("folder.zip")) },
        { "an archive of an HTML page", "/book/z/page.epub.zip?" + fileQuery(served.file("page.zip")) },
        { "an archive of no book", "/book/z/notes.zip?" + fileQuery(served.file("notes.zip")) },
        { "an EPUB served as an FB2", "/book/s/sample.fb2?" + fileQuery(served.file("sample.epub")) },
    };
    // One library serves all the rows, so anything a failed download left behind would also upset
    // the checks of the next row.
    auto library = BooksManager::create();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string id = fnd::format("x%d", n++);
        // Made before the download starts, so no notification is missed, and anew for each row, so
        // the counts begin at zero.
        DownloadRecorder recorder;
        library->createBookWithURL(peer(row.path), id);
        // The list's update is taken as the sign that the download has ended. The failure must
        // have been announced by then, as the next check expects exactly one.
        ASSERT_TRUE(pumpUntil([&] { return recorder.count(kBooksListUpdated) == 1; }));
        EXPECT_EQ(recorder.count(kBookDownloadFailed), 1u);
        EXPECT_EQ(recorder.count(kSingleBookUpdate), 0u);
        // The failed book disappears from the library altogether instead of staying as an entry
        // without a file.
        EXPECT_FALSE(library->bookWithId(id));
        EXPECT_TRUE(library->topLevelElements().empty());
        EXPECT_EQ(cachesContents(), std::vector<std::string> {}) << "no file and no folder left";
        // The saved records must be empty as well, or the failed book could come back when the
        // library is next loaded.
        EXPECT_EQ(savedRecords(), std::vector<std::string> {});
        // Each failure must offer an "Ok" button, which is pressed before the next row begins.
        ASSERT_TRUE(press("Ok"));
        ASSERT_TRUE(waitForDownloads());
    }
}

} // namespace
} // namespace lumentra
