// Links, store items and handed-over files become books: queued ten at a time, fetched from a loopback peer into
// files of their own, and ending as ready, pre-opened books or as an error alert with the book gone.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

#include "DownloadTestSupport.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "library/service/epubFolder.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"

namespace lumentra {
namespace {

using test::DownloadEvent;
using test::DownloadRecorder;
using test::fileNameOf;
using test::plistPython;
using test::readFile;
using test::RecordingOpener;

// Where this process's download of the book file `name` keeps its bytes until they are whole, in the caches folder.
std::string partialFileName(const std::string& name)
{
    // The leading slash lets the result be appended straight to caches(), and the dot after it
    // hides the file. With process id 41, "whole.epub" gives "/.whole.epub.41.download".
    return fnd::format("/.%s.%d.download", name.c_str(), static_cast<int>(::getpid()));
}

// The callbacks of one download, in order.
class HeardCalls : public FileLoadOperationDelegate {
public:
    // Each callback leaves one word in order of arrival, so a test compares the whole sequence and
    // notices a missing, doubled or misplaced call, not just the last outcome.
    void fileLoadOperationDidStart(epubFileLoadOperation&) override { heard.push_back("start"); }
    void fileLoadOperationDidFinish(epubFileLoadOperation&) override { heard.push_back("finish"); }
    void fileLoadOperationDidFail(epubFileLoadOperation&) override { heard.push_back("fail"); }
    std::vector<std::string> heard;
};

// Asks the application what the user sees, whereas NetworkIndicator::count() gives the number
// behind it. The tests check both, since either could go wrong without the other.
bool indicatorVisible()
{
    return ui::Application::sharedApplication().isNetworkActivityIndicatorVisible();
}

size_t countWithPrefix(const std::vector<std::string>& keys, const std::string& prefix)
{
    // rfind with position 0 can match at the very start of the key and nowhere else, so the prefix
    // "e" counts both "e0" and "e10" but no key that merely contains an e.
    return std::count_if(keys.begin(), keys.end(), [&](const std::string& key) { return key.rfind(prefix, 0) == 0; });
}

// The status bar's turns of the activity indicator while it lives.
struct IndicatorTurns {
    // The observer captures this, so the object has to stay where it was built. turns is declared
    // before token and is therefore already constructed when the observer is registered.
    IndicatorTurns()
        : token(ui::Application::sharedApplication().addNetworkActivityIndicatorObserver(
            [this](bool on) { turns.push_back(on); }))
    {
    }
    // The destructor's body runs before the members are destroyed, so no turn can be pushed into a
    // vector that is already gone.
    ~IndicatorTurns() { ui::Application::sharedApplication().removeNetworkActivityIndicatorObserver(token); }
    std::vector<bool> turns;
    fnd::ObserverToken token;
};

// While it lives, no file of the process grows beyond `bytes`: a write past it is cut short, as on a full disk.
class FileSizeLimit {
public:
    // RLIM_INFINITY means no limit at all: m_set stays false and lift() then has nothing to undo.
    // That lets a table of rows build one of these for each row, limited or not.
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (bytes == RLIM_INFINITY) return;
        getrlimit(RLIMIT_FSIZE, &m_old);
        // A write past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, and the download under test gets
        // to handle it.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Only the soft limit is lowered. The hard limit keeps its old value, because a process
        // without privileges may raise its soft limit again no further than the hard one.
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
        EXPECT_TRUE(m_set);
    }
    ~FileSizeLimit() { lift(); }
    // May be called early and again by the destructor: m_set makes the second call do nothing. The
    // old limit returns before the old signal handler does, so no write meets the low limit while
    // the signal can still end the process.
    void lift()
    {
        if (!m_set) return;
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
        m_set = false;
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

class DownloadTest : public test::DownloadTest { };

// The rows share one library, so their order matters: records pile up with the newest first, and
// the counter behind generated ids carries on from row to row. Moving or inserting a row changes
// the ids, counters and record counts expected of those after it.
TEST_F(DownloadTest, LinksStoreItemsAndHandedOverFilesEndAsReadyPreOpenedBooks)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string war = corpusFile("epub", "war-and-peace-1.epub");
    const std::string tale = corpusFile("fb2", "ru-features-test.fb2");
    const std::string moby = corpusFile("epub", "moby-dick-epub2.epub");
    const std::string waste = corpusFile("epub", "wasteland.epub");
    struct Row {
        const char* name;
        std::string url;
        std::optional<std::string> id;
        bool openWhenFinished;
        std::string expectedId;
        // The name held while the download is queued and running. It differs from finalName for
        // the zip row, where "moby-dick-epub2.epub.zip" becomes "moby-dick-epub2.epub" once the
        // book inside has been taken out.
        std::string localName;
        std::string finalName;
        std::string sameBytesAs;
        // Evidence that the book was pre-opened and not merely stored: the unpacked container.xml
        // for an epub, contents.plist for the fb2 file.
        std::string madeByPreOpen; // inside the book folder
        // The stored counter right after the book is created. It moves only when the caller gives
        // no id: "123" leaves it at 0, the handed-over file takes download0 and makes it 1,
        // "shop-7" leaves 1, and the last row takes download1 and makes it 2.
        int64_t downloadNextId;
        bool slow; // still arriving after the first bytes
        bool unknownLength;
    } rows[] = {
        { "an epub link of a store item, slowly",
            "epub://127.0.0.1:" + std::to_string(s_peer->port()) + "/book/slow/war-and-peace-1.epub?" + fileQuery(war)
                + "&chunk=16384&every=0.01",
            "123", false, "123", "war-and-peace-1.epub", "war-and-peace-1.epub", war, "book/META-INF/container.xml", 0,
            true, false },
        { "a file handed over, to open when ready", "file://" + fnd::percentEncode(tale, "/"), std::nullopt, true,
            "download0", "ru-features-test.fb2", "ru-features-test.fb2", tale, "contents.plist", 1, false, false },
        { "a zip around a book, named after it", peer("/zip/z/moby-dick-epub2.epub.zip?" + fileQuery(moby)), "shop-7",
            false, "shop-7", "moby-dick-epub2.epub.zip", "moby-dick-epub2.epub", moby, "book/META-INF/container.xml", 1,
            false, false },
        { "a body of unknown length",
            peer("/book/n/wasteland.epub?" + fileQuery(waste) + "&length=0&chunk=8192&every=0.01"), std::nullopt, false,
            "download1", "wasteland.epub", "wasteland.epub", waste, "book/META-INF/container.xml", 2, true, true },
    };

    // What another application handed over before; the last download takes it away.
    test::writeFile(caches() + "/Inbox/handed.fb2", "handed over");
    auto library = BooksManager::create();
    auto opener = std::make_shared<RecordingOpener>();
    library->setMainCatalogController(opener);
    IndicatorTurns indicatorTurns;

    size_t rowIndex = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DownloadRecorder recorder;
        // The indicator observer and the opener outlive the rows, so what they heard in the row
        // before has to go, or the exact comparisons at the end of this row would fail.
        indicatorTurns.turns.clear();
        opener->opened.clear();

        auto book = library->createBookWithURL(row.url, row.id, row.openWhenFinished);
        ASSERT_TRUE(book);
        EXPECT_EQ(recorder.names(), (std::vector<std::string> { kBookAdded })) << "announced before the call returns";
        EXPECT_EQ(library->topLevelElements().front().book(), book);
        EXPECT_FALSE(book->ready());
        EXPECT_EQ(book->bookId(), row.expectedId);
        EXPECT_EQ(fileNameOf(book), row.localName);
        EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("downloadNextId"), row.downloadNextId);
        EXPECT_EQ(savedRecords().front(), row.expectedId + " " + row.localName);

