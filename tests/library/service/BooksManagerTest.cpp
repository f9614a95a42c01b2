// The library's lists and file on the main thread: loading what another writer wrote, reordering, deleting,
// lookups, folders, pre-opening, opening and the placeholder cover. plistlib is the independent reader and
// writer of ".Books.plist".
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "LibraryTestSupport.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"
#include "graphics/Image.h"
#include "library/service/epubFolder.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::plistPython;

// The tests write the library file and the book files first and then call BooksManager::create(),
// which loads them. Results are checked twice where it matters: in the library's own lists, and in
// the file read back from disk.
class BooksManagerTest : public test::LibraryTest {
protected:
    // A library file of top-level EPUB records named after the files, ids the files' stems.
    void writeLibrary(const std::vector<std::string>& files)
    {
        // The records keep the order of the given names, so the same list serves as the expected
        // shelf. An empty list still writes a valid file, an array without records.
        fnd::Value records = fnd::Value::array();
        for (const std::string& file : files) records.append(record(file));
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
    }
    // For "a.epub" the id is "a", the name "Title of a.epub" and the author "Author of a.epub", so
    // a test can tell from a text which record it came from. The format goes through EMBook's own
    // conversion and back, which gives the spelling the library uses.
    static fnd::Value record(const std::string& file)
    {
        fnd::Value r = fnd::Value::dictionary();
        r.set("id", fnd::deletingPathExtension(file));
        r.set("name", "Title of " + file);
        r.set("filename", file);
        r.set("format", EMBook::stringForFileFormat(EMBook::fileFormatForString(fnd::pathExtension(file))));
        r.set("broken", fnd::Value::boolean(false));
        r.set("cover_path", "");
        r.set("author", "Author of " + file);
        return r;
    }
    // The file names of the library file's top-level records, as the platform's reader sees them.
    std::vector<std::string> savedShelf() const
    {
        // Folders appear as "[folder]", as in the shelves the tests expect, so saved and loaded
        // order compare directly. A file that cannot be read gives no names.
        std::vector<std::string> names;
        auto list = fnd::readPropertyListFile(libraryFile());
        if (!list) return names;
        for (const fnd::Value& r : list->asArray())
            names.push_back(r.get("folder").asBool() ? "[folder]" : r.get("filename").asString());
        return names;
    }
    // The lookup by file name also covers books inside folders, and gives null for a book the
    // library no longer has.
    std::shared_ptr<EMBook> book(const BooksManager& library, const std::string& file) const
    {
        auto it = library.booksByFilenames().find(file);
        return it == library.booksByFilenames().end() ? nullptr : it->second;
    }
    // The same sample goes under whatever name the test needs, so several readable books differ
    // only in their file names.
    void placeSampleBook(const std::string& name)
    {
        test::LibraryTest::copyFile(test::sourceDir() + "/resources/books/sample.epub", caches() + "/" + name);
    }
};

