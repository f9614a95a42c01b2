// The about page's refresher against a loopback server standing for the publisher: the conditional request, what
// each reply does to the page file, and the page that reloads on the main thread while it lives.
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "shell/about/FaqController.h"
#include "shell/about/QVUpdater.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "util/json/yajl/YAJL.h"

namespace lumentra {
namespace {

// Runs the about page's updater and its controller against a local HTTP peer and checks the page
// file, its date and the notification that follow. A test first tells the peer which reply to
// give, then starts a download, either directly or by loading a FaqController's view, and
// afterwards reads the file or the peer's list of requests. The fixture puts an old page with a
// known date in the caches folder and counts the updater's notifications. Downloads started by a
// page run in the background, so those tests wait for idle before they check anything, and the
// page's reload needs a turn of the main loop after that. Two further tests read the bundled pages
// straight from the source tree.
constexpr const char* kOldPage = "<html><body>Shipped page</body></html>";
constexpr const char* kNewPage = "<html><body><h1>Newer page</h1></body></html>";
// The local file's date before a refresh: 2026-03-01 12:00:00 UTC.
constexpr double kLocalDate = 1772366400;

// Keeps the peer, the path of the English page file and the record of the updater's last
// notification. The counter is atomic because a page's download posts from background work, before
// the main loop has had a turn.
class AboutPageTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        fnd::RunLoop::setMainThread();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        fnd::FileManager::defaultManager().createDirectoryAtPath(caches(), fnd::Intermediates::Yes);
        local = caches() + "/about_en.html";
        fnd::writeFileAtomically(local, std::string_view(kOldPage));
        // Set after the write, since writing the file gives it a new date. FileManager counts from
        // the reference date while kLocalDate counts from 1970, hence the subtraction; modified()
        // adds the same interval back.
        fnd::FileManager::defaultManager().setModificationDate(
            local, kLocalDate - fnd::kTimeIntervalBetween1970AndReferenceDate);
        posted = fnd::ScopedObserver(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                kQVUpdaterSucceed, QVUpdater::object(), [this](const fnd::Notification& n) {
                    lastRemote = n.userInfo.get("Remote").asString();
                    lastLocal = n.userInfo.get("Local").asString();
                    ++notifications;
                }));
    }
    void TearDown() override
    {
        // Work still running could post to the observer, whose handler writes into this fixture,
        // so it has to finish before the observer and the test's home go.
        ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(30));
        posted.reset();
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        fnd::Bundle::main().setLanguage("");
        test::AppHomeTest::TearDown();
    }
    // Sends the peer an instruction and drops the answer. The call blocks, so the peer has taken
    // the instruction before the test goes on.
    void ask(const std::string& pathAndQuery)
    {
        fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url(pathAndQuery)), nullptr, nullptr);
    }
    // Gives the page requests the peer has recorded, in the order they came. No body, or one that
    // is not JSON, reads as an empty array.
    fnd::Value received()
    {
        std::optional<fnd::Data> body
            = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/received")), nullptr, nullptr);
        return body ? yajl_JSON(fnd::Value::data(*body)).value_or(fnd::Value::array()) : fnd::Value::array();
    }
    // The file's date in seconds since 1970, to compare with kLocalDate and parsed HTTP dates; 0
    // when the file has no attributes to read.
    double modified() const
    {
        auto attributes = fnd::FileManager::defaultManager().attributesOfItemAtPath(local);
        return attributes ? attributes->modificationDate + fnd::kTimeIntervalBetween1970AndReferenceDate : 0;
    }
    std::string content() const
    {
        const std::optional<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsAtPath(local);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    test::HttpPeer peer { "shell_peer.py" };
    std::string local;
    fnd::ScopedObserver posted;
    std::atomic<int> notifications { 0 };
    std::string lastRemote;
    std::string lastLocal;
};

// The shipped page describes what the selection's menu offers (copy, add note, share, translate) and promises no
// look-up, which no menu leads to.
TEST(ShippedAboutPage, NamesWhatTheSelectionMenuOffersAndNothingElse)
{
    std::ifstream in(test::sourceDir() + "/resources/bundle/en.lproj/about.htm", std::ios::binary);
    ASSERT_TRUE(in) << "the bundled about page";
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = page.find("select a passage");
    ASSERT_NE(from, std::string::npos);
    // Runs from the phrase to the end of its list item, so an offer named elsewhere on the page
    // does not count. The promises that must be missing are searched for in the whole page
    // instead.
    const std::string sentence = page.substr(from, page.find("</li>", from) - from);
    for (const char* offered : { "copy", "add a note", "share", "translate" })
        EXPECT_NE(sentence.find(offered), std::string::npos) << offered << " missing from: " << sentence;
    for (const char* missing : { "look it up", "look up", "dictionary" })
        EXPECT_EQ(page.find(missing), std::string::npos) << "the page promises " << missing;
}

