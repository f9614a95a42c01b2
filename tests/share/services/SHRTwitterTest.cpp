// Twitter against the loopback OAuth peer, which checks every signature with oauthlib: the login's token steps,
// the status and the picture with OAuth Echo, and the replies that go wrong, each ending in one alert or failure
// with no activity display left and the sharer let go. Logins live in the home's keychain file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRTweetComposer.h"
#include "share/services/SHRTwitter.h"
#include "share/services/SHRiOS5Twitter.h"
#include "share/services/ShareServices.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRSharerRegistry.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// Seconds that runUntil waits for a condition before giving up. It returns as soon as the
// condition holds, so a generous bound costs a passing test nothing.
constexpr double kPatience = 60;

// Records the names of the share notifications in the order they are posted, so that a test can
// compare the whole sequence and notice a missing, repeated or unexpected one. The callbacks
// capture this, so an instance has to stay where it was built, and it hears nothing posted before
// its construction.
struct TwitterEvents {
    TwitterEvents()
    {
        for (const char* name : { SHRSendDidStartNotification, SHRSendDidFinishNotification,
                 SHRSendDidFailWithErrorNotification, SHRSendDidCancelNotification, SHRAuthDidFinishNotification })
            observers.emplace_back(fnd::NotificationCenter::defaultCenter(),
                fnd::NotificationCenter::defaultCenter().addObserver(
                    name, [this, name](const fnd::Notification&) { events.push_back(name); }));
    }
    // True once something other than the start has been recorded. With no events, or with the
    // start alone, it is false, so a wait on it goes on until the send has finished, failed or
    // been cancelled.
    bool ended() const
    {
        for (const std::string& event : events)
            if (event != SHRSendDidStartNotification) return true;
        return false;
    }
    std::vector<std::string> events;
    // Declared after events and therefore destroyed before it: the observers go while the vector
    // their callbacks write to still exists.
    std::vector<fnd::ScopedObserver> observers;
};

// Joins the sharer to a loopback peer and a driven window, on top of the temporary home. Tests
// choose the peer's faults with control(), call the sharer's steps directly instead of tapping
// through the login page, pump m_driver until a notification or alert arrives, and then look at
// the credentials, the peer's log and a weak pointer to the sharer.
class SHRTwitterTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        // The callback gets a port other than the peer's, one that was unused when asked for. The
        // publisher address below borrows the same port, so neither leads to the peer or out of
        // the machine.
        m_callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
        setenv("LUMENTRA_TWITTER_API_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_TWITTER_IMAGEHOST_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_PUBLISHER_ADDRESS", (m_callback + "/").c_str(), 1);
        // The configuration is a shared instance, so one left by an earlier test has to be
        // forgotten before this test's own can be installed.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        // Fixes the answer to the reachability question, so the outcome does not depend on the
        // network of the machine running the tests. TearDown takes the override back.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // Comes last because it sends m_callback, which is set above. The empty string hands over
        // the callback and the directory without asking for a fault.
        control("");
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        // Environment variables belong to the process, not to the fixture, so they are removed
        // here to keep a later test from finding the address of a peer that has gone.
        for (const char* name :
            { "LUMENTRA_TWITTER_API_ADDRESS", "LUMENTRA_TWITTER_IMAGEHOST_ADDRESS", "LUMENTRA_PUBLISHER_ADDRESS" })
            unsetenv(name);
    }

    // Sets the peer's callback and the faults of the next requests ("step=fault&…").
    void control(const std::string& faults)
    {
        // The callback and the directory are escaped, but the faults are appended as they stand
        // and must already be valid query text. For example, control("status=nonce") ends the
        // address with "&status=nonce", while an empty argument adds no trailing "&".
        fetchText(m_peer.url("/control?callback=" + fnd::percentEscape(m_callback)
            + "&dir=" + fnd::percentEscape(m_home.path()) + (faults.empty() ? "" : "&" + faults)));
    }
    std::string peerLog() { return fetchText(m_peer.url("/control/log")); }
    // Blocks until the reply is in. A request that yields no data gives the same empty string as
    // an empty body; the response and the error are dropped.
    static std::string fetchText(const std::string& url)
    {
        fnd::HTTPURLResponse response;
        fnd::Error error;
        auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), &response, &error);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // Stores the same pair that the peer issues in the access token step, so a test can begin as
    // if the login had already taken place. The sharer finds it under the service name
    // "SHRTwitter".
    static void storeAccessToken()
    {
        SHRCredentials::setAuthValue("370773112-AcCeSs", "accessKey", "SHRTwitter");
        SHRCredentials::setAuthValue("acs-9d/e f", "accessSecret", "SHRTwitter");
    }
    // Moves the virtual clock on by two seconds before looking, so that a delayed hide or a fade
    // can run out. The display counts as shown only if it is in a view, not hidden and not faded
    // to nearly zero. Calling this therefore has the side effect of letting other timed work run.
    bool spinnerShown()
    {
        m_driver.advance(2);
        const SHRActivityIndicator& indicator = SHRActivityIndicator::currentIndicator();
        return indicator.superview() && !indicator.isHidden() && indicator.alpha() > 0.01;
    }
    // Joins title and message as "Error: There was an error while sharing", which lets a test
    // match the title with starts_with or the whole text with equality. Without an alert it is
    // empty.
    std::string alertTitle()
    {
        auto alert = m_driver.visibleAlert();
        return alert ? alert->title + ": " + alert->message : "";
    }

    test::HttpPeer m_peer { "oauth_provider.py" };
    std::string m_callback;
    ui::TestDriver m_driver;
};