TEST_F(BooksManagerTest, AFileWrittenByPlistlibLoadsWithItsFolderAndLosesItsStrayRecordsAtTheNextSave)
{
    // Three top-level entries survive: a.epub, the folder Classics and d.fb2, whose empty format
    // does no harm. The others fail on one point each: a text file at the top level, a bare
    // string, a name or folder name that is a number, books that are no array, a path leading out
    // of the folder, a "broken" that is no boolean, and no file name. Inside the folder only the
    // bare string goes; kept.txt stays there although notes.txt is dropped outside.
    plistPython(R"(
def rec(i, f, fmt, name):
    return {'id': i, 'name': name, 'filename': f, 'format': fmt, 'broken': False, 'cover_path': '', 'author': 'X'}
plistlib.dump([
    rec('a', 'a.epub', 'epub', 'Alpha'),
    {'folderName': 'Classics', 'folder': True,
     'books': [rec('b', 'b.fb2', 'fb2', 'Beta'), 'stray', rec('n', 'kept.txt', '', 'Kept'), rec('c', 'c.epub', '', 'C')]},
    rec('t', 'notes.txt', '', 'Notes'),
    'a string',
    {'id': 'x', 'name': 5, 'filename': 'x.epub', 'format': 'epub'},
    {'folderName': 'Broken', 'folder': True, 'books': 'none'},
    {'folderName': 7, 'folder': True, 'books': []},
    {'id': 'y', 'filename': '../outside.epub', 'format': 'epub'},
    {'id': 'z', 'filename': 'z.epub', 'broken': 'yes'},
    {'id': 'w', 'format': 'epub'},
    rec('d', 'd.fb2', '', 'Delta'),
], open(path, 'wb'))
)",
        libraryFile());
    markBundleMerged();
    auto library = BooksManager::create();

    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "a.epub", "[folder]", "d.fb2" }));
    ASSERT_EQ(library->folders().size(), 1u);
    std::vector<std::string> inFolder;
    for (const auto& b : library->folders()[0]->books()) inFolder.push_back(test::fileNameOf(b));
    EXPECT_EQ(inFolder, (std::vector<std::string> { "b.fb2", "kept.txt", "c.epub" }));
    // The five are a.epub and d.fb2 at the top level and the three in the folder.
    EXPECT_EQ(library->books().size(), 5u);
    EXPECT_EQ(library->booksByFilenames().size(), 5u);
    EXPECT_FALSE(exists(caches() + "/.notes.txt.folder")) << "a dropped record makes no book folder";

    // The move is what triggers the save. The file is written from the loaded elements, so the
    // dropped records are gone from it. The script also checks that "folder" is a real boolean and
    // that a folder has exactly three keys.
    library->moveTopLevelElementFrom(0, 2);
    EXPECT_EQ(plistPython(R"(
for r in plistlib.load(open(path, 'rb')):
    if r.get('folder'):
        print('folder', repr(r['folderName']), r['folder'] is True, sorted(r), [b['filename'] for b in r['books']])
    else:
        print(r['filename'], r['id'])
)",
                  libraryFile()),
        "folder 'Classics' True ['books', 'folder', 'folderName'] ['b.fb2', 'kept.txt', 'c.epub']\n"
        "d.fb2 d\n"
        "a.epub a\n");
}

TEST_F(BooksManagerTest, AMissingOrForeignLibraryFileGivesAnEmptyShelf)
{
    // The three cases are an empty file, text that is no property list, and a valid property list
    // whose root is a dictionary where an array is needed.
    for (const char* content : { "", "not a property list", "<plist version=\"1.0\"><dict/></plist>" }) {
        SCOPED_TRACE(content);
        test::writeFile(libraryFile(), content);
        markBundleMerged();
        auto library = BooksManager::create();
        EXPECT_TRUE(library->topLevelElements().empty());
        EXPECT_TRUE(library->books().empty());
    }
}

// Both indexes count from zero, and "to" is a place in the list after the element has been taken
// out. The expected shelf holds for memory and for the file alike.
struct MoveCase {
    size_t from;
    size_t to;
    std::vector<std::string> shelf;
};

TEST_F(BooksManagerTest, MovesTakeTheElementOutAndInsertItAtTheTargetOfTheShortenedList)
{
    const std::vector<std::string> start { "A.epub", "B.epub", "C.epub", "D.epub" };
    // For 0 -> 2, taking A out leaves B, C, D, and inserting it at 2 gives B, C, A, D. The last
    // valid target is therefore 3, which puts A at the end.
    const MoveCase cases[] = {
        { 0, 2, { "B.epub", "C.epub", "A.epub", "D.epub" } },
        { 3, 0, { "D.epub", "A.epub", "B.epub", "C.epub" } },
        { 0, 3, { "B.epub", "C.epub", "D.epub", "A.epub" } },
        { 2, 2, start },
        // Outside the list: nothing moves and nothing is written.
        { 4, 0, start },
        { 0, 4, start },
        { SIZE_MAX, 1, start },
    };
    // The file is written anew for each case, because a move saves and the next case would start
    // from the changed order.
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        writeLibrary(start);
        const std::string before = test::readFile(libraryFile());
        auto library = BooksManager::create();
        library->moveTopLevelElementFrom(c.from, c.to);
        EXPECT_EQ(shelf(*library), c.shelf);
        EXPECT_EQ(savedShelf(), c.shelf);
        // Equal order alone would not show that nothing was written, so for an index outside the
        // list the file's bytes are compared too.
        if (c.from >= start.size() || c.to >= start.size()) {
            EXPECT_EQ(test::readFile(libraryFile()), before);
        }
    }
}