        if (row.slow) {
            // The operation is checked for null before its progress is read. Progress above 0
            // proves that bytes have come, while the peer's pauses between chunks leave time to
            // look at the unfinished state: 517,733 bytes in chunks of 16,384 make 32 pieces.
            ASSERT_TRUE(pumpUntil([&] { return book->loadOperation() && book->loadOperation()->progress() > 0; }));
            EXPECT_FALSE(book->ready());
            EXPECT_EQ(savedRecords().front(), row.expectedId + " " + row.localName) << "listed while bytes arrive";
            EXPECT_TRUE(indicatorVisible());
            EXPECT_EQ(NetworkIndicator::count(), 1);
        }
        ASSERT_TRUE(waitForDownloads());

        auto ready = library->bookWithId(row.expectedId);
        ASSERT_TRUE(ready);
        // A finished download does not turn the placeholder into a ready book: another object
        // takes over its id and its place at the front. Code that kept the old pointer has to look
        // the book up by id again.
        EXPECT_NE(ready, book);
        EXPECT_TRUE(ready->ready());
        EXPECT_FALSE(ready->loadOperation());
        EXPECT_EQ(library->topLevelElements().front().book(), ready);
        EXPECT_EQ(std::count(library->books().begin(), library->books().end(), book), 0) << "the placeholder is gone";
        // When unpacking changed the name, the old one must have left the index, hence a count of
        // 0 for the zip row and 1 for the others.
        EXPECT_EQ(library->booksByFilenames().count(row.localName), row.localName == row.finalName ? 1u : 0u);
        ASSERT_EQ(library->booksByFilenames().count(row.finalName), 1u);
        EXPECT_EQ(library->booksByFilenames().at(row.finalName), ready);
        EXPECT_EQ(fileNameOf(ready), row.finalName);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole books into the
        // test's output.
        EXPECT_TRUE(readFile(caches() + "/" + row.finalName) == readFile(row.sameBytesAs));
        EXPECT_TRUE(exists(ready->bookFolder() + "/" + row.madeByPreOpen));
        std::vector<std::string> saved = savedRecords();
        ASSERT_EQ(saved.size(), rowIndex + 1);
        EXPECT_EQ(saved.front(), row.expectedId + " " + row.finalName);
        EXPECT_EQ(recorder.count(kSingleBookUpdate), 1u);

