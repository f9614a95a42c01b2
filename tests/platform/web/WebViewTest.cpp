// The web view drawing real pages with WebKit under a virtual X server (the suite runs under xvfb-run), and
// blank without a display.
#include "web/WebView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/URLConnection.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/net/URLError.h"
#include "host/Host.h"
#include "peers/HttpPeer.h"
#include "support/TestSupport.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

using web::NavigationType;
using web::WebView;

// Real time for WebKit's processes to start and answer; never reached when the code works.
constexpr double kPatience = 60;

// What the delegate heard, in order: "should <url> <type>", "start", "finish", "fail <domain> <code>".
class RecordingDelegate : public web::WebViewDelegate {
public:
    std::vector<std::string> events;
    bool allow = true;
    // Evaluated inside webViewDidFinishLoad, as a login view reads its page there.
    std::string scriptOnFinish;
    std::string scriptAnswer;

    bool webViewShouldStartLoadWithRequest(WebView&, const fnd::URLRequest& request, NavigationType type) override
    {
        events.push_back("should " + request.url() + " " + std::to_string(int(type)));
        return allow;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView& view) override
    {
        if (!scriptOnFinish.empty()) scriptAnswer = view.stringByEvaluatingJavaScriptFromString(scriptOnFinish);
        events.push_back("finish");
    }
    void webViewDidFailLoadWithError(WebView&, const fnd::Error& error) override
    {
        events.push_back("fail " + error.domain() + " " + std::to_string(error.code()));
    }
    int count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }
};

// A page of the home with blocks of plain colour at known places: a red band across the top, a blue link lower
// down to a fragment of a second page, a link of a scheme no page loads, and a text field.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>About Lumentra</title>
<style>body{margin:0;background:#fff;font-family:sans-serif}
#band{height:60px;background:#d00000}
a{display:block;height:60px;margin-top:20px}
#next{background:#0000d0;color:#fff}#custom{background:#00a000;color:#fff}</style></head>
<body><div id="band"></div>
<a id="next" href="second.html#part2">Next</a>
<a id="custom" href="fbconnect://x">Custom</a>
<input id="field" style="display:block;margin-top:20px;height:40px;width:300px">
<p>Lumentra reads books.</p></body></html>)";

constexpr const char* kSecond = R"(<!DOCTYPE html><html><head><title>Second</title></head>
<body><div style="height:3000px"></div><h2 id="part2">Part two</h2></body></html>)";

class WebViewTest : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        if (!WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        fnd::AppHome::setRoot(m_home.path());
        test::writeFile(m_home.file("about.htm"), kPage);
        test::writeFile(m_home.file("second.html"), kSecond);
        fnd::DeviceProfile profile;
        profile.scale = GetParam();
        m_driver = std::make_unique<ui::TestDriver>(profile);
        m_view = std::make_shared<WebView>(gfx::Rect(0, 20, 320, 460));
        m_view->setDelegate(&m_delegate);
        m_driver->window().addSubview(m_view);
        m_driver->runPending();
    }
    void TearDown() override
    {
        if (m_view) {
            m_view->setDelegate(nullptr);
            m_view->removeFromSuperview();
        }
        m_view.reset();
        m_driver.reset();
    }

    std::string url(const std::string& name) const { return "file://" + m_home.file(name); }

    // Loads a page of the home and waits until its pixels are in the window.
    void open(const std::string& name)
    {
        m_view->loadRequest(fnd::URLRequest(url(name)));
        ASSERT_TRUE(m_driver->runUntil(
            [&] { return m_delegate.count("finish") > 0 && m_view->framesReceived() > 0 && shows(kRed, 100, 40); },
            kPatience))
            << testing::PrintToString(m_delegate.events);
    }

    using RGBA = std::array<uint8_t, 4>;
    static constexpr RGBA kRed { 0xd0, 0, 0, 255 };
    static constexpr RGBA kBlue { 0, 0, 0xd0, 255 };
    static constexpr RGBA kGreen { 0, 0xa0, 0, 255 };
    bool shows(RGBA colour, double x, double y) const { return m_driver->pixelAt({ x, y }) == colour; }

    test::TempDir m_home;
    std::unique_ptr<ui::TestDriver> m_driver;
    std::shared_ptr<WebView> m_view;
    RecordingDelegate m_delegate;
};

