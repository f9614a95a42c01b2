// The check-in sharer on the test driver with a stored token, a pushed fix and the loopback service: the list,
// a venue, the message form's "Check In" and the check-in's outcome; without location services it offers nothing.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/URLRequest.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/core/ShareText.h"
#include "share/services/foursquare/SHRFoursquareV2.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// A location source that allows access and delivers one fix for each start, without the test
// having to push it.
class OneFix : public sys::LocationSource {
public:
    sys::LocationAuthorizationStatus authorizationStatus() override { return sys::LocationAuthorizationStatus::Authorized; }
    std::unique_ptr<sys::LocationWatch> startUpdating(Deliver deliver) override
    {
        // The fix is queued on the main loop instead of being delivered inside this call, so the
        // caller has its watch in hand before the fix arrives. The callback is copied into the
        // queued work because the parameter is gone by then.
        fnd::RunLoop::main().perform([deliver] { deliver({ 55.7558, 37.6173, 65, 0, -1 }); });
        return std::make_unique<sys::LocationWatch>();
    }
};

// Writes what the sharer reports into one list of texts, so a test can compare the order and the
// number of events at once. A failure reads like "fail 401 <description> (relogin)", the last part
// present when the sharer asks for a new login.
struct Outcome : SHRSharerDelegate {
    std::vector<std::string> events;
    void sharerStartedSending(SHRSharer&) override { events.push_back("start"); }
    void sharerFinishedSending(SHRSharer&) override { events.push_back("finish"); }
    void sharerFailedWithError(SHRSharer&, const fnd::Error& error, bool relogin) override
    {
        events.push_back("fail " + std::to_string(error.code()) + " " + error.localizedDescription() + (relogin ? " (relogin)" : ""));
    }
    void sharerCancelledSending(SHRSharer&) override { events.push_back("cancel"); }
};

} // namespace

class FoursquareSharer : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_configurator = test::TestConfigurator::install();
        m_configurator->put("foursquareV2ClientId", fnd::Value("client"));
        m_configurator->put("foursquareV2RedirectURI", fnd::Value("https://app.invalid/done"));
        SHR::currentHelper().resetForTesting();
        // The reachability is fixed by hand, so the result does not depend on the network of the
        // machine that runs the test.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        setenv("LUMENTRA_FOURSQUARE_API_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_FOURSQUARE_WEB_ADDRESS", origin.c_str(), 1);
        sys::LocationManager::setInjectedSource(std::make_shared<OneFix>());
    }
    // The source, the variables and the flags belong to the whole process, and would otherwise
    // reach the tests that run after this one.
    void TearDown() override
    {
        sys::LocationManager::setInjectedSource(nullptr);
        unsetenv("LUMENTRA_FOURSQUARE_API_ADDRESS");
        unsetenv("LUMENTRA_FOURSQUARE_WEB_ADDRESS");
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
    }
    test::HttpPeer m_peer { "foursquare_peer.py" };
    std::shared_ptr<test::TestConfigurator> m_configurator;
};

TEST_F(FoursquareSharer, ChecksInAtTheChosenVenueWithTheShoutAndReportsARefusedTokenAsRelogin)
{
    struct Row {
        const char* token;
        std::vector<std::string> events;
    };
    // "expired" is refused while the venues are being fetched, so its list has no "start": nothing
    // was being sent yet. The other tokens get their venues, and the check-in itself decides their
    // outcome.
    const Row rows[] = {
        { "good", { "start", "finish" } },
        { "expired", { "fail 401 " + SHRLocalizedText("Could not authenticate you. Please relogin.") + " (relogin)" } },
        // A check-in whose reply breaks off, stalls or runs on ends once, as a failure that is no login's.
        { "drop", { "start", "fail 0 " + SHRLocalizedText("There was an error while sharing") } },
        { "stall", { "start", "fail 0 " + SHRLocalizedText("There was an error while sharing") } },
        { "huge", { "start", "fail 0 " + SHRLocalizedText("There was an error while sharing") } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.token);
        ui::TestDriver driver;
        driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        driver.runPending();
        // The token is stored before the sharer is made, so share() leads to the list of venues
        // and not to the login page. The peer also reads it as the kind of reply to give.
        SHRCredentials::setAuthValue(std::string(row.token), "accessToken", "SHRFoursquareV2");
        auto sharer = std::make_shared<SHRFoursquareV2>();
        EXPECT_TRUE(sharer->isConfigured());
        EXPECT_TRUE(sharer->canShare());
        auto outcome = std::make_shared<Outcome>();
        sharer->setShareDelegate(outcome);
        sharer->setQuiet(true);
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("Tea at last & more")));
        sharer->share();
        // Two ends are possible: an event, as for the refused token, or the list on top with one
        // section, which it has once venues have come. Checking for the form alone would be too
        // early, since it is shown while it still waits.
        ASSERT_TRUE(driver.runUntil([&] { return !outcome->events.empty() || (sharer->topViewController()
                                                     && dynamic_cast<SHRFoursquareV2VenuesForm*>(sharer->topViewController())
                                                     && dynamic_cast<SHRFoursquareV2VenuesForm*>(sharer->topViewController())
                                                            ->tableView().numberOfSections() == 1); }, 30));
        // The refused token's row ends here. A row that was to reach the form but failed early is
        // compared here as well, and so shows its real events instead of timing out further down.
        if (!outcome->events.empty()) {
            EXPECT_EQ(outcome->events, row.events);
            continue;
        }
        driver.advance(1);
        auto* list = dynamic_cast<SHRFoursquareV2VenuesForm*>(sharer->topViewController());
        ASSERT_NE(list, nullptr);
        // The tap goes to a place in the window, so a point inside the first cell is converted to
        // window coordinates. This takes the same path as a finger, hit testing included.
        driver.tap(list->tableView().cellForRowAtIndexPath({ 0, 0 })->convertPointToView({ 60, 22 }, nullptr));
        driver.advance(1);
        auto* form = dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController());
        ASSERT_NE(form, nullptr);
        // The item's text is already in the form, to be edited or sent as the shout.
        EXPECT_EQ(form->text(), "Tea at last & more");
        driver.snapshot(test::artifactsDir() + "/foursquare-check-in.png");
        // A stall ends in a few seconds rather than the request's ninety.
        fnd::setIdleTimeoutScaleForTesting(std::string(row.token) == "stall" ? 0.05 : 1);
        ASSERT_TRUE(driver.pressButton(SHRLocalizedText("Check In")));
        ASSERT_TRUE(driver.runUntil([&] { return outcome->events.size() >= 2; }, 30));
        // The scale holds for the whole process, and "huge" runs right after "stall" and needs the
        // usual timeout.
        fnd::setIdleTimeoutScaleForTesting(1);
        // The clock runs on before the comparison, so a second failure or a late finish would
        // stand in the list as a third event.
        driver.advance(1);
        EXPECT_EQ(outcome->events, row.events);
        EXPECT_EQ(sharer->venue()->venueId, "v-cafe");
    }
}