        // Progress as the screens saw it: from 0 at the start, never back.
        std::vector<float> progress;
        // Progress events carry the placeholder as their object, so they are asked for with the
        // old pointer and not with the ready book.
        for (const DownloadEvent& e : recorder.eventsFor(book.get())) {
            EXPECT_EQ(e.indicatorCount, 1);
            progress.push_back(e.progress);
        }
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), 0);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // Without a length there is no true fraction to show. Progress still has to creep upwards,
        // since the row also waits for a value above 0 and counts distinct values, but it must
        // stay under a thousandth even at the end.
        if (row.unknownLength) {
            EXPECT_LT(progress.back(), 0.001);
        } else {
            EXPECT_FLOAT_EQ(progress.back(), 1);
        }
        if (row.slow) {
            // The set drops repeated values, so this asks for more than three different steps. A
            // download that jumped from 0 straight to 1 would pass the sorted check above and fail
            // here.
            EXPECT_GT(std::set<float>(progress.begin(), progress.end()).size(), 3u);
        }

        // Exactly one turn on and one off, so the indicator neither flickers during the transfer
        // nor stays lit after it.
        EXPECT_EQ(indicatorTurns.turns, (std::vector<bool> { true, false }));
        EXPECT_EQ(NetworkIndicator::count(), 0);
        EXPECT_EQ(
            opener->opened, row.openWhenFinished ? std::vector { ready } : std::vector<std::shared_ptr<EMBook>> {});
        ++rowIndex;
    }
    // The Inbox folder is looked at only after the background threads have ended, so its removal
    // may still be under way when the last row finishes.
    EXPECT_TRUE(waitForBackgroundThreads(60));
    EXPECT_FALSE(exists(caches() + "/Inbox"));
}

// Every way of failing runs twice, once with an id the store knows and once without an id. The two
// differ in the name the alert uses; the cleanup has to be the same.
TEST_F(DownloadTest, AFailedDownloadIsReportedThenItsBookAndFileAreGone)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string war = corpusFile("epub", "war-and-peace-1.epub");
    const std::string waste = corpusFile("epub", "wasteland.epub");
    // 300 letters and ".epub" make 305 bytes, more than the 255 that common file systems allow for
    // one name, so the failure comes from creating the file and not from the network.
    const std::string longName = std::string(300, 'n') + ".epub";
    struct Row {
        const char* name;
        std::string url;
        std::string fileName; // named in the alert when the store does not know the item
        rlim_t fileSizeLimit = RLIM_INFINITY; // the most a file of this process may hold meanwhile
    } rows[] = {
        { "a 404", peer("/nothing/here/gone.epub"), "gone.epub" },
        { "a refused port", "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/x/refused.epub",
            "refused.epub" },
        { "a body cut short", peer("/book/c/cut.epub?" + fileQuery(war) + "&cut=1000"), "cut.epub" },
        { "a zip with an entry outside its folder", peer("/zip/z/evil.zip?" + fileQuery(waste) + "&entry=../evil.epub"),
            "evil.zip" },
        { "a name too long for a file", peer("/book/l/" + longName + "?" + fileQuery(waste)), longName },
        { "a disk that takes no more than 100 KB", peer("/book/f/full.epub?" + fileQuery(war)), "full.epub", 100000 },
    };
    // The catalog knows a single item. A download with id "123" is therefore called "Tale" in the
    // alert, and one with a generated id falls back to its file name.
    auto store = std::make_shared<test::TableStoreCatalog>(std::map<std::string, std::string> { { "123", "Tale" } });
    StoreCatalog::install(store);
    auto library = BooksManager::create();
    const std::string errorTitle = fnd::localizedString("STRING_ERROR");
    const std::string messageFormat = fnd::localizedString("STRING_FAILED_TO_DOWNLOAD_BOOK_S");
    // If a string came back as its own key, the test and the library could agree on the key and
    // the alert checks below would prove nothing about real text.
    ASSERT_NE(errorTitle, "STRING_ERROR");
    ASSERT_NE(messageFormat, "STRING_FAILED_TO_DOWNLOAD_BOOK_S");

    int nextId = 0;
    for (const Row& row : rows) {
        for (bool storeItem : { true, false }) {
            SCOPED_TRACE(std::string(row.name) + (storeItem ? ", a store item" : ", no store item"));
            // The local counter mirrors the library's own. It advances in the rounds without a
            // store item alone, so the six rows expect download0 to download5, and a failed
            // download does not give its number back.
            const std::string id = storeItem ? "123" : fnd::format("download%d", nextId++);
            const std::string named = storeItem ? "Tale" : row.fileName;
            DownloadRecorder recorder;

            // The limit has to stand before the download is queued. It holds for the whole
            // process, so it is lifted as soon as the failure is in, before anything else needs to
            // write a larger file.
            FileSizeLimit limit(row.fileSizeLimit);
            auto book = storeItem ? library->createBookWithURL(row.url, id) : library->createBookWithURL(row.url);
            ASSERT_EQ(book->bookId(), id);
            // The list update is the last of the three notifications a failure sends, so once it
            // is counted the alert is up and the book has left the library.
            ASSERT_TRUE(pumpUntil([&] { return recorder.count(kBooksListUpdated) == 1; }));
            limit.lift();

            auto alert = visibleAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), errorTitle);
            const std::string message = fnd::substituteFormat(messageFormat, { named });
            EXPECT_EQ(alert->message(), message);
            EXPECT_NE(message.find(named), std::string::npos);
            EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
            // The store is asked about generated ids as well; its not knowing one is what leads to
            // the file name in the alert.
            EXPECT_EQ(store->asked().back(), id);

            std::vector<DownloadEvent> events = recorder.events();
            // Taking the last three events below needs at least that many. The fourth stands for
            // what came before the failure, such as the announcement of the new book.
            ASSERT_GE(events.size(), 4u);
            std::vector<DownloadEvent> last(events.end() - 3, events.end());
            EXPECT_EQ(last[0].name, kBookInListUpdated);
            EXPECT_EQ(last[0].object, book.get());
            EXPECT_EQ(last[1].name, kBookDownloadFailed);
            EXPECT_EQ(last[1].itemId, id);
            EXPECT_EQ(last[2].name, kBooksListUpdated);
            for (const DownloadEvent& e : last)
                EXPECT_EQ(e.alertMessage, message) << e.name << " came before the alert";
            // Some of these downloads fail before any response, the refused port for one. A
            // failure that counted itself out without having been counted in would take the
            // indicator below zero.
            EXPECT_GE(recorder.lowestIndicatorCount(), 0);

            // The test's own pointer keeps the placeholder alive after the library has dropped it,
            // so its final state can still be read.
            EXPECT_TRUE(book->broken());
            EXPECT_FALSE(book->loadOperation());
            EXPECT_FALSE(library->bookWithId(id));
            EXPECT_TRUE(library->topLevelElements().empty());
            EXPECT_TRUE(library->booksByFilenames().empty());
            EXPECT_EQ(cachesContents(), std::vector<std::string> {}) << "no partial file and no book folder";
            EXPECT_EQ(savedRecords(), std::vector<std::string> {});
            EXPECT_EQ(NetworkIndicator::count(), 0);
            EXPECT_FALSE(indicatorVisible());

            // The alert is dismissed here so that visibleAlert() in the next round cannot find
            // this one and pass on old text.
            ASSERT_TRUE(press("Ok"));
            ASSERT_TRUE(waitForDownloads());
            EXPECT_FALSE(visibleAlert());
        }
    }
}