TEST_P(WebViewTest, DrawsASelfContainedPageWhereTheViewLies)
{
    open("about.htm");
    const std::string png = test::artifactsDir() + "/web-view-about-" + std::to_string(int(GetParam())) + "x.png";
    EXPECT_TRUE(m_driver->snapshot(png));
    // The band fills the top of the view (which starts under the status bar), the links lie below it.
    EXPECT_TRUE(shows(kRed, 10, 21));
    EXPECT_TRUE(shows(kRed, 310, 79));
    EXPECT_FALSE(shows(kRed, 160, 81));
    EXPECT_TRUE(shows(kBlue, 160, 130));
    EXPECT_TRUE(shows(kGreen, 160, 210));
    EXPECT_EQ(m_delegate.events, (std::vector<std::string> { "should " + url("about.htm") + " 5", "start", "finish" }));
}

TEST_P(WebViewTest, ATappedLinkAsksTheDelegateWithItsFragmentAndLoadsWhenAllowed)
{
    open("about.htm");
    m_delegate.events.clear();
    m_driver->tap({ 160, 130 });
    const std::string next = url("second.html") + "#part2";
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience))
        << testing::PrintToString(m_delegate.events);
    EXPECT_EQ(m_delegate.events, (std::vector<std::string> { "should " + next + " 0", "start", "finish" }));
    ASSERT_TRUE(m_view->request());
    EXPECT_EQ(m_view->request()->url(), next);
    EXPECT_EQ(m_view->stringByEvaluatingJavaScriptFromString("document.title"), "Second");
}

TEST_P(WebViewTest, ARefusedLinkIsNotLoaded)
{
    open("about.htm");
    m_delegate.events.clear();
    m_delegate.allow = false;
    m_driver->tap({ 160, 130 });
    ASSERT_TRUE(m_driver->runUntil([&] { return !m_delegate.events.empty(); }, kPatience));
    // A load the refused one would have started comes before the next load's question.
    m_delegate.allow = true;
    m_view->loadRequest(fnd::URLRequest(url("about.htm")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience));
    EXPECT_EQ(m_delegate.events.at(0), "should " + url("second.html") + "#part2 0");
    EXPECT_EQ(m_delegate.events.at(1), "should " + url("about.htm") + " 5");
}

TEST_P(WebViewTest, ACustomSchemeIsReportedAndNeverLoadedEvenWhenAllowed)
{
    open("about.htm");
    m_delegate.events.clear();
    m_driver->tap({ 160, 210 });
    ASSERT_TRUE(m_driver->runUntil([&] { return !m_delegate.events.empty(); }, kPatience));
    EXPECT_EQ(m_delegate.events.front(), "should fbconnect://x 0");
    // Whatever the custom address would have started shows before the next load's question.
    m_view->loadRequest(fnd::URLRequest(url("second.html")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience));
    EXPECT_EQ(m_delegate.events,
        (std::vector<std::string> {
            "should fbconnect://x 0", "should " + url("second.html") + " 5", "start", "finish" }));
}

TEST_P(WebViewTest, AMissingFileFailsWithTheFileDoesNotExistCode)
{
    m_view->loadRequest(fnd::URLRequest(url("missing.html")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("fail NSURLErrorDomain -1100") > 0; }, kPatience))
        << testing::PrintToString(m_delegate.events);
    // Whatever a failure brings (an error page of its own) reaches the delegate before the next load.
    m_view->loadRequest(fnd::URLRequest(url("second.html")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience));
    EXPECT_EQ(m_delegate.events,
        (std::vector<std::string> { "should " + url("missing.html") + " 5", "start", "fail NSURLErrorDomain -1100",
            "should " + url("second.html") + " 5", "start", "finish" }));
}

