// The VKontakte sharer end to end against the loopback service (on a virtual X server for the login page, which
// skips without one): the login page, the composer (its Send whole in every profile and language) and the post; the
// picture chain failing at each step with one "Error" alert; the captcha alert (its picture, the typed answer, OK and
// Cancel); the calls on their worker while the main loop turns, and the sending sheet's Cancel; an expiry that has
// come asks again; a service without its origins fails at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/ShareText.h"
#include "share/services/vkontakte/SHRVkontakte.h"
#include "share/services/vkontakte/SHRVkontakteSendingView.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRSharer.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "text/StringDrawing.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertView.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "util/json/jsoncodec/JSONDecoder.h"
#include "web/WebView.h"

using namespace lumentra;
using lumentra::test::HttpPeer;

namespace {

// The most a wait may take. A wait ends as soon as its condition holds, so a passing test seldom
// comes near it.
constexpr double kSharePatience = 30;

// The tests share through the real SHRSharer entry points, turn the main loop with the driver, and
// judge the result from three sides: the notifications posted, what the screen shows, and the
// calls the peer recorded. The peer is shared by the suite; the window, the events and the
// observers belong to one test.
class VkontakteSharer : public test::AppHomeTest {
protected:
    static void SetUpTestSuite() { s_peer = new HttpPeer("vk_peer.py"); }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        fnd::UserDefaults::resetStandardUserDefaults();
        // The shared configuration outlives a test, and one test below installs its own, so it is
        // forgotten before the usual one is put in.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        SHR::currentHelper().resetForTesting();
        // Both addresses lead to the loopback peer, so the login page and the method calls stay on
        // this machine. They must be set before a share is made.
        setenv("LUMENTRA_VKONTAKTE_LOGIN_ADDRESS", origin().c_str(), 1);
        setenv("LUMENTRA_VKONTAKTE_METHOD_ADDRESS", origin().c_str(), 1);
        // Reachability is fixed as well, so the result does not depend on the machine's network.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        control("reset=1&dir=" + m_home.path());
        m_driver = std::make_unique<ui::TestDriver>();
        // The sheets need a controller in the window to be presented from.
        m_driver->window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver->runPending();
        // The four notifications go into one list in the order they come, so a test can compare
        // the whole sequence, and a doubled or unexpected event fails it.
        for (const char* name : { SHRSendDidStartNotification, SHRSendDidFinishNotification,
                 SHRSendDidFailWithErrorNotification, SHRSendDidCancelNotification })
            m_observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { m_events.push_back(name); }));
    }
    // Alerts are closed in a loop because closing one may bring up the next that waits. The
    // observers go before the driver does, since their callbacks write into this fixture.
    void TearDown() override
    {
        while (ui::AlertCenter::defaultCenter().visibleAlert()) ui::AlertCenter::defaultCenter().pressButtonAtIndex(0);
        m_observers.clear();
        m_driver.reset();
        unsetenv("LUMENTRA_VKONTAKTE_LOGIN_ADDRESS");
        unsetenv("LUMENTRA_VKONTAKTE_METHOD_ADDRESS");
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
    }

    static std::string origin() { return "http://127.0.0.1:" + std::to_string(s_peer->port()); }
    static void control(const std::string& query) { fnd::dataWithContentsOfURL(s_peer->url("/control?" + query)); }
    // The captcha's picture is fetched from the same peer and is listed here too, which matters to
    // the tests that count calls.
    static std::vector<std::string> calls()
    {
        std::vector<std::string> lines;
        auto body = fnd::dataWithContentsOfURL(s_peer->url("/calls"));
        const fnd::Value list = body ? JSONDecoder().parseJSONData(*body).value_or(fnd::Value()) : fnd::Value();
        for (size_t i = 0; i < list.count(); ++i)
            lines.push_back(list.at(i).get("path").asString() + "?" + list.at(i).get("query").asString());
        return lines;
    }
    // A login kept as the login page keeps it, `lifetime` seconds from now.
    static void storeLogin(double lifetime = 86400)
    {
        fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
        defaults.setObject(fnd::Value("42"), kSHRVkontakteUserId);
        defaults.setObject(fnd::Value("T0k3n"), kSHRVkontakteAccessToken);
        // The expiry is kept as a date and not as a number of seconds, so a lifetime of 0 gives a
        // login that has already run out when it is next read.
        defaults.setObject(
            fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate + lifetime), kSHRVkontakteExpiryDate);
    }
    static gfx::ImageRef picture(int width, int height)
    {
        auto context = gfx::BitmapContext::create(width, height);
        context->setFillColor(gfx::Color { 0.2, 0.4, 0.8, 1 });
        context->fillRect(gfx::Rect { 0, 0, double(width), double(height) });
        return gfx::Image::withContext(*context);
    }
    // Gives the indicator's text only while the indicator is in a window, so an empty string means
    // that nothing is shown.
    std::string hud() const
    {
        auto* label = SHRActivityIndicator::currentIndicator().subMessageLabel();
        return SHRActivityIndicator::currentIndicator().window() && label ? label->text() : "";
    }
    std::vector<std::string> finished() const { return m_events; }
    // The calls run on a worker: waits until the share has its outcome (two events) or an alert asks something.
    bool settled()
    {
        // The first event is the start and the second the outcome. Both conditions look at what is
        // there now, so a test that shares more than once must clear the events and close the
        // alert first, or this returns at once.
        return m_driver->runUntil(
            [&] { return m_events.size() >= 2 || ui::AlertCenter::defaultCenter().visibleAlert(); }, kSharePatience);
    }

    static HttpPeer* s_peer;
    std::unique_ptr<ui::TestDriver> m_driver;
    std::vector<std::string> m_events;
    // The callbacks hold a pointer to the fixture, so these must not outlive it.
    std::vector<fnd::ScopedObserver> m_observers;
};

