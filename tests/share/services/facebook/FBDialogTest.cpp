// The Facebook web dialogs without a page: the navigations that end them, the links that leave them, the load
// failures that count, one outcome each; and the login dialog's reading of its answer.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/net/URLError.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/FBDialogDelegate.h"
#include "share/services/facebook/client/FBLoginDialog.h"
#include "share/services/facebook/client/FBLoginDialogDelegate.h"
#include "share/services/facebook/client/Facebook.h"
#include "support/AppHomeTest.h"
#include "ui/controls/Button.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

// Base address of the plain dialogs. Parameters are appended to it as a query, so one pair name=A
// loads this address followed by "?name=A".
constexpr const char* kFeedURL = "https://dialog.facebook.test/dialog/feed";

// Turns each callback into one string, in order of arrival, so a single comparison of lists shows
// which callbacks came, how often and in what order. A callback too many fails a test just as a
// missing one does.
struct DialogRecorder : FBDialogDelegate {
    std::vector<std::string> events;
    // The answer given when the dialog asks about a clicked link. A test may change it between two
    // clicks.
    bool opensLinks = true;
    void dialogDidComplete(FBDialog&) override { events.push_back("complete"); }
    void dialogCompleteWithUrl(const std::string& url) override { events.push_back("completeWithUrl " + url); }
    void dialogDidNotCompleteWithUrl(const std::string& url) override { events.push_back("notCompleteWithUrl " + url); }
    void dialogDidNotComplete(FBDialog&) override { events.push_back("notComplete"); }
    void dialogDidFailWithError(FBDialog&, const fnd::Error& error) override
    {
        std::string message;
        // The user info is read as a dictionary only once it is known to be one, and the message
        // is added only if present. Code 5 with a message gives "fail <domain> 5 Nope there", code
        // 7 without one gives "fail <domain> 7".
        if (error.userInfo().isDictionary() && error.userInfo().asDictionary().contains("error_msg"))
            message = " " + error.userInfo().asDictionary().at("error_msg").asString();
        events.push_back("fail " + error.domain() + " " + std::to_string(error.code()) + message);
    }
    bool dialogShouldOpenURLInExternalBrowser(FBDialog&, const std::string& url) override
    {
        // The question is recorded before the answer is given, so a refused link leaves an entry
        // too.
        events.push_back("external? " + url);
        return opensLinks;
    }
};

// The token goes into the event text, but the expiry is kept apart: it may be counted from the
// current time, and so has to be compared with a tolerance.
struct LoginRecorder : FBLoginDialogDelegate {
    std::vector<std::string> events;
    // Empty until a login is told, and a login may also pass an empty one, so check it before
    // reading.
    std::optional<fnd::Date> expiry;
    void fbDialogLogin(const std::string& token, const std::optional<fnd::Date>& expirationDate) override
    {
        events.push_back("login " + token);
        expiry = expirationDate;
    }
    void fbDialogNotLogin(bool cancelled) override { events.push_back(cancelled ? "cancelled" : "failed"); }
};

class FBDialogs : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        m_driver = std::make_unique<ui::TestDriver>();
    }
    void TearDown() override { m_driver.reset(); }

    // Calls the web view callback directly, so the test decides on the spot what is navigated and
    // why. True lets the web view go on with the load; false means the dialog stops it, either
    // because the address ends the dialog or because the link belongs elsewhere.
    bool navigate(FBDialog& dialog, const std::string& url, web::NavigationType type = web::NavigationType::Other)
    {
        return dialog.webViewShouldStartLoadWithRequest(*dialog.webView(), fnd::URLRequest(url), type);
    }
    // Held by pointer so that a test can drop it and build another with a device profile of its
    // own.
    std::unique_ptr<ui::TestDriver> m_driver;
};

} // namespace