TEST_P(WebViewTest, ScriptsAnswerAsText)
{
    EXPECT_EQ(m_view->pageTitle(), "") << "no page yet";
    m_delegate.scriptOnFinish = "document.title";
    open("about.htm");
    EXPECT_EQ(m_delegate.scriptAnswer, "About Lumentra");
    EXPECT_EQ(m_view->pageTitle(), "About Lumentra");
    const struct {
        const char* script;
        const char* answer;
    } cases[] = {
        { "document.title", "About Lumentra" },
        { "document.getElementById('next').innerHTML", "Next" },
        { "document.getElementById('oauth_pin')", "" },
        { "undefined", "" },
        { "1 + 2", "3" },
        { "throw new Error('no')", "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        EXPECT_EQ(m_view->stringByEvaluatingJavaScriptFromString(row.script), row.answer);
    }
}

TEST_P(WebViewTest, ANewerLoadCancelsTheOneUnderWay)
{
    m_view->loadRequest(fnd::URLRequest(url("about.htm")));
    m_view->loadRequest(fnd::URLRequest(url("second.html")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience))
        << testing::PrintToString(m_delegate.events);
    EXPECT_EQ(m_view->stringByEvaluatingJavaScriptFromString("document.title"), "Second");
    // The first was replaced before it started: only the second starts and finishes.
    EXPECT_EQ(m_delegate.events,
        (std::vector<std::string> {
            "should " + url("about.htm") + " 5", "should " + url("second.html") + " 5", "start", "finish" }));
}

TEST_P(WebViewTest, AServersRedirectAsksTheDelegateAgainWithItsFragment)
{
    test::HttpPeer peer;
    const std::string first = peer.url("/redirect?status=302&to=%2Fstatus%3Fcode%3D200%23part");
    m_view->loadRequest(fnd::URLRequest(first));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience))
        << testing::PrintToString(m_delegate.events);
    EXPECT_EQ(m_delegate.events,
        (std::vector<std::string> {
            "should " + first + " 5", "start", "should " + peer.url("/status?code=200#part") + " 5", "finish" }));
    EXPECT_EQ(m_view->request()->url(), peer.url("/status?code=200#part"));
}

