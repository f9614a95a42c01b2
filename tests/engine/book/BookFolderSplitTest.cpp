// Folders that book files of one stem shared in older libraries: each file gets its own, with its marks, and
// what a format made from its file goes to that format's book only.
#include "engine/book/BookFolderSplit.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "BookTestSupport.h"
#include "engine/book/EMBook.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Every file under the hidden folders of the caches folder, as "folder/relative path" and its bytes.
using Folders = std::map<std::string, std::string>;

// The fixture reads and writes the hidden folders in one map shape, so a test can lay out a state
// and compare the result with a single equality check.
class BookFolderSplitTest : public test::BookTest {
protected:
    // Lists files alone: an empty folder adds no entry, so the comparison says nothing about
    // folders left without content.
    Folders hiddenFolders() const
    {
        Folders found;
        for (const auto& folder : fs::directory_iterator(caches())) {
            const std::string name = folder.path().filename().string();
            // Visible entries, such as the book files themselves, and hidden plain files are
            // passed over.
            if (name[0] != '.' || !folder.is_directory()) continue;
            // The walk also enters hidden subfolders, so the cut-off unzipping folder is part of
            // what is compared.
            for (const auto& e : fs::recursive_directory_iterator(folder.path()))
                if (e.is_regular_file())
                    found[name + "/" + fs::relative(e.path(), folder.path()).string()] = readFile(e.path().string());
        }
        return found;
    }
    void write(const Folders& files)
    {
        for (const auto& [path, bytes] : files) {
            // Several files may share a parent: create_directories accepts one that exists
            // already.
            fs::create_directories(fs::path(caches() + "/" + path).parent_path());
            writeFile(caches() + "/" + path, bytes);
        }
    }
};

// What an EPUB and an FB2 of one stem left in their shared folder.
const Folders kShared = {
    { ".x folder/marks.plist", "marks" },
    { ".x folder/Title/notes.plist", "notes" },
    { ".x folder/book/META-INF/container.xml", "epub" },
    { ".x folder/contents.plist", "fb2 contents" },
    { ".x folder/section0.xml", "fb2 section" },
    { ".x folder/cover.jpg", "fb2 cover" },
    { ".x folder/.unzipping-abc123/mimetype", "cut off" },
};

// Marks and notes go to every file of the stem. Converted content goes to a file only if it is the
// single one of its format; with two FB2 files nobody can tell whose sections they are, so neither
// gets them.
TEST_F(BookFolderSplitTest, EachFileOfAStemGetsItsMarksAndWhatItsFormatMade)
{
    // The book files are never written here, so the split has to work from the names it is given
    // and the hidden folders alone. Rows with x.fb2 and x.FB2 need a file system that tells case
    // apart.
    struct Case {
        const char* label;
        std::vector<std::string> names;
        Folders before;
        // The complete content expected, so a file left behind fails the row just as a missing one
        // does.
        Folders after;
    } cases[] = {
        { "an EPUB keeps the folder, an FB2 gets a copy", { "x.epub", "x.fb2" }, kShared,
            {
                { ".x folder/marks.plist", "marks" },
                { ".x folder/Title/notes.plist", "notes" },
                { ".x folder/book/META-INF/container.xml", "epub" },
                { ".x folder/.unzipping-abc123/mimetype", "cut off" },
                { ".x.fb2.folder/marks.plist", "marks" },
                { ".x.fb2.folder/Title/notes.plist", "notes" },
                { ".x.fb2.folder/contents.plist", "fb2 contents" },
                { ".x.fb2.folder/section0.xml", "fb2 section" },
                { ".x.fb2.folder/cover.jpg", "fb2 cover" },
            } },
        { "an FB2 alone takes the folder whole", { "x.fb2" }, kShared,
            {
                { ".x.fb2.folder/marks.plist", "marks" },
                { ".x.fb2.folder/Title/notes.plist", "notes" },
                { ".x.fb2.folder/book/META-INF/container.xml", "epub" },
                { ".x.fb2.folder/contents.plist", "fb2 contents" },
                { ".x.fb2.folder/section0.xml", "fb2 section" },
                { ".x.fb2.folder/cover.jpg", "fb2 cover" },
                { ".x.fb2.folder/.unzipping-abc123/mimetype", "cut off" },
            } },
        { "two FB2 files: the marks for each, the conversion for neither", { "x.fb2", "x.FB2" }, kShared,
            {
                { ".x.fb2.folder/marks.plist", "marks" },
                { ".x.fb2.folder/Title/notes.plist", "notes" },
                { ".x.FB2.folder/marks.plist", "marks" },
                { ".x.FB2.folder/Title/notes.plist", "notes" },
            } },
        { "two EPUB files: the unzipped book for neither", { "x.epub", "x.EPUB" },
            { { ".x folder/marks.plist", "marks" }, { ".x folder/book/META-INF/container.xml", "epub" } },
            { { ".x folder/marks.plist", "marks" }, { ".x.EPUB.folder/marks.plist", "marks" } } },
        { "an EPUB alone keeps its folder", { "x.epub" }, kShared, kShared },
        { "a file with a folder of its own already is passed over", { "x.fb2" },
            { { ".x folder/marks.plist", "old" }, { ".x.fb2.folder/marks.plist", "own" } },
            { { ".x folder/marks.plist", "old" }, { ".x.fb2.folder/marks.plist", "own" } } },
        { "no old folder", { "x.fb2", "x.epub" }, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one caches folder. A folder left by the row before would count as a
        // file's own and change what the split does.
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
        write(c.before);
        splitSharedBookFolders(c.names);
        EXPECT_EQ(hiddenFolders(), c.after);
        // Again, as after a restart: nothing moves twice.
        splitSharedBookFolders(c.names);
        // In the first row the EPUB still owns ".x folder" after the split; the second call must
        // not copy from it again, because x.fb2 has its own folder by now.
        EXPECT_EQ(hiddenFolders(), c.after);
    }
}

TEST_F(BookFolderSplitTest, AfterTheSplitErasingOneBookLeavesTheOthersMarks)
{
    write(kShared);
    writeFile(caches() + "/x.epub", "epub");
    writeFile(caches() + "/x.fb2", "fb2");
    // The split must come before any record is made: creating an EMBook creates its folder, and a
    // file that has a folder of its own is passed over.
    splitSharedBookFolders({ "x.epub", "x.fb2" });
    // Both directions are tried, since one book kept the old folder and the other received a copy.
    for (const char* erased : { "x.epub", "x.fb2" }) {
        SCOPED_TRACE(erased);
        auto gone = EMBook::initWithFilePath(erased);
        auto kept = EMBook::initWithFilePath(std::string(erased) == "x.epub" ? "x.fb2" : "x.epub");
        gone->eraseBook();
        EXPECT_EQ(readFile(kept->bookFolder() + "/marks.plist"), "marks");
        EXPECT_EQ(readFile(kept->bookFolder() + "/Title/notes.plist"), "notes");
        EXPECT_TRUE(fs::exists(kept->filePath()));
        // Erasing used up one of the two books, so the shared state is built and split afresh for
        // the other direction.
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
        write(kShared);
        writeFile(caches() + "/x.epub", "epub");
        writeFile(caches() + "/x.fb2", "fb2");
        splitSharedBookFolders({ "x.epub", "x.fb2" });
    }
}

} // namespace
} // namespace lumentra
