// The web login view on a virtual X server (the suite runs under xvfb-run) with loopback pages: the callback
// caught among the redirects and never loaded, the PIN page, load failures; and its reading of callback URLs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/AppHome.h"
#include "foundation/URL.h"
#include "foundation/net/URLError.h"
#include "peers/HttpPeer.h"
#include "share/oauth/SHROAuthView.h"
#include "support/TestSupport.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "share/core/ShareText.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/Window.h"
#include "ui/testing/TestDriver.h"
#include "web/WebCookies.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

// Real time for WebKit's processes to start and answer; never reached when the code works.
constexpr double kPatience = 60;

// Stands in for the service that opened the view. Each delegate call appends one word to the list,
// so comparing the whole list checks both what was reported and that it was reported once.
class RecordingAuthorizer : public SHROAuthViewDelegate {
public:
    explicit RecordingAuthorizer(std::string callback)
        : callback(std::move(callback))
    {
    }
    std::string authorizeCallbackURL() const override { return callback; }
    void tokenAuthorizeView(SHROAuthView&, bool success,
        const std::optional<std::map<std::string, std::string>>& queryParams,
        const std::optional<fnd::Error>& error) override
    {
        // The list grows with each report, while the parameters and the error are overwritten, so
        // those two belong to the latest report.
        reports.push_back(success ? "success" : "failure");
        params = queryParams;
        lastError = error;
    }
    void tokenAuthorizeCancelledView(SHROAuthView&) override { reports.push_back("cancelled"); }

    std::string callback;
    std::vector<std::string> reports;
    std::optional<std::map<std::string, std::string>> params;
    std::optional<fnd::Error> lastError;
};

// Needed when one URL travels inside another's query: without it the callback's own ? and & would
// end the "to" parameter of the redirect address early.
std::string escaped(const std::string& text)
{
    return fnd::percentEscape(text);
}

class SHROAuthViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp before the driver exists, yet GoogleTest still runs TearDown. The
        // check of m_view there keeps the null driver from being used.
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        fnd::AppHome::setRoot(m_home.path());
        m_driver = std::make_unique<ui::TestDriver>(fnd::DeviceProfile());
        // The callback is the site root on a port of its own, where nothing answers: loading it would fail.
        m_callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
        m_authorizer = std::make_shared<RecordingAuthorizer>(m_callback);
    }
    void TearDown() override
    {
        unsetenv("LUMENTRA_TWITTER_API_ADDRESS");
        // The window must let go of the view while the driver that hands out the window is still
        // alive, so the driver is reset last.
        if (m_view) m_driver->window().setRootViewController(nullptr);
        m_view.reset();
        m_driver.reset();
    }

    // Replaces the view of an earlier call, so a test may open several pages in turn. The
    // authorizer has to be set up beforehand, because the view is created with whatever
    // m_authorizer holds now.
    void open(const std::string& url)
    {
        m_view = SHROAuthView::create(url, m_authorizer);
        m_driver->window().setRootViewController(m_view);
        m_driver->runPending();
    }
    // Call it only after open(). It asks for the spinner's rest as well as the web view's, so the
    // view has had its say about the end of the load. A spinner that doesn't exist yet counts as
    // not loaded.
    bool loaded() const
    {
        return !m_view->webView().isLoading() && m_view->spinner() && !m_view->spinner()->isAnimating();
    }

    test::TempDir m_home;
    std::unique_ptr<ui::TestDriver> m_driver;
    std::string m_callback;
    std::shared_ptr<RecordingAuthorizer> m_authorizer;
    std::shared_ptr<SHROAuthView> m_view;
};

} // namespace