// Paints 2 by 2 blocks of random colours, which JPEG compresses badly, so the file size grows
// quickly with the dimensions: 1800 by 1300 makes 585,000 blocks. The generator is created with
// the same seed on each call, so equal dimensions give an equal picture.
gfx::ImageRef noisyPicture(int width, int height)
{
    auto context = gfx::BitmapContext::createOpaque(width, height);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> channel(0, 255);
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            context->setFillColor(
                gfx::Color(channel(random) / 255.0, channel(random) / 255.0, channel(random) / 255.0, 1));
            context->fillRect(gfx::Rect(x, y, 2, 2));
        }
    return gfx::Image::withContext(*context);
}

} // namespace

TEST_F(SHRTwitterTest, IsRegisteredAndNotSetUpWithoutItsApiOrigin)
{
    // The registry is shared by the process, so the class registered here is taken out again at
    // the end of the test.
    registerShareServices();
    auto answers = SHRSharerRegistry::classAnswers("SHRTwitter");
    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(answers->sharerTitle, "Twitter");
    EXPECT_TRUE(answers->canShareText && answers->canShareImage && answers->canShareURL);
    EXPECT_TRUE(answers->isConfigured);

    // The same question is put again with nothing changed but the environment, so the answer has
    // to come from looking the variable up now, not from a value kept since SetUp.
    unsetenv("LUMENTRA_TWITTER_API_ADDRESS");
    EXPECT_FALSE(SHRSharerRegistry::classAnswers("SHRTwitter")->isConfigured);
    EXPECT_FALSE(SHRSharerRegistry::classAnswers("SHRTwitter")->canShare) << "no menu offers it";
    // A share fails at once, before any login.
    TwitterEvents log;
    SHRSharer::shareText<SHRTwitter>("a passage");
    m_driver.runPending();
    // The failure stands alone, without a start before it, and the peer's log below confirms that
    // no login step went out.
    EXPECT_EQ(log.events, std::vector<std::string> { SHRSendDidFailWithErrorNotification });
    EXPECT_FALSE(SHR::currentHelper().currentView());
    EXPECT_EQ(peerLog().find("request_token"), std::string::npos);
    EXPECT_TRUE(m_driver.pressAlertButton("Close")) << "the failure is said once";
    m_driver.runPending();
    SHRSharerRegistry::unregisterClass("SHRTwitter");
}

