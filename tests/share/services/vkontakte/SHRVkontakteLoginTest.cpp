// VKontakte's login in the web view against the loopback service's pages, on a virtual X server: the form posted,
// the token, the user id and a day's expiry kept in the user defaults (read back with plistlib), the view gone;
// the denial, a redirect without the user id, a login origin that is not set up and the sheet's Cancel keep
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/Date.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/core/ShareText.h"
#include "share/services/vkontakte/SHRVkontakteOAuthView.h"
#include "support/TestSupport.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;
using lumentra::test::HttpPeer;

namespace {

// The upper limit for a wait. Each wait ends as soon as its condition holds, so a large value
// costs time only when a test fails.
constexpr double kPatience = 30;

// Counts the two ways the login reports back. They are kept apart because a closed sheet alone
// does not tell a finished login from a cancelled one.
struct Completion : SHRVkontakteOAuthViewDelegate {
    void authComplete() override { ++count; }
    void authCancelled() override { ++cancelled; }
    int count = 0;
    int cancelled = 0;
};

class VkontakteLogin : public testing::Test {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("vk_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        // The skip leaves SetUp at once, but gtest still runs TearDown. That is harmless here, as
        // resetting empty pointers does nothing.
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        // The root comes before the reset, so that the standard defaults are built anew from the
        // temporary home and not from an earlier test's.
        fnd::AppHome::setRoot(m_home.path());
        fnd::UserDefaults::resetStandardUserDefaults();
        // The peer lives as long as the suite, so settings such as the "user=-" of another test
        // are cleared before each one.
        control("reset=1");
        m_driver = std::make_unique<ui::TestDriver>();
        m_root = std::make_shared<ui::ViewController>();
        m_driver->window().setRootViewController(m_root);
        m_driver->runPending();
    }
    void TearDown() override
    {
        // The login and the root controller are let go before the driver, whose window showed
        // them.
        m_login.reset();
        m_root.reset();
        m_driver.reset();
    }

    // A setting is passed to the peer by fetching an address. The reply is not looked at; the call
    // returns once the fetch is over, so the setting is in place for the next page.
    static void control(const std::string& query) { fnd::dataWithContentsOfURL(s_peer->url("/control?" + query)); }

    // Shows the login as the sharer does (the root of a navigation controller presented modally).
    void present(std::optional<std::string> origin)
    {
        m_login = std::make_shared<SHRVkontakteOAuthView>(m_completion, "4827163", std::move(origin));
        m_root->presentModalViewController(std::make_shared<ui::NavigationController>(m_login), false);
        m_driver->runPending();
    }
    bool shown() const { return m_root->modalViewController() != nullptr; }
    bool waitForForm()
    {
        return m_driver->runUntil(
            [&] {
                // Three things have to hold: loading is over, at least one frame has come from the
                // page, and its script counts one form. The check for the view itself stands
                // first, since the others would go through a null pointer.
                return m_login->vkWebView() && !m_login->vkWebView()->isLoading()
                    && m_login->vkWebView()->framesReceived() > 0
                    && m_login->vkWebView()->stringByEvaluatingJavaScriptFromString("document.forms.length") == "1";
            },
            kPatience);
    }
    // Where the page shows the element with that id, in the window.
    gfx::Point centreOf(const std::string& id)
    {
        web::WebView& page = *m_login->vkWebView();
        // The script's last expression is its result, so this reads the element's middle height.
        // The horizontal place is fixed at 100, which an element has to cover to be hit.
        const double y = std::stod(page.stringByEvaluatingJavaScriptFromString(
            "var r=document.getElementById('" + id + "').getBoundingClientRect(); r.top + r.height/2"));
        return page.convertPointToView({ 100, y }, nullptr);
    }
    // Fills the form and taps the button with that id.
    void submit(const std::string& button)
    {
        // The password holds an ampersand and a space, which would break the posted form apart if
        // they were not escaped.
        m_login->vkWebView()->stringByEvaluatingJavaScriptFromString(
            "document.getElementById('email').value='reader@example.org';"
            "document.getElementById('pass').value='p&ss word';");
        m_driver->tap(centreOf(button));
    }
    bool waitUntilClosed()
    {
        return m_driver->runUntil(
            [&] {
                // The clock is moved on at each check, so that the sheet's closing can go forward
                // while the wait is running.
                m_driver->advance(1);
                return !shown();
            },
            kPatience);
    }
    static std::string defaults(const std::string& home)
    {
        // Reads the file on the disk with another program, so it proves what was written and not
        // what the defaults hold in memory. plistlib gives a date without a zone, in UTC; without
        // the replace, timestamp() would take it as local time. Missing keys print as None.
        return test::plistPython("d = plistlib.load(open(path, 'rb'))\n"
                                 "import datetime\n"
                                 "e = d.get('kSHRVkontakteExpiryDate')\n"
                                 "print(d.get('kSHRVkontakteAccessToken'), d.get('kSHRVkontakteUserId'),"
                                 " int(e.replace(tzinfo=datetime.timezone.utc).timestamp()) if e else None)\n",
            home + "/Library/Preferences/org.lumentra.plist");
    }