// Time stands still unless the test moves it, for as long as this lives.
struct VirtualClock {
    VirtualClock() { fnd::Clock::setVirtual(0); }
    ~VirtualClock() { fnd::Clock::setReal(); }
};

// The downloads queued while it lives get `limits`.
struct ScopedDownloadLimits {
    explicit ScopedDownloadLimits(const DownloadLimits& limits) { epubDownloadManager::manager().setLimits(limits); }
    // The manager is shared by the whole process, so without this reset the small limits would go
    // on applying to downloads of later tests.
    ~ScopedDownloadLimits() { epubDownloadManager::manager().setLimits({}); }
};

TEST_F(DownloadTest, ADownloadPastItsSizeCapOrItsDeadlineFailsAndLeavesNoFile)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string war = corpusFile("epub", "war-and-peace-1.epub"); // 517,733 bytes
    const std::string waste = corpusFile("epub", "wasteland.epub"); // 101,809 bytes
    struct Row {
        const char* name;
        std::string url;
        std::string fileName;
        // Such a row sends one byte every 0.1 s, so 101,809 bytes would need about 10,180 seconds.
        // Its size is under the cap, which leaves the deadline as the one limit it can hit.
        bool slow; // ends only at the deadline
    } rows[] = {
        { "a length announced past the cap", peer("/book/a/announced.epub?" + fileQuery(war)), "announced.epub",
            false },
        { "a body of unknown length growing past the cap",
            peer("/book/u/unknown.epub?" + fileQuery(war) + "&length=0&chunk=65536"), "unknown.epub", false },
        { "a file handed over past the cap", "file://" + fnd::percentEncode(war, "/"), "war-and-peace-1.epub", false },
        { "a byte every 0.1 s", peer("/book/s/slow.epub?" + fileQuery(waste) + "&chunk=1&every=0.1"), "slow.epub",
            true },
    };
    // 200,000 bytes and 60 seconds. The cap lies between the two books: 517,733 bytes must fail on
    // size, 101,809 must not.
    const ScopedDownloadLimits limits({ 200000, 60 });
    auto library = BooksManager::create();
    const std::string messageFormat = fnd::localizedString("STRING_FAILED_TO_DOWNLOAD_BOOK_S");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DownloadRecorder recorder;
        std::optional<VirtualClock> clock;
        // The clock is made virtual before the download is queued, so that its time starts at 0
        // and the advances below, 59 and then 1, land just short of the deadline and then on it.
        if (row.slow) clock.emplace();
        auto book = library->createBookWithURL(row.url);
        if (row.slow) {
            ASSERT_TRUE(pumpUntil([&] { return book->loadOperation() && book->loadOperation()->progress() > 0; }));
            EXPECT_TRUE(exists(caches() + partialFileName(row.fileName))) << "the partial file is written";
            fnd::Clock::advance(59);
            const float progress = book->loadOperation()->progress();
            // Waits for one more byte after the jump to 59 seconds, which shows the transfer going
            // on at that time. The failure count is tested first because a failed book has no load
            // operation left to ask for its progress.
            ASSERT_TRUE(pumpUntil([&] {
                return recorder.count(kBookDownloadFailed) > 0 || book->loadOperation()->progress() > progress;
            }));
            EXPECT_EQ(recorder.count(kBookDownloadFailed), 0u) << "failed before its deadline";
            fnd::Clock::advance(1);
        }
        ASSERT_TRUE(waitForDownloads());
        // Real time returns before the checks. For the rows that never set a clock the optional is
        // empty and this does nothing.
        clock.reset();

        EXPECT_EQ(recorder.count(kBookDownloadFailed), 1u);
        EXPECT_TRUE(book->broken());
        EXPECT_FALSE(library->bookWithId(book->bookId()));
        EXPECT_EQ(cachesContents(), std::vector<std::string> {}) << "no partial file and no book folder";
        EXPECT_EQ(savedRecords(), std::vector<std::string> {});
        auto alert = visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), fnd::substituteFormat(messageFormat, { row.fileName }));
        ASSERT_TRUE(press("Ok"));
    }
}

