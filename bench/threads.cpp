// The threads alive through one session, as a reader meets it on a phone: a book opened in the reading screen and
// paged through (with the analytics session recording each page), the store's catalog refreshed from the loopback
// store peer with 30 items and each item's thumbnail loaded as the store's rows ask for it, a passage sent to
// Facebook (an upload to the loopback Graph peer), Facebook's dialog shown in a web view (the login page's road)
// when a display is there, and everything closed. The census is taken at every turn of the main loop: the
// program's own threads by their names (Thread::liveThreads) and the other threads of the process, those the
// libraries started, by the names the system keeps. Prints one JSON object: the peak count of threads besides the
// main one, the phase it was reached in, the threads alive then (ours and the libraries' apart), every name seen
// in the session, and what is left once everything is closed and the background work has ended.
//
//   bench_threads BOOK   (LUMENTRA_SOURCE_DIR for the peers; run by bench/threads.sh, under xvfb-run)
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/opening/BookOpening.h"
#include "app/stage/ReadingScreenStage.h"
#include "app/stage/Startup.h"
#include "engine/pager/epubPager.h"
#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/core/SHRConfiguration.h"
#include "share/ui/SHRSharer.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/Facebook.h"
#include "store/catalog/epubShopManager.h"
#include "store/catalog/epubShopMerchandise.h"
#include "telemetry/beacon/BeaconSession.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

constexpr int kPages = 10;
constexpr int kThumbnails = 30;

struct Seen {
    std::string name;
    pid_t id;
};

// The threads the libraries started, as Thread lists them.
std::vector<Seen> libraryThreads()
{
    std::vector<Seen> threads;
    for (const fnd::Thread::Record& record : fnd::Thread::libraryThreads()) threads.push_back({ record.name, record.id });
    return threads;
}

class Census {
public:
    void phase(const char* name) { m_phase = name; }

    void take()
    {
        std::vector<Seen> own;
        for (const fnd::Thread::Record& record : fnd::Thread::liveThreads()) own.push_back({ record.name, record.id });
        const std::vector<Seen> library = libraryThreads();
        for (const Seen& s : own) m_ownSeen.insert(s.name);
        for (const Seen& s : library) m_librarySeen.insert(s.name);
        const size_t count = own.size() + library.size();
        if (count > m_peak) {
            m_peak = count;
            m_peakPhase = m_phase;
            m_ownAtPeak = own;
            m_libraryAtPeak = library;
        }
    }

    std::string json(size_t ownLeft, size_t libraryLeft) const
    {
        return fnd::format("{\"peak\": %zu, \"peak_phase\": \"%s\", \"own_at_peak\": %s, \"library_at_peak\": %s, "
                           "\"own_seen\": %s, \"library_seen\": %s, \"own_left_at_end\": %zu, "
                           "\"library_left_at_end\": %zu}",
            m_peak, m_peakPhase.c_str(), names(m_ownAtPeak).c_str(), names(m_libraryAtPeak).c_str(),
            names(m_ownSeen).c_str(), names(m_librarySeen).c_str(), ownLeft, libraryLeft);
    }

private:
    static std::string quoted(const std::string& text)
    {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += (unsigned char)c < 0x20 ? '?' : c;
        }
        return out + "\"";
    }
    // {"name": count, ...}, names sorted.
    static std::string names(const std::vector<Seen>& threads)
    {
        std::map<std::string, int> counts;
        for (const Seen& s : threads) ++counts[s.name];
        std::string out;
        for (const auto& [name, count] : counts)
            out += (out.empty() ? "" : ", ") + quoted(name) + ": " + std::to_string(count);
        return "{" + out + "}";
    }
    static std::string names(const std::set<std::string>& seen)
    {
        std::string out;
        for (const std::string& name : seen) out += (out.empty() ? "" : ", ") + quoted(name);
        return "[" + out + "]";
    }

    std::string m_phase = "start";
    size_t m_peak = 0;
    std::string m_peakPhase;
    std::vector<Seen> m_ownAtPeak, m_libraryAtPeak;
    std::set<std::string> m_ownSeen, m_librarySeen;
};

Census g_census;

// Turns the main loop until `done`, taking the census at every turn.
bool turnUntil(ui::TestDriver& driver, const std::function<bool()>& done, double seconds = 60)
{
    return driver.runUntil(
        [&] {
            g_census.take();
            return done();
        },
        seconds);
}

void advance(ui::TestDriver& driver, double seconds)
{
    for (double left = seconds; left > 0; left -= 0.03) {
        driver.advance(std::min(0.03, left));
        g_census.take();
    }
}

int fail(const char* what)
{
    std::fprintf(stderr, "bench_threads: %s\n", what);
    return 1;
}

std::string catalogReply(const test::HttpPeer& store)
{
    std::string items;
    for (int i = 0; i < kThumbnails; ++i)
        items += fnd::format("%s{\"id\": \"book-%d\", \"name\": \"Book %d\", \"description\": \"A book.\", "
                             "\"link\": \"%s\", \"author\": \"Author %d\", \"purchased\": false, \"price\": 1, "
                             "\"thumb_url\": \"%s\", \"categories\": [\"cat\"]}",
            i ? ", " : "", i, i, store.url(fnd::format("/page/book-%d", i)).c_str(), i,
            store.url(fnd::format("/picture/m%d?size=3000", i)).c_str());
    return "{\"categories\": [{\"id\": \"cat\", \"name\": \"Fiction\", \"sort_order\": 1, \"thumb_url\": \"\"}], "
           "\"merchandises\": ["
        + items + "]}";
}

