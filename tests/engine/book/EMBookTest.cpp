/*
 * Checks the record of one library book: how it is made from a stored dictionary, a file name or a
 * download, and which format, file path, hidden folder and cover it works out from that. Records
 * go through property lists in both directions, with Python's plistlib as the independent reader
 * and writer. Files and plists are real ones under the test's caches folder, and making a record
 * already creates its book folder there. Chapter and offset are stored under the book's name, so
 * tests set the name first, while fonts and colours are shared by all books.
 */
#include "engine/book/EMBook.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "BookTestSupport.h"
#include "engine/settings/EMSettingsManager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::plistPython;
using test::writeFile;

using EMBookTest = test::BookTest;

// A library entry as the stored list holds it. Id, name and author are fixed, so the tests vary
// just what decides format, folder and cover; an empty cover stands for none stored.
fnd::Value record(const std::string& filename, const std::string& format, const std::string& cover = "")
{
    return fnd::Value::dictionary(
        { { "id", fnd::Value("itunes1") }, { "name", fnd::Value("Title") }, { "filename", fnd::Value(filename) },
            { "format", fnd::Value(format) }, { "broken", fnd::Value::boolean(false) },
            { "cover_path", fnd::Value(cover) }, { "author", fnd::Value("Author") } });
}

TEST_F(EMBookTest, FormatCodesAndTheirTexts)
{
    // Letter case does not matter, and any text that is not a known format gives 0.
    const std::pair<const char*, int32_t> toCode[]
        = { { "epub", 10 }, { "EPUB", 10 }, { "Fb2", 11 }, { "fb2", 11 }, { "zip", 0 }, { "txt", 0 }, { "", 0 } };
    for (const auto& [text, code] : toCode) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EMBook::fileFormatForString(text), code);
    }
    // The way back yields lower case, and an empty text for 0 as well as for a code outside the
    // known ones.
    EXPECT_EQ(EMBook::stringForFileFormat(10), "epub");
    EXPECT_EQ(EMBook::stringForFileFormat(11), "fb2");
    EXPECT_EQ(EMBook::stringForFileFormat(0), "");
    EXPECT_EQ(EMBook::stringForFileFormat(12), "");
}

