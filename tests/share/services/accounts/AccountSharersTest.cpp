// The five password-account services run their shares against the loopback stand-in: a stored login sends at
// once (or after the share form), each refusal becomes its failure (asking for the login again where the service
// says so), a login typed into the form is checked with the service before it is stored, and a service without
// its origin fails at once. A reply that breaks off, stalls, runs to 50 MB, is no HTTP or redirects for ever ends
// each service's send in one failure. Run in a keyring session of its own, a typed login is kept in the Secret
// Service, where another program reads it, and a logout leaves none there.
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/net/URLConnection.h"
#include "foundation/net/URLRequest.h"
#include "graphics/Image.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/core/ShareText.h"
#include "share/services/ShareServices.h"
#include "share/services/accounts/SHRGoogleReader.h"
#include "share/services/accounts/SHRInstapaper.h"
#include "share/services/accounts/SHRPinboard.h"
#include "share/services/accounts/SHRReadItLater.h"
#include "share/services/accounts/SHRTumblr.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormController.h"
#include "share/ui/SHRShareFlow.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// Has to match the one password accounts_peer.py accepts, or the rows meant to succeed would be
// refused.
const std::string kPassword = "pa ss&w=rd/@:#+";

// What a sharer's share came to, as its delegate heard it.
struct Outcome : SHRSharerDelegate {
    // Kept in the order heard, as short texts, so a test can compare a whole share at once and
    // notice an event that came twice or out of turn.
    std::vector<std::string> events;
    void sharerStartedSending(SHRSharer&) override { events.push_back("start"); }
    void sharerFinishedSending(SHRSharer&) override { events.push_back("finish"); }
    void sharerFailedWithError(SHRSharer&, const fnd::Error& error, bool relogin) override
    {
        // A failure that asks for the login again is marked in the text itself: "fail X (relogin)"
        // against plain "fail X".
        events.push_back("fail " + error.localizedDescription() + (relogin ? " (relogin)" : ""));
    }
    void sharerCancelledSending(SHRSharer&) override { events.push_back("cancel"); }
    // Looks at the last event alone. A cancel does not count as an end, so a share that was
    // cancelled by mistake runs into the caller's time limit and fails there.
    bool ended() const
    {
        return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0);
    }
};

// The environment variables that give the services their addresses. Google Reader takes two, one
// for its login and one for the rest; SetUp sets them all and TearDown clears them.
const char* const kOrigins[] = { "LUMENTRA_GOOGLEREADER_LOGIN_ADDRESS", "LUMENTRA_GOOGLEREADER_API_ADDRESS",
    "LUMENTRA_INSTAPAPER_API_ADDRESS", "LUMENTRA_PINBOARD_API_ADDRESS", "LUMENTRA_READITLATER_API_ADDRESS",
    "LUMENTRA_TUMBLR_API_ADDRESS" };