TEST_F(SHRTwitterTest, ARequestTokenThatIsNoTokenEndsInOneAlertWithNothingLeft)
{
    struct Row {
        const char* fault;
        const char* alert;
    };
    const Row rows[] = {
        { "request_token=garbage", "Request Error" },
        { "request_token=500", "Request Error" },
        { "request_token=drop", "Request Error" },
    };
    // The rows share one fixture, so each closes its alert and checks that nothing is left before
    // the next begins. A failing ASSERT returns from the whole test and skips the remaining rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        control(row.fault);
        // The block drops the test's own reference while the request is under way, so whatever
        // keeps the sharer alive until the reply has to be its own doing. That hold must be gone
        // once the alert is closed, which the weak pointer shows.
        std::weak_ptr<SHRTwitter> weak;
        {
            auto sharer = std::make_shared<SHRTwitter>();
            weak = sharer;
            sharer->promptAuthorization();
        }
        ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.visibleAlert().has_value(); }, kPatience));
        // Only the title is compared, since the message after the colon may differ between a bad
        // body, a server error and a dropped connection.
        EXPECT_TRUE(alertTitle().starts_with(row.alert)) << alertTitle();
        EXPECT_FALSE(spinnerShown());
        EXPECT_TRUE(m_driver.pressAlertButton("Close"));
        m_driver.runPending();
        EXPECT_TRUE(weak.expired());
        EXPECT_FALSE(SHR::currentHelper().currentView()) << "no login page opens for a reply that is no token";
    }
}

