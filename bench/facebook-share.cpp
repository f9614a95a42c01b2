// A passage's Send to Facebook: a 4,000-character Cyrillic passage from the send to "Saved!" (the finish event)
// against the loopback Graph peer, best of five, and the feed dialog from "Facebook" to its page drawn when a
// display is there. Prints JSON with milliseconds. Run from a Release build (LUMENTRA_SOURCE_DIR set, or from the
// checkout) under xvfb-run for the dialog.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/client/FBDialog.h"
#include "share/services/facebook/client/Facebook.h"
#include "share/ui/SHRSharer.h"
#include "support/TestSupport.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

int main()
{
    fnd::setLogLevel(fnd::LogLevel::Error);
    test::TempDir home;
    fnd::AppHome::setRoot(home.path());
    test::HttpPeer peer("graph_peer.py");
    for (const char* role : { "GRAPH", "REST", "DIALOG", "LOGIN" })
        setenv((std::string("LUMENTRA_FACEBOOK_") + role + "_ADDRESS").c_str(), peer.url("").c_str(), 1);
    ui::TestDriver driver;
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
    fnd::UserDefaults::standard().setObject(fnd::Value("T0K3N"), SHRFacebook::kAccessTokenKey);
    fnd::UserDefaults::standard().setObject(
        fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate + 3600), SHRFacebook::kExpiryDateKey);

    std::u16string cyrillic;
    while (cyrillic.size() < 4000) cyrillic += u"Всё смешалось в доме Облонских. ";
    cyrillic.resize(4000);
    const std::string passage = fnd::toUtf8(cyrillic);

    double sendBest = 1e9;
    for (int run = 0; run < 5; ++run) {
        int finished = 0;
        fnd::ScopedObserver observer(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(
                SHRSendDidFinishNotification, [&](const fnd::Notification&) { ++finished; }));
        auto sharer = std::make_shared<QVSHRFacebook>();
        sharer->setItem(std::make_shared<SHRItem>(SHRItem::withText(passage)));
        if (!sharer->isAuthorized()) return 1;
        const auto start = std::chrono::steady_clock::now();
        sharer->send();
        if (!driver.runUntil([&] { return finished > 0; }, 60)) return 1;
        sendBest = std::min(
            sendBest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        driver.advance(2);
    }

    double dialogBest = -1;
    if (web::WebView::canShowPages()) {
        for (int run = 0; run < 3; ++run) {
            auto sharer = std::make_shared<QVSHRFacebook>();
            sharer->setItem(std::make_shared<SHRItem>(
                SHRItem::withURL(*fnd::URL::withString("http://lumentra.example.org/"), "A passage")));
            const auto start = std::chrono::steady_clock::now();
            sharer->send();
            FBDialog& dialog = *SHRFacebook::facebook().fbDialog();
            // Grown in (the bounce's 0.5 s on the clock) with its page drawn.
            driver.advance(0.5);
            if (!driver.runUntil([&] { return dialog.webView()->framesReceived() > 0 && dialog.spinner()->isHidden(); },
                    60))
                return 1;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The first run starts the web process: the figure is for a warm web view.
            if (run > 0) dialogBest = dialogBest < 0 ? ms : std::min(dialogBest, ms);
            dialog.cancel();
            driver.advance(1);
        }
    }
    std::printf("{\"send_ms\": %.1f, \"dialog_ms\": %.1f}\n", sendBest, dialogBest);
    return 0;
}