TEST_F(BooksManagerTest, AnExchangeFindsBothElementsWhereverTheyStandNow)
{
    writeLibrary({ "A.epub", "B.epub", "C.epub" });
    auto library = BooksManager::create();
    // These are copies, not references into the list, so they still name the same two books after
    // the list has been reordered.
    const LibraryElement a = library->topLevelElements()[0], c = library->topLevelElements()[2];
    // Something else moved the shelf since the two were taken: the same books trade places all the same.
    library->moveTopLevelElementFrom(2, 0);
    ASSERT_EQ(shelf(*library), (std::vector<std::string> { "C.epub", "A.epub", "B.epub" }));
    // The shelf is C, A, B by now. Exchanging by the old indexes 0 and 2 would swap C and B;
    // finding the elements themselves swaps A and C.
    EXPECT_TRUE(library->exchangeTopLevelElements(a, c));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "A.epub", "C.epub", "B.epub" }));
    EXPECT_EQ(savedShelf(), shelf(*library));

    // A book gone from the shelf, or the same element twice, exchanges nothing.
    library->deleteBook(c.book());
    const std::string before = test::readFile(libraryFile());
    EXPECT_FALSE(library->exchangeTopLevelElements(a, c));
    EXPECT_FALSE(library->exchangeTopLevelElements(a, a));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "A.epub", "B.epub" }));
    EXPECT_EQ(test::readFile(libraryFile()), before);
}

TEST_F(BooksManagerTest, ASaveThatFailsLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::vector<std::string> start { "A.epub", "B.epub", "C.epub" };
    const std::vector<std::string> moved { "B.epub", "A.epub", "C.epub" };
    // Each round makes a different system call of the save fail, so the failure falls on a
    // different step of the write each time.
    for (int call = 1; call <= 6; ++call) {
        SCOPED_TRACE(testing::Message() << "failing system call " << call);
        writeLibrary(start);
        auto library = BooksManager::create();
        // The fault is set only after the library has been loaded and cleared before anything else
        // is read or saved, so it can strike the move's save alone.
        fnd::setAtomicWriteFaultForTesting(call);
        library->moveTopLevelElementFrom(0, 1);
        fnd::setAtomicWriteFaultForTesting(0);
        const std::vector<std::string> saved = savedShelf();
        // Either order is accepted, since the failing call may come before or after the new file
        // has taken the old one's place. What must not appear is a mixture or a file that cannot
        // be read.
        EXPECT_TRUE(saved == start || saved == moved);
        // A failed save does not undo the move in memory, so a later save can still bring the file
        // up to date.
        EXPECT_EQ(shelf(*library), moved);
        // A temporary file's name begins with the library file's own name, so anything with that
        // beginning other than the file itself is a leftover.
        for (const auto& entry : fs::directory_iterator(caches())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == ".Books.plist" || !fnd::hasPrefix(name, ".Books.plist")) << name;
        }
        library->saveState();
        EXPECT_EQ(savedShelf(), moved);
    }
}

TEST_F(BooksManagerTest, DeletingAReadyBookRemovesItsFileFolderAndDocumentsCopies)
{
    writeLibrary({ "keep.epub", "gone.epub" });
    placeSampleBook("keep.epub");
    placeSampleBook("gone.epub");
    auto library = BooksManager::create();
    auto gone = book(*library, "gone.epub");
    ASSERT_TRUE(gone);
    // Pre-opening unpacks the EPUB into its book folder, which gives the deletion a real folder
    // with contents to remove.
    library->preOpenBook(gone);
    ASSERT_TRUE(exists(gone->bookFolder() + "/book/META-INF/container.xml"));
    // Copies left in the documents folder by an older version.
    test::writeFile(documents() + "/gone.epub", "old copy");
    fs::create_directories(documents() + "/.gone folder");
    test::writeFile(documents() + "/.gone folder/page.xml", "old folder");

    library->deleteBook(gone);

    // The book's object outlives its place in the library, held by this test, so its folder's path
    // can still be asked for here.
    EXPECT_FALSE(exists(caches() + "/gone.epub"));
    EXPECT_FALSE(exists(gone->bookFolder()));
    EXPECT_FALSE(exists(documents() + "/gone.epub"));
    EXPECT_FALSE(exists(documents() + "/.gone folder"));
    EXPECT_TRUE(exists(caches() + "/keep.epub"));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "keep.epub" }));
    EXPECT_EQ(library->books().size(), 1u);
    EXPECT_FALSE(book(*library, "gone.epub"));
    EXPECT_EQ(savedShelf(), (std::vector<std::string> { "keep.epub" }));
}

