// Start-up and the scan for new book files, with real books from the corpus: seeding and merging from the
// bundle, the question, the adding at the head of the shelf with the notifications in order on the main
// thread, and what the next start does with the documents folder. plistlib reads what the library wrote.
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "LibraryTestSupport.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/fb2/BookCacheForFormat.h"
#include "foundation/AtomicFile.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::plistPython;

class LibraryScanTest : public test::LibraryTest {
protected:
    // Starts the scan and waits for its question; "" when it ended without asking.
    std::string scanAndWaitForQuestion(BooksManager& library, test::NotificationRecorder& recorder)
    {
        const size_t ended = recorder.count(kManagerScanningCompite);
        library.rescanDocumentsFolder();
        EXPECT_TRUE(pumpUntil([&] { return visibleAlert() || recorder.count(kManagerScanningCompite) > ended; }));
        EXPECT_TRUE(waitForBackgroundThreads(120));
        auto alert = visibleAlert();
        return alert ? alert->message() : std::string();
    }
    // Answers the question and waits until the scan has ended.
    void answer(const std::string& button, test::NotificationRecorder& recorder)
    {
        const size_t ended = recorder.count(kManagerScanningCompite);
        ASSERT_TRUE(press(button));
        ASSERT_TRUE(pumpUntil([&] { return recorder.count(kManagerScanningCompite) > ended; }));
        ASSERT_TRUE(waitForBackgroundThreads(120));
    }
    static std::vector<std::string> foundNames(const BooksManager& library)
    {
        std::vector<std::string> names;
        for (const auto& book : library.foundBooks()) names.push_back(test::fileNameOf(book));
        return names;
    }
    // Documents: two corpus books, a hidden one, an Inbox, a text file and a picture; caches: one more book.
    void layOutScanFixture()
    {
        copyFile(corpusBook("epub", "war-and-peace-1.epub"), documents() + "/war-and-peace-1.epub");
        copyFile(corpusBook("fb2", "ru-features-test.fb2"), documents() + "/ru-features-test.fb2");
        copyFile(corpusBook("epub", "wasteland.epub"), documents() + "/.hidden.epub");
        fs::create_directories(documents() + "/Inbox");
        copyFile(corpusBook("epub", "wasteland.epub"), documents() + "/Inbox/inbox.epub");
        test::writeFile(documents() + "/notes.txt", "a note");
        copyFile(test::bundleDir() + "/book_cover.png", documents() + "/picture.png");
        copyFile(corpusBook("epub", "moby-dick-epub2.epub"), caches() + "/moby-dick-epub2.epub");
        fnd::UserDefaults::standard().setInteger(7, "itunesNextId");
    }
    std::string folderOf(const std::string& file) const
    {
        return EMBook::bookFolderForFilePath(caches() + "/" + file);
    }
};