HttpPeer* VkontakteSharer::s_peer = nullptr;

// Compared as whole sequences: one start followed by one outcome, with nothing before, between or
// after.
const std::vector<std::string> kSaved { SHRSendDidStartNotification, SHRSendDidFinishNotification };
const std::vector<std::string> kFailed { SHRSendDidStartNotification, SHRSendDidFailWithErrorNotification };

} // namespace

// With no login stored, sharing opens the login page first. The test fills in the form by script,
// waits for the composer that follows, sends, and reads the message back from the peer.
TEST_F(VkontakteSharer, ALinkLogsInThroughThePageThenPostsTheComposersTextWhole)
{
    if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
    SHRItem item = SHRItem::withURL(*fnd::URL::withString(origin() + "/"), "War and Peace");
    // Quotes outside ASCII together with "&", "#" and "+" show that the text survives both the
    // composer and the query.
    item.text = "«Well, Prince» & #1 + 2";
    // The sign-in, from the login page to the composer, asks for no dismissal of a sheet that is still moving.
    const fnd::LogLevel level = fnd::logLevel();
    // Warnings must be let through and stderr captured before the share starts, as the sentence
    // looked for below is a logged warning. The former level is put back once the text has been
    // read.
    fnd::setLogLevel(fnd::LogLevel::Warning);
    testing::internal::CaptureStderr();
    auto sharer = SHRSharer::shareItem<SHRVkontakte>(item);
    auto* login = dynamic_cast<SHRVkontakteOAuthView*>(sharer->topViewController());
    ASSERT_NE(login, nullptr);
    // The end of loading is not enough by itself: the script below uses the page's form, so the
    // wait also asks the page that it has exactly one.
    ASSERT_TRUE(m_driver->runUntil(
        [&] {
            return login->vkWebView() && !login->vkWebView()->isLoading()
                && login->vkWebView()->stringByEvaluatingJavaScriptFromString("document.forms.length") == "1";
        },
        kSharePatience));
    login->vkWebView()->stringByEvaluatingJavaScriptFromString(
        "document.getElementById('email').value='reader@example.org';document.forms[0].submit();");
    // Time is moved on inside the condition, so the sheets keep moving while the page's answer is
    // awaited. The composer's Send button is the sign that the login was taken.
    ASSERT_TRUE(m_driver->runUntil(
        [&] {
            m_driver->advance(0.5);
            return m_driver->findButton(SHRLocalizedText("Send to %@", { "ВКонтакте" })) != nullptr;
        },
        kSharePatience));
    // Gives the composer time to come to rest while stderr is still captured, so that a late
    // warning is caught as well.
    m_driver->advance(1);
    const std::string written = testing::internal::GetCapturedStderr();
    fnd::setLogLevel(level);
    EXPECT_EQ(written.find("A dismissal asked for while the presentation moves is ignored"), std::string::npos)
        << written;
    EXPECT_TRUE(sharer->isAuthorized());
    EXPECT_TRUE(m_driver->pressButton(SHRLocalizedText("Send to %@", { "ВКонтакте" })));
    ASSERT_TRUE(settled());
    EXPECT_EQ(finished(), kSaved);
    EXPECT_EQ(hud(), SHRLocalizedText("Saved!"));
    const std::vector<std::string> made = calls();
    ASSERT_FALSE(made.empty());
    // Only the last call is read, because the post comes after whatever the login asked of the
    // peer.
    const std::string parsed = test::plistPython(
        "from urllib.parse import parse_qs, urlparse\n"
        "q = parse_qs(urlparse(path).query)\n"
        "print(q['message'][0]); print(q['attachment'][0]); print(q['owner_id'][0], q['access_token'][0])\n",
        made.back());
    // The text is the message and the link the attachment. The user id and the token were not
    // stored by the test, so they can only have come through the login.
    EXPECT_EQ(parsed, "«Well, Prince» & #1 + 2\n" + origin() + "/\n42 T0k3n\n");
}