// A tint the application configures for the sharer reaches the check-in form's bar.
TEST_F(FoursquareSharer, TheCheckInFormWearsTheConfiguredBarTint)
{
    // Answers with a colour for the one sharer's name and with nothing for others, so the tint
    // found on the bar must have been asked for under that name.
    struct Tinted : test::TestConfigurator {
        std::optional<gfx::Color> barTintForView(const std::string& name) const override
        {
            if (name == "SHRFoursquareV2") return gfx::Color(0, 0.6, 0.2, 1);
            return std::nullopt;
        }
    };
    // A new configurator starts without the values that SetUp put into the first one, so the
    // client id and the redirect address are given again.
    auto configurator = std::make_shared<Tinted>();
    configurator->put("foursquareV2ClientId", fnd::Value("client"));
    configurator->put("foursquareV2RedirectURI", fnd::Value("https://app.invalid/done"));
    // SetUp has already installed a shared configuration. It has to be forgotten before the next
    // line can set one up with the tinted configurator.
    SHRConfiguration::forgetSharedInstanceForTesting();
    SHRConfiguration::sharedInstanceWithConfigurator(configurator);
    ui::TestDriver driver;
    driver.window().setRootViewController(std::make_shared<ui::ViewController>());
    driver.runPending();
    SHRCredentials::setAuthValue(std::string("good"), "accessToken", "SHRFoursquareV2");
    auto sharer = std::make_shared<SHRFoursquareV2>();
    sharer->setQuiet(true);
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("Tea")));
    sharer->share();
    // Looks the top controller up anew at each call and gives null until the list is there, so the
    // wait below can use it from the start.
    auto list = [&] { return dynamic_cast<SHRFoursquareV2VenuesForm*>(sharer->topViewController()); };
    ASSERT_TRUE(driver.runUntil([&] { return list() && list()->tableView().numberOfSections() == 1; }, 30));
    driver.advance(1);
    driver.tap(list()->tableView().cellForRowAtIndexPath({ 0, 0 })->convertPointToView({ 60, 22 }, nullptr));
    driver.advance(1);
    ASSERT_NE(dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController()), nullptr);
    ASSERT_TRUE(sharer->navigationBar().tintColor());
    EXPECT_EQ(*sharer->navigationBar().tintColor(), gfx::Color(0, 0.6, 0.2, 1));
    // The bar is drawn in it, beside the title.
    const gfx::Rect bar = sharer->navigationBar().convertRectToView(sharer->navigationBar().bounds(), nullptr);
    // The tint's parts 0, 0.6 and 0.2 are about 0, 153 and 51 in bytes. The bounds, red under 40
    // and green above blue, leave room for shading but fail for a grey or blue bar. The point lies
    // 4 above the bar's lower edge.
    const auto pixel = driver.pixelAt({ bar.midX(), bar.maxY() - 4 });
    EXPECT_LT(pixel[0], 40);
    EXPECT_GT(pixel[1], pixel[2]);
    driver.snapshot(test::artifactsDir() + "/foursquare-check-in-tinted.png");
}