TEST_F(LibraryScanTest, FoundBooksAreAskedAboutAddedAtTheHeadAndAnnouncedInOrderOnTheMainThread)
{
    LUMENTRA_REQUIRE_CORPUS();
    layOutScanFixture();
    auto library = BooksManager::create();
    test::NotificationRecorder recorder;
    std::vector<bool> scanning;
    library->addScanningObserver([&](bool value) {
        EXPECT_TRUE(fnd::RunLoop::isMainThread());
        scanning.push_back(value);
    });

    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 3. Добавить сейчас?");
    EXPECT_EQ(scanning.front(), true);
    EXPECT_EQ(scanning.back(), false) << "no scan runs while the question is up";
    auto question = visibleAlert();
    EXPECT_EQ(question->title(), "Внимание");
    EXPECT_EQ(question->tag(), 103);
    ASSERT_EQ(question->numberOfButtons(), 2);
    EXPECT_EQ(question->buttonTitleAtIndex(question->cancelButtonIndex()), "Позже");
    EXPECT_EQ(question->buttonTitleAtIndex(1), "Добавить");
    EXPECT_EQ(foundNames(*library),
        (std::vector<std::string> { "ru-features-test.fb2", "war-and-peace-1.epub", "moby-dick-epub2.epub" }));
    answer("Добавить", recorder);

    const auto seen = recorder.seen();
    std::vector<std::string> names;
    for (const auto& s : seen) {
        names.push_back(s.name);
        EXPECT_TRUE(s.onMainThread) << s.name;
        if (s.name == kSingleBookUpdate) {
            EXPECT_EQ(s.indexes, (std::vector<int64_t> { 0 }));
        }
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { kManagerScanning, kBookAdded, kSingleBookUpdate, kBookAdded, kSingleBookUpdate,
            kBookAdded, kSingleBookUpdate, kManagerScanningCompite }));
    // The counter is stored past the whole batch before the first book is announced.
    std::vector<int64_t> counters;
    for (const auto& s : seen)
        if (s.name == kBookAdded) counters.push_back(s.itunesNextId);
    EXPECT_EQ(counters, (std::vector<int64_t> { 10, 10, 10 }));
    EXPECT_TRUE(library->foundBooks().empty());
    EXPECT_FALSE(library->scanning());
    EXPECT_EQ(std::count(scanning.begin(), scanning.end(), true), 2) << "the scan, then the adding";
    EXPECT_EQ(scanning.back(), false);

    EXPECT_EQ(plistPython("for r in plistlib.load(open(path, 'rb')): print(r['id'], r['filename'])", libraryFile()),
        "itunes9 moby-dick-epub2.epub\n"
        "itunes8 war-and-peace-1.epub\n"
        "itunes7 ru-features-test.fb2\n"
        "lumentra-sample-en sample.epub\n"
        "lumentra-sample-ru sample-ru.fb2\n");
    EXPECT_EQ(
        plistPython("print(plistlib.load(open(path, 'rb'))['itunesNextId'])", fnd::UserDefaults::standard().path()),
        "10\n");
    EXPECT_TRUE(exists(folderOf("war-and-peace-1.epub") + "/book/META-INF/container.xml"));
    EXPECT_TRUE(exists(folderOf("moby-dick-epub2.epub") + "/book/META-INF/container.xml"));
    EXPECT_TRUE(exists(folderOf("ru-features-test.fb2") + "/contents.plist"));
    for (const auto& element : library->topLevelElements()) EXPECT_TRUE(element.book()->ready());
    for (const char* stray : { "notes.txt", "picture.png", ".hidden.epub", "Inbox", "inbox.epub" })
        EXPECT_FALSE(exists(caches() + "/" + stray)) << stray;
    EXPECT_TRUE(exists(documents() + "/war-and-peace-1.epub")) << "the documents copy stays until the next start";

    // The next start: the documents copies of added books go, and nothing is asked.
    library.reset();
    auto next = BooksManager::create();
    EXPECT_EQ(scanAndWaitForQuestion(*next, recorder), "");
    EXPECT_FALSE(exists(documents() + "/war-and-peace-1.epub"));
    EXPECT_FALSE(exists(documents() + "/ru-features-test.fb2"));
    for (const char* kept : { ".hidden.epub", "Inbox/inbox.epub", "notes.txt", "picture.png" })
        EXPECT_TRUE(exists(documents() + "/" + kept)) << kept;
}

TEST_F(LibraryScanTest, ADifferentBookUnderATakenNameIsKeptApartOfferedAndLeavesOnceAdded)
{
    LUMENTRA_REQUIRE_CORPUS();
    copyFile(corpusBook("epub", "war-and-peace-1.epub"), documents() + "/war-and-peace-1.epub");
    test::NotificationRecorder recorder;
    {
        auto library = BooksManager::create();
        ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 1. Добавить сейчас?");
        answer("Добавить", recorder);
    }
    // Other bytes under the same name: a different book that must not be deleted unseen.
    copyFile(corpusBook("epub", "wasteland.epub"), documents() + "/war-and-peace-1.epub");
    {
        auto library = BooksManager::create();
        ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 1. Добавить сейчас?");
        EXPECT_EQ(foundNames(*library), (std::vector<std::string> { "war-and-peace-1(1).epub" }));
        EXPECT_TRUE(exists(documents() + "/war-and-peace-1.epub"));
        answer("Добавить", recorder);
        EXPECT_EQ(shelf(*library)[0], "war-and-peace-1(1).epub");
        EXPECT_EQ(library->topLevelElements()[0].book()->bookName(), "The Waste Land");
        EXPECT_EQ(test::readFile(caches() + "/war-and-peace-1(1).epub"),
            test::readFile(corpusBook("epub", "wasteland.epub")));
    }
    {
        auto library = BooksManager::create();
        EXPECT_EQ(scanAndWaitForQuestion(*library, recorder), "");
        EXPECT_FALSE(exists(documents() + "/war-and-peace-1.epub"));
        EXPECT_EQ(test::readFile(caches() + "/war-and-peace-1.epub"),
            test::readFile(corpusBook("epub", "war-and-peace-1.epub")));
    }
}