TEST_F(EMBookTest, ARecordGivesFormatPathAndFolder)
{
    // A stored format wins over the extension: "a.epub" stored as "fb2" gets code 11. The folder
    // still follows the file name, so it stays ".a folder". With no stored format the extension
    // decides, in any case. Directories in a stored name are dropped, leaving "passwd.fb2" inside
    // the caches folder.
    struct Case {
        const char* filename;
        const char* format;
        int32_t expectedFormat;
        const char* expectedFile;
        const char* expectedFolder;
    };
    const Case cases[] = {
        { "a.epub", "fb2", 11, "a.epub", ".a folder" },
        // Each book file has a folder of its own: an EPUB the one its stem names, as it always had, any other
        // file one named after its whole name that no EPUB's folder can be.
        { "a.EPUB", "", 10, "a.EPUB", ".a.EPUB.folder" },
        { "a.fb2", "", 11, "a.fb2", ".a.fb2.folder" },
        { "a.fb2.epub", "", 10, "a.fb2.epub", ".a.fb2 folder" },
        { "Alice.epub", "epub", 10, "Alice.epub", ".Alice folder" },
        { "notes.txt", "", 0, "notes.txt", ".notes.txt.folder" },
        { "../../../etc/passwd.fb2", "", 11, "passwd.fb2", ".passwd.fb2.folder" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        auto book = EMBook::initWithDictionary(record(c.filename, c.format));
        EXPECT_EQ(book->fileFormat(), c.expectedFormat);
        EXPECT_EQ(book->filePath(), caches() + "/" + c.expectedFile);
        EXPECT_EQ(book->bookFolder(), caches() + "/" + c.expectedFolder);
        // Nothing in the test made this folder; creating the record did.
        EXPECT_TRUE(fs::is_directory(book->bookFolder()));
        EXPECT_TRUE(book->ready());
        EXPECT_EQ(book->bookId(), "itunes1");
        EXPECT_EQ(book->bookName(), "Title");
        EXPECT_EQ(book->authorName(), "Author");
    }
}

// A file name may take all the file system's 255 bytes; the book's folder, made from it with more around it, must
// still be a name the file system takes, and two long names with one head must not share a folder.
TEST_F(EMBookTest, ALongFileNameStillGivesAFolderOfItsOwn)
{
    // Two bytes a letter after one of one byte: the cut falls inside a letter.
    const std::string cyrillic = [] {
        // One byte plus 124 letters of two bytes make 249, and ".fb2" brings the name to 253
        // bytes.
        std::string name = "x";
        for (int i = 0; i < 124; ++i) name += "ж";
        return name;
    }();
    // The first name has 249 + 5 = 254 bytes, and its plain folder name would take 1 + 249 + 7 =
    // 257, over the limit of 255. The second shares its first 248 bytes, so cutting alone would
    // give both the same folder. The book files are not written; just their folders are.
    const std::string names[] = {
        std::string(249, 'a') + ".epub", // 254 bytes
        std::string(248, 'a') + "b.epub",
        std::string(250, 'a') + ".fb2",
        std::string(251, 'a') + ".epub",
        cyrillic + ".fb2",
        std::string(200, 'a') + ".epub", // short enough: the folder it always had
    };
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        auto book = EMBook::initWithDictionary(record(name, ""));
        EXPECT_EQ(book->filePath(), caches() + "/" + name) << "the file keeps its own name";
        const std::string folder = fnd::lastPathComponent(book->bookFolder());
        // The bound depends on the kind of folder: an EPUB's may fill 255 bytes, any other file's
        // is held to 237.
        EXPECT_LE(folder.size(), fnd::pathExtension(name) == "epub" ? 255u : 237u);
        EXPECT_TRUE(fs::is_directory(book->bookFolder()));
        // Fails if the shortening cuts a two-byte letter in half.
        EXPECT_TRUE(fnd::isValidUtf8(folder)) << folder;
        EXPECT_TRUE(folder.starts_with(".aaaa") || folder.starts_with(".xж"));
        EXPECT_TRUE(folder.ends_with(fnd::pathExtension(name) == "epub" ? " folder" : ".folder"));
        // Later runs find the marks by working out the folder again, so the shortened name has to
        // depend on the path alone.
        EXPECT_EQ(EMBook::bookFolderForFilePath(book->filePath()), book->bookFolder()) << "the same every time";
        // None of the names before may have led to this folder, or two books would share their
        // marks.
        EXPECT_EQ(std::count(folders.begin(), folders.end(), folder), 0);
        folders.push_back(folder);
    }
    // 1 + 200 + 7 = 208 bytes fit, so the name is not shortened and an existing library still
    // finds this folder.
    EXPECT_EQ(folders.back(), "." + std::string(200, 'a') + " folder");
}