TEST_F(VkontakteSharer, ALoginWhoseExpiryHasComeAsksAgain)
{
    // With a lifetime of 0 the expiry is the present moment, and a login that ends now already
    // counts as ended.
    storeLogin(0);
    auto sharer = std::make_shared<SHRVkontakte>();
    EXPECT_FALSE(sharer->isAuthorized());
    storeLogin(60);
    EXPECT_TRUE(sharer->isAuthorized());
    fnd::UserDefaults::standard().removeObject(kSHRVkontakteUserId);
    EXPECT_FALSE(sharer->isAuthorized()) << "a token without its user id names no wall";
    storeLogin(60);
    // Flushing must undo the login just stored, which was good for another 60 seconds.
    SHRVkontakte::flushAccessToken();
    EXPECT_FALSE(sharer->isAuthorized());
}

// The same four steps as in the chain's own test, here seen from outside: one start, one failure,
// one alert.
TEST_F(VkontakteSharer, ThePictureChainFailingAtEachStepEndsInOneErrorAlertAndNoLaterCall)
{
    storeLogin();
    const struct {
        const char* step;
        size_t calls;
    } steps[] = {
        { "photos.getWallUploadServer", 1 },
        { "upload", 2 },
        { "photos.saveWallPhoto", 3 },
        { "wall.post", 4 },
    };
    for (const auto& step : steps) {
        for (const char* mode : { "error", "garbage", "empty" }) {
            SCOPED_TRACE(std::string(step.step) + " " + mode);
            control(std::string("reset=1&reply=") + step.step + ":" + mode);
            // The events of the round before would make settled() return before this share had
            // done anything.
            m_events.clear();
            SHRSharer::shareImage<SHRVkontakte>(picture(60, 90), std::string("Cover"));
            ASSERT_TRUE(settled());
            EXPECT_EQ(finished(), kFailed);
            EXPECT_EQ(calls().size(), step.calls);
            auto alert = m_driver->visibleAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, SHRLocalizedText("Error"));
            // No second alert waits behind the one shown, so the failure was reported only once.
            EXPECT_EQ(ui::AlertCenter::defaultCenter().waitingCount(), 0u);
            // Closed before the next round, because settled() also returns for an alert that is
            // still up.
            EXPECT_TRUE(m_driver->pressAlertButton(SHRLocalizedText("Close")));
        }
    }
    // After twelve failures a share must still go through, so none of them left something behind
    // that blocks the next.
    control("reset=1");
    m_events.clear();
    SHRSharer::shareImage<SHRVkontakte>(picture(60, 90), std::string("Cover"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(finished(), kSaved);
}

// The chain waits while the alert is up. OK sends the typed answer with the held call, and Cancel
// ends the share as a failure.
TEST_F(VkontakteSharer, ACaptchaAsksWithItsPictureAndTheAnswerRepeatsTheCall)
{
    storeLogin();
    for (const char* where : { "wall.post", "photos.getWallUploadServer" }) {
        SCOPED_TRACE(where);
        control(std::string("reset=1&captcha=") + where);
        m_events.clear();
        // The test gives up its own pointer in the block below and keeps only this weak one, so it
        // can see when the share itself lets go.
        std::weak_ptr<SHRVkontakte> watched;
        {
            auto sharer = std::string(where) == "wall.post"
                ? SHRSharer::shareText<SHRVkontakte>("a passage")
                : SHRSharer::shareImage<SHRVkontakte>(picture(60, 90), std::string("Cover"));
            watched = sharer;
        }
        // Returns because of the alert: only the start has been posted so far.
        ASSERT_TRUE(settled());
        ASSERT_FALSE(watched.expired()) << "the share stays alive while the captcha is asked";
        auto alert = m_driver->visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Введите код:\n\n\n\n\n");
        EXPECT_EQ(alert->buttonTitles, (std::vector<std::string> { "Cancel", "OK" }));
        // The sid is kept in the user defaults while the question stands, and the typed answer
        // joins it there under "captcha_user".
        EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("captcha_sid").asString(), "7301");
        auto shown = ui::AlertCenter::defaultCenter().visibleAlert();
        auto* field = dynamic_cast<ui::TextField*>(shown->viewWithTag(SHRVkontakte::kCaptchaFieldTag));
        ASSERT_NE(field, nullptr);
        // Converted to the window's coordinates, which the pixel and the tap below need.
        const gfx::Rect at = field->convertRectToView(field->bounds(), nullptr);
        // The service's picture (orange) sits above the field.
        const auto pixel = m_driver->pixelAt({ at.minX() + 60, at.minY() - 40 });
        // Red 255 and green 140 belong to the picture served by the peer, so it was fetched and
        // drawn inside the alert.
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 140);
        if (std::string(where) == "wall.post") {
            EXPECT_TRUE(m_driver->snapshot(test::artifactsDir() + "/vkontakte-captcha.png"));
        }
        // The tap gives the field the focus; the text typed next goes to whichever field has it.
        m_driver->tap({ at.midX(), at.midY() });
        EXPECT_TRUE(m_driver->typeText("abc"));
        EXPECT_TRUE(m_driver->pressAlertButton("OK"));
        // The events are not cleared after the captcha, so the start from before it and the finish
        // make the two that are waited for. A repeat that posted a second start would fail the
        // comparison.
        ASSERT_TRUE(settled());
        EXPECT_EQ(finished(), kSaved);
        EXPECT_EQ(hud(), SHRLocalizedText("Saved!"));
        EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("captcha_user").asString(), "abc");
        const std::vector<std::string> made = calls();
        bool repeated = false;
        // The whole list is searched instead of one index, because the fetch of the captcha's
        // picture stands among the calls as well.
        for (const std::string& call : made)
            if (call.find(std::string("/method/") + where) == 0
                && call.find("&captcha_sid=7301&captcha_key=abc") != std::string::npos)
                repeated = true;
        EXPECT_TRUE(repeated) << testing::PrintToString(made);
        m_driver->advance(2);
        // The result is not checked here, since the line after it reports the failure with its
        // reason.
        m_driver->runUntil([&] { return watched.expired(); }, kSharePatience);
        EXPECT_TRUE(watched.expired()) << "the share lets go once it has its outcome";
    }

    // The last part answers with Cancel. No further call may be made, so the list ends with the
    // picture.
    control("reset=1&captcha=wall.post");
    m_events.clear();
    SHRSharer::shareText<SHRVkontakte>("a passage");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(m_driver->pressAlertButton("Cancel"));
    m_driver->runPending();
    // Cancelling the captcha counts as a failure with an "Error" alert, unlike Cancel on the
    // sending sheet, which posts the cancel notification and shows no alert.
    EXPECT_EQ(finished(), kFailed);
    auto alert = m_driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, SHRLocalizedText("Error"));
    EXPECT_NE(alert->message.find("(Captcha needed error 1.)"), std::string::npos) << alert->message;
    const std::vector<std::string> made = calls();
    ASSERT_EQ(made.size(), 2u) << "the post and the captcha's picture; nothing after Cancel";
    EXPECT_EQ(made[1], "/captcha.png?sid=7301");
}