TEST_F(LibraryScanTest, DecliningAddsNothingAndTheNextStartAsksAgainForTheSameBooks)
{
    LUMENTRA_REQUIRE_CORPUS();
    layOutScanFixture();
    test::NotificationRecorder recorder;
    std::vector<std::string> offered;
    {
        auto library = BooksManager::create();
        const std::string saved = test::readFile(libraryFile());
        ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 3. Добавить сейчас?");
        offered = foundNames(*library);
        answer("Позже", recorder);
        EXPECT_EQ(shelf(*library), (std::vector<std::string> { "sample.epub", "sample-ru.fb2" }));
        EXPECT_EQ(foundNames(*library), offered) << "the found books stay found for this run";
        EXPECT_EQ(test::readFile(libraryFile()), saved);
        EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("itunesNextId"), 7);
        EXPECT_EQ(recorder.count(kBookAdded), 0u);
    }
    auto library = BooksManager::create();
    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 3. Добавить сейчас?");
    EXPECT_EQ(foundNames(*library), offered);
    answer("Позже", recorder);
}

TEST_F(LibraryScanTest, TheFirstStartSeedsTheSecondMergesAndANewBundleVersionBringsBackADeletedSeedBook)
{
    {
        auto library = BooksManager::create();
        EXPECT_EQ(shelf(*library), (std::vector<std::string> { "sample.epub", "sample-ru.fb2" }));
        EXPECT_TRUE(exists(caches() + "/sample.epub"));
        EXPECT_TRUE(exists(caches() + "/sample-ru.fb2"));
        EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("(null)-bundle").isNull());
    }
    EXPECT_EQ(plistPython(R"(
types = {'id': str, 'name': str, 'filename': str, 'format': str, 'broken': bool, 'cover_path': str, 'author': str}
for r in plistlib.load(open(path, 'rb')):
    assert set(r) == set(types), sorted(r)
    for k, t in types.items():
        assert type(r[k]) is t, (k, r[k])
    print(r['id'], r['name'], r['format'], r['author'])
)",
                  libraryFile()),
        "lumentra-sample-en The Keeper of the Tide Clock epub Ada Marsh\n"
        "lumentra-sample-ru Ночной паром fb2 Вера Ладожская\n");

    // The second start merges once and finds every seed book by its id: nothing is copied.
    fs::remove(caches() + "/sample.epub");
    {
        auto library = BooksManager::create();
        EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey("(null)-bundle"));
        EXPECT_FALSE(exists(caches() + "/sample.epub"));
        library->deleteBook(library->bookWithId("lumentra-sample-ru"));
        EXPECT_FALSE(exists(caches() + "/sample-ru.fb2"));
    }

    // A new version of the bundle: the seed book the library lacks is copied back and offered.
    test::TempDir bundle;
    ASSERT_EQ(
        test::run("cp -R " + test::shellQuote(test::bundleDir() + "/.") + " " + test::shellQuote(bundle.path())), 0);
    plistPython("info = plistlib.load(open(path, 'rb'))\ninfo['kCFBundleVersionKey'] = '2'\n"
                "plistlib.dump(info, open(path, 'wb'))",
        bundle.file("Info.plist"));
    fnd::Bundle::setMainBundlePath(bundle.path());
    test::NotificationRecorder recorder;
    auto library = BooksManager::create();
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey("2-bundle"));
    EXPECT_TRUE(exists(caches() + "/sample-ru.fb2"));
    EXPECT_FALSE(exists(caches() + "/sample.epub")) << "a seed book the library holds is not copied";
    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 1. Добавить сейчас?");
    EXPECT_EQ(foundNames(*library), (std::vector<std::string> { "sample-ru.fb2" }));
    answer("Добавить", recorder);
    EXPECT_EQ(library->topLevelElements()[0].book()->bookName(), "Ночной паром");
}