TEST_F(SHRTwitterTest, AnAccessTokenThatIsNoTokenIsNeitherStoredNorLeavesTheSpinner)
{
    struct Row {
        const char* fault;
        const char* says; // in the alert
    };
    // "long": a token of 1 MiB, within the reply's cap, that no request could carry.
    const Row rows[] = { { "access_token=huge", "" }, { "access_token=empty", "" },
        { "access_token=long", "Twitter answered with a token too long to keep" }, { "access_token=500", "" } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        control(row.fault);
        TwitterEvents log;
        std::weak_ptr<SHRTwitter> weak;
        {
            auto sharer = std::make_shared<SHRTwitter>();
            weak = sharer;
            sharer->restoreAccessToken();
            // Setting the request token by hand skips the first step and the web page, so the test
            // starts at the exchange for an access token. The secret contains "&" and "+",
            // characters that OAuth 1.0 has to percent-encode in a signing key.
            sharer->requestToken = OAToken("rq-7f1c", "rqs-&+2b");
            sharer->tokenAccess();
        }
        ASSERT_TRUE(m_driver.runUntil([&] { return m_driver.visibleAlert().has_value(); }, kPatience));
        EXPECT_TRUE(alertTitle().starts_with("Access Error")) << alertTitle();
        // An empty expectation is found at position 0 of whatever text there is, so this check has
        // force only for the row that names a message.
        EXPECT_NE(alertTitle().find(row.says), std::string::npos) << alertTitle();
        EXPECT_FALSE(spinnerShown());
        // The end of authorization is announced after a failure too, so a listener cannot take
        // this notification as a sign that a token exists.
        EXPECT_EQ(log.events, std::vector<std::string> { SHRAuthDidFinishNotification });
        EXPECT_FALSE(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"));
        EXPECT_TRUE(m_driver.pressAlertButton("Close"));
        m_driver.runPending();
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(SHRTwitterTest, TheAccessTokenIsStoredAndRestoredByTheNextSharer)
{
    auto sharer = std::make_shared<SHRTwitter>();
    sharer->restoreAccessToken();
    sharer->requestToken = OAToken("rq-7f1c", "rqs-&+2b");
    TwitterEvents log;
    sharer->tokenAccess();
    // Any event ends the wait, since the end of authorization is announced on success and failure
    // alike. Whether the exchange worked is decided by the stored values below.
    ASSERT_TRUE(m_driver.runUntil([&] { return !log.events.empty(); }, kPatience));
    EXPECT_FALSE(spinnerShown());
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "370773112-AcCeSs");
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessSecret", "SHRTwitter"), "acs-9d/e f");
    // Three separate sharers are used from here on: one finds the token, the second logs out and
    // the third no longer finds it. The login state thus lives in the credential store and not in
    // an object.
    EXPECT_TRUE(std::make_shared<SHRTwitter>()->isAuthorized());
    std::make_shared<SHRTwitter>()->logout();
    EXPECT_FALSE(std::make_shared<SHRTwitter>()->isAuthorized());
    EXPECT_FALSE(SHRCredentials::getAuthValueForKey("accessSecret", "SHRTwitter"));
}

TEST_F(SHRTwitterTest, SendsOrFailsOnceForEachReplyAndLetsGo)
{
    storeAccessToken();
    struct Row {
        const char* fault;
        bool picture;
        std::vector<std::string> events;
        const char* description; // of the failure, "" for none
        const char* logged; // a line the peer must have logged
    };
    // The upload failures still expect "echo ok" in the log, which shows that the signed
    // delegation was accepted and that the reply alone went wrong. "Unknown Error" is the text
    // errorTextOfReply gives for a body without an error text.
    const Row rows[] = {
        { "", false, { SHRSendDidStartNotification, SHRSendDidFinishNotification }, "",
            "status Война и мир: a passage" },
        { "", true, { SHRSendDidStartNotification, SHRSendDidFinishNotification }, "", "echo ok" },
        { "upload=no-url", true, { SHRSendDidStartNotification, SHRSendDidFailWithErrorNotification },
            "There was an error while sharing", "echo ok" },
        { "upload=500", true, { SHRSendDidStartNotification, SHRSendDidFailWithErrorNotification },
            "There was an error while sharing", "echo ok" },
        { "status=other", false, { SHRSendDidStartNotification, SHRSendDidFailWithErrorNotification },
            "Status is a duplicate.", "" },
        { "status=plain-500", false, { SHRSendDidStartNotification, SHRSendDidFailWithErrorNotification },
            "Unknown Error", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fault) + (row.picture ? " picture" : " text"));
        control(row.fault);
        TwitterEvents log;
        std::optional<fnd::Error> failure;
        // The error is copied while the notification is being delivered, because the test holds
        // only a weak pointer and the sharer may be gone when the wait returns. The cast relies on
        // the notification's object being the SHRSharer that posted it.
        fnd::ScopedObserver failed(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                SHRSendDidFailWithErrorNotification, [&](const fnd::Notification& note) {
                    if (auto* sharer = static_cast<const SHRSharer*>(note.object)) failure = sharer->lastError();
                }));
        std::weak_ptr<SHRTwitter> weak;
        {
            auto sharer = std::make_shared<SHRTwitter>();
            weak = sharer;
            sharer->setQuiet(true);
            SHRItem item = row.picture ? SHRItem::withImage(noisyPicture(64, 48), "Война и мир")
                                       : SHRItem::withText("Война и мир: a passage");
            sharer->setItem(std::make_shared<SHRItem>(std::move(item)));
            ASSERT_TRUE(sharer->prepareItem());
            ASSERT_TRUE(sharer->isAuthorized());
            ASSERT_TRUE(sharer->send());
        }
        // Waits on ended() and not on the first event, because the start is posted before the
        // reply is in.
        ASSERT_TRUE(m_driver.runUntil([&] { return log.ended(); }, kPatience));
        // Drains the loop once more before comparing, so that a second report queued behind the
        // first shows up in the list and a release still pending can happen.
        m_driver.runPending();
        EXPECT_EQ(log.events, row.events);
        if (*row.description) {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->localizedDescription(), row.description);
        }
        EXPECT_TRUE(weak.expired()) << "the hold is released";
        if (*row.logged) {
            EXPECT_NE(peerLog().find(row.logged), std::string::npos) << peerLog();
        }
    }
}

