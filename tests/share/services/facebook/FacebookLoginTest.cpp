// Logging in to Facebook: the answers that come back to the application's own address, the way out (the Facebook
// application, the browser, or the dialog over the window), and logging out.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/FBLoginDialog.h"
#include "share/services/facebook/client/FBSessionDelegate.h"
#include "share/services/facebook/client/Facebook.h"
#include "support/AppHomeTest.h"
#include "ui/core/Application.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// The application's own address is "fb", this number and "://authorize". The browser test below
// repeats the number inside literal addresses, so the two must change together.
constexpr const char* kLoginAppId = "502719384620157";
// Reaches the code under test through an environment variable. The login page is this origin
// followed by "/dialog/oauth".
constexpr const char* kDialogOrigin = "https://dialog.facebook.test";

// Records only which callback came. Token and expiry are read from the Facebook object itself.
struct SessionRecorder : FBSessionDelegate {
    std::vector<std::string> events;
    void fbDidLogin() override { events.push_back("login"); }
    void fbDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "cancelled" : "failed"); }
    void fbDidLogout() override { events.push_back("logout"); }
    void fbSessionInvalidated() override { events.push_back("invalidated"); }
};

class FacebookLogin : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        // Set before any test body creates its Facebook object; the final 1 replaces a value that
        // may already be there.
        setenv("LUMENTRA_FACEBOOK_DIALOG_ADDRESS", kDialogOrigin, 1);
        m_driver = std::make_unique<ui::TestDriver>();
    }
    void TearDown() override
    {
        // These settings sit on shared objects and would carry over into the next test. The lookup
        // also holds a reference to a local list of the test that set it, so it must not be called
        // once that test has returned.
        ui::Device::currentDevice().setMultitaskingSupportedForTesting(false);
        ui::Application::sharedApplication().setSchemeHandlerLookup({});
        m_driver.reset();
        // The environment belongs to the whole process, so the variable is removed again.
        unsetenv("LUMENTRA_FACEBOOK_DIALOG_ADDRESS");
    }
    std::unique_ptr<ui::TestDriver> m_driver;
};

} // namespace