TEST_F(LibraryScanTest, AnEpubWithoutATableOfContentsIsStillAddedAndMarkedReady)
{
    LUMENTRA_REQUIRE_CORPUS();
    copyFile(corpusBook("epub", "moby-dick.epub"), documents() + "/moby-dick.epub");
    test::NotificationRecorder recorder;
    auto library = BooksManager::create();
    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 1. Добавить сейчас?");
    answer("Добавить", recorder);
    ASSERT_FALSE(library->topLevelElements().empty());
    auto moby = library->topLevelElements()[0].book();
    EXPECT_EQ(test::fileNameOf(moby), "moby-dick.epub");
    EXPECT_TRUE(moby->ready());
    EXPECT_EQ(recorder.count(kSingleBookUpdate), 1u);
}

TEST_F(LibraryScanTest, TwoScansAtOnceOfferEachFileOnceAndDeleteNoDocumentsFileOfAFoundBook)
{
    LUMENTRA_REQUIRE_CORPUS();
    layOutScanFixture();
    test::NotificationRecorder recorder;
    auto library = BooksManager::create();
    library->rescanDocumentsFolder();
    library->rescanDocumentsFolder();
    ASSERT_TRUE(waitForAlert());
    ASSERT_TRUE(waitForBackgroundThreads(120));
    EXPECT_EQ(library->foundBooks().size(), 3u);
    EXPECT_EQ(ui::AlertCenter::defaultCenter().waitingCount(), 1u) << "each scan asks once";
    EXPECT_TRUE(exists(documents() + "/war-and-peace-1.epub")) << "a book found and not yet added keeps its file";
    // Both questions answered at once: the second adding finds the books added by the first.
    ASSERT_TRUE(press("Добавить"));
    ASSERT_TRUE(visibleAlert());
    answer("Добавить", recorder);
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(kManagerScanningCompite) == 2; }));
    EXPECT_EQ(plistPython("print(' '.join(r['id'] for r in plistlib.load(open(path, 'rb'))))", libraryFile()),
        "itunes9 itunes8 itunes7 lumentra-sample-en lumentra-sample-ru\n");
    EXPECT_EQ(shelf(*library),
        (std::vector<std::string> {
            "moby-dick-epub2.epub", "war-and-peace-1.epub", "ru-features-test.fb2", "sample.epub", "sample-ru.fb2" }));
    EXPECT_EQ(recorder.count(kBookAdded), 3u);
}

// Nothing the scan looks at can block it: a FIFO in the documents folder beside an empty caches file of its name
// (which once had the scan read the FIFO for ever), a FIFO in the caches folder, links to a device. A link in the
// documents folder to a book outside the home brings a copy of the book's bytes; one in the caches folder is
// passed over, as it would make a book of a file outside the home.
TEST_F(LibraryScanTest, OnlyRegularFilesAreTakenAndADocumentsLinkBringsACopyOfItsTarget)
{
    test::TempDir outside;
    copyFile(test::bundleDir() + "/sample.epub", outside.file("far.epub"));
    test::writeFile(caches() + "/p.epub", "");
    ASSERT_EQ(::mkfifo((documents() + "/p.epub").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((caches() + "/q.fb2").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", documents() + "/zero.epub");
    fs::create_symlink("/dev/zero", caches() + "/zero.fb2");
    fs::create_symlink(outside.file("far.epub"), documents() + "/far.epub");
    fs::create_symlink(outside.file("far.epub"), caches() + "/near.epub");
    auto library = BooksManager::create();
    test::NotificationRecorder recorder;

    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 2. Добавить сейчас?");
    EXPECT_EQ(foundNames(*library), (std::vector<std::string> { "far.epub", "p.epub" }));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(caches() + "/far.epub")));
    EXPECT_EQ(test::readFile(caches() + "/far.epub"), test::readFile(outside.file("far.epub")));
    answer("Позже", recorder);
}

// A name that is not UTF-8 cannot be stored as it is, and a mended one names no file: such a file is passed
// over at every start rather than added again each time. A name of 255 bytes is copied whole.
TEST_F(LibraryScanTest, ANameThatIsNotUtf8IsPassedOverAndTheLongestNameIsCopied)
{
    const std::string longest = std::string(250, 'l') + ".epub";
    copyFile(test::bundleDir() + "/sample.epub", documents() + "/bad\xff.epub");
    copyFile(test::bundleDir() + "/sample-ru.fb2", caches() + "/worse\xfe.fb2");
    copyFile(test::bundleDir() + "/sample.epub", documents() + "/" + longest);
    test::NotificationRecorder recorder;
    {
        auto library = BooksManager::create();
        ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 1. Добавить сейчас?");
        EXPECT_EQ(foundNames(*library), (std::vector<std::string> { longest }));
        answer("Добавить", recorder);
        EXPECT_EQ(shelf(*library)[0], longest);
    }
    auto library = BooksManager::create();
    EXPECT_EQ(scanAndWaitForQuestion(*library, recorder), "");
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { longest, "sample.epub", "sample-ru.fb2" }));
    EXPECT_TRUE(exists(documents() + "/bad\xff.epub"));
    EXPECT_TRUE(exists(caches() + "/worse\xfe.fb2"));
}