// A login is stored, so it is the missing address that stops the share and not the need to sign
// in.
TEST_F(VkontakteSharer, WithoutItsOriginsTheServiceFailsAtOnce)
{
    unsetenv("LUMENTRA_VKONTAKTE_METHOD_ADDRESS");
    storeLogin();
    auto sharer = SHRSharer::shareText<SHRVkontakte>("a passage");
    m_driver->runPending();
    // The failure comes without a start before it, as the share never got as far as sending.
    EXPECT_EQ(finished(), (std::vector<std::string> { SHRSendDidFailWithErrorNotification }));
    EXPECT_TRUE(calls().empty());
    // The loopback origin used elsewhere is plain HTTP too and is accepted, so the refusal depends
    // on the host named here.
    setenv("LUMENTRA_VKONTAKTE_METHOD_ADDRESS", "http://vk.example.org", 1);
    EXPECT_FALSE(std::make_shared<SHRVkontakte>()->isConfigured()) << "a login over plain HTTP is not set up";
}

// A share's calls run off the main thread, in their order: while one waits on a silent server the main loop keeps
// turning (a timer fires, the sheet's spinner goes round), and the sheet's Cancel ends the share at once; the call
// under way ends at its deadline and no later call is made.
TEST_F(VkontakteSharer, WhileACallWaitsTheMainLoopTurnsAndCancelEndsTheShare)
{
    storeLogin();
    // The third call is made to wait: two have gone through by then, and the post is still to
    // come, which leaves one call for Cancel to prevent.
    control("reset=1&reply=photos.saveWallPhoto:stall");
    m_events.clear();
    // Returns while the chain is still under way, so nothing but the start can have been posted.
    auto sharer = SHRSharer::shareImage<SHRVkontakte>(picture(60, 90), std::string("Cover"));
    EXPECT_EQ(finished(), (std::vector<std::string> { SHRSendDidStartNotification }));
    const std::vector<std::string> chain { "/method/photos.getWallUploadServer", "/upload",
        "/method/photos.saveWallPhoto" };
    // Keeps the part before the "?", which calls() always puts in, so the order of steps can be
    // compared without their values.
    auto paths = [&] {
        std::vector<std::string> made;
        for (const std::string& call : calls()) made.push_back(call.substr(0, call.find('?')));
        return made;
    };
    // Waits for three or more and then compares exactly, so that a fourth call would be noticed
    // and not hang the wait.
    ASSERT_TRUE(m_driver->runUntil([&] { return paths().size() >= 3; }, kSharePatience));
    EXPECT_EQ(paths(), chain);

    int fired = 0;
    // A timer on the main loop would stand still if the call blocked that loop. Over the 1.25
    // seconds advanced below it could fire about twelve times, and ten are asked for.
    auto timer = fnd::RunLoop::main().addTimer(0.1, fnd::Repeats::Yes, [&](fnd::Timer&) { ++fired; });
    m_driver->advance(1);
    SHRVkontakteSendingView* sheet = sharer->sendingView();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isAppeared());
    // Read twice, a quarter of a second apart: a spinner that is shown but does not turn would
    // give the same spoke.
    const int spoke = sheet->spinner()->leadingSpoke();
    m_driver->advance(0.25);
    timer->invalidate();
    EXPECT_NE(sheet->spinner()->leadingSpoke(), spoke);
    EXPECT_GE(fired, 10);
    EXPECT_TRUE(m_driver->snapshot(test::artifactsDir() + "/vkontakte-sending.png"));
    EXPECT_EQ(finished(), (std::vector<std::string> { SHRSendDidStartNotification }));

    EXPECT_TRUE(m_driver->pressButton(SHRLocalizedText("Cancel")));
    // Compared straight after the press, without turning the loop further: the share ends at the
    // press and does not wait for the call that is still open.
    EXPECT_EQ(finished(), (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidCancelNotification }));
    m_driver->advance(1);
    EXPECT_EQ(hud(), "") << "nothing says it is saving any more";
    EXPECT_EQ(sharer->sendingView(), nullptr);
    EXPECT_FALSE(SHR::currentHelper().currentView()) << "the sheet has gone";

    // The stalled call is not broken off by Cancel, so the clock is moved past its time limit to
    // let it end.
    m_driver->advance(SHRVkontaktePost::TimeoutInterval + 1);
    // The end happens on the worker, so it has to be awaited before the calls are counted; counted
    // earlier, a late fourth call could be missed.
    ASSERT_TRUE(m_driver->runUntil([] { return fnd::transfersInFlight() == 0; }, kSharePatience));
    m_driver->runPending();
    EXPECT_EQ(paths(), chain) << "no call after Cancel";
    // The call's own failure arrives after the cancel and must add neither an event nor an alert.
    EXPECT_EQ(finished(), (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidCancelNotification }));
    EXPECT_FALSE(m_driver->visibleAlert());
}