int session(const std::string& book)
{
    std::unique_ptr<app::BookOpening> opening = app::BookOpening::prepare("bench_threads", "bench-threads", std::nullopt);
    if (!opening || !opening->open(book)) return fail("the book did not open");
    test::HttpPeer store("store_peer.py");
    test::HttpPeer graph("graph_peer.py");
    for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
        setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), graph.url("").c_str(), 1);

    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    g_census.take();

    // The book, paged, the analytics session counting the pages.
    g_census.phase("book");
    app::startUp();
    std::shared_ptr<BeaconSession> analytics = BeaconSession::createActiveBeaconSession("BENCH", "1.0");
    {
        app::ReadingScreenStage::Failure failure;
        std::unique_ptr<app::ReadingScreenStage> stage
            = app::ReadingScreenStage::show(driver, opening->bookCacheRef(), failure);
        if (!stage) return fail(failure.message.c_str());
        // Short waits, so that the census is taken while the book is laid out.
        for (int waits = 0; !stage->waitUntilLaidOut(0.05, failure); ++waits) {
            if (failure.kind != "time" || waits > 12000) return fail(failure.message.c_str());
            g_census.take();
        }
        g_census.phase("paging");
        EMEAGLBookView& view = stage->surface();
        for (int page = 0; page < kPages; ++page) {
            view.swipeLeft();
            driver.runPending();
            g_census.take();
            while (view.draggingInProgress()) {
                driver.advance(0.03);
                g_census.take();
            }
            analytics->recordEvent("page");
        }
        g_census.phase("closing the book");
    }
    advance(driver, 1);

    // The store: the catalog refreshed, then every item's thumbnail, as the rows ask for them.
    g_census.phase("store");
    {
        fnd::URLRequest post(store.url("/catalog?format=xml"));
        post.setHTTPMethod("POST");
        const std::string reply = catalogReply(store);
        post.setHTTPBody(fnd::Data(reply.begin(), reply.end()));
        fnd::HTTPURLResponse response;
        if (!fnd::URLConnection::sendSynchronousRequest(post, &response, nullptr) || response.statusCode() != 200)
            return fail("the store peer took no catalog");
        epubShopManager::Configuration configuration = epubShopManager::Configuration::fromBundle();
        configuration.storeAddress = store.url("");
        auto catalog = std::make_unique<epubShopManager>(configuration);
        if (!turnUntil(driver, [&] { return !catalog->isRefreshing(); }, 120)) return fail("no catalog refresh");
        int loaded = 0;
        fnd::ScopedObserver observer(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                kepubShopMerchandiseThumbLoaded, [&](const fnd::Notification&) { ++loaded; }));
        int asked = 0;
        for (const auto& [id, item] : catalog->merchandises()) {
            if (item->thumbURL().empty()) continue;
            item->thumb();
            ++asked;
        }
        if (asked < kThumbnails) return fail("the catalog has fewer items than were served");
        if (!turnUntil(driver, [&] { return loaded >= asked; }, 120)) return fail("the thumbnails did not load");
        g_census.phase("closing the store");
        catalog.reset();
    }
    advance(driver, 1);

    // A passage sent to Facebook, then Facebook's dialog in a web view.
    g_census.phase("share");
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
    fnd::UserDefaults::standard().setObject(fnd::Value("T0K3N"), SHRFacebook::kAccessTokenKey);
    fnd::UserDefaults::standard().setObject(
        fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate + 3600), SHRFacebook::kExpiryDateKey);
    {
        int finished = 0;
        fnd::ScopedObserver observer(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                SHRSendDidFinishNotification, [&](const fnd::Notification&) { ++finished; }));
        auto sharer = std::make_shared<QVSHRFacebook>();
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("All happy families are alike.")));
        if (!sharer->isAuthorized()) return fail("the sharer is not authorized");
        sharer->send();
        if (!turnUntil(driver, [&] { return finished > 0; })) return fail("the passage was not sent");
        advance(driver, 2);
    }
    bool webShown = false;
    if (web::WebView::canShowPages()) {
        g_census.phase("web login");
        auto sharer = std::make_shared<QVSHRFacebook>();
        sharer->setItem(std::make_shared<SHRItem>(
            SHRItem::withURL(*fnd::URL::withString("http://lumentra.example.org/"), "A passage")));
        sharer->send();
        FBDialog& dialog = *SHRFacebook::facebook().fbDialog();
        advance(driver, 0.5);
        if (!turnUntil(driver, [&] { return dialog.webView()->framesReceived() > 0 && dialog.spinner()->isHidden(); }))
            return fail("the web page was not drawn");
        webShown = true;
        g_census.phase("closing the web view");
        dialog.cancel();
        advance(driver, 1);
    }

    g_census.phase("closed");
    analytics->saveSession();
    analytics.reset();
    advance(driver, 2);
    fnd::BackgroundWork::finish();
    driver.runPending();
    const size_t ownLeft = fnd::Thread::liveThreads().size();
    const size_t libraryLeft = libraryThreads().size();
    std::printf("{\"web_view\": %s, \"census\": %s}\n", webShown ? "true" : "false",
        g_census.json(ownLeft, libraryLeft).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    app::findBundleOfBuildTree();
    if (argc < 2) return fail("usage: bench_threads BOOK");
    return session(argv[1]);
}