// A name counts as taken if a file in the caches folder has it, if a library book has it, or if a
// download queued a moment ago has it. A taken name gets a number in brackets before its
// extension.
TEST_F(DownloadTest, EachDownloadGetsAFileNameOfItsOwn)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string waste = corpusFile("epub", "wasteland.epub");
    startLibraryWithShelfBook();
    struct Row {
        const char* name;
        std::vector<std::string> present; // files in the caches folder before
        std::vector<std::string> paths; // of the URLs, queued together
        std::vector<std::string> expected;
        // The number comes from a stored counter and not from the name. With beta.epub and
        // beta(0).epub present, the first try gives beta(0).epub, which is taken too, so the next
        // number is added to that: beta(0)(1).epub, leaving the counter at 2.
        int64_t copyNumber; // stored afterwards; 0 for none
    } rows[] = {
        { "a file of the name", { "alpha.epub" }, { "/book/a/alpha.epub" }, { "alpha(0).epub" }, 1 },
        { "the name and its first copy", { "beta.epub", "beta(0).epub" }, { "/book/b/beta.epub" },
            { "beta(0)(1).epub" }, 2 },
        { "a space written %20", {}, { "/book/c/my%20book.epub" }, { "my book.epub" }, 0 },
        { "two of one name at once", {}, { "/book/d/twice.epub", "/book/d/twice.epub" },
            { "twice.epub", "twice(0).epub" }, 1 },
        { "a name a library book holds", {}, { "/book/e/shelf.epub" }, { "shelf(0).epub" }, 1 },
        { "a query", {}, { "/book/f/query.epub?x=1" }, { "query.epub" }, 0 },
        { "a folder", {}, { "/book/" }, { "download" }, 0 },
        { "the folder above", {}, { "/book/g/.." }, { "download" }, 0 },
        { "a hidden name", {}, { "/book/h/.Books.plist" }, { "Books.plist" }, 0 },
    };
    auto library = BooksManager::create();
    const std::string bytes = readFile(waste);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the counter would run on from the row before, and the first copy would no
        // longer be number 0.
        fnd::UserDefaults::standard().removeObject("copyNumber");
        for (const std::string& name : row.present) test::writeFile(caches() + "/" + name, "already here");

        std::vector<std::string> names, ids;
        for (const std::string& path : row.paths) {
            // A path that already has a query is continued with "&", so "/book/f/query.epub?x=1"
            // keeps its own parameter and still tells the peer which file to send.
            const char* join = path.find('?') == std::string::npos ? "?" : "&";
            auto book = library->createBookWithURL(peer(path + join + fileQuery(waste)));
            // The name is read right after the call, before any transfer is waited for. It has to
            // be settled at queueing time, or the two downloads of twice.epub would both aim at
            // one file.
            names.push_back(fileNameOf(book));
            ids.push_back(book->bookId());
        }
        EXPECT_EQ(names, row.expected);
        EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("copyNumber"), row.copyNumber);

        ASSERT_TRUE(waitForDownloads());
        // The marker text shows that the files already there were not overwritten by the download
        // that wanted their name.
        for (const std::string& name : row.present) EXPECT_EQ(readFile(caches() + "/" + name), "already here");
        for (size_t i = 0; i < ids.size(); ++i) {
            auto ready = library->bookWithId(ids[i]);
            ASSERT_TRUE(ready);
            EXPECT_TRUE(ready->ready());
            EXPECT_EQ(fileNameOf(ready), row.expected[i]);
            EXPECT_TRUE(readFile(caches() + "/" + row.expected[i]) == bytes);
            // Each row gives its books back so that the next starts with the shelf book alone; the
            // count of 1 after the loop confirms it.
            library->deleteBook(ready);
        }
        for (const std::string& name : row.present) std::filesystem::remove(caches() + "/" + name);
    }
    EXPECT_EQ(library->topLevelElements().size(), 1u);
}