TEST_F(FacebookLogin, AnAnswerToTheOwnAddressLogsInOrSaysWhyNot)
{
    struct Case {
        std::string url;
        bool handled;
        std::vector<std::string> events;
        // Seconds from now; empty where no session is expected.
        std::optional<double> expiresIn; // -1: the distant future
        std::string token;
    };
    const std::string own = std::string("fb") + kLoginAppId + "://authorize";
    // Values are read from the fragment or from the query, and are percent-decoded. A bare
    // access_denied is the user's refusal, but with an error_code it is a failure, as is an
    // unknown error. The own address with nothing after it counts as cancelled. Another
    // application's number, another scheme or an empty address is not handled, and the delegate
    // hears nothing.
    const Case cases[] = {
        { own + "#access_token=T&expires_in=3600", true, { "login" }, 3600, "T" },
        { own + "#access_token=T&expires_in=0", true, { "login" }, -1, "T" },
        { own + "#access_token=T", true, { "login" }, -1, "T" },
        { own + "?access_token=Q&expires_in=60", true, { "login" }, 60, "Q" },
        { own + "#access_token=A%20B%2FC&expires_in=0", true, { "login" }, -1, "A B/C" },
        { own + "#error=access_denied", true, { "cancelled" }, std::nullopt, "" },
        { own + "#error=access_denied&error_code=200", true, { "failed" }, std::nullopt, "" },
        { own + "#error=unknown", true, { "failed" }, std::nullopt, "" },
        { own, true, { "cancelled" }, std::nullopt, "" },
        { "fb1234://authorize#access_token=T", false, {}, std::nullopt, "" },
        { "https://example.org/#access_token=T", false, {}, std::nullopt, "" },
        { "", false, {}, std::nullopt, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SessionRecorder recorder;
        // A fresh object for each case, so a token from an earlier one cannot make a later session
        // look valid.
        Facebook facebook(kLoginAppId, &recorder);
        EXPECT_EQ(facebook.handleOpenURL(c.url), c.handled);
        EXPECT_EQ(recorder.events, c.events);
        // A missing token reads as an empty one here, which lets the table use "" for the cases
        // without a login.
        EXPECT_EQ(facebook.accessToken().value_or(""), c.token);
        if (!c.expiresIn) {
            EXPECT_FALSE(facebook.isSessionValid());
            continue;
        }
        ASSERT_TRUE(facebook.expirationDate().has_value());
        EXPECT_TRUE(facebook.isSessionValid());
        // The distant future is compared exactly; a real expiry gets a second of tolerance for the
        // time that passes between the two clock readings.
        if (*c.expiresIn < 0)
            EXPECT_EQ(*facebook.expirationDate(), FBDistantFuture);
        else
            EXPECT_NEAR(facebook.expirationDate()->secondsSinceReferenceDate - fnd::Date::now().secondsSinceReferenceDate,
                *c.expiresIn, 1);
    }
}

TEST_F(FacebookLogin, AServiceThatSendsTheUserBackOpensTheDialogOverTheWindow)
{
    for (const char* error : { "service_disabled", "service_disabled_use_browser" }) {
        SCOPED_TRACE(error);
        SessionRecorder recorder;
        Facebook facebook(kLoginAppId, &recorder);
        EXPECT_TRUE(facebook.handleOpenURL(std::string("fb") + kLoginAppId + "://authorize#error=" + error));
        // Being sent back does not end the login. The delegate hears nothing yet, because the
        // dialog takes over.
        EXPECT_TRUE(recorder.events.empty());
        ASSERT_NE(facebook.loginDialog(), nullptr);
        EXPECT_TRUE(facebook.loginDialog()->isShown());
        EXPECT_EQ(facebook.loginDialog()->serverURL(), std::string(kDialogOrigin) + "/dialog/oauth");
        // The dialog is still showing, so it is closed before the Facebook object and the recorder
        // go out of scope.
        facebook.loginDialog()->dismissWithSuccess(false, false);
    }
}

TEST_F(FacebookLogin, WithoutLeavingTheApplicationTheLoginIsADialogOverTheWindow)
{
    SessionRecorder recorder;
    Facebook facebook(kLoginAppId, "local", &recorder);
    // Multitasking is not switched on here. With it on, as in the next test, authorize leaves the
    // application instead.
    facebook.authorize({ "publish_stream", "offline_access" });
    EXPECT_TRUE(m_driver->openedURLs().empty());
    ASSERT_NE(facebook.loginDialog(), nullptr);
    const FBParams& params = facebook.loginDialog()->params();
    EXPECT_EQ(params.text("client_id"), kLoginAppId);
    EXPECT_EQ(params.text("type"), "user_agent");
    // The dialog catches this address itself, whereas a login in the browser has to return to the
    // application's own address.
    EXPECT_EQ(params.text("redirect_uri"), "fbconnect://success");
    EXPECT_EQ(params.text("display"), "touch");
    EXPECT_EQ(params.text("sdk"), "ios");
    // The permissions are joined by commas without spaces.
    EXPECT_EQ(params.text("scope"), "publish_stream,offline_access");
    EXPECT_EQ(params.text("local_client_id"), "local");
    // A second login replaces the dialog.
    auto first = facebook.loginDialog();
    // The first dialog was kept in a variable, because the Facebook object now refers to the new
    // one.
    facebook.authorize({});
    EXPECT_NE(facebook.loginDialog(), first);
    // An empty list of permissions leaves the parameter out altogether instead of sending an empty
    // one.
    EXPECT_FALSE(facebook.loginDialog()->params().contains("scope"));
    // Both dialogs are closed by hand; the replaced one can now be reached only through the kept
    // pointer.
    first->dismissWithSuccess(false, false);
    facebook.loginDialog()->dismissWithSuccess(false, false);
}

TEST_F(FacebookLogin, LeavingTheApplicationTriesTheFacebookApplicationThenTheBrowser)
{
    ui::Device::currentDevice().setMultitaskingSupportedForTesting(true);
    {
        // No program takes "fbauth": the browser gets the login page, which answers to the own address.
        SessionRecorder recorder;
        Facebook facebook(kLoginAppId, &recorder);
        facebook.authorize({ "publish_stream", "offline_access" });
        // Stops the test if the list has another length, since its first entry is read next.
        ASSERT_EQ(m_driver->openedURLs().size(), 1u);
        const std::string& opened = m_driver->openedURLs()[0];
        // A reverse search starting at position 0 can match only there, so a result of 0 means
        // that the address begins with this text.
        EXPECT_EQ(opened.rfind(std::string(kDialogOrigin) + "/dialog/oauth?", 0), 0u) << opened;
        // The return address travels as a parameter value, so ":" becomes %3A and "/" becomes %2F;
        // the comma in the scope below becomes %2C.
        EXPECT_NE(opened.find("redirect_uri=fb502719384620157%3A%2F%2Fauthorize"), std::string::npos) << opened;
        EXPECT_NE(opened.find("scope=publish_stream%2Coffline_access"), std::string::npos) << opened;
        EXPECT_EQ(facebook.loginDialog(), nullptr);
        EXPECT_TRUE(facebook.handleOpenURL("fb502719384620157://authorize#access_token=T&expires_in=3600"));
        EXPECT_EQ(recorder.events, std::vector<std::string> { "login" });
    }
    {
        std::vector<std::string> asked;
        // Answers whether some program takes a scheme, and notes each question. Here only
        // "fbauth2" is taken.
        ui::Application::sharedApplication().setSchemeHandlerLookup([&](const std::string& scheme) {
            asked.push_back(scheme);
            return scheme == "fbauth2";
        });
        Facebook facebook(kLoginAppId, "lite", nullptr);
        facebook.authorize({});
        // One question is enough: the first scheme asked about is taken, so no other is tried.
        EXPECT_EQ(asked, std::vector<std::string> { "fbauth2" });
        // The driver still holds the address from the first block, so this login is the second
        // entry.
        ASSERT_EQ(m_driver->openedURLs().size(), 2u);
        EXPECT_EQ(m_driver->openedURLs()[1].rfind("fbauth2://authorize?client_id=502719384620157&", 0), 0u);
        // The local id stands between the number and "://", which gives this variant a return
        // address of its own.
        EXPECT_EQ(facebook.ownReturnAddress(), "fb502719384620157lite://authorize");
    }
}

TEST_F(FacebookLogin, LoggingOutForgetsTheTokenAndTellsTheDelegate)
{
    SessionRecorder recorder;
    Facebook facebook(kLoginAppId, &recorder);
    // Reports a login directly through the callback the login dialog uses, so no dialog is needed
    // to get a valid session.
    facebook.fbDialogLogin("T", FBDistantFuture);
    EXPECT_TRUE(facebook.isSessionValid());
    facebook.logout();
    EXPECT_FALSE(facebook.isSessionValid());
    // Both values must be gone and not merely empty, so a later check cannot find an old expiry
    // without its token.
    EXPECT_FALSE(facebook.accessToken().has_value());
    EXPECT_FALSE(facebook.expirationDate().has_value());
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "login", "logout" }));
}
