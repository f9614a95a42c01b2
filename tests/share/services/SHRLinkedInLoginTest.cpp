// The whole LinkedIn road on a virtual X server against the loopback OAuth peer (every signature checked by oauthlib,
// the share read by xml.etree): the login page on the service's web origin tapped through and its redirect to the
// callback caught, the access token asked for with the callback and the verifier, the composer, and the share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRLinkedIn.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

constexpr double kPatience = 60;

// Gives an empty string when the request fails, and the response and the error are dropped. A
// search in the result then finds nothing, so a positive check fails while a check for absence
// would pass.
std::string fetchText(const std::string& url)
{
    fnd::HTTPURLResponse response;
    fnd::Error error;
    auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), &response, &error);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// The login view is either shown directly or as the top of a navigation controller, and anything
// else gives null. The pointer owns nothing: it is good only while the presenter keeps the view.
SHROAuthView* shownLoginView()
{
    auto current = SHR::currentHelper().currentView();
    if (!current) return nullptr;
    if (auto* view = dynamic_cast<SHROAuthView*>(current.get())) return view;
    auto* wrapper = dynamic_cast<ui::NavigationController*>(current.get());
    return wrapper ? dynamic_cast<SHROAuthView*>(wrapper->topViewController()) : nullptr;
}

} // namespace

class SHRLinkedInLogin : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        test::AppHomeTest::SetUp();
        // One peer plays both the API and the web origin, so the token requests and the login page
        // end up in the same log.
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        // A port of its own where nothing listens: were the redirect loaded rather than caught, the login would fail.
        m_callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/linkedin";
        setenv("LUMENTRA_LINKEDIN_API_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_LINKEDIN_WEB_ADDRESS", origin.c_str(), 1);
        auto configurator = test::TestConfigurator::install();
        configurator->put("linkedInConsumerKey", fnd::Value("li-Ck7Q2w"));
        // The characters &, / and + in the secret must be percent-encoded in the OAuth signing
        // key. If they weren't, the peer would log a bad signature.
        configurator->put("linkedInSecret", fnd::Value("li-s3cr&t/+x"));
        configurator->put("linkedInCallbackUrl", fnd::Value(m_callback));
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        // Fixes the answer to "is the network reachable", so the test doesn't depend on the
        // machine's own network. TearDown takes the override back.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // The peer has to learn the callback before the login starts, since its port is different
        // in each run.
        fetchText(m_peer.url("/control?callback=" + fnd::percentEscape(m_callback)));
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        unsetenv("LUMENTRA_LINKEDIN_API_ADDRESS");
        unsetenv("LUMENTRA_LINKEDIN_WEB_ADDRESS");
    }
    // Each poll also moves the driver on by 0.05, so work that waits for its clock proceeds while
    // the peer answers. The condition may run twice in one poll and must bear that.
    bool waitFor(const std::function<bool()>& done)
    {
        return m_driver.runUntil(
            [&] {
                if (done()) return true;
                m_driver.advance(0.05);
                return done();
            },
            kPatience);
    }
    std::string peerLog() { return fetchText(m_peer.url("/control/log")); }

    // Members are destroyed in reverse order, so the driver goes first and the peer still answers
    // while it is torn down.
    test::HttpPeer m_peer { "oauth_provider.py" };
    std::string m_callback;
    ui::TestDriver m_driver;
};

TEST_F(SHRLinkedInLogin, APassageIsSharedAfterTheWebLogin)
{
    const std::string passage = "Happy families are all alike; every unhappy family is unhappy in its own way & <so>.";
    auto sharer = SHRSharer::shareText<SHRLinkedIn>(passage);
    SHROAuthView* login = nullptr;
    ASSERT_TRUE(m_driver.runUntil(
        [&] {
            login = shownLoginView();
            // A finished load is not enough for the tap and the snapshot: at least one frame must
            // have been drawn, and the title tells the login page from any other page.
            return login && login->webView().framesReceived() > 0 && !login->webView().isLoading()
                && login->webView().stringByEvaluatingJavaScriptFromString("document.title") == "Authorize";
        },
        kPatience))
        << peerLog();
    // Gives the presentation time to settle, so that the frame worked out below is where the page
    // stays.
    m_driver.advance(1);
    m_driver.snapshot(test::artifactsDir() + "/linkedin-login-page.png");
    // A null target view means window coordinates, which the tap needs. A page at (0, 44) of size
    // 320 by 436, for example, is tapped at (160, 262).
    const gfx::Rect frame = login->webView().convertRectToView(login->webView().bounds(), nullptr);
    m_driver.tap(gfx::Point(frame.midX(), frame.midY()));

    // The redirect is caught; the token asked for with the callback and the page's verifier is kept.
    ASSERT_TRUE(waitFor([&] {
        // Both halves are needed: the composer must be on top of the sharer, and the sharer must
        // have taken the login's place in the presenter. The login pointer is not used after this,
        // as its view may be gone.
        return dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController()) != nullptr
            && SHR::currentHelper().currentView().get() == sharer.get();
    })) << peerLog();
    // The line break at the end of the search text pins the whole verifier, so a longer one that
    // merely starts the same doesn't pass.
    EXPECT_NE(peerLog().find("access_token callback=" + m_callback + " verifier=v-5e\n"), std::string::npos)
        << peerLog();
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRLinkedIn"), "370773112-AcCeSs");

    auto* composer = dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController());
    m_driver.advance(1);
    EXPECT_EQ(composer->text(), passage);
    m_driver.snapshot(test::artifactsDir() + "/linkedin-composer.png");
    ASSERT_TRUE(m_driver.pressButton("Send to LinkedIn"));
    ASSERT_TRUE(waitFor([&] { return peerLog().find("share {") != std::string::npos; })) << peerLog();
    // Taken once, so the two checks and their messages speak of the same text.
    const std::string log = peerLog();
    // The peer logs the comment after parsing the XML. Plain & and <so> therefore show that the
    // text was escaped exactly once on its way.
    EXPECT_NE(log.find("\"comment\": \"Happy families are all alike; every unhappy family is unhappy in its own way "
                       "& <so>.\""),
        std::string::npos)
        << log;
    // The log covers the whole run, so this one check holds for the token requests and the share
    // alike.
    EXPECT_EQ(log.find("bad-signature"), std::string::npos) << log;
}