// Covers a book that is moved while its bytes are still on the way. The finished download must not
// put a ready book on the top level when its placeholder no longer lies there.
TEST_F(DownloadTest, ADownloadWhoseBookWentIntoAFolderEndsWithoutTakingItsPlace)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string waste = corpusFile("epub", "wasteland.epub");
    startLibraryWithShelfBook();
    auto library = BooksManager::create();
    DownloadRecorder recorder;
    // The peer keeps a /hold/ request waiting until release() is called with the key in its path,
    // here "f1". That gives the test time to build the folder while the download is certainly
    // unfinished.
    auto book = library->createBookWithURL(peer("/hold/f1/filed.epub?" + fileQuery(waste)), "f1");
    auto shelved = library->bookWithId("s1");
    auto folder = library->createFolderWithName("F", book, shelved, nullptr);
    ASSERT_TRUE(folder);

    release("f1");
    ASSERT_TRUE(waitForDownloads());
    // No replacement is announced: the folder still holds the same placeholder object, not ready,
    // although the file itself has arrived whole under its final name.
    EXPECT_EQ(recorder.count(kSingleBookUpdate), 0u);
    EXPECT_FALSE(book->ready());
    EXPECT_EQ(library->bookWithId("f1"), book);
    EXPECT_EQ(folder->books(), (std::vector { book, shelved }));
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "[folder]" }));
    EXPECT_TRUE(readFile(caches() + "/filed.epub") == readFile(waste));
    EXPECT_FALSE(visibleAlert());
}

TEST_F(DownloadTest, TenTransferAtOnceAndTheEleventhStartsWhenOneHasLeftTheQueue)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string waste = corpusFile("epub", "wasteland.epub");
    auto library = BooksManager::create();
    std::vector<std::shared_ptr<EMBook>> books;
    for (int i = 0; i < 11; ++i)
        books.push_back(library->createBookWithURL(
            peer(fnd::format("/hold/e%d/held%d.epub?", i, i) + fileQuery(waste)), fnd::format("e%d", i)));
    // The operations come in the order they were queued, so index 10 is the eleventh download, the
    // one that has to wait.
    std::vector<std::shared_ptr<epubFileLoadOperation>> operations = downloads().activeDownloads();
    ASSERT_EQ(operations.size(), 11u);

    ASSERT_TRUE(pumpUntil([] { return countWithPrefix(arrivals(), "e") == 10; }));
    std::vector<std::string> arrived = arrivals();
    // The prefix count of ten does not tell which ten arrived, so the eleventh is looked for by
    // its full key.
    EXPECT_EQ(std::count(arrived.begin(), arrived.end(), "e10"), 0);
    EXPECT_FALSE(operations[10]->isExecuting());
    EXPECT_EQ(NetworkIndicator::count(), 0) << "no response has come yet";

    // While the first finished book is pre-opened its download is still in the queue, and the eleventh waits.
    std::optional<size_t> arrivedWhenReady;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    fnd::ScopedObserver firstReady(center, center.addObserver(kSingleBookUpdate, [&](const fnd::Notification&) {
        // Keeps the count at the first ready book and ignores later ones. A value of 10 means the
        // eleventh request had not reached the peer when that book was announced, so its slot had
        // not yet been handed on.
        if (!arrivedWhenReady) arrivedWhenReady = countWithPrefix(arrivals(), "e");
    }));
    release("e0");
    ASSERT_TRUE(pumpUntil([] { return countWithPrefix(arrivals(), "e") == 11; }));
    EXPECT_EQ(arrivedWhenReady, 10u);
    EXPECT_TRUE(library->bookWithId("e0")->ready());
    // The eleventh has arrived but the peer still holds its body, so starting must not be mistaken
    // for finishing.
    EXPECT_FALSE(library->bookWithId("e10")->ready());

    // Starts at 1 because e0 was released above.
    for (int i = 1; i < 11; ++i) release(fnd::format("e%d", i));
    ASSERT_TRUE(waitForDownloads());
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(library->bookWithId(fnd::format("e%d", i))->ready()) << i;
    EXPECT_EQ(savedRecords().size(), 11u);
}

TEST_F(DownloadTest, DeletingABookMidTransferRemovesItsPartialFileAndNothingMoreComesForIt)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string war = corpusFile("epub", "war-and-peace-1.epub");
    auto library = BooksManager::create();
    DownloadRecorder recorder;
    // The peer sends 20,000 of the 517,733 bytes and then holds the rest, so there is a partial
    // file on disk and a live transfer to abort.
    auto book = library->createBookWithURL(peer("/hold/d1/partial.epub?" + fileQuery(war) + "&first=20000"), "d1");
    ASSERT_TRUE(pumpUntil([&] { return book->loadOperation() && book->loadOperation()->progress() > 0; }));
    const std::string partial = caches() + partialFileName("partial.epub");
    ASSERT_TRUE(exists(partial));
    EXPECT_EQ(NetworkIndicator::count(), 1);

    // The number of events so far is the mark: after the deletion the placeholder must not hear a
    // single one more.
    const size_t heard = recorder.eventsFor(book.get()).size();
    library->deleteBook(book);
    // Checked with no pumping in between, so the abort and the removal of the file have to be done
    // by the time deleteBook returns.
    EXPECT_FALSE(exists(partial));
    EXPECT_FALSE(exists(book->bookFolder()));
    EXPECT_EQ(NetworkIndicator::count(), 0) << "the aborted download counted itself out";
    EXPECT_FALSE(library->bookWithId("d1"));
    EXPECT_EQ(savedRecords(), std::vector<std::string> {});

    // Lets the peer send the remaining bytes after all, which gives a transfer that was not really
    // stopped its chance to write or report something.
    release("d1");
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(60)) << "the transfer's thread did not end";
    // The transfer's thread may have left work for the main loop. That has to run before the
    // counts are compared, or a late callback would go unnoticed.
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(recorder.eventsFor(book.get()).size(), heard);
    EXPECT_EQ(recorder.count(kBookDownloadFailed), 0u);
    EXPECT_FALSE(visibleAlert());
    EXPECT_FALSE(exists(partial));
    EXPECT_FALSE(exists(caches() + "/partial.epub"));
}