TEST_F(BooksManagerTest, ChangesHandedTheShelfsOwnElementsTakeTheBooksTheyWereGiven)
{
    writeLibrary({ "a.epub", "b.epub", "c.epub", "d.epub", "e.epub" });
    auto library = BooksManager::create();
    // This returns a reference to the shelf's own pointer, not a copy. When a change erases that
    // entry, the reference comes to name another book or nothing, so the library's methods must
    // take hold of the book before they touch the list.
    auto top = [&](size_t i) -> const std::shared_ptr<EMBook>& { return library->topLevelElements()[i].book(); };
    // Copies taken before the first change serve as the expected values, since top() gives other
    // books as the shelf shrinks.
    auto a = top(0), b = top(1), c = top(2), d = top(3);

    auto folder = library->createFolderWithName("F", top(0), top(1), nullptr);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->books(), (std::vector { a, b }));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]", "c.epub", "d.epub", "e.epub" }));

    // The shelf is now the folder, c, d, e, so top(1) is c. It leaves the top level while the
    // argument still refers to its entry there.
    library->moveBook(top(1), library->topLevelElements()[0].folder());
    EXPECT_EQ(folder->books(), (std::vector { a, b, c }));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]", "d.epub", "e.epub" }));

    // The same call deletes two different books: top(1) is d the first time, and e once d is gone.
    library->deleteBook(top(1));
    library->deleteBook(top(1));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]" }));
    EXPECT_FALSE(book(*library, "d.epub"));
    EXPECT_EQ(savedShelf(), (std::vector<std::string> { "[folder]" }));
    EXPECT_FALSE(library->indexOfTopLevelBook(d));
}

TEST_F(BooksManagerTest, BookWithIdLooksIntoFoldersAndFindBookByIdOnlyAtTheTopLevel)
{
    writeLibrary({ "a.epub", "b.epub", "c.epub" });
    auto library = BooksManager::create();
    auto a = book(*library, "a.epub"), b = book(*library, "b.epub"), c = book(*library, "c.epub");
    // This takes b and c off the top level while they remain books of the library, which is the
    // difference between the two lookups.
    ASSERT_TRUE(library->createFolderWithName("Shelf", b, c, nullptr));
    struct Row {
        const char* id;
        std::shared_ptr<EMBook> withId;
        std::shared_ptr<EMBook> topLevel;
    };
    const Row rows[] = {
        { "a", a, a },
        { "b", b, nullptr },
        { "c", c, nullptr },
        { "missing", nullptr, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(library->bookWithId(row.id), row.withId);
        EXPECT_EQ(library->findBookById(row.id), row.topLevel);
    }
    // A book inside a folder has no index, since the indexes count top-level elements only.
    EXPECT_FALSE(library->indexOfTopLevelBook(b));
}

TEST_F(BooksManagerTest, AFolderMadeOfTwoBooksStandsFirstAndASecondOfTheSameNameFails)
{
    writeLibrary({ "a.epub", "b.epub", "c.epub", "d.epub" });
    auto library = BooksManager::create();
    auto b = book(*library, "b.epub"), d = book(*library, "d.epub");

    // The books are given against their shelf order, d before b, to show that the folder keeps the
    // order of the arguments. It stands first on the shelf and not where either book was.
    auto folder = library->createFolderWithName("Favourites", d, b, nullptr);
    ASSERT_TRUE(folder);
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]", "a.epub", "c.epub" }));
    EXPECT_EQ(folder->books(), (std::vector { d, b }));
    EXPECT_EQ(library->folders(), (std::vector { folder }));
    EXPECT_EQ(plistPython("r = plistlib.load(open(path, 'rb'))[0]\n"
                          "print(r['folderName'], [b['filename'] for b in r['books']])",
                  libraryFile()),
        "Favourites ['d.epub', 'b.epub']\n");

    // Taken after the first folder was saved, this copy shows at the end that the refused folder
    // caused no write.
    const std::string saved = test::readFile(libraryFile());
    fnd::Error error;
    EXPECT_FALSE(
        library->createFolderWithName("Favourites", book(*library, "a.epub"), book(*library, "c.epub"), &error));
    EXPECT_EQ(error.domain(), "epubBooksManager");
    EXPECT_EQ(error.code(), 0);
    // If the bundle lacked the text, both sides could be the bare key and still be equal, so the
    // next check rules that out.
    EXPECT_EQ(error.localizedDescription(), fnd::localizedString("STRING_FOLDER_ALREADY_EXISTS"));
    EXPECT_NE(error.localizedDescription(), "STRING_FOLDER_ALREADY_EXISTS") << "the bundle has the text";
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]", "a.epub", "c.epub" }));
    EXPECT_EQ(library->folders().size(), 1u);
    EXPECT_EQ(test::readFile(libraryFile()), saved);
}