// A share whose sharer has gone while its call waited hears nothing of the call's end.
TEST_F(VkontakteSharer, ACallThatEndsAfterItsSharerHasGoneReachesNothing)
{
    storeLogin();
    control("reset=1&reply=wall.post:stall");
    m_events.clear();
    std::weak_ptr<SHRVkontakte> watched;
    {
        // Made by hand instead of through SHRSharer, so that the test holds the one pointer it
        // then lets go.
        auto sharer = std::make_shared<SHRVkontakte>();
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("a passage")));
        sharer->share();
        watched = sharer;
    }
    // The worker must not own the sharer. When the block ends the sharer goes, although its call
    // has not been answered.
    EXPECT_TRUE(watched.expired()) << "the worker keeps the calls alive, not the sharer";
    // The call still reaches the peer after the sharer has gone, so there is an end to come that
    // must find nobody.
    ASSERT_TRUE(m_driver->runUntil([&] { return calls().size() == 1; }, kSharePatience));
    m_driver->advance(SHRVkontaktePost::TimeoutInterval + 1);
    ASSERT_TRUE(m_driver->runUntil([] { return fnd::transfersInFlight() == 0; }, kSharePatience));
    // Gives the main loop time to run whatever the worker may have handed to it; without this the
    // checks below could pass too early.
    m_driver->advance(1);
    // The start stands alone: no finish, failure or cancel follows for a sharer that is no longer
    // there.
    EXPECT_EQ(finished(), (std::vector<std::string> { SHRSendDidStartNotification }));
    EXPECT_FALSE(m_driver->visibleAlert());
}

