// The whole Twitter road on a virtual X server, in a keyring session of its own, against the loopback OAuth peer
// (every signature checked by oauthlib, the multipart read by Python's email package, the picture by djpeg): the
// web login tapped through and its redirect caught, the token in the Secret Service, the composer, the picture
// with OAuth Echo and the status; then the stored token reused, and a logout that forgets the login site's session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>

#include "foundation/Text.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/oauth/SHROAuthView.h"
#include "share/services/SHRTwitter.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormControllerLargeTextField.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

constexpr double kPatience = 60;

std::string fetchText(const std::string& url)
{
    fnd::HTTPURLResponse response;
    fnd::Error error;
    auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), &response, &error);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    test::run(command, &output);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

gfx::ImageRef cover()
{
    auto context = gfx::BitmapContext::createOpaque(300, 400);
    context->setFillColor(gfx::Color(0.55, 0.1, 0.1, 1));
    context->fillRect(gfx::Rect(0, 0, 300, 400));
    context->setFillColor(gfx::Color(0.95, 0.85, 0.5, 1));
    context->fillRect(gfx::Rect(40, 150, 220, 80));
    return gfx::Image::withContext(*context);
}

// The application's configuration with the callback on a loopback port of its own, where nothing listens: were
// the redirect to it loaded rather than caught, the login would fail.
class LoopbackCallbackConfigurator : public QVConfigurator {
public:
    explicit LoopbackCallbackConfigurator(const std::string& callback)
    {
        set("twitterCallbackUrl", fnd::Value(callback));
    }
};

// The login view shown by the presenter, wherever it is wrapped.
SHROAuthView* shownLoginView()
{
    auto current = SHR::currentHelper().currentView();
    if (!current) return nullptr;
    if (auto* view = dynamic_cast<SHROAuthView*>(current.get())) return view;
    auto* wrapper = dynamic_cast<ui::NavigationController*>(current.get());
    return wrapper ? dynamic_cast<SHROAuthView*>(wrapper->topViewController()) : nullptr;
}

} // namespace

class SHRTwitterLogin : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        if (std::getenv("LUMENTRA_TEST_KEYRING") == nullptr
            || std::string(std::getenv("LUMENTRA_TEST_KEYRING")) != "secret")
            GTEST_SKIP() << "runs in a keyring session of its own (tests/peers/keyring_session.sh)";
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        test::AppHomeTest::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        m_callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort());
        setenv("LUMENTRA_TWITTER_API_ADDRESS", origin.c_str(), 1);
        setenv("LUMENTRA_TWITTER_IMAGEHOST_ADDRESS", origin.c_str(), 1);
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<LoopbackCallbackConfigurator>(m_callback));
        SHR::currentHelper().resetForTesting();
        m_driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver.runPending();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        fetchText(m_peer.url(
            "/control?callback=" + fnd::percentEscape(m_callback) + "&dir=" + fnd::percentEscape(m_home.path())));
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
    }
    // The activity display's message: under the spinner while working, in the middle when done.
    std::string hudText()
    {
        SHRActivityIndicator& hud = SHRActivityIndicator::currentIndicator();
        if (!hud.superview() || hud.isHidden()) return "";
        for (ui::Label* label : { hud.subMessageLabel(), hud.centerMessageLabel() })
            if (label && label->superview() && !label->text().empty()) return label->text();
        return "";
    }
    // Pumps the loop with the virtual clock moving on (animations, delayed work) until `done`, at most kPatience
    // seconds of real time.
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
    static std::string describePresenter()
    {
        auto name = [](const std::shared_ptr<ui::ViewController>& c) {
            if (!c) return std::string("none");
            const ui::ViewController& controller = *c;
            return std::string(typeid(controller).name());
        };
        return "current " + name(SHR::currentHelper().currentView()) + ", pending "
            + name(SHR::currentHelper().pendingView())
            + (SHR::currentHelper().isDismissingView() ? ", dismissing" : "");
    }
    std::string peerLog() { return fetchText(m_peer.url("/control/log")); }
    void snapshot(const std::string& name) { m_driver.snapshot(test::artifactsDir() + "/twitter-" + name + ".png"); }

    // Shares the passage with its cover; answers once the login page or the composer shows.
    void logInThroughThePage()
    {
        SHROAuthView* login = nullptr;
        ASSERT_TRUE(m_driver.runUntil(
            [&] {
                login = shownLoginView();
                return login && login->webView().framesReceived() > 0 && !login->webView().isLoading()
                    && login->webView().stringByEvaluatingJavaScriptFromString("document.title") == "Authorize";
            },
            kPatience))
            << hudText();
        m_driver.advance(1);
        snapshot("login-page");
        const gfx::Rect frame = login->webView().convertRectToView(login->webView().bounds(), nullptr);
        m_driver.tap(gfx::Point(frame.midX(), frame.midY()));
    }

    test::HttpPeer m_peer { "oauth_provider.py" };
    std::string m_callback;
    ui::TestDriver m_driver;
};