TEST_F(FBDialogs, TheFbconnectSchemeEndsTheDialogWithOneOutcome)
{
    const std::string fb = FBErrorDomain;
    struct Case {
        std::string url;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        { "fbconnect://success?post_id=1_2", { "completeWithUrl fbconnect://success?post_id=1_2", "complete" } },
        { "fbconnect://success", { "completeWithUrl fbconnect://success", "complete" } },
        { "fbconnect://success?error_code=190&error_msg=Expired",
            { "completeWithUrl fbconnect://success?error_code=190&error_msg=Expired", "complete" } },
        { "fbconnect://cancel", { "notCompleteWithUrl fbconnect://cancel", "notComplete" } },
        { "fbconnect://cancel?error_code=5&error_msg=Nope%20there", { "fail " + fb + " 5 Nope there" } },
        { "FBCONNECT://cancel?error_code=7", { "fail " + fb + " 7" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        DialogRecorder recorder;
        // The dialog gets the plain address of the recorder, which is therefore declared first and
        // outlives this pointer to the dialog.
        auto dialog = std::make_shared<FBDialog>(kFeedURL, FBParams { { "name", "A" } }, &recorder);
        dialog->show();
        EXPECT_TRUE(dialog->isShown());
        EXPECT_FALSE(navigate(*dialog, c.url));
        EXPECT_EQ(recorder.events, c.events);
        // Whatever comes after the first outcome is not told: another answer, the close button, a failure.
        EXPECT_FALSE(navigate(*dialog, "fbconnect://success"));
        dialog->cancel();
        // The login test below tells this same error as a failure when nothing came before it, so
        // the silence here comes from the earlier outcome and not from the error.
        dialog->webViewDidFailLoadWithError(*dialog->webView(), fnd::Error(fnd::NSURLErrorDomain, -1004));
        EXPECT_EQ(recorder.events, c.events);
        // The dialog fades out and leaves the window.
        m_driver->advance(FBDialog::kFade + 0.1);
        EXPECT_FALSE(dialog->isShown());
        EXPECT_EQ(dialog->superview(), nullptr);
        EXPECT_EQ(dialog->modalBackgroundView()->superview(), nullptr);
    }
}

TEST_F(FBDialogs, AClickedLinkGoesToTheBrowserNeverIntoTheDialog)
{
    DialogRecorder recorder;
    auto dialog = std::make_shared<FBDialog>(kFeedURL, FBParams { { "name", "A" } }, &recorder);
    dialog->show();
    ASSERT_TRUE(dialog->loadingURL().has_value());
    EXPECT_EQ(*dialog->loadingURL(), std::string(kFeedURL) + "?name=A");
    // Its own address and what the page loads by itself stay in the dialog.
    EXPECT_TRUE(navigate(*dialog, *dialog->loadingURL(), web::NavigationType::LinkClicked));
    // Neither a submitted form nor a load of the page's own is treated as a link, even on another
    // host such as cdn.test. The empty list after them proves that the delegate was not even
    // asked.
    EXPECT_TRUE(navigate(*dialog, "https://dialog.facebook.test/step2", web::NavigationType::FormSubmitted));
    EXPECT_TRUE(navigate(*dialog, "https://cdn.test/frame", web::NavigationType::Other));
    EXPECT_TRUE(recorder.events.empty());
    // A clicked link is kept out of the dialog whatever the delegate answers. The answer only
    // decides whether the browser gets it.
    EXPECT_FALSE(navigate(*dialog, "https://example.org/about", web::NavigationType::LinkClicked));
    recorder.opensLinks = false;
    EXPECT_FALSE(navigate(*dialog, "https://example.org/kept", web::NavigationType::LinkClicked));
    EXPECT_EQ(recorder.events,
        (std::vector<std::string> { "external? https://example.org/about", "external? https://example.org/kept" }));
    // Two questions but one opened address: "about" was clicked while opensLinks was true, "kept"
    // after it had become false.
    EXPECT_EQ(m_driver->openedURLs(), std::vector<std::string> { "https://example.org/about" });
    EXPECT_TRUE(dialog->isShown());
    // A link does not end the dialog, so the test takes it down itself before the recorder goes
    // out of scope.
    dialog->dismissWithSuccess(false, false);
}

TEST_F(FBDialogs, OnlyAFailureOfItsOwnLoadFailsTheDialog)
{
    const std::string fb = FBErrorDomain;
    struct Case {
        fnd::Error error;
        bool fails;
    };
    // Both error domains appear on both sides of the table, so the domain alone cannot decide; the
    // code within it must be looked at too.
    const Case cases[] = {
        { fnd::Error(fnd::NSURLErrorDomain, fnd::NSURLErrorCancelled), false },
        { fnd::Error(web::WebKitErrorDomain, web::WebKitErrorFrameLoadInterruptedByPolicyChange), false },
        { fnd::Error(fnd::NSURLErrorDomain, fnd::NSURLErrorCannotConnectToHost), true },
        { fnd::Error(web::WebKitErrorDomain, web::WebKitErrorCannotShowURL), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.description());
        DialogRecorder recorder;
        auto dialog = std::make_shared<FBDialog>(kFeedURL, FBParams(), &recorder);
        dialog->show();
        dialog->webViewDidFailLoadWithError(*dialog->webView(), c.error);
        // The same failure is sent twice on purpose. One that counts must still be told once, and
        // one that does not must stay silent both times.
        dialog->webViewDidFailLoadWithError(*dialog->webView(), c.error);
        if (c.fails) {
            // These errors are built from a domain and a code alone, so the recorded text ends
            // after the code.
            EXPECT_EQ(recorder.events,
                std::vector<std::string> { "fail " + c.error.domain() + " " + std::to_string(c.error.code()) });
        } else {
            EXPECT_TRUE(recorder.events.empty());
        }
        // After an ignored error the dialog has had no outcome and is still up, so it is closed
        // here before the next round brings its own dialog and recorder.
        dialog->dismissWithSuccess(false, false);
    }
}

TEST_F(FBDialogs, TheCloseButtonCancels)
{
    DialogRecorder recorder;
    auto dialog = std::make_shared<FBDialog>(kFeedURL, FBParams(), &recorder);
    dialog->show();
    // Gives the dialog time to finish appearing, so that the button is measured where it will be
    // tapped.
    m_driver->advance(1);
    ASSERT_NE(dialog->closeButton(), nullptr);
    // Without a target view the rectangle comes out in the coordinates the driver taps in. The
    // middle of the button is used, away from its edges.
    const gfx::Rect button = dialog->closeButton()->convertRectToView(dialog->closeButton()->bounds(), nullptr);
    m_driver->tap({ button.midX(), button.midY() });
    EXPECT_EQ(recorder.events, std::vector<std::string> { "notComplete" });
}

TEST_F(FBDialogs, TheLoginDialogReadsTheTokenAndItsExpiryFromItsAnswer)
{
    struct Case {
        std::string url;
        std::vector<std::string> events;
        // Seconds from now; empty where no login is expected, and then the expiry is not examined.
        std::optional<double> expiresIn; // -1: the distant future
    };
    // The parameters may come in either order, and "T%2B1" is decoded to "T+1". A missing
    // expires_in counts like 0: the token does not run out. Reaching "success" is not enough for a
    // login, since an empty or missing token is told as cancelled.
    const Case cases[] = {
        { "fbconnect://success#access_token=T%2B1&expires_in=60", { "login T+1" }, 60 },
        { "fbconnect://success#access_token=T&expires_in=0", { "login T" }, -1 },
        { "fbconnect://success#expires_in=0&access_token=T", { "login T" }, -1 },
        { "fbconnect://success#access_token=T", { "login T" }, -1 },
        { "fbconnect://success#access_token=&expires_in=0", { "cancelled" }, std::nullopt },
        { "fbconnect://success?error_reason=user_denied&error=access_denied", { "cancelled" }, std::nullopt },
        { "fbconnect://cancel", { "cancelled" }, std::nullopt },
        // A cancel that names an error is a failed login, told like any other.
        { "fbconnect://cancel?error_code=5&error_msg=Nope", { "failed" }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        LoginRecorder recorder;
        auto dialog = std::make_shared<FBLoginDialog>("https://dialog.facebook.test/dialog/oauth", FBParams(), &recorder);
        dialog->show();
        EXPECT_FALSE(navigate(*dialog, c.url));
        // The answer has already ended the dialog, so this must not add a second event, in
        // particular no "cancelled" after a "login".
        dialog->cancel();
        EXPECT_EQ(recorder.events, c.events);
        if (c.expiresIn) {
            ASSERT_TRUE(recorder.expiry.has_value());
            // The distant future is a fixed value and compared exactly. Any other expiry was
            // counted from a clock read a little earlier than the one here, hence the second of
            // tolerance: 60 may come out between 59 and 61.
            if (*c.expiresIn < 0)
                EXPECT_EQ(*recorder.expiry, FBDistantFuture);
            else
                EXPECT_NEAR(recorder.expiry->secondsSinceReferenceDate - fnd::Date::now().secondsSinceReferenceDate,
                    *c.expiresIn, 1);
        }
        // Lets the closed dialog finish leaving while its recorder still exists.
        m_driver->advance(1);
    }
    // A page that fails to load gives no address to read, so this case stands outside the table.
    // The cancel after it must add nothing to the one "failed".
    LoginRecorder failed;
    auto dialog = std::make_shared<FBLoginDialog>("https://dialog.facebook.test/dialog/oauth", FBParams(), &failed);
    dialog->show();
    dialog->webViewDidFailLoadWithError(*dialog->webView(), fnd::Error(fnd::NSURLErrorDomain, -1004));
    dialog->cancel();
    EXPECT_EQ(failed.events, std::vector<std::string> { "failed" });
}

TEST_F(FBDialogs, TheDialogFillsTheWindowUprightAndKeepsItsAngle)
{
    struct Case {
        fnd::DeviceIdiom idiom;
        ui::InterfaceOrientation orientation;
        // In radians. The angle only records the orientation; the transform is expected to stay
        // the identity in every case.
        double angle;
    };
    const Case cases[] = {
        { fnd::DeviceIdiom::Phone, ui::InterfaceOrientation::Portrait, 0 },
        { fnd::DeviceIdiom::Phone, ui::InterfaceOrientation::LandscapeRight, std::numbers::pi / 2 },
        { fnd::DeviceIdiom::Pad, ui::InterfaceOrientation::LandscapeLeft, std::numbers::pi * 3 / 2 },
        { fnd::DeviceIdiom::Pad, ui::InterfaceOrientation::PortraitUpsideDown, -std::numbers::pi },
    };
    for (const Case& c : cases) {
        fnd::DeviceProfile profile;
        profile.idiom = c.idiom;
        profile.orientation = c.orientation;
        // The old driver has to go first. The assignment alone would build the new one while the
        // old one still existed.
        m_driver.reset();
        m_driver = std::make_unique<ui::TestDriver>(profile);
        SCOPED_TRACE(int(c.orientation));
        // Only the layout matters here, so the dialog runs without a delegate.
        auto dialog = std::make_shared<FBDialog>(kFeedURL, FBParams(), nullptr);
        dialog->show();
        m_driver->advance(1);
        const gfx::Rect app = m_driver->window().applicationFrame();
        // On a phone the dialog takes the whole application frame, on a tablet a scaled part of
        // it.
        const double scale = c.idiom == fnd::DeviceIdiom::Pad ? FBDialog::kTabletScale : 1.0;
        // Sizes are rounded down to whole units, which can push the centre off by a fraction; the
        // centre checks below therefore allow a difference of 1.
        EXPECT_EQ(dialog->frame().width(), std::floor(app.width() * scale));
        EXPECT_EQ(dialog->frame().height(), std::floor(app.height() * scale));
        EXPECT_NEAR(dialog->frame().midX(), app.midX(), 1);
        EXPECT_NEAR(dialog->frame().midY(), app.midY(), 1);
        EXPECT_TRUE(dialog->transform() == gfx::AffineTransform::identity());
        EXPECT_DOUBLE_EQ(dialog->rotationAngle(), c.angle);
        const gfx::Rect web = dialog->webView()->frame();
        EXPECT_EQ(web.x(), 11);
        EXPECT_EQ(web.y(), 11);
        // 11 on the left and 11 on the right: a dialog 300 wide has a page 278 wide.
        EXPECT_EQ(web.width(), dialog->frame().width() - 22);
        // One less than across: 11 above the page but 10 below it, so a height of 300 leaves 279.
        EXPECT_EQ(web.height(), dialog->frame().height() - 21);
        dialog->dismissWithSuccess(false, false);
    }
}

TEST_F(FBDialogs, OnAPhoneInLandscapeTheKeyboardGrowsThePageAndARotationWaitsForItToGo)
{
    fnd::DeviceProfile profile;
    profile.orientation = ui::InterfaceOrientation::LandscapeLeft;
    m_driver.reset();
    m_driver = std::make_unique<ui::TestDriver>(profile);
    auto dialog = std::make_shared<FBDialog>(kFeedURL, FBParams(), nullptr);
    dialog->show();
    m_driver->advance(1);
    // Taken before the keyboard notification, as the measure for the growth checked below.
    const gfx::Rect resting = dialog->webView()->frame();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Posting the notification by hand is enough; no text field has to be tapped.
    center.post(ui::UIKeyboardWillShowNotification, &m_driver->window());
    EXPECT_TRUE(dialog->showingKeyboard());
    // Each edge moves out by 10, so the origin drops by 10 and the size gains 20. A page resting
    // at x 11 goes to x 1.
    EXPECT_EQ(dialog->webView()->frame(), gfx::Rect(resting.x() - 10, resting.y() - 10, resting.width() + 20,
                                              resting.height() + 20));
    // A turn while the keyboard shows is not followed (the window's own turn still stretches the dialog with it).
    EXPECT_TRUE(m_driver->rotate(ui::InterfaceOrientation::Portrait));
    m_driver->advance(1);
    EXPECT_EQ(dialog->orientation(), ui::InterfaceOrientation::LandscapeLeft);
    // Hiding the keyboard brings back the usual margins. They are checked against the dialog's
    // present frame and not the earlier resting one, because the window has turned in between.
    center.post(ui::UIKeyboardWillHideNotification, &m_driver->window());
    EXPECT_FALSE(dialog->showingKeyboard());
    const gfx::Rect frame = dialog->frame();
    EXPECT_EQ(dialog->webView()->frame(), gfx::Rect(11, 11, frame.width() - 22, frame.height() - 21));
    // With the keyboard gone the dialog follows a turn again, in its orientation, its angle and
    // its width.
    EXPECT_TRUE(m_driver->rotate(ui::InterfaceOrientation::LandscapeRight));
    m_driver->advance(1);
    EXPECT_EQ(dialog->orientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_DOUBLE_EQ(dialog->rotationAngle(), std::numbers::pi / 2);
    EXPECT_EQ(dialog->frame().width(), m_driver->window().applicationFrame().width());
    dialog->dismissWithSuccess(false, false);
}