class AccountSharers : public test::AppHomeTest {
protected:
    static void SetUpTestSuite() { s_peer = new test::HttpPeer("accounts_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_configurator = test::TestConfigurator::install();
        m_configurator->put("appName", fnd::Value("Lumentra"));
        // The helper is one object for the whole process, so whatever an earlier test left showing
        // or pending has to go before this one starts.
        SHR::currentHelper().resetForTesting();
        registerShareServices();
        // An empty root controller gives the window something to show the forms and alerts over.
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        // Fixes the answer to "is there a network", so that the tests do not depend on the
        // machine's own connection.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        const std::string origin = "http://127.0.0.1:" + std::to_string(s_peer->port());
        for (const char* name : kOrigins) setenv(name, origin.c_str(), 1);
    }
    void TearDown() override
    {
        // The environment and the reachability flags belong to the process, so they are put back
        // for whatever test runs next.
        for (const char* name : kOrigins) unsetenv(name);
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
    }
    // Shares the item with stored login values, quietly, skipping the share form; the events once it ended.
    std::vector<std::string> share(const std::string& service, SHRItem item,
        const std::map<std::string, std::string>& login)
    {
        // The login has to be stored before the send; without it the sharer would have to ask for
        // one.
        for (const auto& [key, value] : login) SHRCredentials::setAuthValue(value, key, service);
        std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(service);
        EXPECT_TRUE(sharer);
        // An explicit return, since this function returns a value and so cannot use ASSERT.
        if (!sharer) return {};
        // Shared, because the test reads the events after it has dropped its hold on the sharer.
        auto outcome = std::make_shared<Outcome>();
        sharer->setShareDelegate(outcome);
        sharer->setQuiet(true);
        sharer->setItem(std::make_shared<SHRItem>(std::move(item)));
        // Watches the sharer without owning it. Once the test's own pointer is reset, the weak one
        // expires only when everybody else has let go, so it shows a sharer that is kept too long.
        std::weak_ptr<SHRSharer> alive = sharer;
        // As the application's sheet does: the share flow keeps the sharer until its share ends.
        SHRShareFlow::shared().keep(sharer);
        EXPECT_TRUE(sharer->tryToSend()) << service;
        sharer.reset();
        // Waits on the outcome and not on the sharer, which may be gone by the time its last event
        // is seen.
        EXPECT_TRUE(m_driver.runUntil([&] { return outcome->ended(); }, 30)) << service;
        // The last event can be heard while the sharer is still at work, so the loop runs a little
        // longer before the sharer is expected to be gone.
        m_driver.advance(0.1);
        EXPECT_TRUE(alive.expired()) << service << " is let go once its reply came";
        // Takes the login away again, so the next row's service starts with none.
        for (const auto& [key, value] : login) SHRCredentials::removeAuthValueForKey(key, service);
        return outcome->events;
    }
    // How the stand-in answers every service's send from now on (see accounts_peer.py); "" as the service would.
    static void setSendFault(const std::string& fault)
    {
        fnd::HTTPURLResponse response;
        fnd::URLConnection::sendSynchronousRequest(
            fnd::URLRequest(s_peer->url("/control?send=" + fault)), &response, nullptr);
    }
    ui::TestDriver m_driver;
    std::shared_ptr<test::TestConfigurator> m_configurator;
    static test::HttpPeer* s_peer;
};

test::HttpPeer* AccountSharers::s_peer = nullptr;

// The address must parse, since the result is used without a check.
SHRItem linkItem(const std::string& url, const std::string& title)
{
    return SHRItem::withURL(*fnd::URL::withString(url), title);
}

} // namespace

// Sends go through the real sharers with a stored login, and the full list of events is compared,
// so a second failure or a stray finish is caught too.
TEST_F(AccountSharers, EachSendSucceedsOrFailsAsItsServiceAnswers)
{
    using Login = std::map<std::string, std::string>;
    // Which key holds the user's name depends on the service: Tumblr and Google Reader look under
    // "email", the others under "username".
    const Login user { { "username", "reader" }, { "password", kPassword } };
    const Login wrongUser { { "username", "reader" }, { "password", "wrong" } };
    const Login email { { "email", "reader@example.org" }, { "password", kPassword } };
    const Login wrongEmail { { "email", "reader@example.org" }, { "password", "wrong" } };
    SHRItem text = SHRItem::withText("Body & more");
    text.tags = "x&private=0";
    SHRItem picture = SHRItem::withImage(
        gfx::Image::contentsOfFile(std::string(LUMENTRA_TEST_SOURCE_DIR) + "/fixtures/picture-8x6.jpg"), "Picture");
    // An image that failed to load would leave nothing to post as a picture, so the test stops
    // here.
    ASSERT_TRUE(picture.image);
    picture.setCustomValue(fnd::Value("fail500"), "caption");
    struct Row {
        const char* service;
        SHRItem item;
        Login login;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        { "SHRInstapaper", linkItem("https://example.org/a", "A"), user, { "start", "finish" } },
        { "SHRInstapaper", linkItem("https://example.org/a", "A"), wrongUser,
            { "start", "fail " + SHRLocalizedText("Sorry, Instapaper did not accept your credentials. Please try again.") + " (relogin)" } },
        { "SHRInstapaper", linkItem("https://example.org/fail500", "A"), user,
            { "start", "fail " + SHRLocalizedText("The service encountered an error. Please try again later.") } },
        { "SHRPinboard", linkItem("https://example.org/p", "P"), user, { "start", "finish" } },
        { "SHRPinboard", linkItem("https://example.org/refuse", "P"), user,
            { "start", "fail " + SHRLocalizedText("There was an error saving to Pinboard") } },
        { "SHRPinboard", linkItem("https://example.org/p", "P"), wrongUser,
            { "start", "fail " + SHRLocalizedText("Could not authenticate you. Please relogin.") + " (relogin)" } },
        { "SHRReadItLater", linkItem("https://example.org/r", "He said \"hi\""), user, { "start", "finish" } },
        { "SHRReadItLater", linkItem("https://example.org/fail400", "R"), user,
            { "start", "fail Invalid request, please refer to API documentation" } },
        { "SHRReadItLater", linkItem("https://example.org/r", "R"), wrongUser,
            { "start", "fail " + SHRLocalizedText("Could not authenticate you. Please relogin.") + " (relogin)" } },
        { "SHRTumblr", text, email, { "start", "finish" } },
        { "SHRTumblr", text, wrongEmail, { "start", "fail " + SHRLocalizedText("Invalid email or password.") + " (relogin)" } },
        // The picture goes as its multipart post; the stand-in refuses this caption with a 500.
        { "SHRTumblr", picture, email,
            { "start", "fail " + SHRLocalizedText("The service encountered an error. Please try again later.") } },
        { "SHRGoogleReader", linkItem("https://example.org/g", "G"), email, { "start", "finish" } },
        { "SHRGoogleReader", linkItem("https://example.org/g", "G"), wrongEmail,
            { "start", "fail " + SHRLocalizedText("Incorrect username and password") + " (relogin)" } },
    };
    for (const Row& row : rows) {
        // The text and picture items have no URL, so their trace says "text" instead.
        SCOPED_TRACE(std::string(row.service) + " " + (row.item.URL ? row.item.URL->absoluteString() : "text"));
        EXPECT_EQ(share(row.service, row.item, row.login), row.events);
    }
}