// A path from another installation keeps the part below the book folder and gets the present
// folder in front. None of these images exist on disk, so the path is rewritten without looking
// for the file. The FB2 row is named Alice.epub too, which is why all rows share one folder.
TEST_F(EMBookTest, StoredCoverPathsAreKeptOrMovedIntoTheBookFolder)
{
    struct Case {
        const char* label;
        const char* format;
        std::string stored;
        std::string expected;
    };
    const std::string folder = caches() + "/.Alice folder";
    const Case cases[] = {
        { "bundle image", "epub", "$BUNDLE$cover.png", "$BUNDLE$cover.png" },
        { "older installation, EPUB", "epub", "/var/mobile/Old/Library/Caches/.Alice folder/book/OPS/cover.jpg",
            folder + "/book/OPS/cover.jpg" },
        { "older installation, FB2", "fb2", "/var/mobile/Old/Library/Caches/.Alice folder/cover.jpg",
            folder + "/cover.jpg" },
        { "nothing stored, nothing found", "epub", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto book = EMBook::initWithDictionary(record("Alice.epub", c.format, c.stored));
        EXPECT_EQ(book->coverPath(), c.expected);
    }
}

// A place is searched only when the ones before it gave nothing, and book/OPS is the one place
// where a cover name is shown to beat another image. The suffix is compared without a dot, so
// "xpng" counts as an image, while "COVER.PNG" does not.
TEST_F(EMBookTest, TheCoverSearchLooksInFourPlacesInOrder)
{
    struct Case {
        const char* label;
        std::vector<std::string> files; // relative to the book folder
        std::string expected; // relative to the book folder; "" for none
    };
    const Case cases[] = {
        { "a cover name in book/OPS wins over an earlier image", { "book/OPS/a.jpg", "book/OPS/images/cover.png" },
            "book/OPS/images/cover.png" },
        { "then any image in book/OPS", { "book/OPS/pics/xpng", "book/other/cover.jpg" }, "book/OPS/pics/xpng" },
        { "then anywhere in book", { "book/OEBPS/images/cover.jpeg", "c.gif" }, "book/OEBPS/images/cover.jpeg" },
        { "then anywhere in the folder", { "notes.xml", "img/c1.gif" }, "img/c1.gif" },
        { "the suffix test is case-sensitive", { "book/OPS/COVER.PNG", "b.JPG" }, "" },
        { "a folder is not an image", { "book/OPS/cover.png/readme.txt" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string folder = caches() + "/.Alice folder";
        // An image left from the row before could win the search; the first row's cover.png would
        // beat all that follow.
        fs::remove_all(folder);
        for (const std::string& file : c.files) {
            fs::create_directories(fs::path(folder + "/" + file).parent_path());
            writeFile(folder + "/" + file, "image");
        }
        // The stored cover path is empty, which is what makes the new record search its folder.
        auto book = EMBook::initWithDictionary(record("Alice.epub", "epub"));
        EXPECT_EQ(book->coverPath(), c.expected.empty() ? "" : folder + "/" + c.expected);
    }
}

TEST_F(EMBookTest, RecordsAreWrittenWithExactlyTheirKeysAndReadByPlistlib)
{
    // The three records cover the three ways to make one. The first two have no title of their own
    // and fall back to the file name; the unknown format of "scan.txt" is saved as an empty text,
    // not left out.
    auto empty = EMBook::initWithDownload(std::make_shared<test::FakeDownload>("new.fb2", ""));
    auto unknown = EMBook::initWithFilePath("scan.txt");
    auto full = EMBook::initWithDictionary(record("Alice.epub", "epub", "$BUNDLE$alice.png"));
    full->setBroken(true);
    fnd::Value library = fnd::Value::array({ empty->data(), unknown->data(), full->data() });
    std::string file = caches() + "/.Books.plist";
    ASSERT_TRUE(fnd::writePropertyListFile(file, library, fnd::PropertyListFormat::Binary));
    // Compares the key set exactly and the types by identity, so an extra key, a missing one or a
    // number in place of a boolean fails. The values are printed and compared below.
    std::string out = plistPython(R"(
types = {'id': str, 'name': str, 'filename': str, 'format': str, 'broken': bool, 'cover_path': str, 'author': str}
for r in plistlib.load(open(path, 'rb')):
    assert set(r) == set(types), sorted(r)
    for k, t in types.items():
        assert type(r[k]) is t, (k, r[k])
    print(repr(r['id']), repr(r['name']), r['filename'], repr(r['format']), r['broken'], repr(r['cover_path']),
          repr(r['author']))
)",
        file);
    EXPECT_EQ(out,
        "'' 'new.fb2' new.fb2 'fb2' False '' ''\n"
        "'' 'scan.txt' scan.txt '' False '' ''\n"
        "'itunes1' 'Title' Alice.epub 'epub' True '$BUNDLE$alice.png' 'Author'\n");
}

// The second entry has an empty format and an upper-case extension: the format is worked out from
// "tale.FB2", and saving the record again writes "fb2" where the list had nothing.
TEST_F(EMBookTest, RecordsWrittenByPlistlibAreRead)
{
    std::string file = caches() + "/.Books.plist";
    plistPython(R"(
plistlib.dump([{'id': 'download3', 'name': 'Moby-Dick', 'filename': 'moby.epub', 'format': 'epub', 'broken': True,
                'cover_path': '$BUNDLE$moby.png', 'author': 'Herman Melville'},
               {'id': 'itunes9', 'name': '', 'filename': 'tale.FB2', 'format': '', 'broken': False,
                'cover_path': '', 'author': ''}], open(path, 'wb'))
)",
        file);
    auto list = fnd::readPropertyListFile(file);
    // Stops here if the list was not read, since the lines below index into it.
    ASSERT_TRUE(list && list->isArray());
    auto moby = EMBook::initWithDictionary(list->asArray()[0]);
    EXPECT_EQ(moby->bookId(), "download3");
    EXPECT_EQ(moby->bookName(), "Moby-Dick");
    EXPECT_EQ(moby->authorName(), "Herman Melville");
    EXPECT_EQ(moby->filePath(), caches() + "/moby.epub");
    EXPECT_EQ(moby->fileFormat(), 10);
    EXPECT_TRUE(moby->broken());
    EXPECT_EQ(moby->coverPath(), "$BUNDLE$moby.png");
    auto tale = EMBook::initWithDictionary(list->asArray()[1]);
    EXPECT_EQ(tale->fileFormat(), 11);
    EXPECT_FALSE(tale->broken());
    EXPECT_EQ(tale->data().get("format").asString(), "fb2");
}

TEST_F(EMBookTest, ScannedAndDownloadedBooks)
{
    auto scanned = EMBook::initWithFilePath("found.fb2");
    EXPECT_TRUE(scanned->ready());
    EXPECT_EQ(scanned->bookName(), "found.fb2");
    EXPECT_EQ(scanned->bookId(), "");
    EXPECT_EQ(scanned->fileFormat(), 11);
    EXPECT_TRUE(fs::is_directory(caches() + "/.found.fb2.folder"));

    // Only the last extension counts: "b.epub.zip" is a zip, so its format is 0 although the name
    // contains "epub".
    auto download = std::make_shared<test::FakeDownload>("b.epub.zip", "download4");
    auto downloading = EMBook::initWithDownload(download);
    EXPECT_FALSE(downloading->ready());
    EXPECT_EQ(downloading->loadOperation(), download);
    EXPECT_EQ(downloading->bookId(), "download4");
    EXPECT_EQ(downloading->bookName(), "b.epub.zip");
    EXPECT_EQ(downloading->fileFormat(), 0);
    // Creating the record may have made the folder already; removing it shows that setReady makes
    // it again.
    fs::remove_all(downloading->bookFolder());
    downloading->setReady(true);
    EXPECT_TRUE(downloading->ready());
    EXPECT_TRUE(fs::is_directory(downloading->bookFolder()));
}

// An older copy and its folder in the documents folder go together with the book, while a
// neighbour in the caches folder stays.
TEST_F(EMBookTest, ErasingRemovesTheBookAndItsLeftoversInDocuments)
{
    auto book = EMBook::initWithFilePath("gone.epub");
    writeFile(book->filePath(), "book");
    writeFile(book->bookFolder() + "/marks.plist", "marks");
    writeFile(documents() + "/gone.epub", "old copy");
    fs::create_directories(documents() + "/.gone folder");
    writeFile(caches() + "/kept.epub", "another book");
    book->eraseBook();
    EXPECT_FALSE(fs::exists(book->filePath()));
    EXPECT_FALSE(fs::exists(book->bookFolder()));
    EXPECT_FALSE(fs::exists(documents() + "/gone.epub"));
    EXPECT_FALSE(fs::exists(documents() + "/.gone folder"));
    EXPECT_TRUE(fs::exists(caches() + "/kept.epub"));

    // A record whose file name is missing never takes the caches folder with it.
    auto nameless = EMBook::initWithDictionary(record("..", "epub"));
    // Joined to a folder, ".." would name its parent, so this erase must leave both the other book
    // and the documents folder in place.
    nameless->eraseBook();
    EXPECT_TRUE(fs::exists(caches() + "/kept.epub"));
    EXPECT_TRUE(fs::is_directory(documents()));
}

TEST_F(EMBookTest, ErasingABookLeavesTheMarksOfAnotherOfTheSameStem)
{
    for (const char* erased : { "x.epub", "x.fb2" }) {
        SCOPED_TRACE(erased);
        std::map<std::string, std::shared_ptr<EMBook>> books;
        // Four names with the stem "x": two differ in letter case alone, which needs a file system
        // that tells them apart, and one has no extension.
        for (const char* name : { "x.epub", "x.fb2", "x.EPUB", "x" }) {
            books[name] = EMBook::initWithFilePath(name);
            // Each file holds its own name and each marks file names its book, so one overwritten
            // by another book shows up as well as one that is gone.
            writeFile(books[name]->filePath(), name);
            writeFile(books[name]->bookFolder() + "/marks.plist", std::string("marks of ") + name);
        }
        books.at(erased)->eraseBook();
        for (const auto& [name, book] : books) {
            if (name == erased) continue;
            EXPECT_EQ(test::readFile(book->filePath()), name);
            EXPECT_EQ(test::readFile(book->bookFolder() + "/marks.plist"), "marks of " + name);
        }
        // The second round erases a different book and starts again from an empty caches folder.
        for (const auto& e : fs::directory_iterator(caches())) fs::remove_all(e.path());
    }
}

// Two books read in turn keep their own place: the offset lives beside the chapter, per book.
TEST_F(EMBookTest, EachBookKeepsItsOwnChapterAndOffset)
{
    auto a = EMBook::initWithFilePath("a.epub");
    auto b = EMBook::initWithFilePath("b.epub");
    // The name is the key under which chapter and offset are saved, so it has to be set before
    // them.
    a->setBookName("Book A");
    b->setBookName("Book B");
    EXPECT_EQ(a->chapterNumber(), 0);
    // Both books are written before either is read back, so a value kept in one shared place would
    // show b's 5 and 7 for a.
    a->setChapterNumber(3);
    a->setSymbolOffset(1200);
    b->setChapterNumber(5);
    b->setSymbolOffset(7);
    EXPECT_EQ(a->chapterNumber(), 3);
    EXPECT_EQ(a->symbolOffset(), 1200);
    EXPECT_EQ(b->chapterNumber(), 5);
    EXPECT_EQ(b->symbolOffset(), 7);
    // The global key still holds the last offset written.
    EXPECT_EQ(SettingsManager::manager().symbolOffset(), 7);

    // This book has a chapter saved but no offset of its own, so it falls back to the global one,
    // which is the 7 written last through b.
    auto c = EMBook::initWithFilePath("c.epub");
    c->setBookName("Book C, saved before offsets were kept per book");
    c->setChapterNumber(2);
    EXPECT_EQ(c->symbolOffset(), 7);

    // The saved entry of a book must hold these two keys and no more, both as whole numbers.
    std::string out = plistPython(R"(
d = plistlib.load(open(path, 'rb'))
for name in ('Book A', 'Book B'):
    book = d[name]
    assert set(book) == {'chapter', 'symbolOffset'}, book
    assert type(book['chapter']) is int and type(book['symbolOffset']) is int
    print(name, book['chapter'], book['symbolOffset'])
)",
        caches() + "/.DefaultGlobalSettings.plist");
    EXPECT_EQ(out, "Book A 3 1200\nBook B 5 7\n");
}