// The shipped build names no publisher: its pages, in either language, promise neither a reply to feedback nor a
// newer page, and say that a message is kept rather than sent.
TEST(ShippedAboutPage, PromisesNoReplyAndNoNewerPageInEitherLanguage)
{
    struct Page {
        const char* language;
        std::vector<const char*> promises;
        const char* kept;
    };
    // Several Russian entries are word stems, such as \"издател\" and \"обновля\", so that the
    // word is found with whatever ending it takes. The search is by exact bytes and tells capitals
    // from small letters.
    const Page pages[] = {
        { "en", { "we will", "reply", "newer", "fetched", "publisher" }, "stays in the form" },
        { "ru", { "ответим", "ответ", "новее", "новая", "издател", "обновля" }, "остаётся в форме" },
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.language);
        std::ifstream in(test::sourceDir() + "/resources/bundle/" + p.language + ".lproj/about.htm", std::ios::binary);
        ASSERT_TRUE(in);
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(page.find(std::string("<html lang=\"") + p.language + "\""), std::string::npos);
        for (const char* promise : p.promises) EXPECT_EQ(page.find(promise), std::string::npos) << promise;
        EXPECT_NE(page.find(p.kept), std::string::npos);
    }
}

TEST(HttpDate, WritesAndReadsTheServersDates)
{
    EXPECT_EQ(QVUpdater::httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(QVUpdater::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    // The third one is the older RFC 850 form of the same moment; it is refused like the
    // incomplete and the overlong dates, since only the fixed-length form is read.
    for (const char* bad : { "", "Sun, 06 Nov 1994 08:49:37", "Sunday, 06-Nov-94 08:49:37 GMT",
             "Sun, 06 Xyz 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT trailing" })
        EXPECT_EQ(QVUpdater::parseHttpDate(bad), std::nullopt) << bad;
}

TEST_F(AboutPageTest, EachReplyLeavesThePageAsItSays)
{
    // The dated case carries this same date percent-encoded in its query, so the two have to be
    // changed together.
    const std::string lastModified = "Wed, 21 Oct 2026 07:28:00 GMT";
    struct Case {
        const char* name;
        std::string query;
        bool replaced;
        // The file's date afterwards: 0 for "now".
        double date;
    };
    const Case cases[] = {
        { "not modified", "/page?kind=304", false, kLocalDate },
        { "newer, dated", "/page?kind=200&modified=Wed%2C%2021%20Oct%202026%2007%3A28%3A00%20GMT", true,
            *QVUpdater::parseHttpDate(lastModified) },
        { "newer, undated", "/page?kind=200", true, 0 },
        { "empty", "/page?kind=empty", false, kLocalDate },
        { "too large to be the page", "/page?kind=big", false, kLocalDate },
    };
    const std::string remote = peer.url("/app/lumentra/about_en.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from the old page and date, because a case that replaces the page
        // leaves both changed for the next one.
        fnd::writeFileAtomically(local, std::string_view(kOldPage));
        fnd::FileManager::defaultManager().setModificationDate(
            local, kLocalDate - fnd::kTimeIntervalBetween1970AndReferenceDate);
        notifications = 0;
        ask(c.query);
        fnd::Clock::setVirtual();
        QVUpdater::downloadFileIfUpdated(local, remote);
        // Read before the real clock returns, so that it is on the same clock the updater ran
        // under.
        const double now = fnd::Date::now().timeIntervalSince1970();
        fnd::Clock::setReal();

        EXPECT_EQ(content(), c.replaced ? kNewPage : kOldPage);
        EXPECT_EQ(notifications, c.replaced ? 1 : 0);
        if (c.date == 0)
            EXPECT_NEAR(modified(), now, 1);
        else
            EXPECT_EQ(modified(), c.date);
        // Checked only after a replacement, since the strings keep the values of an earlier case
        // when nothing is posted.
        if (c.replaced) {
            EXPECT_EQ(lastRemote, remote);
            EXPECT_EQ(lastLocal, local);
        }
    }
    // Each request asked for the page only when newer than three hours before the file's date, by POST.
    const fnd::Value requests = received();
    // One request per case: a reply that leaves the page alone is not asked for again.
    ASSERT_EQ(requests.count(), std::size(cases));
    for (size_t i = 0; i < requests.count(); ++i) {
        const fnd::Value request = requests.at(i);
        EXPECT_EQ(request.get("path").asString(), "/app/lumentra/about_en.html");
        // The header is the same for all five requests, because each round put the file's date
        // back to kLocalDate before asking.
        EXPECT_EQ(request.get("headers").get("If-Modified-Since").asString(),
            QVUpdater::httpDate(kLocalDate - QVUpdater::kModificationSlack));
    }
    EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(QVUpdater::kLastAboutUpdate).isNull());
}

TEST_F(AboutPageTest, WithoutANetworkNothingIsAsked)
{
    sys::ReachabilityTarget::setTestFlags(0u);
    QVUpdater::downloadFileIfUpdated(local, peer.url("/app/lumentra/about_en.html"));
    EXPECT_EQ(received().count(), 0u);
    // The time of the last update stays unset too, so an attempt without a network does not count
    // as one.
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(QVUpdater::kLastAboutUpdate).isNull());
}