// With nothing chosen on a share form, Read It Later alone shares automatically: it sends a link at once where the
// others show their form (Instapaper has none, and sends at once either way).
TEST_F(AccountSharers, ReadItLaterSharesAutomaticallyByDefault)
{
    using Login = std::map<std::string, std::string>;
    const Login user { { "username", "reader" }, { "password", kPassword } };
    const Login email { { "email", "reader@example.org" }, { "password", kPassword } };
    // Two flags are needed because they are not opposites: Instapaper does not share
    // automatically, yet shows no form either.
    const struct {
        const char* service;
        Login login;
        bool automatic;
        bool form;
    } rows[] = {
        { "SHRReadItLater", user, true, false },
        { "SHRInstapaper", user, false, false },
        { "SHRPinboard", user, false, true },
        { "SHRGoogleReader", email, false, true },
        { "SHRTumblr", email, false, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.service);
        for (const auto& [key, value] : row.login) SHRCredentials::setAuthValue(value, key, row.service);
        std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(row.service);
        ASSERT_TRUE(sharer);
        EXPECT_EQ(sharer->shouldAutoShare(), row.automatic);
        auto outcome = std::make_shared<Outcome>();
        sharer->setShareDelegate(outcome);
        sharer->setQuiet(true);
        sharer->setItem(std::make_shared<SHRItem>(linkItem("https://example.org/r", "R")));
        // Calls share() and not tryToSend(), because the choice between sending at once and
        // showing the form is what is tested here.
        sharer->share();
        if (row.form) {
            // Time for the form to come up, and for a mistaken send to give itself away in the
            // events.
            m_driver.advance(1);
            EXPECT_EQ(outcome->events, std::vector<std::string> {});
            EXPECT_TRUE(dynamic_cast<SHRFormController*>(sharer->topViewController())) << "the share form shows";
        } else {
            EXPECT_TRUE(m_driver.runUntil([&] { return outcome->ended(); }, 30));
            EXPECT_EQ(outcome->events, (std::vector<std::string> { "start", "finish" }));
            // The sharer has finished, and it must have done so without bringing up a form on the
            // way.
            EXPECT_FALSE(dynamic_cast<SHRFormController*>(sharer->topViewController()));
        }
        // Clears the form that a row may have left open, and lets the pending work run before the
        // next sharer is made.
        SHR::currentHelper().resetForTesting();
        m_driver.runPending();
        for (const auto& [key, value] : row.login) SHRCredentials::removeAuthValueForKey(key, row.service);
    }
}

TEST_F(AccountSharers, WithoutItsOriginAServiceIsNotConfigured)
{
    // Undoes what SetUp has just set. TearDown clears the names again, which does no harm to a
    // variable that is already gone.
    for (const char* name : kOrigins) unsetenv(name);
    for (const char* service : { "SHRGoogleReader", "SHRInstapaper", "SHRPinboard", "SHRReadItLater", "SHRTumblr" }) {
        SCOPED_TRACE(service);
        std::optional<SHRSharerClassAnswers> answers = SHRSharerRegistry::classAnswers(service);
        ASSERT_TRUE(answers);
        // Being configured and being able to share are separate answers: without an address the
        // service still says it can share a URL.
        EXPECT_FALSE(answers->isConfigured);
        EXPECT_TRUE(answers->canShareURL);
    }
}