// Unlike a record made from a file path, one made from a dictionary without a name does not take
// the file name as its title. The chapter is saved under an empty key and must be found there
// again.
TEST_F(EMBookTest, ABookWithoutANameKeepsItsChapterUnderTheEmptyName)
{
    auto book = EMBook::initWithDictionary(fnd::Value::dictionary({ { "filename", fnd::Value("x.fb2") } }));
    EXPECT_EQ(book->bookName(), "");
    book->setChapterNumber(9);
    EXPECT_EQ(book->chapterNumber(), 9);
    EXPECT_EQ(plistPython("print(plistlib.load(open(path, 'rb')))", caches() + "/.DefaultGlobalSettings.plist"),
        "{'': {'chapter': 9}}\n");
}

TEST_F(EMBookTest, ReadingSettingsAreSharedByEveryBook)
{
    auto a = EMBook::initWithFilePath("a.epub");
    auto b = EMBook::initWithFilePath("b.epub");
    a->setFontName("Verdana");
    a->setFontSize(20);
    a->setTextColor({ 0.1, 0.2, 0.3, 1 });
    EXPECT_EQ(b->fontName(), "Verdana");
    EXPECT_EQ(b->fontSize(), 20.0);
    EXPECT_EQ(b->textColor(), (fnd::ColorComponents { 0.1, 0.2, 0.3, 1 }));

    // The rows mark the border: half in each channel is still dark, and raising red alone to 0.6
    // makes it light. A strong blue with low red and green stays dark, and its alpha of 0 does not
    // change that.
    const std::pair<fnd::ColorComponents, bool> backgrounds[] = {
        { { 1, 1, 1, 1 }, false },
        { { 0, 0, 0, 1 }, true },
        { { 0.5, 0.5, 0.5, 1 }, true },
        { { 0.6, 0.5, 0.5, 1 }, false },
        { { 0.2, 0.2, 0.9, 0 }, true },
    };
    for (const auto& [colour, dark] : backgrounds) {
        SCOPED_TRACE(colour.red + colour.green + colour.blue);
        // Set through one book and read through the other, so the result also shows that the
        // background is shared.
        a->setBgColor(colour);
        EXPECT_EQ(b->darkBackground(), dark);
    }
}