TEST_F(BooksManagerTest, BooksMoveIntoAndOutOfFoldersWithoutSavingAndAnEmptiedFolderGoes)
{
    writeLibrary({ "a.epub", "b.epub", "c.epub" });
    auto library = BooksManager::create();
    auto a = book(*library, "a.epub"), b = book(*library, "b.epub"), c = book(*library, "c.epub");
    auto folder = library->createFolderWithName("Box", a, b, nullptr);
    ASSERT_TRUE(folder);
    // Creating the folder has saved; the moves below do not. Comparing with this copy at the end
    // pins that rule: a caller who wants such moves kept has to save afterwards.
    const std::string saved = test::readFile(libraryFile());

    library->moveBook(c, folder);
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]" }));
    EXPECT_EQ(folder->books(), (std::vector { a, b, c }));

    // A book taken out of a folder goes to the end of the shelf, not back to where it stood
    // before.
    library->removeBook(b, folder);
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]", "b.epub" }));
    // A book the folder does not hold stays where it is, not twice on the shelf.
    library->removeBook(b, folder);
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]", "b.epub" }));

    // The folder lasts as long as it holds a book and disappears with c, the last one. The shelf
    // then shows the order of removal: b, a, c.
    library->removeBook(a, folder);
    library->removeBook(c, folder);
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "b.epub", "a.epub", "c.epub" }));
    EXPECT_TRUE(library->folders().empty());
    EXPECT_EQ(library->books().size(), 3u);
    EXPECT_EQ(test::readFile(libraryFile()), saved);
}

TEST_F(BooksManagerTest, OpeningABookRecordsTheEventInBothAnalyticsClients)
{
    writeLibrary({ "a.epub" });
    auto library = BooksManager::create();
    auto a = book(*library, "a.epub");
    auto sink = std::make_shared<test::RecordingAnalyticsSink>();
    AnalyticsSink::install(sink);
    auto opener = std::make_shared<test::RecordingOpener>();
    library->setMainCatalogController(opener);

    // The book is opened once with a screen to show it and once without. The event is recorded
    // both times, so two openings for two clients make four records.
    library->openBook(a);
    opener.reset(); // the library does not keep the screen alive
    library->openBook(a);
    // The sink is shared by the whole process, so it is taken out before the checks and cannot
    // collect the events of later tests.
    AnalyticsSink::install(nullptr);

    const AnalyticsAttributes attributes { { "Название", "Title of a.epub" }, { "Автор", "Author of a.epub" } };
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 4u);
    // Each opening reports to Beacon first and then to Tally, so even records belong to the one
    // and odd records to the other.
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].client, i % 2 ? AnalyticsClient::Tally : AnalyticsClient::Beacon);
        EXPECT_EQ(records[i].event, "Открыта книга");
        EXPECT_EQ(records[i].attributes, attributes);
    }
    EXPECT_FALSE(library->mainCatalogController());
}