// Starts with no stored login, so share() brings up the login form; the test fills it in as a user
// would and follows what comes of it.
TEST_F(AccountSharers, ALoginTypedIntoTheFormIsCheckedWithTheServiceBeforeItIsStored)
{
    struct Row {
        const char* service;
        const char* user;
        std::string password;
        // Holds the message when the login is to be refused, and is empty when it is to pass; the
        // test takes its branch from this.
        std::optional<std::string> alert;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        { "SHRInstapaper", "reader", kPassword, std::nullopt, { "start", "finish" } },
        { "SHRInstapaper", "reader", "wrong", SHRLocalizedText("Sorry, Instapaper did not accept your credentials. Please try again."), {} },
        { "SHRTumblr", "me@example.org", "wrong", SHRLocalizedText("Invalid email or password."), {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.service) + " / " + row.password);
        std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(row.service);
        auto outcome = std::make_shared<Outcome>();
        sharer->setShareDelegate(outcome);
        // The sharer is not made quiet here, unlike in share(), because the alert is part of what
        // is checked.
        sharer->setItem(std::make_shared<SHRItem>(linkItem("https://example.org/login", "L")));
        sharer->share();
        // The form appears some turns of the loop later, so the test waits until the top
        // controller is one. The pointer fetched after that can then be used unchecked.
        ASSERT_TRUE(m_driver.runUntil([&] { return dynamic_cast<SHRFormController*>(sharer->topViewController()); }, 10));
        m_driver.advance(1);
        auto* form = dynamic_cast<SHRFormController*>(sharer->topViewController());
        // Selecting a row moves the typing to its field: row 0 is the user name and row 1 the
        // password. The text goes wherever the focus is, so each selection has to come before its
        // typeText.
        form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 0 }, false);
        ASSERT_TRUE(m_driver.typeText(row.user));
        form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 1 }, false);
        ASSERT_TRUE(m_driver.typeText(row.password));
        ASSERT_TRUE(m_driver.pressButton(SHRLocalizedText("Login")));
        if (row.alert) {
            ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.visibleAlert().has_value(); }, 30));
            EXPECT_EQ(m_driver.visibleAlert()->title, SHRLocalizedText("Login Error"));
            EXPECT_EQ(m_driver.visibleAlert()->message, *row.alert);
            EXPECT_TRUE(m_driver.pressAlertButton(SHRLocalizedText("Close")));
            EXPECT_FALSE(SHRCredentials::getAuthValueForKey("password", row.service)) << "a refused login is not kept";
        } else {
            // Nothing calls share() again: once the login is accepted, the share that opened the
            // form goes on by itself to its finish.
            ASSERT_TRUE(m_driver.runUntil([&] { return outcome->ended(); }, 30));
            EXPECT_EQ(SHRCredentials::getAuthValueForKey("password", row.service), row.password);
            // Removed by hand, or the next row for the same service would find a login stored and
            // never show the form.
            SHRCredentials::removeAuthValueForKey("password", row.service);
            SHRCredentials::removeAuthValueForKey("username", row.service);
        }
        // For a refused login this is an empty list: checking the login is not a send, so the
        // delegate hears neither a start nor a failure.
        EXPECT_EQ(outcome->events, row.events);
        // Lets the form go fully before the helper is reset and the next row opens its own.
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        m_driver.advance(1);
        SHR::currentHelper().resetForTesting();
    }
}

// Each fault meets each service, which makes 25 shares. Whatever goes wrong with the reply, the
// delegate must hear one start and one failure, and share() checks that the sharer is then let go.
TEST_F(AccountSharers, EachSendMeetsABrokenReplyWithOneFailureAndLetsGo)
{
    using Login = std::map<std::string, std::string>;
    const Login user { { "username", "reader" }, { "password", kPassword } };
    const Login email { { "email", "reader@example.org" }, { "password", kPassword } };
    struct Service {
        const char* name;
        SHRItem item;
        Login login;
    };
    const Service services[] = {
        { "SHRInstapaper", linkItem("https://example.org/a", "A"), user },
        { "SHRPinboard", linkItem("https://example.org/p", "P"), user },
        { "SHRReadItLater", linkItem("https://example.org/r", "R"), user },
        { "SHRTumblr", SHRItem::withText("Body"), email },
        { "SHRGoogleReader", linkItem("https://example.org/g", "G"), email },
    };
    for (const char* fault : { "drop", "stall", "huge", "nothttp", "loop" }) {
        setSendFault(fault);
        // A stall ends in a few seconds rather than the request's ninety.
        fnd::setIdleTimeoutScaleForTesting(std::string(fault) == "stall" ? 0.05 : 1);
        for (const Service& service : services) {
            SCOPED_TRACE(std::string(service.name) + " " + fault);
            const std::vector<std::string> events = share(service.name, service.item, service.login);
            // ASSERT, as the lines below read the events by index. Exactly two also rules out a
            // failure reported twice, say once for the broken reply and again for its missing
            // text.
            ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
            EXPECT_EQ(events[0], "start");
            EXPECT_TRUE(events[1].starts_with("fail ")) << events[1];
            // A broken reply says nothing about the password, so the user must not be asked for it
            // again.
            EXPECT_FALSE(events[1].ends_with("(relogin)")) << "the login was not refused: " << events[1];
            EXPECT_FALSE(m_driver.visibleAlert().has_value()) << "quiet";
        }
    }
    setSendFault("");
    fnd::setIdleTimeoutScaleForTesting(1);
}