// Titles compare by character code: "B" is 66 and "a" is 97, so "Beta" comes before "alpha". Ё
// (U+0401) likewise comes before Я (U+042F). Just the sign of the result is checked, not its size.
TEST_F(EMBookTest, TitlesAndAuthorsCompareCaseSensitively)
{
    auto a = EMBook::initWithFilePath("a.epub");
    auto b = EMBook::initWithFilePath("b.epub");
    a->setBookName("alpha");
    b->setBookName("Beta");
    EXPECT_GT(a->compareTitles(*b), 0);
    EXPECT_LT(b->compareTitles(*a), 0);
    b->setBookName("alpha");
    EXPECT_EQ(a->compareTitles(*b), 0);
    a->setAuthorName("Ёж");
    b->setAuthorName("Яков");
    EXPECT_LT(a->compareAuthors(*b), 0);
}

TEST_F(EMBookTest, PerBookPlistsStayInsideTheBookFolder)
{
    auto book = EMBook::initWithFilePath("a.epub");
    book->setBookName("Title");
    fnd::Value list = fnd::Value::array({ fnd::Value("one"), fnd::Value::integer(2) });
    book->updatePlistNamed("extras", list);
    // The title is a folder inside the book folder and the plist's name is the file in it, so both
    // can carry a path that leads out.
    EXPECT_TRUE(fs::exists(book->bookFolder() + "/Title/extras.plist"));
    EXPECT_EQ(book->loadPlistNamed("extras"), list);

    // With a title that climbs out or is empty, nothing is saved and loading gives null. The first
    // one would go up from ".a folder" through Caches and Library to the app home.
    for (const char* title : { "../../../escape", "..", "" }) {
        SCOPED_TRACE(title);
        book->setBookName(title);
        book->updatePlistNamed("extras", list);
        EXPECT_TRUE(book->loadPlistNamed("extras").isNull());
    }
    // A good title again, so the refusal below can come from the plist's name alone.
    book->setBookName("Title");
    book->updatePlistNamed("../../escape", list);
    EXPECT_TRUE(book->loadPlistNamed("../../escape").isNull());
    EXPECT_FALSE(fs::exists(m_home.path() + "/Library/escape.plist"));
    // From "Title", two steps up lead to the caches folder, so this is where "../../escape" would
    // have landed.
    EXPECT_FALSE(fs::exists(caches() + "/escape.plist"));
    EXPECT_FALSE(fs::exists(m_home.path() + "/escape"));
}

} // namespace
} // namespace lumentra