    static HttpPeer* s_peer;
    test::TempDir m_home;
    std::unique_ptr<ui::TestDriver> m_driver;
    std::shared_ptr<ui::ViewController> m_root;
    std::shared_ptr<Completion> m_completion = std::make_shared<Completion>();
    std::shared_ptr<SHRVkontakteOAuthView> m_login;
};

HttpPeer* VkontakteLogin::s_peer = nullptr;

} // namespace

TEST_F(VkontakteLogin, TheFormPostedKeepsTokenUserIdAndADaysExpiryAndCloses)
{
    const std::string origin = "http://127.0.0.1:" + std::to_string(s_peer->port());
    present(origin);
    ASSERT_TRUE(waitForForm());
    const gfx::Point allow = centreOf("allow");
    // Waits for the button's colour in the window itself, as the script can know the button's
    // place before it has been drawn.
    EXPECT_TRUE(m_driver->runUntil([&] { return m_driver->pixelAt(allow)[2] == 0xc0; }, kPatience));
    EXPECT_TRUE(m_driver->snapshot(test::artifactsDir() + "/vkontakte-login.png"));
    // Taken before the tap, to give the lowest value the expiry can have.
    const double before = fnd::Date::now().timeIntervalSince1970();
    submit("allow");
    ASSERT_TRUE(waitUntilClosed());
    EXPECT_EQ(m_completion->count, 1);
    // Asks the peer for its log of calls. It is compared as text, so the order of the parameters
    // and the unescaped redirect address count too.
    auto body = fnd::dataWithContentsOfURL(s_peer->url("/calls"));
    ASSERT_TRUE(body);
    const std::string log(body->begin(), body->end());
    EXPECT_NE(log.find("\"query\": \"client_id=4827163&scope=wall,photos&redirect_uri=" + origin
                  + "/blank.html&display=touch&response_type=token\""),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("\"form\": {\"email\": \"reader@example.org\", \"pass\": \"p&ss word\"}"), std::string::npos)
        << log;

    const std::string stored = defaults(m_home.path());
    // The line has the form "T0k3n 42 1000086400": what follows the last space is the expiry, and
    // what stands before it the token and the user id.
    const long expiry = std::stol(stored.substr(stored.rfind(' ') + 1));
    EXPECT_EQ(stored.substr(0, stored.rfind(' ')), "T0k3n 42");
    // A day is 86400 seconds. The second allowed on either side covers the fractions lost when the
    // times are cut to whole seconds.
    EXPECT_GE(expiry, long(before) + 86400 - 1);
    EXPECT_LE(expiry, long(fnd::Date::now().timeIntervalSince1970()) + 86400 + 1);
}

TEST_F(VkontakteLogin, TheDenialAndALoginWithoutUserIdCloseTheViewKeepingNothing)
{
    const std::string origin = "http://127.0.0.1:" + std::to_string(s_peer->port());
    for (const char* how : { "deny", "no-user" }) {
        SCOPED_TRACE(how);
        // For "no-user" the query becomes "reset=1&user=-", so the login is allowed below but its
        // redirect lacks the user id. The denial needs no setting, as it has its own button.
        control(std::string("reset=1") + (std::string(how) == "no-user" ? "&user=-" : ""));
        present(origin);
        ASSERT_TRUE(waitForForm());
        submit(std::string(how) == "deny" ? "deny" : "allow");
        ASSERT_TRUE(waitUntilClosed());
        // A token without a user id is not half a login: completion is not reported and neither of
        // the two keys is stored.
        EXPECT_EQ(m_completion->count, 0);
        EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(kSHRVkontakteAccessToken).isNull());
        EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey(kSHRVkontakteUserId).isNull());
    }
}

TEST_F(VkontakteLogin, AnOriginThatIsNotSetUpLoadsNothingAndCloses)
{
    present(std::nullopt);
    ASSERT_TRUE(waitUntilClosed());
    // The test holds the view itself, so it can still be asked after the sheet has closed. Its web
    // view exists, but was given no request.
    EXPECT_FALSE(m_login->vkWebView()->request());
    EXPECT_EQ(m_completion->count, 0);
}

// Like every login sheet, VKontakte's bears a title and a Cancel, which closes it keeping nothing.
TEST_F(VkontakteLogin, TheSheetHasATitleAndACancelThatClosesItKeepingNothing)
{
    present("http://127.0.0.1:" + std::to_string(s_peer->port()));
    ASSERT_TRUE(waitForForm());
    auto* navigation = m_login->navigationController();
    ASSERT_NE(navigation, nullptr);
    ASSERT_TRUE(navigation->navigationBar().topItem());
    EXPECT_EQ(navigation->navigationBar().topItem()->title(), SHRLocalizedText("Login"));
    auto cancel = m_login->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->title(), SHRLocalizedText("Cancel"));
    ASSERT_TRUE(m_driver->snapshot(test::artifactsDir() + "/share-vkontakte-login.png"));
    // Runs the button's action directly instead of tapping its place in the bar.
    cancel->perform();
    ASSERT_TRUE(waitUntilClosed());
    // Cancel is reported once and as such, not as a completed login that merely left no token.
    EXPECT_EQ(m_completion->cancelled, 1);
    EXPECT_EQ(m_completion->count, 0);
    EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(kSHRVkontakteAccessToken).isString());
}
