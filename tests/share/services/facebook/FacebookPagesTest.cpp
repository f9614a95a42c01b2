// The Facebook dialogs over real pages (WebKit on a virtual X server; the suite runs under xvfb-run) from the
// loopback peer: the login form typed and posted, its redirect to the fbconnect scheme caught and never loaded, the
// feed dialog's buttons and links; and the dialog as it grows in, on each kind of device, turned either way.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/FBDialogDelegate.h"
#include "share/services/facebook/client/FBRequest.h"
#include "share/services/facebook/client/FBSessionDelegate.h"
#include "share/services/facebook/client/Facebook.h"
#include "support/AppHomeTest.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/testing/TestDriver.h"
#include "util/json/trace/TRJSON.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

// Real time for WebKit's processes to start and answer; never reached when the code works.
constexpr double kPatience = 60;

// The callbacks are kept as a list, so comparing it whole shows a repeated or wrong outcome as
// well as a missing one.
struct PageSession : FBSessionDelegate {
    std::vector<std::string> events;
    void fbDidLogin() override { events.push_back("login"); }
    void fbDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "cancelled" : "failed"); }
};

// Keeps the callbacks in the order they come, with the address or the error's domain and code in
// the text. One comparison then checks both the order and the values.
struct PageDialog : FBDialogDelegate {
    std::vector<std::string> events;
    void dialogDidComplete(FBDialog&) override { events.push_back("complete"); }
    void dialogCompleteWithUrl(const std::string& url) override { events.push_back("completeWithUrl " + url); }
    void dialogDidNotCompleteWithUrl(const std::string& url) override { events.push_back("notCompleteWithUrl " + url); }
    void dialogDidNotComplete(FBDialog&) override { events.push_back("notComplete"); }
    void dialogDidFailWithError(FBDialog&, const fnd::Error& error) override
    {
        events.push_back("fail " + error.domain() + " " + std::to_string(error.code()));
    }
};

class FacebookPages : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        // The skip returns before the base set-up and the test body does not run. GoogleTest still
        // calls TearDown, where resetting an empty driver and unsetting absent variables do
        // nothing.
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        AppHomeTest::SetUp();
        const std::string origin = m_peer.url("");
        // The names come out as LUMENTRA_FACEBOOK_GRAPH_ADDRESS and so on, all with the one peer's
        // origin. They must be set before a test opens a dialog, or its pages would not come from
        // the peer.
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
    }
    void TearDown() override
    {
        m_driver.reset();
        for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
            unsetenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str());
    }
    void startDriver(const fnd::DeviceProfile& profile = fnd::DeviceProfile())
    {
        // The old driver goes before the new one is built. Assigning over it would construct the
        // second while the first was still alive.
        m_driver.reset();
        m_driver = std::make_unique<ui::TestDriver>(profile);
    }
    std::string get(const std::string& path)
    {
        // The call blocks until the peer has answered. A missing body becomes an empty string, so
        // a peer that did not answer shows in the caller's checks and not as a null dereference
        // here.
        auto body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(m_peer.url(path)), nullptr, nullptr);
        return body ? std::string(body->begin(), body->end()) : "";
    }
    // Waits until the dialog's page is drawn and its spinner gone, and lets it finish growing in.
    bool settled(FBDialog& dialog, const std::string& title)
    {
        // The title is asked for last, since && runs the script only once a frame has come and the
        // spinner is hidden. It also tells the expected page from another one. The result is false
        // if this does not hold within kPatience.
        const bool drawn = m_driver->runUntil(
            [&] {
                return dialog.webView()->framesReceived() > 0 && dialog.spinner()->isHidden()
                    && dialog.webView()->stringByEvaluatingJavaScriptFromString("document.title") == title;
            },
            kPatience);
        // Positions are measured after this call. A centre taken while the dialog was still
        // growing would be wrong by the time of the tap.
        m_driver->advance(1);
        return drawn;
    }
    // The centre of the page's element `id`, in window points.
    gfx::Point centreOf(FBDialog& dialog, const std::string& id)
    {
        // The page answers with one string such as "120,84.5", its centre measured from the top
        // left of the visible page. The id is pasted between single quotes, so it must not contain
        // one.
        const std::string script = "(function(){var r=document.getElementById('" + id
            + "').getBoundingClientRect();return (r.left+r.width/2)+','+(r.top+r.height/2);})()";
        const std::string answer = dialog.webView()->stringByEvaluatingJavaScriptFromString(script);
        const size_t comma = answer.find(',');
        // The page's numbers start at the web view's corner, so that corner is added in window
        // points. With the view at 20,60 an element centred at 100,40 is tapped at 120,100.
        const gfx::Rect web = dialog.webView()->convertRectToView(dialog.webView()->bounds(), nullptr);
        // An answer without a comma holds no position. The point returned lies outside the window,
        // so the tap misses and the test's next wait fails.
        if (comma == std::string::npos) return { -1, -1 };
        return { web.x() + std::atof(answer.substr(0, comma).c_str()),
            web.y() + std::atof(answer.substr(comma + 1).c_str()) };
    }

    // Declared before the driver and so destroyed after it: pages still open in the driver keep
    // their server to the end. Each test has its own fixture, hence its own peer and log.
    test::HttpPeer m_peer { "graph_peer.py" };
    std::unique_ptr<ui::TestDriver> m_driver;
};

} // namespace