TEST_P(WebViewTest, ARequestAfterItsURLsCookiesWereDeletedCarriesNone)
{
    test::HttpPeer peer;
    // The page's text: the Cookie field the peer received, after "cookie:".
    auto visit = [&] {
        const int finished = m_delegate.count("finish");
        m_view->loadRequest(fnd::URLRequest(peer.url("/cookie")));
        EXPECT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > finished; }, kPatience))
            << testing::PrintToString(m_delegate.events);
        return m_view->stringByEvaluatingJavaScriptFromString("document.body.textContent");
    };
    // The same through URL loading, which keeps its cookies apart from the pages'.
    auto load = [&] {
        std::optional<fnd::Data> body
            = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url("/cookie")), nullptr, nullptr);
        return body ? std::string(body->begin(), body->end()) : "failed";
    };
    auto& storage = fnd::HTTPCookieStorage::sharedHTTPCookieStorage();
    storage.setCookie({ "loading", "1", "127.0.0.1", "/", false, true, {} });
    storage.setCookie({ "elsewhere", "1", "example.org", "/", false, false, {} });
    EXPECT_EQ(visit(), "cookie:");
    EXPECT_EQ(visit(), "cookie:visit=1") << "the page's cookie is kept";
    // The cookies on the disk hold the sites' logins: the user's alone, in a folder of the user's alone.
    struct stat info {};
    const std::string store = fnd::AppHome::libraryPath() + "/WebKit";
    ASSERT_EQ(::stat((store + "/cookies.sqlite").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(store.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(load(), "cookie:loading=1");
    EXPECT_EQ(load(), "cookie:loading=1; visit=1") << "the reply's cookie is kept";
    EXPECT_TRUE(WebView::deleteCookiesForURL(peer.url("/")));
    EXPECT_EQ(visit(), "cookie:");
    EXPECT_EQ(load(), "cookie:") << "nor does URL loading send a cookie of the logged-out site";
    storage.deleteCookie({ "visit", "", "127.0.0.1", "/", false, true, {} });
    ASSERT_EQ(storage.cookies().size(), 1u) << "the URL loading's cookie for the address went too";
    EXPECT_EQ(storage.cookies()[0].name, "elsewhere");
    storage.deleteAllCookies();
    EXPECT_TRUE(WebView::deleteCookiesForURL("http://127.0.0.2/")) << "a URL without cookies";
}

TEST_P(WebViewTest, StoppingALoadUnderWayFailsItAsCancelled)
{
    test::HttpPeer peer;
    m_view->loadRequest(fnd::URLRequest(peer.url("/hold/page/about.htm?file=" + m_home.file("about.htm"))));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("start") > 0; }, kPatience));
    EXPECT_TRUE(m_view->isLoading());
    m_view->stopLoading();
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.events.size() >= 3; }, kPatience));
    EXPECT_EQ(m_delegate.events.at(2), "fail NSURLErrorDomain -999");
    EXPECT_EQ(m_delegate.count("finish"), 0);
    // The held reply is let go, through the view itself.
    m_view->loadRequest(fnd::URLRequest(peer.url("/release?key=page")));
    EXPECT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 0; }, kPatience));
}

TEST_P(WebViewTest, APageWiderThanTheViewShrinksToItsWidthWhenAskedTo)
{
    // A block twice the view's width: shrunk to fit, it is half as tall too.
    test::writeFile(m_home.file("wide.html"),
        "<html><body style='margin:0;background:#fff'>"
        "<div style='width:640px;height:100px;background:#00a000'></div></body></html>");
    for (const bool scales : { false, true }) {
        SCOPED_TRACE(scales ? "scaled" : "as laid out");
        m_delegate.events.clear();
        m_view->setScalesPageToFit(scales);
        m_view->loadRequest(fnd::URLRequest(url("wide.html")));
        ASSERT_TRUE(m_driver->runUntil(
            [&] { return m_delegate.count("finish") > 0 && m_view->framesReceived() > 0 && shows(kGreen, 160, 30); },
            kPatience));
        ASSERT_TRUE(m_driver->runUntil([&] { return shows(kGreen, 160, 100) != scales; }, kPatience));
        EXPECT_EQ(m_view->stringByEvaluatingJavaScriptFromString("document.documentElement.scrollWidth > innerWidth"),
            scales ? "false" : "true");
    }
}

