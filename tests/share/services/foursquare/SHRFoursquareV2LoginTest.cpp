// The check-in service's login page in the web view on a virtual X server (the suite runs under xvfb-run): the
// loopback service redirects to the callback with the token in the fragment, which is stored, and the share goes
// on to the list of nearby places.
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/services/foursquare/SHRFoursquareV2.h"
#include "share/ui/SHR.h"
#include "support/AppHomeTest.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

// Grants permission but drops the callback it is given, so no position is ever delivered. The test
// doesn't depend on the machine's location service, and the places list has to appear without a
// fix.
class NoFix : public sys::LocationSource {
public:
    sys::LocationAuthorizationStatus authorizationStatus() override { return sys::LocationAuthorizationStatus::Authorized; }
    std::unique_ptr<sys::LocationWatch> startUpdating(Deliver) override { return std::make_unique<sys::LocationWatch>(); }
};

} // namespace

TEST(FoursquareLogin, TakesTheTokenFromTheCallbacksFragmentStoresItAndGoesOnToThePlaces)
{
    // Skips before any shared state or environment variable is touched, so there is nothing to
    // undo.
    if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
    test::TempDir home;
    fnd::AppHome::setRoot(home.path());
    auto configurator = test::TestConfigurator::install();
    test::HttpPeer peer("foursquare_peer.py");
    const std::string origin = "http://127.0.0.1:" + std::to_string(peer.port());
    // The test serves nothing on this port, so the token can't come from a loaded page. It has to
    // be read from the redirect's address, whose fragment a browser doesn't send to a server
    // anyway.
    const std::string callback = "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/done";
    configurator->put("foursquareV2ClientId", fnd::Value("client"));
    configurator->put("foursquareV2RedirectURI", fnd::Value(callback));
    setenv("LUMENTRA_FOURSQUARE_API_ADDRESS", origin.c_str(), 1);
    setenv("LUMENTRA_FOURSQUARE_WEB_ADDRESS", origin.c_str(), 1);
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    sys::LocationManager::setInjectedSource(std::make_shared<NoFix>());
    {
        ui::TestDriver driver;
        SHR::currentHelper().resetForTesting();
        driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        driver.runPending();
        auto sharer = std::make_shared<SHRFoursquareV2>();
        sharer->setQuiet(true);
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText("Hello")));
        // With a fresh home there is no stored token, so sharing opens the login first and keeps
        // the item pending.
        sharer->share();
        EXPECT_TRUE(driver.runUntil(
            [] { return SHRCredentials::getAuthValueForKey("accessToken", "SHRFoursquareV2").has_value(); }, 60));
        EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessToken", "SHRFoursquareV2"), "token-of-client");
        EXPECT_EQ(sharer->accessToken(), "token-of-client");
        // Expectations rather than assertions from here on: an assertion would leave the function
        // at once and skip the clean-up that later tests in the process rely on.
        EXPECT_TRUE(driver.runUntil([&] { return dynamic_cast<SHRFoursquareV2VenuesForm*>(sharer->topViewController()); }, 30))
            << "the pending share goes on to the places";
        driver.advance(1);
        SHR::currentHelper().resetForTesting();
        driver.window().setRootViewController(nullptr);
    }
    sys::LocationManager::setInjectedSource(nullptr);
    sys::ReachabilityTarget::setTestFlags(std::nullopt);
    unsetenv("LUMENTRA_FOURSQUARE_API_ADDRESS");
    unsetenv("LUMENTRA_FOURSQUARE_WEB_ADDRESS");
}