// The composer's "Send to ВКонтакте" shows whole beside Cancel on a phone and a tablet, at both scales, in English
// and in Russian.
TEST_F(VkontakteSharer, TheComposersSendButtonShowsItsWholeTitle)
{
    storeLogin();
    // The share texts live in a bundle of their own, so the language has to be set on that one and
    // on the main one.
    fnd::Bundle& texts = SHRShareCoreBundle();
    for (const char* language : { "en", "ru" }) {
        for (const ui::DeviceProfile& profile : { ui::DeviceProfile::phone(1), ui::DeviceProfile::phone(2),
                 ui::DeviceProfile::pad(1), ui::DeviceProfile::pad(2) }) {
            // Names the round in failures and its snapshot file, for example "ru-pad@2".
            const std::string name = std::string(language) + (profile.isPad() ? "-pad" : "-phone") + "@"
                + std::to_string(int(profile.scale));
            SCOPED_TRACE(name);
            texts.setLanguage(language);
            fnd::Bundle::main().setLanguage(language);
            SHR::currentHelper().resetForTesting();
            // Dropped on its own line, because assigning a new driver directly would build it
            // while the old window still stood.
            m_driver.reset();
            m_driver = std::make_unique<ui::TestDriver>(profile);
            m_driver->window().setRootViewController(std::make_shared<ui::ViewController>());
            m_driver->runPending();
            SHRItem link = SHRItem::withURL(*fnd::URL::withString(origin() + "/"), std::nullopt);
            link.text = "War and Peace";
            auto sharer = SHRSharer::shareItem<SHRVkontakte>(link);
            m_driver->advance(1);
            // Looked up after the language is set, so the title is the one this round should show.
            const std::string title = SHRLocalizedText("Send to %@", { "ВКонтакте" });
            ui::Button* send = m_driver->findButton(title);
            // Read from the bar item itself, so the test follows whatever text the composer gives
            // its left button.
            const std::string cancelTitle = sharer->topViewController()->navigationItem().leftBarButtonItem()->title();
            ui::Button* cancel = m_driver->findButton(cancelTitle);
            ASSERT_NE(send, nullptr);
            ASSERT_NE(cancel, nullptr);
            // Measured with room to spare, 1e6 wide, so the width is that of the uncut title. The
            // button must be at least as wide.
            const double needed = txt::sizeWithFont(title, send->titleFont(), { 1e6, 100 }).width;
            EXPECT_GE(send->bounds().width(), needed);
            // The two buttons need not share a parent view, so both frames are brought into the
            // window's coordinates before they are compared.
            const gfx::Rect sendFrame = send->convertRectToView(send->bounds(), nullptr);
            const gfx::Rect cancelFrame = cancel->convertRectToView(cancel->bounds(), nullptr);
            EXPECT_GT(sendFrame.minX(), cancelFrame.maxX());
            EXPECT_TRUE(m_driver->snapshot(test::artifactsDir() + "/vkontakte-composer-" + name + ".png"));
            EXPECT_TRUE(m_driver->pressButton(cancelTitle));
            m_driver->advance(1);
        }
    }
    // The bundles are shared and would carry the last round's language into later tests.
    texts.setLanguage("");
    fnd::Bundle::main().setLanguage("");
}