TEST_F(FacebookPages, TheLoginFormIsTypedAndPostedAndItsAnswerLogsInWithoutLoading)
{
    startDriver();
    PageSession session;
    Facebook facebook("502719384620157", &session);
    facebook.authorize({ "publish_stream", "offline_access" });
    ASSERT_NE(facebook.loginDialog(), nullptr);
    // The reference is used again after the login has ended, so the client must still own the
    // dialog at the last isShown check.
    FBDialog& dialog = *facebook.loginDialog();
    ASSERT_TRUE(settled(dialog, "Log in"));
    m_driver->tap(centreOf(dialog, "email"));
    // The page takes the focus in its own time after the tap. Keys typed before the field is
    // active would not land in it.
    ASSERT_TRUE(m_driver->runUntil(
        [&] { return dialog.webView()->stringByEvaluatingJavaScriptFromString("document.activeElement.id") == "email"; },
        kPatience));
    EXPECT_TRUE(m_driver->typeText("reader@example.org"));
    // Typed text also reaches the page with a delay. Submitting before the field holds the whole
    // address could post only part of it.
    ASSERT_TRUE(m_driver->runUntil(
        [&] {
            return dialog.webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('email').value")
                == "reader@example.org";
        },
        kPatience));
    m_driver->tap(centreOf(dialog, "submit"));
    ASSERT_TRUE(m_driver->runUntil([&] { return !session.events.empty(); }, kPatience));
    // Lets a second event arrive before the list is compared, so that a login reported twice would
    // fail.
    m_driver->runPending();
    EXPECT_EQ(session.events, std::vector<std::string> { "login" });
    EXPECT_EQ(facebook.accessToken(), "T0K3N");
    EXPECT_EQ(facebook.expirationDate(), FBDistantFuture);
    // Goes just past the length of the fade, since the dialog counts as shown until the fade is
    // over.
    m_driver->advance(FBDialog::kFade + 0.1);
    EXPECT_FALSE(dialog.isShown());

    TRJSON json;
    const auto records = json.objectWithString(get("/log"));
    ASSERT_TRUE(records && records->isArray());
    std::vector<std::string> seen;
    for (const fnd::Value& record : records->asArray())
        seen.push_back(record.asDictionary().at("method").asString() + " " + record.asDictionary().at("path").asString());
    // The page load and the form's post are the whole traffic. Records stand in order of arrival,
    // so below index 0 has the query of the first and index 1 the form of the second.
    EXPECT_EQ(seen, (std::vector<std::string> { "GET /dialog/oauth", "POST /dialog/oauth" }));
    const fnd::Dictionary& posted = records->asArray()[1].asDictionary();
    EXPECT_EQ(posted.at("form").asDictionary().at("email").asString(), "reader@example.org");
    const fnd::Dictionary& query = records->asArray()[0].asDictionary().at("query").asDictionary();
    EXPECT_EQ(query.at("redirect_uri").asString(), "fbconnect://success");
    // The two permissions given to authorize() go out as one parameter, joined by a comma without
    // a space.
    EXPECT_EQ(query.at("scope").asString(), "publish_stream,offline_access");
}