TEST_F(FoursquareSharer, WithoutLocationServicesItCannotShare)
{
    // SetUp's source is taken away and the fixed location unset, since either of them alone would
    // count as location services.
    sys::LocationManager::setInjectedSource(nullptr);
    unsetenv("LUMENTRA_FIXED_LOCATION");
    EXPECT_FALSE(sys::LocationManager::locationServicesEnabled());
    EXPECT_FALSE(SHRFoursquareV2().canShare());
    // A fixed location is enough without an injected source.
    setenv("LUMENTRA_FIXED_LOCATION", "55.7558,37.6173", 1);
    EXPECT_TRUE(SHRFoursquareV2().canShare());
    unsetenv("LUMENTRA_FIXED_LOCATION");
}

// A logout ends the login page's session as well as the stored token, so that the next login asks for an account
// again: the cookies of the page's site go from the URL loading's storage and from the web pages' store on the disk,
// while other sites keep theirs.
TEST_F(FoursquareSharer, LogoutForgetsTheTokenAndTheLoginPagesCookies)
{
    const std::string store = fnd::AppHome::libraryPath() + "/WebKit/cookies.sqlite";
    std::filesystem::create_directories(fnd::deletingLastPathComponent(store));
    // Makes the web pages' store with the sqlite3 command. The two rows agree in name and path and
    // differ in host, so a logout that went by the cookie's name would delete both and fail the
    // test.
    ASSERT_EQ(test::run("sqlite3 " + test::shellQuote(store)
                  + " \"CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, path TEXT);"
                    " INSERT INTO moz_cookies (name, value, host, path) VALUES"
                    " ('session', 'previous', '127.0.0.1', '/'), ('session', 'kept', 'example.org', '/');\""),
        0);
    fnd::HTTPCookieStorage& cookies = fnd::HTTPCookieStorage::sharedHTTPCookieStorage();
    // The storage is shared by the process. It is emptied first, so that cookies of other tests do
    // not show up in the comparison, and again at the end.
    cookies.deleteAllCookies();
    cookies.setCookie({ "session", "previous", "127.0.0.1", "/", false, true, std::nullopt });
    cookies.setCookie({ "session", "kept", "example.org", "/", false, true, std::nullopt });
    SHRCredentials::setAuthValue(std::string("good"), "accessToken", "SHRFoursquareV2");
    auto sharer = std::make_shared<SHRFoursquareV2>();
    // Shows that the token was accepted before the logout, without which the checks afterwards
    // would prove nothing.
    ASSERT_TRUE(sharer->isAuthorized());

    sharer->logout();
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey("accessToken", "SHRFoursquareV2").has_value());
    // A new sharer has to read the stored state, so this does not pass merely because the old one
    // dropped its own.
    EXPECT_FALSE(std::make_shared<SHRFoursquareV2>()->isAuthorized());
    std::vector<std::string> left;
    for (const fnd::HTTPCookie& cookie : cookies.cookies()) left.push_back(cookie.domain + " " + cookie.value);
    EXPECT_EQ(left, std::vector<std::string> { "example.org kept" });
    std::string rows;
    // sqlite3 prints a row's columns with a bar between them and a newline after, hence the form
    // of the expected text.
    ASSERT_EQ(test::run("sqlite3 " + test::shellQuote(store) + " 'SELECT host, value FROM moz_cookies'", &rows), 0);
    EXPECT_EQ(rows, "example.org|kept\n");
    cookies.deleteAllCookies();
}

// The login page's failure is shown as it came: its own description, or the general one when it has none.
TEST_F(FoursquareSharer, AFailedLoginShowsTheErrorItGot)
{
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set(fnd::NSLocalizedDescriptionKey, fnd::Value("The login page could not be reached."));
    const struct {
        const char* name;
        std::optional<fnd::Error> error;
        std::string message;
    } rows[] = {
        { "with an error", fnd::Error("NSURLErrorDomain", -1004, userInfo), "The login page could not be reached." },
        { "without one", std::nullopt, SHRLocalizedText("There was an error while sharing") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui::TestDriver driver;
        driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        driver.runPending();
        auto sharer = std::make_shared<SHRFoursquareV2>();
        auto outcome = std::make_shared<Outcome>();
        sharer->setShareDelegate(outcome);
        // Starts as true, so the false expected at the end can come from nothing but the
        // notification: if none were posted, the check would fail.
        bool authorized = true;
        // The observer is removed at the end of each round, because its block refers to variables
        // that live no longer than that.
        fnd::ScopedObserver finished(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(SHRAuthDidFinishNotification,
                [&](const fnd::Notification& note) { authorized = note.userInfo.get("success").asBool(); }));
        // The page's failure is handed over directly, as no web view is needed to see what the
        // sharer makes of it.
        sharer->authorizationReturned(false, {}, row.error);
        driver.runPending();
        auto alert = driver.visibleAlert();
        ASSERT_TRUE(alert.has_value());
        EXPECT_EQ(alert->title, SHRLocalizedText("Access Error"));
        EXPECT_EQ(alert->message, row.message);
        EXPECT_FALSE(authorized);
        EXPECT_TRUE(driver.pressAlertButton(SHRLocalizedText("Close")));
        driver.runPending();
    }
}
