// The Flickr web login on a virtual X server (the suite runs under xvfb-run): the service's login page in the
// login web view, its form sent, the redirect to "app://flickr?frob=F" caught and never loaded, the frob turned into
// the stored token, then the picture uploaded. Logins live in the home's keychain file, or (a second entry) in a
// Secret Service of the test's own.
#include "share/services/flickr/SHRFlickr.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/oauth/SHROAuthView.h"
#include "share/ui/SHR.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

// Real time for WebKit's processes to start and answer; never reached when the code works.
constexpr double kPatience = 60;

class LoginConfigurator : public QVConfigurator {
public:
    LoginConfigurator()
    {
        set("flickrConsumerKey", "flickr-test-key");
        set("flickrSecretKey", "flickr-test-secret");
    }
};

std::string fetchText(const std::string& url)
{
    fnd::Error error;
    auto body = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url), nullptr, &error);
    return body ? std::string(body->begin(), body->end()) : std::string();
}

std::shared_ptr<SHROAuthView> shownLoginView()
{
    std::shared_ptr<ui::ViewController> shown = SHR::currentHelper().currentView();
    if (auto view = std::dynamic_pointer_cast<SHROAuthView>(shown)) return view;
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(shown))
        for (const auto& controller : navigation->viewControllers())
            if (auto view = std::dynamic_pointer_cast<SHROAuthView>(controller)) return view;
    return nullptr;
}

class SHRFlickrLoginTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        test::AppHomeTest::SetUp();
        const std::string origin = "http://127.0.0.1:" + std::to_string(m_peer.port());
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            setenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str(), origin.c_str(), 1);
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<LoginConfigurator>());
        SHR::currentHelper().resetForTesting();
        m_driver = std::make_unique<ui::TestDriver>();
        m_driver->window().setRootViewController(std::make_shared<ui::ViewController>());
        m_driver->runPending();
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override
    {
        if (!m_driver) return;
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
        SHRConfiguration::forgetSharedInstanceForTesting();
        m_driver->window().setRootViewController(nullptr);
        m_driver.reset();
        for (const char* role : { "REST", "UPLOAD", "AUTH" })
            unsetenv((std::string("LUMENTRA_FLICKR_") + role + "_ADDRESS").c_str());
    }
    std::string log() const { return fetchText(m_peer.url("/log")); }

    test::HttpPeer m_peer { "flickr_peer.py" };
    std::unique_ptr<ui::TestDriver> m_driver;
};

TEST_F(SHRFlickrLoginTest, TheLoginPagesFormLeadsToTheFrobWhichBecomesTheStoredTokenAndTheUploadFollows)
{
    auto flickr = std::make_shared<SHRFlickr>();
    auto context = gfx::BitmapContext::createOpaque(40, 30);
    context->setFillColor(gfx::Color(0.1, 0.4, 0.8, 1));
    context->fillRect(gfx::Rect(0, 0, 40, 30));
    auto item = std::make_shared<SHRItem>(SHRItem::withImage(gfx::Image::withContext(*context), "Sails"));
    flickr->setItem(item);
    flickr->share();
    std::shared_ptr<SHROAuthView> view;
    ASSERT_TRUE(m_driver->runUntil([&] { return (view = shownLoginView()) != nullptr; }, kPatience));
    ASSERT_TRUE(m_driver->runUntil(
        [&] {
            return log().find("auth sig=ok perms=write frob=\n") != std::string::npos && !view->webView().isLoading();
        },
        kPatience));
    view->webView().stringByEvaluatingJavaScriptFromString("document.forms[0].submit()");
    ASSERT_TRUE(
        m_driver->runUntil([&] { return flickr->isAuthorized() && !flickr->flickrRequest()->isRunning(); }, kPatience));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey(SHRFlickrAuthTokenKey, "SHRFlickr"), "token-ok");
    // In a session with a Secret Service of its own, the desktop's own client finds it there.
    if (const char* store = std::getenv("LUMENTRA_TEST_KEYRING"); store && std::string(store) == "secret") {
        std::string found;
        EXPECT_EQ(test::run("secret-tool lookup service SHR_AUTH_SHRFlickr account FlickrAuthToken", &found), 0);
        EXPECT_EQ(found, "token-ok");
    }
    const std::string calls = log();
    EXPECT_NE(calls.find("auth.allow\nflickr.auth.getToken sig=ok frob=F\n"), std::string::npos) << calls;
    // The callback was caught, never loaded. The view names a refused address as its active one until the refusal
    // reaches it on the main loop; one loaded would stay.
    ASSERT_TRUE(view->webView().request());
    EXPECT_TRUE(m_driver->runUntil(
        [&] {
            const std::optional<fnd::URLRequest> shown = view->webView().request();
            return shown && shown->url().find("app://") == std::string::npos;
        },
        kPatience));

    // The share form's values, as its save leaves them; then the send.
    item->setCustomValue("1", "is_public");
    item->setCustomValue("1", "is_friend");
    item->setCustomValue("0", "is_family");
    ASSERT_TRUE(flickr->send());
    ASSERT_TRUE(m_driver->runUntil(
        [&] { return log().find("upload sig=ok filename='Sails'") != std::string::npos; }, kPatience));
    // The login told the user's name: the upload needs no token check first.
    EXPECT_EQ(log().find("flickr.auth.checkToken"), std::string::npos) << log();
}

} // namespace
