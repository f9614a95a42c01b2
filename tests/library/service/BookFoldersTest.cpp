// A library stored when "x.epub" and "x.fb2" shared one book folder: at load each book gets its own, and
// deleting one leaves the other's notes.
#include <filesystem>

#include "LibraryTestSupport.h"
#include "foundation/PropertyList.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Each run starts from files written by hand into the caches folder, because the sharing of one
// book folder has to be there before BooksManager::create() loads the library.
class BookFoldersTest : public test::LibraryTest {
protected:
    // The id doubles as the name, and the format is the file's extension, so record("f", "x.fb2")
    // has the format "fb2".
    static fnd::Value record(const std::string& id, const std::string& file)
    {
        return fnd::Value::dictionary(
            { { "id", id }, { "name", id }, { "filename", file }, { "format", fnd::pathExtension(file) } });
    }
};

TEST_F(BookFoldersTest, AFolderTwoBooksSharedIsSplitAtLoadAndEachKeepsItsNotesThroughTheOthersDeletion)
{
    // The whole scene runs once for each deletion, since the book that keeps the old folder name
    // and the one that gets a new one could fail differently.
    for (const char* deleted : { "x.epub", "x.fb2" }) {
        SCOPED_TRACE(deleted);
        // The second run must not find the folders that the first one split.
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
        // The FB2 stands in a folder of the shelf.
        const fnd::Value records = fnd::Value::array({ record("e", "x.epub"),
            fnd::Value::dictionary({ { "folderName", "F" }, { "folder", fnd::Value::boolean(true) },
                { "books", fnd::Value::array({ record("f", "x.fb2"), record("g", "g.epub") }) } }) });
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
        for (const char* file : { "x.epub", "x.fb2", "g.epub", "y.fb2" }) writeFile(caches() + "/" + file, file);
        // Both names have the stem "x", so both books lead to ".x folder". It holds notes
        // belonging to both and one piece made from each format.
        writeFile(caches() + "/.x folder/marks.plist", "shared notes");
        writeFile(caches() + "/.x folder/book/META-INF/container.xml", "the EPUB unzipped");
        writeFile(caches() + "/.x folder/contents.plist", "the FB2 converted");
        // A file found once and not added keeps its notes for the day it is.
        writeFile(caches() + "/.y folder/marks.plist", "notes of y");

        auto library = BooksManager::create();
        auto epub = library->bookWithId("e");
        auto fb2 = library->bookWithId("f");
        ASSERT_TRUE(epub && fb2);
        // The EPUB keeps the folder's old name, and the FB2 gets one with its extension in it,
        // ".x.fb2.folder". The notes are copied to both, while a format's own files go only to the
        // book they were made from.
        EXPECT_EQ(epub->bookFolder(), caches() + "/.x folder");
        EXPECT_EQ(fb2->bookFolder(), caches() + "/.x.fb2.folder");
        EXPECT_EQ(readFile(epub->bookFolder() + "/marks.plist"), "shared notes");
        EXPECT_EQ(readFile(fb2->bookFolder() + "/marks.plist"), "shared notes");
        EXPECT_TRUE(fs::exists(epub->bookFolder() + "/book/META-INF/container.xml"));
        EXPECT_FALSE(fs::exists(epub->bookFolder() + "/contents.plist")) << "the FB2's conversion is the FB2's";
        EXPECT_TRUE(fs::exists(fb2->bookFolder() + "/contents.plist"));
        EXPECT_FALSE(fs::exists(fb2->bookFolder() + "/book")) << "the EPUB's container is the EPUB's";
        // No record names y.fb2; its file in the caches folder is enough for the notes to move to
        // the new name.
        EXPECT_EQ(readFile(caches() + "/.y.fb2.folder/marks.plist"), "notes of y");
        EXPECT_FALSE(fs::exists(caches() + "/.y folder"));

        // Different texts from here on show whose notes survive the deletion.
        writeFile(epub->bookFolder() + "/marks.plist", "the EPUB's notes");
        writeFile(fb2->bookFolder() + "/marks.plist", "the FB2's notes");
        const bool epubGoes = std::string(deleted) == "x.epub";
        library->deleteBook(epubGoes ? epub : fb2);
        auto kept = epubGoes ? fb2 : epub;
        EXPECT_EQ(readFile(kept->bookFolder() + "/marks.plist"), epubGoes ? "the FB2's notes" : "the EPUB's notes");
        EXPECT_EQ(readFile(kept->filePath()), epubGoes ? "x.fb2" : "x.epub");
        // The deleted book's object is still held here, so it can still be asked for its folder's
        // path.
        EXPECT_FALSE(fs::exists((epubGoes ? epub : fb2)->bookFolder()));

        // A second start finds nothing more to split.
        auto again = BooksManager::create();
        // Splitting again would put one book's notes in place of the other's, so the kept text
        // must come through a second load unchanged.
        ASSERT_TRUE(again->bookWithId(epubGoes ? "f" : "e"));
        EXPECT_EQ(readFile(again->bookWithId(epubGoes ? "f" : "e")->bookFolder() + "/marks.plist"),
            epubGoes ? "the FB2's notes" : "the EPUB's notes");
    }
}

} // namespace
} // namespace lumentra