TEST_F(BooksManagerTest, APreOpenedBookIsAnnouncedWithItsIndexOnlyWhileItIsOnTheShelf)
{
    struct Row {
        const char* file;
        bool intoFolder;
        bool realBook;
        std::vector<int64_t> announced; // empty: no announcement
    };
    const Row rows[] = {
        { "b.epub", false, true, { 1 } },
        { "b.epub", true, true, {} },
        // A book that cannot be read is still marked ready and announced; opening it reports the failure.
        { "b.epub", false, false, { 1 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "in folder " << row.intoFolder << ", readable " << row.realBook);
        // The rows reuse the same file name, so what was unpacked for one row must be gone before
        // the next, where the book may be unreadable.
        fs::remove_all(caches());
        writeLibrary({ "a.epub", "b.epub", "c.epub" });
        if (row.realBook)
            placeSampleBook(row.file);
        else
            test::writeFile(caches() + "/" + row.file, "not a zip archive");
        auto library = BooksManager::create();
        auto target = book(*library, row.file);
        if (row.intoFolder) library->createFolderWithName("F", book(*library, "c.epub"), target, nullptr);
        // Clearing the mark first makes the later check prove that pre-opening set it.
        target->setReady(false);
        // The recorder is made after the folder, so it does not see what the library announced
        // while the row was set up.
        test::NotificationRecorder recorder;

        library->preOpenBook(target);

        EXPECT_TRUE(target->ready());
        std::vector<std::vector<int64_t>> announced;
        // Other notifications may come in between; only the single-book updates count. The index 1
        // is the place of b.epub among a, b, c, and a book in a folder has no such place to
        // announce.
        for (const auto& seen : recorder.seen())
            if (seen.name == kSingleBookUpdate) announced.push_back(seen.indexes);
        EXPECT_EQ(announced, row.announced.empty() ? decltype(announced) {} : decltype(announced) { row.announced });
        EXPECT_EQ(exists(target->bookFolder() + "/book/META-INF/container.xml"), row.realBook);
        if (row.realBook) {
            // The record said "Title of b.epub"; the title read from the book itself has replaced
            // it.
            EXPECT_EQ(target->bookName(), "The Keeper of the Tide Clock");
        }
    }
}

TEST_F(BooksManagerTest, ABookWaitingToOpenOpensOncePreOpenedAndIsNotKeptAlive)
{
    writeLibrary({ "a.epub", "b.epub" });
    placeSampleBook("a.epub");
    placeSampleBook("b.epub");
    auto library = BooksManager::create();
    auto opener = std::make_shared<test::RecordingOpener>();
    library->setMainCatalogController(opener);
    auto a = book(*library, "a.epub"), b = book(*library, "b.epub");

    library->setBookToOpen(a);
    library->setOpenWhenFinished(true);
    // Another book becoming ready must not set off the opening, so the wish to open stays in
    // force.
    library->preOpenBook(b);
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(library->openWhenFinished());
    // Once the awaited book is ready it is opened and the flag is cleared, so a later pre-opening
    // does not open it again.
    library->preOpenBook(a);
    EXPECT_EQ(opener->opened, (std::vector { a }));
    EXPECT_FALSE(library->openWhenFinished());

    // The library, this test and the opener's list each hold the book. After the three have let
    // go, bookToOpen() must be empty, which it would not be if the library owned the waiting book.
    library->deleteBook(a);
    a.reset();
    opener->opened.clear();
    EXPECT_FALSE(library->bookToOpen());
}

TEST_F(BooksManagerTest, ThePlaceholderCoverIsTheCoverInItsFrameAtTheScreenScaleBuiltOnce)
{
    // The plain cover's size gives the expected size in points; the loop multiplies it by the
    // scale to get pixels.
    auto plain = gfx::Image::contentsOfFile(test::bundleDir() + "/book_cover.png");
    ASSERT_TRUE(plain);
    const double w = plain->size().width, h = plain->size().height;
    fs::create_directories(test::artifactsDir() + "/library");
    for (double s : { 1.0, 2.0 }) {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        // The profile is set before the library is created, so the cover is built at the scale of
        // this round.
        fnd::setDeviceProfile(fnd::DeviceProfile::phone(s));
        writeLibrary({});
        auto library = BooksManager::create();
        auto cover = library->placeholderCover();
        ASSERT_TRUE(cover);
        // The frame adds 55 points to the width and 71 to the height. At scale 2 that makes 110
        // and 142 more pixels.
        EXPECT_EQ(cover->pixelWidth(), int(std::round(w * s) + 55 * s));
        EXPECT_EQ(cover->pixelHeight(), int(std::round(h * s) + 71 * s));
        // The second call must return the very same image, not an equal one built again.
        EXPECT_EQ(library->placeholderCover(), cover);
        EXPECT_TRUE(cover->writePNG(test::artifactsDir() + fnd::format("/library/placeholder-cover@%gx.png", s)));
        // The cover sits at the bottom left: its middle shows through the frame's open middle.
        auto art = gfx::Image::contentsOfFile(test::bundleDir() + (s == 1 ? "/book_cover.png" : "/book_cover@2x.png"));
        // The cover's lower edge is the image's lower edge, so its top row lies at the full height
        // less the cover's own height: 71 rows down at scale 1, 142 at scale 2. The cover's middle
        // row is counted from there.
        const int cx = int(w * s / 2), cy = int(h * s / 2);
        EXPECT_EQ(cover->pixel(cx, cover->pixelHeight() - int(h * s) + cy), art->pixel(cx, cy));
    }
    // The device profile is global, so the default is put back for the tests that follow.
    fnd::setDeviceProfile(fnd::DeviceProfile());
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

// A library file cut short loads as an empty shelf but is kept aside, whole, where no save reaches it, and is
// told of once; the next start reads the new file and sets nothing more aside.
TEST_F(BooksManagerTest, AnUnreadableLibraryFileIsKeptAsideToldOfAndNeverWrittenOver)
{
    writeLibrary({ "A.epub", "B.epub", "C.epub" });
    const std::string whole = test::readFile(libraryFile());
    // Without its last 200 bytes the XML has lost its closing tags, so it cannot be read as a
    // property list.
    const std::string cut = whole.substr(0, whole.size() - 200);
    test::writeFile(libraryFile(), cut);
    // Taking the list also empties it, so files set aside by earlier tests are not counted here.
    fnd::takeFilesSetAside();
    {
        auto library = BooksManager::create();
        EXPECT_TRUE(library->topLevelElements().empty());
        // The end of the app comes while the library holds an empty shelf, the moment when a save
        // could do away with the three records had their file not been moved aside.
        fnd::NotificationCenter::defaultCenter().post(ui::UIApplicationWillTerminateNotification);
    }
    const std::vector<std::string> aside = fnd::takeFilesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].starts_with(libraryFile() + ".unreadable-")) << aside[0];
    EXPECT_EQ(test::readFile(aside[0]), cut);
    EXPECT_EQ(savedShelf(), std::vector<std::string>()) << "the new file is a readable, empty library";

    auto next = BooksManager::create();
    // The second start finds a readable file, so it has nothing to report, and the copy set aside
    // stays as it was.
    EXPECT_TRUE(fnd::takeFilesSetAside().empty());
    EXPECT_EQ(test::readFile(aside[0]), cut);
}