// Logs in through the form, looks for the secret from outside the program, then logs out and looks
// again.
TEST_F(AccountSharers, ALoginIsKeptInTheKeyringAndALogoutLeavesNone)
{
    // The variable may be unset, so the pointer is tested before a string is made of it. Without a
    // keyring session the test is skipped and does not fail.
    const char* store = std::getenv("LUMENTRA_TEST_KEYRING");
    if (!store || std::string(store) != "secret")
        GTEST_SKIP() << "runs in a keyring session of its own (tests/peers/keyring_session.sh)";
    // Reads the secret with a separate program, so a value held only in this process's memory
    // would not be found. An entry is looked up by two attributes: for Tumblr's user name these
    // are service SHR_AUTH_SHRTumblr and account email.
    auto lookup = [](const std::string& service, const std::string& key) {
        std::string output;
        test::run("secret-tool lookup service SHR_AUTH_" + service + " account " + key, &output);
        return output;
    };
    struct Row {
        const char* service;
        const char* userKey;
        const char* user;
    };
    // One name has a blank and a letter outside ASCII, to show that the bytes come back from the
    // keyring unchanged.
    const Row rows[] = {
        { "SHRInstapaper", "username", "reader ё" },
        { "SHRPinboard", "username", "reader" },
        { "SHRReadItLater", "username", "reader" },
        { "SHRTumblr", "email", "me@example.org" },
        { "SHRGoogleReader", "email", "me@example.org" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.service);
        std::shared_ptr<SHRSharer> sharer = SHRSharerRegistry::create(row.service);
        sharer->setItem(std::make_shared<SHRItem>(linkItem("https://example.org/login", "L")));
        // Asks for the login directly, so nothing needs to be shared for the form to appear.
        sharer->promptAuthorization();
        ASSERT_TRUE(m_driver.runUntil([&] { return dynamic_cast<SHRFormController*>(sharer->topViewController()); }, 10));
        m_driver.advance(1);
        auto* form = dynamic_cast<SHRFormController*>(sharer->topViewController());
        form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 0 }, false);
        ASSERT_TRUE(m_driver.typeText(row.user));
        form->tableView().selectRowAtIndexPath(ui::IndexPath { 0, 1 }, false);
        ASSERT_TRUE(m_driver.typeText(kPassword));
        ASSERT_TRUE(m_driver.pressButton(SHRLocalizedText("Login")));
        // Kept once the service has accepted it.
        ASSERT_TRUE(m_driver.runUntil(
            [&] { return SHRCredentials::getAuthValueForKey("password", row.service).has_value(); }, 30))
            << (m_driver.visibleAlert() ? m_driver.visibleAlert()->title + ": " + m_driver.visibleAlert()->message : "");
        // Another program finds the login where the desktop keeps its secrets.
        EXPECT_EQ(lookup(row.service, row.userKey), row.user);
        // The password has to match to the last character, including its blank and its
        // punctuation.
        EXPECT_EQ(lookup(row.service, "password"), kPassword);

        // Closes the form before the logout, so that no login is still open when the stored one is
        // removed.
        SHR::currentHelper().hideCurrentViewControllerAnimated(false);
        m_driver.advance(1);
        SHR::currentHelper().resetForTesting();
        SHR::logoutOfService(row.service);
        // A lookup that finds nothing prints nothing, so "" means the entry is gone; the name and
        // the password are separate entries and both are checked.
        EXPECT_EQ(lookup(row.service, row.userKey), "");
        EXPECT_EQ(lookup(row.service, "password"), "");
        // Asks a newly made sharer, so the answer cannot come from anything the earlier one still
        // remembered.
        EXPECT_FALSE(SHRSharerRegistry::create(row.service)->isAuthorized());
    }
}