TEST_F(AboutPageTest, TheLanguageChoosesThePageFile)
{
    for (const auto& [language, file] :
        { std::pair { "en", "/about_en.html" }, std::pair { "ru", "/about_ru.html" } }) {
        fnd::Bundle::main().setLanguage(language);
        EXPECT_EQ(FaqController::localPagePath(), caches() + file);
        EXPECT_EQ(FaqController::remotePageURL("http://publisher.test/"),
            std::string("http://publisher.test/app/lumentra") + file);
    }
    EXPECT_EQ(FaqController::remotePageURL(""), "");
}

// Each language's page file starts as the bundle's page in that language.
TEST_F(AboutPageTest, AnOpenedPageIsSeededInTheLanguageOfItsFile)
{
    // With no publisher to ask, what the file holds afterwards can only be the seed.
    unsetenv("LUMENTRA_PUBLISHER_ADDRESS");
    for (const char* language : { "en", "ru" }) {
        SCOPED_TRACE(language);
        fnd::Bundle::main().setLanguage(language);
        // SetUp has already written an English page file, and its text has no lang attribute;
        // removing it makes the controller seed a new one.
        std::remove(FaqController::localPagePath().c_str());
        auto page = std::make_shared<FaqController>();
        page->view();
        const std::optional<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsAtPath(page->filePath());
        ASSERT_TRUE(bytes);
        const std::string seeded(bytes->begin(), bytes->end());
        EXPECT_NE(seeded.find(std::string("<html lang=\"") + language + "\""), std::string::npos);
    }
}

TEST_F(AboutPageTest, AnOpenedPageIsSeededAndReloadsOnTheMainThreadWhenANewerOneArrives)
{
    std::remove(local.c_str());
    setenv("LUMENTRA_PUBLISHER_ADDRESS", peer.url("").c_str(), 1);
    // The reply has to be chosen before the view is loaded, since loading it is what starts the
    // download.
    ask("/page?kind=200");
    auto page = std::make_shared<FaqController>();
    page->view();
    EXPECT_EQ(page->filePath(), local);
    EXPECT_NE(content().find("Lumentra"), std::string::npos);
    // Waits for the background work without turning the main loop, which is why the notification
    // has been counted while the reload has not yet happened.
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(30));
    EXPECT_EQ(notifications, 1);
    // The reload waits for the main loop's turn.
    EXPECT_EQ(page->reloadCount(), 0);
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(page->reloadCount(), 1);
    EXPECT_EQ(content(), kNewPage);
    unsetenv("LUMENTRA_PUBLISHER_ADDRESS");
}

TEST_F(AboutPageTest, APageClosedBeforeTheReplyIsNotTouchedByIt)
{
    setenv("LUMENTRA_PUBLISHER_ADDRESS", peer.url("").c_str(), 1);
    ask("/page?kind=held");
    auto page = std::make_shared<FaqController>();
    std::weak_ptr<FaqController> gone = page;
    page->view();
    // Drops the only strong reference while the peer still holds the reply back. That the weak
    // pointer has expired shows that neither the download nor the observer keeps the page alive.
    page.reset();
    EXPECT_TRUE(gone.expired());
    ask("/release");
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(30));
    // Gives whatever the reply queued for the main thread its turn, now that the page is gone. The
    // file is still replaced and the notification still posted.
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(content(), kNewPage);
    unsetenv("LUMENTRA_PUBLISHER_ADDRESS");
}

} // namespace
} // namespace lumentra