// A library file of a few hundred bytes whose one record holds a chain of arrays, each naming the next twice
// (2^31 values), is kept aside like one cut short, and the start goes on with an empty shelf.
TEST_F(BooksManagerTest, ALibraryFileThatExpandsPastItsBudgetIsKeptAside)
{
    // Each round makes an array that names the previous one twice. The binary format stores an
    // array once and refers to it by number, so the file stays small, whereas XML would write out
    // each copy in full.
    plistPython(R"(
chain = []
for _ in range(30):
    chain = [chain, chain]
plistlib.dump([{'id': 'a', 'name': 'Alpha', 'filename': 'a.epub', 'format': 'epub', 'extra': chain}],
              open(path, 'wb'), fmt=plistlib.FMT_BINARY)
)",
        libraryFile());
    const std::string written = test::readFile(libraryFile());
    // The file must really be small, or a limit on its size would be enough to stop it and the
    // budget for expanded values would go untested.
    ASSERT_LT(written.size(), 1024u);
    markBundleMerged();
    fnd::takeFilesSetAside();
    auto library = BooksManager::create();
    const std::vector<std::string> aside = fnd::takeFilesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), written);
    EXPECT_TRUE(library->topLevelElements().empty());
}

// Texts are cut at a character's end; a file name longer than any file's names no file.
TEST_F(BooksManagerTest, ARecordsTextsAreCutAtLoad)
{
    fnd::Value huge = record("huge.epub");
    // The cut falls at 4096 bytes, well inside the run of "n", so neither the "ё" nor the three
    // million bytes after it remain.
    huge.set("name", std::string(5000, 'n') + "ё" + std::string(3'000'000, 'x'));
    // In UTF-8 "ё" takes two bytes, here the 4096th and 4097th. A cut at 4096 would keep half of
    // it, so the text ends a byte earlier, at 4095.
    huge.set("author", std::string(4095, 'a') + "ё");
    // With its extension the name has 305 bytes, more than the 255 that common file systems allow,
    // so the whole record is dropped and the name is not shortened.
    fnd::Value longName = record(std::string(300, 'l') + ".epub");
    ASSERT_TRUE(fnd::writePropertyListFile(
        libraryFile(), fnd::Value::array({ huge, longName, record("plain.epub") }), fnd::PropertyListFormat::Binary));
    markBundleMerged();
    auto library = BooksManager::create();
    ASSERT_EQ(shelf(*library), (std::vector<std::string> { "huge.epub", "plain.epub" }));
    const auto& book = library->topLevelElements()[0].book();
    EXPECT_EQ(book->bookName(), std::string(4096, 'n'));
    EXPECT_EQ(book->authorName(), std::string(4095, 'a')) << "not cut inside a character";
}

// Saves killed at the last start left their temporary files in the folders where saves are made.
TEST_F(BooksManagerTest, TheStartRemovesWhatKilledSavesLeft)
{
    writeLibrary({ "A.epub" });
    const std::string bookFolder = caches() + "/.A folder";
    fs::create_directories(bookFolder);
    // One leftover lies in each kind of place where saves are made: beside the library file, in a
    // book's folder and in the preferences folder.
    const std::vector<std::string> leftovers { caches() + "/.Books.plist.4242.1.tmp",
        bookFolder + "/.marks.plist.4242.2.tmp", fnd::AppHome::preferencesPath() + "/.org.lumentra.plist.4242.3.tmp" };
    for (const auto& path : leftovers) test::writeFile(path, "<?xml");
    // A finished file stands beside its own leftover, to show that the clearing goes by the
    // temporary name and spares the real notes.
    test::writeFile(bookFolder + "/marks.plist", "kept");
    auto library = BooksManager::create();
    for (const auto& path : leftovers) EXPECT_FALSE(exists(path)) << path;
    EXPECT_EQ(test::readFile(bookFolder + "/marks.plist"), "kept");
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "A.epub" }));
}