// The tint the application configures reaches the sharer's bar: the login view's for the sign-in, the sharer's for
// the composer (none, the plain bar, when the configuration gives none).
TEST_F(VkontakteSharer, TheLoginAndTheComposerWearTheirConfiguredBarTints)
{
    // The tint is asked for by class name, and the login view and the sharer get clearly different
    // ones, so a bar that asked under the wrong name would show.
    struct Tinted : QVConfigurator {
        std::optional<gfx::Color> barTintForView(const std::string& name) const override
        {
            if (name == "SHRVkontakteOAuthView") return gfx::Color(0.7, 0.1, 0.1, 1);
            if (name == "SHRVkontakte") return gfx::Color(0.1, 0.6, 0.2, 1);
            return std::nullopt;
        }
    };
    struct Row {
        const char* name;
        bool tinted;
        bool loggedIn;
        std::optional<gfx::Color> tint;
    };
    const Row rows[] = {
        { "login", true, false, gfx::Color(0.7, 0.1, 0.1, 1) },
        { "composer", true, true, gfx::Color(0.1, 0.6, 0.2, 1) },
        { "composer, no tint configured", false, true, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the sign-in row needs a display, so it is passed over alone and the composer's rows
        // still run.
        if (!row.loggedIn && !web::WebView::canShowPages()) continue;
        SHRConfiguration::forgetSharedInstanceForTesting();
        if (row.tinted)
            SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<Tinted>());
        else
            SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        // Each round starts logged out; the login is then stored only for the rows that should go
        // straight to the composer.
        SHRVkontakte::flushAccessToken();
        if (row.loggedIn) storeLogin();
        SHRItem link = SHRItem::withURL(*fnd::URL::withString(origin() + "/"), std::nullopt);
        link.text = "War and Peace";
        auto sharer = SHRSharer::shareItem<SHRVkontakte>(link);
        m_driver->advance(1);
        // The login page is on top exactly when no login was stored, which confirms that the row
        // looks at the bar it means to.
        EXPECT_EQ(dynamic_cast<SHRVkontakteOAuthView*>(sharer->topViewController()) != nullptr, !row.loggedIn);
        // Compared as optionals, so the last row asks for no tint at all and not for some default
        // colour.
        EXPECT_EQ(sharer->navigationBar().tintColor(), row.tint);
        if (row.tint) {
            // Drawn in it, below the title.
            const gfx::Rect bar = sharer->navigationBar().convertRectToView(sharer->navigationBar().bounds(), nullptr);
            const auto pixel = m_driver->pixelAt({ bar.midX(), bar.maxY() - 4 });
            // The drawn colour need not equal the tint, so only the order of red and green is
            // compared: 0.7 over 0.1 for the login, 0.1 under 0.6 for the composer.
            EXPECT_EQ(pixel[0] > pixel[1], row.tint->red > row.tint->green) << int(pixel[0]) << "," << int(pixel[1]);
        }
        // The view on top may have no left button, in which case the title stays empty and nothing
        // is pressed.
        const std::string cancelTitle = sharer->topViewController()->navigationItem().leftBarButtonItem()
            ? sharer->topViewController()->navigationItem().leftBarButtonItem()->title()
            : std::string();
        if (!cancelTitle.empty()) {
            EXPECT_TRUE(m_driver->pressButton(cancelTitle));
        }
        SHR::currentHelper().resetForTesting();
        m_driver->advance(1);
    }
}