TEST(SHROAuthViewCallbacks, MatchByContainmentAndNeverWhenEmpty)
{
    struct Row {
        const char* url;
        const char* callback;
        bool matches;
    };
    const Row rows[] = {
        { "http://127.0.0.1:5000?oauth_token=t", "http://127.0.0.1:5000", true },
        { "http://127.0.0.1:5000/more/path?oauth_token=t", "http://127.0.0.1:5000", true },
        { "https://api.example.org/oauth/authorize?oauth_token=t", "http://127.0.0.1:5000", false },
        // Every page holds the empty text: no callback at all, rather than the login page itself.
        { "https://api.example.org/oauth/authorize?oauth_token=t", "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.url) + " / " + row.callback);
        EXPECT_EQ(SHROAuthView::leadsToCallback(row.url, row.callback), row.matches);
    }
}

TEST(SHROAuthViewCallbacks, QueryPairsSkipPiecesThatAreNoPair)
{
    using Params = std::map<std::string, std::string>;
    struct Row {
        const char* url;
        std::optional<Params> params;
    };
    // A piece counts only if splitting it at = gives exactly two parts: "junk" gives one and
    // "a=1=2" three, so both are dropped, while "b=" stays with an empty value. A bare ? yields an
    // empty map, and no ? at all yields no map.
    const Row rows[] = {
        { "http://h/cb?oauth_token=t&junk&oauth_verifier=v",
            Params { { "oauth_token", "t" }, { "oauth_verifier", "v" } } },
        { "http://h/cb?a=1=2&b=&c=3", Params { { "b", "" }, { "c", "3" } } },
        { "http://h/cb?", Params {} },
        { "http://h/cb", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(SHROAuthView::callbackQueryParams(row.url), row.params);
    }
}

TEST_F(SHROAuthViewTest, CatchesTheRedirectToTheCallbackAndNeverLoadsIt)
{
    test::HttpPeer peer;
    // The token holds an escaped plus sign to show that values are handed on undecoded, and "junk"
    // shows that a piece without = does no harm on the real path either.
    const std::string callback = m_callback + "/extra/path?oauth_token=t%2B1&junk&oauth_verifier=v";
    // Escaping turns the callback's %2B into %252B. The peer's decoding of its query takes off
    // that one layer, so the redirect carries t%2B1 again.
    open(peer.url("/redirect?status=302&to=" + escaped(callback)));
    ASSERT_TRUE(m_driver->runUntil([&] { return !m_authorizer->reports.empty(); }, kPatience));
    // Whatever the view goes on doing, it reports no more: a load of the callback would fail here.
    m_driver->runUntil([&] { return !m_view->webView().isLoading(); }, kPatience);
    m_driver->runPending();
    EXPECT_EQ(m_authorizer->reports, std::vector<std::string> { "success" });
    EXPECT_EQ(m_authorizer->params,
        (std::map<std::string, std::string> { { "oauth_token", "t%2B1" }, { "oauth_verifier", "v" } }));
    // The view drops its delegate once it has reported, which is what keeps a later load event
    // from becoming a second report.
    EXPECT_EQ(m_view->delegate(), nullptr);
    ASSERT_TRUE(m_view->webView().request());
    // The request the view remembers is still not the callback, so the redirect was stopped before
    // it became the page's address.
    EXPECT_EQ(m_view->webView().request()->url().find(m_callback), std::string::npos);
}

TEST_F(SHROAuthViewTest, WithoutACallbackEveryPageLoads)
{
    test::HttpPeer peer("oauth_provider.py");
    // Changed before open(), so the view sees the empty text no matter how early it asks for the
    // callback.
    m_authorizer->callback = "";
    open(peer.url("/page"));
    ASSERT_TRUE(m_driver->runUntil([&] { return loaded(); }, kPatience));
    EXPECT_TRUE(m_authorizer->reports.empty());
    // Reading the body through a script proves that the page was really loaded and not merely left
    // unreported.
    EXPECT_EQ(m_view->webView().stringByEvaluatingJavaScriptFromString("document.body.textContent"), "Sign in");
}

TEST_F(SHROAuthViewTest, ThePinPageOfTheTwitterHostIsAFailure)
{
    test::HttpPeer peer("oauth_provider.py");
    struct Row {
        std::string apiAddress;
        std::vector<std::string> reports;
    };
    // The page is the same in each row and only the configured service address changes. The
    // failure therefore depends on the page's host matching that address, and an empty address
    // matches nothing.
    const Row rows[] = {
        { "http://127.0.0.1:" + std::to_string(peer.port()), { "failure" } },
        // The same page elsewhere is some other site's.
        { "https://api.example.org", {} },
        { "", {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.apiAddress);
        setenv("LUMENTRA_TWITTER_API_ADDRESS", row.apiAddress.c_str(), 1);
        // A new authorizer for each row, since the list of reports would otherwise carry the first
        // row's failure into the next two.
        m_authorizer = std::make_shared<RecordingAuthorizer>(m_callback);
        open(peer.url("/pin"));
        // Waiting for the load and not for a report lets the rows that expect silence use the same
        // steps. The list is compared only after the page had its chance to cause a report.
        ASSERT_TRUE(m_driver->runUntil([&] { return loaded(); }, kPatience));
        m_driver->runPending();
        EXPECT_EQ(m_authorizer->reports, row.reports);
        if (!row.reports.empty()) {
            ASSERT_TRUE(m_authorizer->lastError);
            // This error is the share code's own, unlike the URL loading domain a failed
            // connection brings.
            EXPECT_EQ(m_authorizer->lastError->domain(), "sharecore");
            EXPECT_EQ(m_authorizer->lastError->localizedDescription(), SHROAuthView::PinPageMessage);
        }
    }
}

TEST_F(SHROAuthViewTest, AFailedLoadIsReportedWithItsErrorAndStopsTheSpinner)
{
    // Nothing listens on the unused port, so the connection itself fails and no page is involved.
    open("http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/oauth/authorize");
    ASSERT_TRUE(m_driver->runUntil([&] { return !m_authorizer->reports.empty(); }, kPatience));
    EXPECT_EQ(m_authorizer->reports, std::vector<std::string> { "failure" });
    ASSERT_TRUE(m_authorizer->lastError);
    EXPECT_EQ(m_authorizer->lastError->domain(), fnd::NSURLErrorDomain);
    // Passes when the spinner is gone as well as when it stands still, because the report may
    // arrive in either state.
    EXPECT_FALSE(m_view->spinner() && m_view->spinner()->isAnimating());
}

// Starting a new load ends the old one with an error of its own. That error must not reach the
// delegate as a failed login.
TEST_F(SHROAuthViewTest, ALoadCutShortByANewerOneReportsNothing)
{
    test::HttpPeer slow;
    test::HttpPeer pages("oauth_provider.py");
    open(slow.url("/trickle?bytes=50&every=0.1"));
    // The second request has to go out while the first is still under way, and the running spinner
    // is the sign of that.
    ASSERT_TRUE(m_driver->runUntil([&] { return m_view->spinner() && m_view->spinner()->isAnimating(); }, kPatience));
    m_view->webView().loadRequest(fnd::URLRequest(pages.url("/page")));
    // The address is checked along with loaded(), so that the end of the first load can't be taken
    // for the end of the second.
    ASSERT_TRUE(m_driver->runUntil(
        [&] { return loaded() && m_view->webView().request()->url() == pages.url("/page"); }, kPatience));
    m_driver->runPending();
    EXPECT_TRUE(m_authorizer->reports.empty());
}

TEST_F(SHROAuthViewTest, CancelTellsTheDelegateAndHidesTheView)
{
    test::HttpPeer peer("oauth_provider.py");
    open(peer.url("/page"));
    int hidden = 0;
    // The first action is the one the view calls to be put away. Counting the calls shows that it
    // is asked for once.
    m_view->setPresenterActions([&] { ++hidden; }, nullptr);
    ASSERT_TRUE(m_view->navigationItem().leftBarButtonItem());
    EXPECT_EQ(m_view->navigationItem().leftBarButtonItem()->title(), "Cancel");
    EXPECT_EQ(m_view->title(), SHRLocalizedText("Login")) << "every login sheet bears a title";
    // Pressed without waiting for the page, so the load may still be running and its end comes
    // after the cancellation.
    m_view->navigationItem().leftBarButtonItem()->perform();
    EXPECT_EQ(m_authorizer->reports, std::vector<std::string> { "cancelled" });
    EXPECT_EQ(hidden, 1);
    // Nothing more reaches the delegate once it heard the end.
    ASSERT_TRUE(m_driver->runUntil([&] { return loaded(); }, kPatience));
    EXPECT_EQ(m_authorizer->reports, std::vector<std::string> { "cancelled" });
}

// A reload in the same web view shows whether the cookie is still sent, which proves that the
// deletion reaches pages already open and not only new views.
TEST_F(SHROAuthViewTest, ForgettingASitesCookiesEndsItsSessionForTheRunningPages)
{
    test::HttpPeer peer;
    open(peer.url("/cookie"));
    auto pageText
        = [&] { return m_view->webView().stringByEvaluatingJavaScriptFromString("document.body.textContent"); };
    ASSERT_TRUE(m_driver->runUntil([&] { return loaded(); }, kPatience));
    // The first visit can only receive the cookie. It takes a second request to send it back and
    // have the peer print it in the page.
    m_view->webView().reload();
    ASSERT_TRUE(
        m_driver->runUntil([&] { return loaded() && pageText().find("visit=1") != std::string::npos; }, kPatience))
        << pageText();

    // The address has another path than the page that set the cookie, so the deletion must go by
    // the site and not by the exact URL.
    web::deleteCookiesForURL(peer.url("/oauth/authorize"));
    m_view->webView().reload();
    ASSERT_TRUE(
        m_driver->runUntil([&] { return loaded() && pageText().find("cookie:") != std::string::npos; }, kPatience));
    EXPECT_EQ(pageText().find("visit=1"), std::string::npos) << pageText();
}