// Until the body is whole its bytes lie under a hidden name beside the book's, and the library file marks the book's
// record as a download: a process that ends meanwhile leaves no file under a book's name and a record the next start
// knows for what it is. A body cut short leaves neither file nor record.
TEST_F(DownloadTest, BytesArriveUnderAHiddenNameThatTakesTheBooksNameOnlyWhole)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string war = corpusFile("epub", "war-and-peace-1.epub");
    auto library = BooksManager::create();
    // Each record as "id filename", with " downloading" while marked so.
    auto marked = [this] {
        // r.get yields nothing for a record without the mark, so a finished book prints as "w1
        // whole.epub" and one under way as "w1 whole.epub downloading".
        return plistPython("for r in plistlib.load(open(path, 'rb')):\n"
                           "    print(r['id'], r['filename'], *(['downloading'] if r.get('downloading') else []))\n",
            libraryFile());
    };

    auto book = library->createBookWithURL(peer("/hold/w1/whole.epub?" + fileQuery(war) + "&first=20000"), "w1");
    ASSERT_TRUE(pumpUntil([&] { return book->loadOperation() && book->loadOperation()->progress() > 0; }));
    const std::string partial = caches() + partialFileName("whole.epub");
    EXPECT_TRUE(exists(partial));
    EXPECT_FALSE(exists(caches() + "/whole.epub"));
    EXPECT_EQ(marked(), "w1 whole.epub downloading\n");
    release("w1");
    ASSERT_TRUE(waitForDownloads());
    EXPECT_FALSE(exists(partial));
    EXPECT_TRUE(readFile(caches() + "/whole.epub") == readFile(war));
    EXPECT_EQ(marked(), "w1 whole.epub\n");

    // Created after the first download has ended, so that the wait below counts the list update of
    // the failing one alone.
    DownloadRecorder recorder;
    auto cut = library->createBookWithURL(peer("/book/c/cut.epub?" + fileQuery(war) + "&cut=30000"), "c1");
    ASSERT_TRUE(pumpUntil([&] { return recorder.count(kBooksListUpdated) == 1; }));
    ASSERT_TRUE(press("Ok"));
    ASSERT_TRUE(waitForDownloads());
    EXPECT_FALSE(exists(caches() + partialFileName("cut.epub")));
    EXPECT_FALSE(exists(caches() + "/cut.epub"));
    EXPECT_EQ(marked(), "w1 whole.epub\n");
    EXPECT_EQ(shelf(*library), (std::vector<std::string> { "whole.epub" }));
}

// A scan of the documents folder runs during a transfer. It must neither offer the half-written
// file nor give a found book the name that the download has reserved.
TEST_F(DownloadTest, AScanOffersNoFileBeingDownloadedAndKeepsADocumentsBookOfItsNameApart)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string war = corpusFile("epub", "war-and-peace-1.epub");
    auto library = BooksManager::create();
    auto book = library->createBookWithURL(peer("/hold/d1/partial.epub?" + fileQuery(war) + "&first=20000"), "d1");
    ASSERT_TRUE(pumpUntil([&] { return book->loadOperation() && book->loadOperation()->progress() > 0; }));
    ASSERT_TRUE(exists(caches() + partialFileName("partial.epub")));
    // Another book under the name the download takes once whole.
    copyFile(corpusBook("epub", "wasteland.epub"), documents() + "/partial.epub");
    test::NotificationRecorder scan;

    library->rescanDocumentsFolder();
    ASSERT_TRUE(waitForAlert());
    // The Russian text reads "Books found: 1. Add now?" and the button pressed below says "Add",
    // so this test depends on the Russian strings being in use.
    EXPECT_EQ(visibleAlert()->message(), "Найдено книг: 1. Добавить сейчас?") << "the half-written file is not found";
    ASSERT_EQ(library->foundBooks().size(), 1u);
    EXPECT_EQ(fileNameOf(library->foundBooks()[0]), "partial(1).epub");
    ASSERT_TRUE(press("Добавить"));
    ASSERT_TRUE(pumpUntil([&] { return scan.count(kManagerScanningCompite) == 1; }));

    release("d1");
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(waitForBackgroundThreads(120));
    // Both books are kept under names of their own, with the scanned one in front because it was
    // added later.
    EXPECT_EQ(savedRecords(), (std::vector<std::string> { "itunes0 partial(1).epub", "d1 partial.epub" }));
    EXPECT_EQ(readFile(caches() + "/partial.epub"), readFile(war));
    // The title comes from the book's contents and shows that the scanned record leads to the
    // documents book and not to the downloaded bytes.
    EXPECT_EQ(library->bookWithId("itunes0")->bookName(), "The Waste Land");
    EXPECT_TRUE(library->bookWithId("d1")->ready());
}