TEST_F(FacebookPages, TheFeedDialogsButtonsEndItOnceAndItsLinkGoesToTheBrowser)
{
    // An empty list of events marks the link, which ends nothing and is checked by another branch
    // of the loop.
    struct Case {
        std::string button;
        std::vector<std::string> events;
    };
    const std::string fb = FBErrorDomain;
    // An ending with an address reports the address first and the plain callback second. A missing
    // post_id still counts as completion, while the cancel with code 5 gives a single failure and
    // neither of the cancel callbacks.
    const Case cases[] = {
        { "publish", { "completeWithUrl fbconnect://success?post_id=1_2", "complete" } },
        { "skip", { "completeWithUrl fbconnect://success", "complete" } },
        { "cancel", { "notCompleteWithUrl fbconnect://cancel", "notComplete" } },
        { "cancel5", { "fail " + fb + " 5" } },
        { "outside", {} },
    };
    startDriver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Declared before the client, so it outlives the client and the dialog that report to it.
        PageDialog recorder;
        Facebook facebook("502719384620157", nullptr);
        // Hands the token over directly, so the row needs no login page before the feed dialog.
        facebook.fbDialogLogin("T0K3N", FBDistantFuture);
        facebook.dialog("feed", FBParams { { "link", "http://lumentra.example.org/" }, { "name", "A passage" } },
            &recorder);
        FBDialog& dialog = *facebook.fbDialog();
        ASSERT_TRUE(settled(dialog, "Post to your wall"));
        // The driver serves all the rows and its list of opened addresses only has to grow by one,
        // so the count is taken just before the tap.
        const size_t opened = m_driver->openedURLs().size();
        m_driver->tap(centreOf(dialog, c.button));
        // The link calls no delegate method, so the wait is on the driver's opened addresses. The
        // dialog must then still be shown, with its own page in it.
        if (c.events.empty()) {
            ASSERT_TRUE(m_driver->runUntil([&] { return m_driver->openedURLs().size() > opened; }, kPatience));
            EXPECT_EQ(m_driver->openedURLs().back(), m_peer.url("/outside"));
            EXPECT_TRUE(dialog.isShown());
            EXPECT_EQ(dialog.webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Post to your wall");
            // The link left the dialog open. It is closed and given time to fade before its client
            // goes out of scope.
            dialog.cancel();
            m_driver->advance(1);
            continue;
        }
        ASSERT_TRUE(m_driver->runUntil([&] { return !recorder.events.empty(); }, kPatience));
        // Gives a second callback time to come, and the dialog time to fade, before both are
        // checked.
        m_driver->advance(1);
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_FALSE(dialog.isShown());
    }
}

TEST_F(FacebookPages, TheDialogGrowsInOverTheWindowOnEveryDevice)
{
    struct Case {
        const char* name;
        fnd::DeviceIdiom idiom;
        double scale;
        ui::InterfaceOrientation orientation;
    };
    const Case cases[] = {
        { "phone-1", fnd::DeviceIdiom::Phone, 1, ui::InterfaceOrientation::Portrait },
        { "phone-2-landscape", fnd::DeviceIdiom::Phone, 2, ui::InterfaceOrientation::LandscapeLeft },
        { "tablet-1-landscape", fnd::DeviceIdiom::Pad, 1, ui::InterfaceOrientation::LandscapeRight },
        { "tablet-2", fnd::DeviceIdiom::Pad, 2, ui::InterfaceOrientation::Portrait },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::DeviceProfile profile;
        profile.idiom = c.idiom;
        profile.scale = c.scale;
        profile.orientation = c.orientation;
        startDriver(profile);
        // Made after the driver and local to the loop, so it is gone before the next row replaces
        // the driver.
        Facebook facebook("502719384620157", nullptr);
        facebook.authorize({});
        FBDialog& dialog = *facebook.loginDialog();
        const std::string base = test::artifactsDir() + "/facebook-login-" + c.name;
        // The steps add up: 0.1 seconds here and 0.2 more below make the 0.3 in the second
        // picture's name.
        EXPECT_TRUE(m_driver->snapshotAfter(0.1, base + "-0.1s.png"));
        // The transform's a is the horizontal scale, so a value under 1 means the dialog has not
        // reached full width.
        EXPECT_LT(dialog.transform().a, 1.0) << "still growing";
        EXPECT_TRUE(m_driver->snapshotAfter(0.2, base + "-0.3s.png"));
        ASSERT_TRUE(settled(dialog, "Log in"));
        EXPECT_TRUE(dialog.transform() == gfx::AffineTransform::identity());
        EXPECT_TRUE(m_driver->snapshot(base + "-settled.png"));
        // The frame's grey shows at the dialog's edge, the page's white inside it.
        const gfx::Rect frame = dialog.frame();
        const auto edge = m_driver->pixelAt({ frame.x() + 5, frame.midY() });
        // Red and blue close together mean a grey without a tint: 120 and 126 pass, 120 and 140 do
        // not. The limit of 200 keeps the page's white from passing as the frame.
        EXPECT_NEAR(edge[0], edge[2], 8);
        EXPECT_LT(edge[0], 200);
        // Taken 30 points above the bottom edge, inside the frame's border, where the page has to
        // show.
        const auto page = m_driver->pixelAt({ frame.midX(), frame.maxY() - 30 });
        EXPECT_GT(page[0], 240);
        dialog.cancel();
        m_driver->advance(1);
    }
}