// A send that cannot go out reports its failure alone: the alert, and no activity display started after it.
TEST_F(SHRTwitterTest, ASendThatFailsAtOnceIsNotReportedAsStartedAfterwards)
{
    // Items made by the factory functions get their type from them; a request for the user's
    // profile has no content, so its type is set by hand.
    SHRItem userInfo;
    userInfo.shareType = SHRShareTypeUserInfo;
    const struct {
        const char* name;
        SHRItem item;
        bool token;
    } rows[] = {
        { "a picture that cannot be read", SHRItem::withImage(nullptr, std::string("Cover")), true },
        { "a status without a token", SHRItem::withText("Война и мир: a passage"), false },
        { "the user's profile without a token", userInfo, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what an earlier row stored. The first row keeps a token, so its failure can only
        // come from the picture; the other two fail for want of one.
        std::make_shared<SHRTwitter>()->logout();
        if (row.token) storeAccessToken();
        TwitterEvents log;
        std::weak_ptr<SHRTwitter> weak;
        {
            auto sharer = std::make_shared<SHRTwitter>();
            weak = sharer;
            sharer->setItem(std::make_shared<SHRItem>(row.item));
            ASSERT_TRUE(sharer->prepareItem());
            // The result is left unchecked, unlike in the tests where the send goes out; what
            // matters here is the sequence of reports.
            sharer->send();
        }
        // Draining the loop is enough, with no wait for the peer, because these failures are found
        // before a reply is needed.
        m_driver.runPending();
        EXPECT_EQ(log.events, std::vector<std::string> { SHRSendDidFailWithErrorNotification });
        EXPECT_EQ(alertTitle(), "Error: There was an error while sharing");
        EXPECT_FALSE(spinnerShown()) << "no activity is left showing";
        EXPECT_TRUE(m_driver.pressAlertButton("Close"));
        m_driver.runPending();
        EXPECT_TRUE(weak.expired()) << "the hold is released";
    }
}

TEST_F(SHRTwitterTest, DoesNotShareAutomaticallyWhateverTheStoredChoice)
{
    fnd::UserDefaults::standard().setBool(true, "SHRTwitter_shouldAutoShare");
    // An EXPECT and not an ASSERT, so the stored choice is set back on the next line even when the
    // check fails.
    EXPECT_FALSE(std::make_shared<SHRTwitter>()->shouldAutoShare());
    fnd::UserDefaults::standard().setBool(false, "SHRTwitter_shouldAutoShare");
}

TEST_F(SHRTwitterTest, ANewProfilePictureIsPostedAndIsTheWholeShare)
{
    storeAccessToken();
    TwitterEvents log;
    auto sharer = std::make_shared<SHRTwitter>();
    sharer->setQuiet(true);
    SHRItem item = SHRItem::withImage(noisyPicture(64, 48), "me");
    // This custom value turns an ordinary picture item into a change of the profile picture.
    item.setCustomValue(fnd::Value("1"), "profile_update");
    sharer->setItem(std::make_shared<SHRItem>(std::move(item)));
    ASSERT_TRUE(sharer->prepareItem());
    ASSERT_TRUE(sharer->isAuthorized());
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(m_driver.runUntil([&] { return log.ended(); }, kPatience));
    EXPECT_EQ(log.events, (std::vector<std::string> { SHRSendDidStartNotification, SHRSendDidFinishNotification }));
    EXPECT_NE(peerLog().find("profile_image POST"), std::string::npos) << peerLog();
    // The trailing space matters: it matches the peer's "status <text>" lines, whose absence shows
    // that no tweet followed the picture.
    EXPECT_EQ(peerLog().find("status "), std::string::npos) << peerLog();
}

TEST_F(SHRTwitterTest, AUsedNonceAsksForTheLoginAgain)
{
    storeAccessToken();
    control("status=nonce");
    TwitterEvents log;
    // The test keeps its own reference here, so lastError() can still be read after the failure
    // has been reported.
    auto sharer = std::make_shared<SHRTwitter>();
    sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("a passage")));
    ASSERT_TRUE(sharer->prepareItem());
    ASSERT_TRUE(sharer->isAuthorized());
    ASSERT_TRUE(sharer->send());
    ASSERT_TRUE(m_driver.runUntil([&] { return log.ended(); }, kPatience));
    ASSERT_TRUE(sharer->lastError().has_value());
    EXPECT_EQ(sharer->lastError()->localizedDescription(), "Could not authenticate you. Please relogin.");
    // The login starts again: a new request token, then the login page, which the user leaves.
    ASSERT_TRUE(m_driver.runUntil([&] { return SHR::currentHelper().currentView() != nullptr; }, kPatience));
    EXPECT_NE(peerLog().find("request_token"), std::string::npos);
    // The presenter shows the login page inside a navigation controller, so the page has to be
    // taken from the top of that controller before it can be cancelled.
    auto* wrapper = dynamic_cast<ui::NavigationController*>(SHR::currentHelper().currentView().get());
    ASSERT_NE(wrapper, nullptr);
    auto* login = dynamic_cast<SHROAuthView*>(wrapper->topViewController());
    ASSERT_NE(login, nullptr);
    // Drops the start and the failure of the send, so that the comparison below covers the
    // cancelled login alone. Leaving the page ends the authorization and does not report a second
    // end of the send.
    log.events.clear();
    login->cancel();
    m_driver.runPending();
    EXPECT_EQ(log.events, std::vector<std::string> { SHRAuthDidFinishNotification });
}