TEST_F(SHRTwitterLogin, APassageWithItsCoverIsTweetedAfterTheWebLogin)
{
    const std::string passage = "Well, Prince, so Genoa and Lucca are now just family estates of the Buonapartes.";
    auto sharer = SHRSharer::shareImage<SHRTwitter>(cover(), passage);
    EXPECT_TRUE(m_driver.runUntil([&] { return hudText() == "Connecting..."; }, kPatience));
    logInThroughThePage();

    // The redirect to the callback is caught, never loaded; the token is kept in the Secret Service.
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<SHRTwitter*>(SHR::currentHelper().currentView().get()) != nullptr; }))
        << peerLog() << describePresenter();
    EXPECT_NE(peerLog().find("access_token"), std::string::npos);
    EXPECT_EQ(commandOutput("secret-tool lookup service SHR_AUTH_SHRTwitter account accessKey"), "370773112-AcCeSs");
    EXPECT_EQ(commandOutput("secret-tool lookup service SHR_AUTH_SHRTwitter account accessSecret"), "acs-9d/e f");

    // The composer holds the tweet with the picture's cost counted.
    auto* composer = dynamic_cast<SHRFormControllerLargeTextField*>(sharer->topViewController());
    ASSERT_NE(composer, nullptr);
    m_driver.advance(1);
    EXPECT_EQ(composer->text(), passage);
    ASSERT_NE(composer->counter(), nullptr);
    EXPECT_EQ(composer->counter()->text(), "Image + " + std::to_string(140 - 25 - int(fnd::toUtf16(passage).size())));
    snapshot("composer");
    ASSERT_TRUE(m_driver.pressButton("Send to Twitter"));
    EXPECT_TRUE(waitFor([&] { return hudText() == "Saving to Twitter"; }));
    ASSERT_TRUE(waitFor([&] { return hudText() == "Saved!"; })) << peerLog();

    const std::string log = peerLog();
    EXPECT_NE(log.find("echo ok"), std::string::npos) << log;
    EXPECT_NE(log.find("media " + m_home.file("media.jpg") + " image/jpg upload.jpg"), std::string::npos) << log;
    EXPECT_NE(log.find("message " + passage), std::string::npos) << log;
    EXPECT_NE(log.find("status " + passage + " http://127.0.0.1:" + std::to_string(m_peer.port()) + "/m/1.jpg"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("bad-signature"), std::string::npos) << log;
    EXPECT_EQ(test::run("djpeg " + m_home.file("media.jpg") + " > /dev/null"), 0);
}

TEST_F(SHRTwitterLogin, AStoredTokenIsUsedWithoutTheWebViewAndALogoutEndsTheSitesSession)
{
    // A first login leaves the token and the site's session cookie.
    std::make_shared<SHRTwitter>()->promptAuthorization();
    logInThroughThePage();
    ASSERT_TRUE(waitFor([&] { return SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter").has_value(); }))
        << peerLog();
    ASSERT_TRUE(waitFor([&] { return !SHR::currentHelper().currentView(); })) << describePresenter();

    // Another process would find it: a fresh sharer is authorized from the store alone.
    const std::string secondProcess = commandOutput("secret-tool lookup service SHR_AUTH_SHRTwitter account accessKey");
    EXPECT_EQ(secondProcess, "370773112-AcCeSs");
    EXPECT_TRUE(std::make_shared<SHRTwitter>()->isAuthorized());

    std::make_shared<SHRTwitter>()->logout();
    for (const char* key : { "accessKey", "accessSecret", "sessionHandle" })
        EXPECT_EQ(commandOutput(std::string("secret-tool lookup service SHR_AUTH_SHRTwitter account ") + key), "")
            << key;
    EXPECT_FALSE(std::make_shared<SHRTwitter>()->isAuthorized());

    // The next login shows the login form again, rather than passing through on the old session.
    SHR::currentHelper().resetForTesting();
    std::make_shared<SHRTwitter>()->promptAuthorization();
    logInThroughThePage();
}