// A file name of 254 bytes: the book's folder, named after it, would be past the file system's longest name. The
// book is added under its own name and its contents are unpacked and read all the same.
TEST_F(LibraryScanTest, ABookWhoseNameTakesAlmostAllTheFileSystemAllowsIsAddedAndOpens)
{
    const std::string epub = std::string(249, 'e') + ".epub";
    const std::string fb2 = std::string(250, 'f') + ".fb2";
    copyFile(test::bundleDir() + "/sample.epub", documents() + "/" + epub);
    copyFile(test::bundleDir() + "/sample-ru.fb2", documents() + "/" + fb2);
    test::NotificationRecorder recorder;
    auto library = BooksManager::create();
    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 2. Добавить сейчас?");
    answer("Добавить", recorder);
    for (const std::string& name : { epub, fb2 }) {
        SCOPED_TRACE(name);
        std::shared_ptr<EMBook> book;
        for (const auto& element : library->topLevelElements())
            if (element.book() && test::fileNameOf(element.book()) == name) book = element.book();
        ASSERT_TRUE(book);
        EXPECT_TRUE(book->ready());
        EXPECT_FALSE(book->broken());
        EXPECT_TRUE(fs::is_directory(book->bookFolder()));
        std::shared_ptr<CommonBookCache> cache = bookCacheForFormat(book);
        ASSERT_TRUE(cache);
        EXPECT_NO_THROW(cache->load()) << "the book opens";
        EXPECT_FALSE(cache->contents().empty());
    }
}

// Adding many found books writes the library file (and the id counter) once for the batch, not twice a book.
TEST_F(LibraryScanTest, AddingFoundBooksSavesOnceForTheBatch)
{
    constexpr int kBooks = 20;
    for (int i = 0; i < kBooks; ++i) test::writeFile(caches() + fnd::format("/junk%02d.epub", i), "not a zip");
    auto library = BooksManager::create();
    test::NotificationRecorder recorder;
    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), fnd::format("Найдено книг: %d. Добавить сейчас?", kBooks));
    fnd::setAtomicWriteFaultForTesting(0);
    library->saveState();
    const int oneSave = fnd::atomicWriteCallCountForTesting();

    fnd::setAtomicWriteFaultForTesting(0);
    answer("Добавить", recorder);
    EXPECT_LE(fnd::atomicWriteCallCountForTesting(), 2 * oneSave + oneSave / 2);
    EXPECT_EQ(recorder.count(kBookAdded), size_t(kBooks));
    EXPECT_EQ(plistPython("print(len(plistlib.load(open(path, 'rb'))))", libraryFile()),
        std::to_string(kBooks + 2) + "\n");
}

// The id counter lost with an unreadable preferences file gives no id twice: the library's ids still stand.
TEST_F(LibraryScanTest, AFoundBookTakesAnIdPastTheLibrarysWhenTheCounterIsBehind)
{
    fnd::Value records = fnd::Value::array();
    for (const char* id : { "itunes0", "itunes4", "download9", "itunesX" }) {
        fnd::Value r = fnd::Value::dictionary();
        r.set("id", id);
        r.set("filename", std::string(id) + ".epub");
        r.set("format", "epub");
        records.append(r);
        copyFile(test::bundleDir() + "/sample.epub", caches() + "/" + id + ".epub");
    }
    ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
    markBundleMerged();
    fnd::UserDefaults::standard().setInteger(2, "itunesNextId");
    copyFile(test::bundleDir() + "/sample.epub", caches() + "/new.epub");
    auto library = BooksManager::create();
    test::NotificationRecorder recorder;
    ASSERT_EQ(scanAndWaitForQuestion(*library, recorder), "Найдено книг: 1. Добавить сейчас?");
    answer("Добавить", recorder);
    EXPECT_EQ(library->topLevelElements()[0].book()->bookId(), "itunes5");
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("itunesNextId"), 6);
}

} // namespace
} // namespace lumentra