TEST_P(WebViewTest, ADragScrollsThePageWithTheFinger)
{
    open("about.htm");
    m_view->loadRequest(fnd::URLRequest(url("second.html")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") > 1; }, kPatience));
    m_driver->drag({ 160, 400 }, { 160, 200 });
    // The finger's whole way, point for point (a page pixel a point).
    const auto scrolled
        = [&] { return std::atof(m_view->stringByEvaluatingJavaScriptFromString("window.scrollY").c_str()); };
    ASSERT_TRUE(m_driver->runUntil([&] { return scrolled() == 200; }, kPatience)) << scrolled();

    m_view->scrollRectToVisible(gfx::Rect(0, 0, 1, 1));
    EXPECT_TRUE(m_driver->runUntil(
        [&] { return m_view->stringByEvaluatingJavaScriptFromString("window.scrollY") == "0"; }, kPatience));
}

TEST_P(WebViewTest, TypedTextReachesTheFieldATapFocused)
{
    open("about.htm");
    m_driver->tap({ 160, 280 });
    ASSERT_TRUE(m_driver->runUntil(
        [&] { return m_view->stringByEvaluatingJavaScriptFromString("document.activeElement.id") == "field"; },
        kPatience));
    EXPECT_TRUE(m_view->isFirstResponder());
    EXPECT_TRUE(m_driver->typeText("ab\u00e9c"));
    EXPECT_TRUE(m_driver->pressBackspace());
    const auto value
        = [&] { return m_view->stringByEvaluatingJavaScriptFromString("document.getElementById('field').value"); };
    EXPECT_TRUE(m_driver->runUntil([&] { return value() == "ab\u00e9"; }, kPatience)) << value();
}

TEST_P(WebViewTest, ThePhonesKeyboardPanelShowsWhileAFieldHasTheFocus)
{
    open("about.htm");
    int shown = 0;
    int hidden = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto showing = center.addObserver(ui::UIKeyboardWillShowNotification, [&](const fnd::Notification&) { ++shown; });
    const auto hiding = center.addObserver(ui::UIKeyboardWillHideNotification, [&](const fnd::Notification&) { ++hidden; });
    // The red band is no field: the view takes the finger, the keyboard stays away.
    m_driver->tap({ 160, 40 });
    m_driver->runPending();
    EXPECT_TRUE(m_view->isFirstResponder());
    EXPECT_EQ(m_driver->window().keyboardFrame(), gfx::Rect());
    m_driver->tap({ 160, 280 });
    EXPECT_TRUE(m_driver->runUntil([&] { return !m_driver->window().keyboardFrame().isEmpty(); }, kPatience));
    m_driver->runPending();
    EXPECT_EQ(shown, 1);
    m_view->stringByEvaluatingJavaScriptFromString("document.activeElement.blur()");
    EXPECT_TRUE(m_driver->runUntil([&] { return m_driver->window().keyboardFrame().isEmpty(); }, kPatience));
    m_driver->runPending();
    EXPECT_EQ(hidden, 1);
    center.removeObserver(showing);
    center.removeObserver(hiding);
}

// A shown page with nothing to do leaves the main loop asleep: its turns over a stretch of real time are counted,
// not timed. A loop that polled GLib's context would turn about a hundred times a second.
TEST_P(WebViewTest, AnIdlePageLeavesTheMainLoopAsleep)
{
    open("about.htm");
    // What the load leaves behind (the last frames, the web process settling) is seen to first.
    m_driver->runUntil([] { return false; }, 1);
    int turns = 0;
    fnd::RunLoop& loop = fnd::RunLoop::main();
    const uint64_t observer = loop.addTurnObserver([&] { ++turns; });
    constexpr double kSeconds = 2;
    m_driver->runUntil([] { return false; }, kSeconds);
    loop.removeTurnObserver(observer);
    std::printf("main-loop turns per second with an idle page: %.1f\n", turns / kSeconds);
    EXPECT_LE(turns, 4 * kSeconds);
    // The page still answers at once.
    EXPECT_EQ(m_view->stringByEvaluatingJavaScriptFromString("document.title"), "About Lumentra");
}

// Work that comes from the page while the main loop waits wakes it: a script's timer that navigates, and the load
// it starts, reach the delegate. Nothing else turns the loop (its waits end only to ask the predicate).
TEST_P(WebViewTest, APagesTimerAndTheLoadItStartsWakeTheWaitingLoop)
{
    test::writeFile(m_home.file("timer.html"), R"(<!DOCTYPE html><html><head><title>Timer</title></head><body>
<script>setTimeout(function() { location.href = 'second.html'; }, 300);</script></body></html>)");
    m_view->loadRequest(fnd::URLRequest(url("timer.html")));
    ASSERT_TRUE(m_driver->runUntil([&] { return m_delegate.count("finish") == 2; }, kPatience))
        << testing::PrintToString(m_delegate.events);
    EXPECT_EQ(m_delegate.events,
        (std::vector<std::string> { "should " + url("timer.html") + " 5", "start", "finish",
            "should " + url("second.html") + " 5", "start", "finish" }));
    EXPECT_EQ(m_view->stringByEvaluatingJavaScriptFromString("document.title"), "Second");
}

// The same on a real window: the host waits on its events and on the main loop's wake-ups only, so what a page
// sends comes through the poller's wake-ups, and an idle page leaves the host's wait alone.
TEST_P(WebViewTest, UnderTheWindowHostAPagesWorkWakesItsWaitAndAnIdlePageDoesNot)
{
    std::string error;
    auto host = host::Host::create(m_driver->windowRef(), "Lumentra web test", &error);
    ASSERT_TRUE(host) << error;
    using Clock = std::chrono::steady_clock;
    const auto runFor = [&](double seconds, const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && Clock::now() < end)
            host->runOnce(std::chrono::duration<double>(end - Clock::now()).count());
        return done();
    };
    test::writeFile(m_home.file("timer.html"), R"(<!DOCTYPE html><html><head><title>Timer</title></head><body>
<script>setTimeout(function() { location.href = 'about.htm'; }, 300);</script></body></html>)");
    m_view->loadRequest(fnd::URLRequest(url("timer.html")));
    ASSERT_TRUE(runFor(kPatience, [&] { return m_delegate.count("finish") == 2 && shows(kRed, 100, 40); }))
        << testing::PrintToString(m_delegate.events);
    runFor(1, [] { return false; });
    int turns = 0;
    fnd::RunLoop& loop = fnd::RunLoop::main();
    const uint64_t observer = loop.addTurnObserver([&] { ++turns; });
    constexpr double kSeconds = 2;
    runFor(kSeconds, [] { return false; });
    loop.removeTurnObserver(observer);
    EXPECT_LE(turns, 4 * kSeconds);
    m_delegate.events.clear();
    m_driver->tap({ 160, 130 });
    EXPECT_TRUE(runFor(kPatience, [&] { return m_delegate.count("finish") > 0; }))
        << testing::PrintToString(m_delegate.events);
}

INSTANTIATE_TEST_SUITE_P(Scales, WebViewTest, ::testing::Values(1.0, 2.0),
    [](const testing::TestParamInfo<double>& info) { return "Scale" + std::to_string(int(info.param)); });

// Without a display the view is blank and says so once; its requests are still kept.
TEST(WebViewWithoutDisplay, StaysBlankKeepsItsRequestAndSaysSoOnce)
{
    if (std::getenv("LUMENTRA_WEB_TEST_CHILD")) {
        ASSERT_FALSE(WebView::canShowPages());
        auto first = std::make_shared<WebView>(gfx::Rect(0, 0, 100, 100));
        auto second = std::make_shared<WebView>(gfx::Rect(0, 0, 100, 100));
        RecordingDelegate delegate;
        first->setDelegate(&delegate);
        EXPECT_FALSE(first->request());
        first->loadRequest(fnd::URLRequest("file:///nowhere/about.htm"));
        ASSERT_TRUE(first->request());
        EXPECT_EQ(first->request()->url(), "file:///nowhere/about.htm");
        EXPECT_EQ(first->stringByEvaluatingJavaScriptFromString("document.title"), "");
        EXPECT_FALSE(first->isLoading());
        EXPECT_EQ(first->framesReceived(), 0u);
        EXPECT_TRUE(delegate.events.empty());
        return;
    }
    std::string output;
    const int status = test::run("env -u DISPLAY -u WAYLAND_DISPLAY LUMENTRA_WEB_TEST_CHILD=1 LUMENTRA_LOG=warning "
                                 "/proc/"
            + std::to_string(getpid()) + "/exe --gtest_filter=WebViewWithoutDisplay.* 2>&1",
        &output);
    EXPECT_EQ(status, 0) << output;
    size_t said = 0;
    for (size_t at = output.find("no display"); at != std::string::npos; at = output.find("no display", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << output;
}

} // namespace
} // namespace lumentra