// A run killed during downloads left records marked as downloading, and the partial files of their transfers. The
// next start keeps a download's book only when its file took its name, whole; the rest leaves the shelf with all
// that its download made. A partial file of this process, a link of that pattern and other names stay.
TEST_F(BooksManagerTest, AtStartARecordWhoseDownloadDidNotEndLeavesTheShelfAndItsPartialFileGoes)
{
    // The number in a partial file's name is the id of the process that wrote it, which tells a
    // dead run's file from one still being written. This one stands for a process that is not
    // running.
    const std::string deadWriter = ".999999999.download";
    const std::string ownWriter = fnd::format(".%d.download", static_cast<int>(::getpid()));
    auto downloading = [](const std::string& file) {
        fnd::Value r = record(file);
        r.set("downloading", fnd::Value::boolean(true));
        return r;
    };
    fnd::Value folder = fnd::Value::dictionary({ { "folderName", "F" }, { "folder", fnd::Value::boolean(true) },
        { "books", fnd::Value::array({ downloading("infolder.epub"), record("kept.epub") }) } });
    // cut.epub has only a partial file, arrived.epub a whole book under its final name, and
    // page.epub a web page in place of a book. infolder.epub has no file at all, and plain.epub
    // was never marked as downloading.
    fnd::Value records = fnd::Value::array({ downloading("cut.epub"), downloading("arrived.epub"),
        downloading("page.epub"), record("plain.epub"), folder });
    ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
    markBundleMerged();
    test::writeFile(caches() + "/.cut.epub" + deadWriter, "PK\x03\x04 the first bytes");
    fs::create_directories(caches() + "/.cut folder");
    fs::create_directories(caches() + "/.infolder folder");
    placeSampleBook("arrived.epub");
    test::writeFile(caches() + "/page.epub", "<html><body>Not found</body></html>");
    placeSampleBook("plain.epub");
    // The first carries this process's id, so its transfer may still be going on. The second ends
    // in ".download" but lacks the leading dot and the number.
    const std::vector<std::string> staying { caches() + "/.mine.epub" + ownWriter, caches() + "/notes.download" };
    for (const auto& path : staying) test::writeFile(path, "x");
    test::writeFile(documents() + "/target.epub", "outside the folder");
    // The link's name fits the pattern of a dead writer, but it leads to a file outside the caches
    // folder. Both the link and its target must be left alone.
    fs::create_symlink(documents() + "/target.epub", caches() + "/.link.epub" + deadWriter);

    auto library = BooksManager::create();
    // The books that stay keep their order, and the folder remains because kept.epub is still in
    // it.
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "arrived.epub", "plain.epub", "[folder]" }));
    ASSERT_EQ(library->folders().size(), 1u);
    ASSERT_EQ(library->folders()[0]->books().size(), 1u);
    EXPECT_EQ(test::fileNameOf(library->folders()[0]->books()[0]), "kept.epub");
    EXPECT_TRUE(book(*library, "arrived.epub")->ready());
    EXPECT_EQ(book(*library, "arrived.epub")->bookId(), "arrived");
    for (const char* gone :
        { "/.cut.epub.999999999.download", "/.cut folder", "/.infolder folder", "/page.epub", "/.page folder" })
        EXPECT_FALSE(exists(caches() + gone)) << gone;
    for (const auto& path : staying) EXPECT_TRUE(exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(caches() + "/.link.epub" + deadWriter));
    EXPECT_EQ(test::readFile(documents() + "/target.epub"), "outside the folder");

    // Saving shows that the mark is gone from the file as well, so the next start will not judge
    // arrived.epub as a download again.
    library->saveState();
    EXPECT_EQ(savedShelf(), (std::vector<std::string> { "arrived.epub", "plain.epub", "[folder]" }));
    EXPECT_EQ(
        plistPython("print(sum('downloading' in r for r in plistlib.load(open(path, 'rb'))))\n", libraryFile()), "0\n")
        << "the arrived book is a book like any other";
}

} // namespace
} // namespace lumentra