TEST(SHRTwitterReplies, ErrorTextsAndImageHostLinksAreReadLiterally)
{
    EXPECT_EQ(SHRTwitter::errorTextOfReply(R"({"request":"/1/statuses/update.json","error":"Invalid / used nonce"})"),
        "Invalid / used nonce");
    // The key "errors" is not mistaken for "error", and the message nested in it is not used.
    EXPECT_EQ(SHRTwitter::errorTextOfReply(R"({"errors":[{"message":"x"}]})"), "Unknown Error");
    // The text is looked for in the reply and not parsed as JSON: with the closing quote missing,
    // everything up to the end of the reply is taken.
    EXPECT_EQ(SHRTwitter::errorTextOfReply(R"({"error":"unterminated)"), "unterminated");
    EXPECT_EQ(SHRTwitter::errorTextOfReply(""), "Unknown Error");
    EXPECT_EQ(SHRTwitter::imageHostLink("<image><url>http://h/1.jpg</url></image>"), "http://h/1.jpg");
    // An opening tag without its closing tag gives no link at all, where an unterminated error
    // text above is still used.
    EXPECT_EQ(SHRTwitter::imageHostLink("<image><url>http://h/1.jpg</image>"), std::nullopt);
    EXPECT_EQ(SHRTwitter::imageHostLink("<image><id>1</id></image>"), std::nullopt);
    // The closing tag is searched for after the opening one, so the stray "</url>" in front does
    // not cut the link short.
    EXPECT_EQ(SHRTwitter::imageHostLink("</url><url>a</url>"), "a");
}

TEST(SHRTwitterPicture, IsEncodedByWholeTenthsUntilItFits)
{
    // About 2 MB at 0.9: re-encoded at 0.8, 0.7, ... until under 700,001 bytes, each quality once.
    gfx::ImageRef picture = noisyPicture(1800, 1300);
    // Guards the test itself: if the picture were already small enough at 0.9, the loop below
    // would have no second quality to check.
    ASSERT_GT(picture->jpegData(0.9).size(), 1'500'000u);
    std::vector<int> qualities;
    const fnd::Data sent = SHRTwitter::pictureForUpload(*picture, &qualities);
    ASSERT_FALSE(qualities.empty());
    for (size_t i = 0; i < qualities.size(); ++i) {
        // Qualities are recorded as whole tenths in the order tried, so index 0 is 9, index 1 is 8
        // and index 2 is 7. Counting in integers avoids the drift of subtracting 0.1 again and
        // again.
        EXPECT_EQ(qualities[i], 9 - int(i));
        const size_t bytes = picture->jpegData(qualities[i] / 10.0).size();
        // Each quality but the last must have been too large, otherwise the encoding should have
        // stopped there. The last is judged below by the size of what is sent.
        if (i + 1 < qualities.size()) {
            EXPECT_GT(bytes, SHRTwitter::MaximumPictureBytes) << qualities[i];
        }
    }
    // The lowest quality is one tenth. A picture still too large at that point is returned as it
    // is, so the limit is not a guarantee for huge pictures.
    EXPECT_TRUE(sent.size() <= SHRTwitter::MaximumPictureBytes || qualities.back() == 1);
    EXPECT_GE(qualities.back(), 1);
    EXPECT_GT(qualities.size(), 1u);
    // A small one fits at once.
    qualities.clear();
    const fnd::Data small = SHRTwitter::pictureForUpload(*noisyPicture(64, 48), &qualities);
    EXPECT_EQ(qualities, std::vector<int> { 9 });
    EXPECT_LE(small.size(), SHRTwitter::MaximumPictureBytes);
}

TEST(SHRTwitterShortening, WithoutAShortenerAccountTheStatusTakesTheWholeLink)
{
    auto sharer = std::make_shared<SHRTwitter>();
    sharer->setItem(std::make_shared<SHRItem>(
        SHRItem::withURL(*fnd::URL::withString("https://example.org/books/war%20and%20peace"), "War and Peace")));
    EXPECT_TRUE(sharer->prepareItem());
    // A null request means that no call to a shortening service was started, so the status is
    // complete as soon as prepareItem() returns.
    EXPECT_EQ(sharer->request(), nullptr);
    // The title, a space and the link make up the status; the link appears in it with its %20
    // escapes turned into spaces.
    EXPECT_EQ(sharer->item()->customValueForKey("status").asString(),
        "War and Peace https://example.org/books/war and peace");
}

namespace {

// The platform composer as a test sees it: what it was handed, and a completion the test triggers.
class FakeTweetComposer : public SHRTweetComposer {
public:
    void setInitialText(const std::string& text) override { initialText = text; }
    void addImage(gfx::ImageRef image) override { images.push_back(std::move(image)); }
    void addURL(const fnd::URL& url) override { urls.push_back(url.absoluteString()); }
    void setCompletionHandler(std::function<void(SHRTweetComposeResult)> handler) override
    {
        // Kept and not called, so that the test decides when the user finishes and with which
        // result.
        completion = std::move(handler);
    }
    std::shared_ptr<ui::ViewController> viewController() override { return controller; }

    std::string initialText;
    std::vector<gfx::ImageRef> images;
    std::vector<std::string> urls;
    std::function<void(SHRTweetComposeResult)> completion;
    std::shared_ptr<ui::ViewController> controller = std::make_shared<ui::ViewController>();
};

// Makes a platform composer available to the sharers. The factory builds a new fake on each call
// and leaves it in m_composer, so a non-null pointer there is the sign that a sharer asked for a
// composer.
class SHRTwitterWithComposer : public SHRTwitterTest {
protected:
    void SetUp() override
    {
        SHRTwitterTest::SetUp();
        SHRTweetComposer::setFactory([this] {
            m_composer = std::make_shared<FakeTweetComposer>();
            return m_composer;
        });
    }
    void TearDown() override
    {
        // The factory captures this fixture, so it has to be removed before the fixture is
        // destroyed. Clearing it also returns later tests to the login through the web page.
        SHRTweetComposer::setFactory(nullptr);
        SHRTwitterTest::TearDown();
    }
    std::shared_ptr<FakeTweetComposer> m_composer;
};

} // namespace

TEST_F(SHRTwitterWithComposer, SharingGoesToTheComposerAndLeavesNoLoginBehind)
{
    storeAccessToken();
    TwitterEvents log;
    // The last letter takes two bytes in UTF-8, so the text is 140 characters but 141 bytes long.
    // The first row must pass uncut, which fails if the limit counts bytes; with "b" added there
    // are 141 characters and the last one is dropped.
    const std::string text140 = std::string(139, 'a') + "ж";
    struct Row {
        std::string text;
        std::string expected;
        SHRTweetComposeResult result;
        const char* event;
    };
    const Row rows[] = {
        { text140, text140, SHRTweetComposeResult::Done, SHRSendDidFinishNotification },
        { text140 + "b", text140, SHRTweetComposeResult::Cancelled, SHRSendDidCancelNotification },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.size());
        // One log serves both rows, so it is emptied here to let each comparison see its own
        // events.
        log.events.clear();
        ASSERT_FALSE(SHR::currentHelper().currentView());
        SHRSharer::shareText<SHRTwitter>(row.text);
        m_driver.runPending();
        ASSERT_TRUE(m_composer);
        EXPECT_EQ(m_composer->initialText, row.expected);
        // The token stored at the top is gone after the first share: with a composer at hand, the
        // sharer's own login is not kept.
        EXPECT_FALSE(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"));
        EXPECT_EQ(peerLog().find("request_token"), std::string::npos) << "no OAuth login is shown";
        ASSERT_TRUE(m_composer->completion);
        m_composer->completion(row.result);
        m_driver.runPending();
        EXPECT_EQ(log.events, std::vector<std::string> { row.event });
        // Without this the next row would find the old composer and pass its check even if the
        // factory had not been asked again.
        m_composer.reset();
    }
}

TEST_F(SHRTwitterWithComposer, APictureAndItsLinkGoToTheComposerWithTheTitle)
{
    SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/b"), "War and Peace");
    // Adding a picture to a link item gives the composer all three parts at once. The title
    // becomes the text, while the link is handed over separately and not written into it.
    item.image = noisyPicture(8, 8);
    SHRiOS5Twitter::shareItem(item);
    m_driver.runPending();
    ASSERT_TRUE(m_composer);
    EXPECT_EQ(m_composer->initialText, "War and Peace");
    EXPECT_EQ(m_composer->images.size(), 1u);
    EXPECT_EQ(m_composer->urls, std::vector<std::string> { "https://example.org/b" });
    // Reports the end as the user would, since the sharer holds on to itself until the composer
    // completes.
    m_composer->completion(SHRTweetComposeResult::Done);
}

namespace {

// A share view as the presenter expects one: it reports its disappearance.
class ReportingView : public ui::ViewController {
public:
    // The waiting test depends on this call: the presenter learns from the view itself that it has
    // gone, and only then can the composer take its place.
    void viewDidDisappear(bool animated) override
    {
        ui::ViewController::viewDidDisappear(animated);
        SHR::currentHelper().viewWasDismissed(this);
    }
};

} // namespace

TEST_F(SHRTwitterWithComposer, WaitsForThePresentersViewToGoBeforeShowingTheComposer)
{
    SHR::currentHelper().showViewController(std::make_shared<ReportingView>());
    // Lets the presentation's animation finish, so that the sharer below meets a view that is
    // fully up.
    m_driver.advance(1);
    ASSERT_TRUE(SHR::currentHelper().currentView());
    // Only a weak pointer is kept, so the sharer's survival during the wait is its own doing and
    // its release at the end can be seen.
    std::weak_ptr<SHRiOS5Twitter> weak = SHRiOS5Twitter::shareItem(SHRItem::withText("a passage"));
    m_driver.runPending();
    EXPECT_FALSE(m_composer) << "not while another share view is up";
    EXPECT_FALSE(weak.expired()) << "the sharer waits, keeping itself";

    SHR::currentHelper().hideCurrentViewControllerAnimated(true);
    // Covers the animated dismissal. The composer then appears without a second call to shareItem,
    // so the waiting sharer has noticed the change by itself.
    m_driver.advance(1);
    ASSERT_TRUE(m_composer);
    EXPECT_EQ(m_composer->initialText, "a passage");
    m_composer->completion(SHRTweetComposeResult::Done);
    m_driver.advance(1);
    EXPECT_TRUE(weak.expired());
}