// Ten downloads are running and one is waiting when the application loses focus. The running ones
// keep their books; the waiting one is dropped together with its record.
TEST_F(DownloadTest, AfterResignActiveTheRunningTenGoOnAndTheWaitingOneLeavesTheLibrary)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string waste = corpusFile("epub", "wasteland.epub");
    auto library = BooksManager::create();
    DownloadRecorder recorder;
    std::vector<std::shared_ptr<EMBook>> books;
    for (int i = 0; i < 11; ++i)
        books.push_back(library->createBookWithURL(
            peer(fnd::format("/hold/r%d/resign%d.epub?", i, i) + fileQuery(waste)), fnd::format("r%d", i)));
    ASSERT_TRUE(pumpUntil([] { return countWithPrefix(arrivals(), "r") == 10; }));

    fnd::NotificationCenter::defaultCenter().post(ui::UIApplicationWillResignActiveNotification);
    // Nothing is pumped after the post, so the waiting book has to be gone by the time the
    // notification has been delivered.
    EXPECT_FALSE(library->indexOfTopLevelBook(books[10]));
    EXPECT_FALSE(library->bookWithId("r10"));
    // Dropping it still sends the failure notification and a list update, so observers learn of
    // it; only the alert is left out.
    EXPECT_EQ(recorder.count(kBookDownloadFailed), 1u);
    EXPECT_EQ(recorder.events().back().name, kBooksListUpdated);
    EXPECT_FALSE(visibleAlert()) << "a dropped download is not an error to report";
    EXPECT_EQ(savedRecords().size(), 10u);

    // Releases r0 to r9 and not r10, whose request must never come. That is checked after the
    // queue has emptied, when a freed slot could have started it.
    for (int i = 0; i < 10; ++i) release(fnd::format("r%d", i));
    ASSERT_TRUE(waitForDownloads());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(library->bookWithId(fnd::format("r%d", i))->ready()) << i;
    std::vector<std::string> arrived = arrivals();
    EXPECT_EQ(std::count(arrived.begin(), arrived.end(), "r10"), 0) << "the waiting download reached the server";
    EXPECT_FALSE(exists(caches() + "/resign10.epub"));
    EXPECT_EQ(savedRecords().size(), 10u);
}

// Here the operation runs by itself, without a library or a book, and is the alert's delegate, so
// the pressed button reaches it directly.
TEST_F(DownloadTest, ItsQuestionAbortsADownloadOnCancelAndStartsItsTransferOnAnyOtherButton)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::string waste = corpusFile("epub", "wasteland.epub");
    const std::string file = caches() + "/asked.epub";
    struct Row {
        const char* button;
        bool forced;
        std::vector<std::string> heard;
    } rows[] = {
        { "Load", true, { "start", "finish" } },
        { "Cancel", false, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        auto operation = epubFileLoadOperation::initWithRequest(
            fnd::URLRequest(peer("/book/q/asked.epub?" + fileQuery(waste))), [](const std::string&) { return false; });
        auto calls = std::make_shared<HeardCalls>();
        operation->setDelegate(calls);
        ui::AlertView::create("Download", "Load the book?", operation, std::string("Cancel"), { "Load" })->show();
        ASSERT_TRUE(press(row.button));
        EXPECT_EQ(operation->forced(), row.forced);
        // The transfer works on a background thread and its callbacks may still be pending on the
        // main loop. Both have to be finished before the heard calls are compared.
        ASSERT_TRUE(waitForBackgroundThreads(60));
        fnd::RunLoop::main().runPending();
        // Cancelling is silent: the delegate hears neither a start nor a failure, so a caller
        // cannot wait for a callback to learn of it.
        EXPECT_EQ(calls->heard, row.heard);
        EXPECT_EQ(exists(file), row.forced);
        if (row.forced) {
            EXPECT_TRUE(readFile(file) == readFile(waste));
        }

        // The queue's thread asking for the transfer afterwards starts nothing: the answer settled it.
        operation->spawnConnection();
        // Waits again, because a transfer started by mistake would show up late, as a second
        // "start" after Load or as a first one after Cancel.
        ASSERT_TRUE(waitForBackgroundThreads(60));
        fnd::RunLoop::main().runPending();
        EXPECT_EQ(calls->heard, row.heard);
        // The next row checks whether this file exists, so it must not inherit one. After Cancel
        // there is nothing to remove, which std::filesystem::remove accepts without an error.
        std::filesystem::remove(file);
    }
}

} // namespace
} // namespace lumentra
