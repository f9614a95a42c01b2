// The two sharers' costs on the main thread, in real time against the loopback peers (tests/peers), as one JSON line:
// - evernoteSendMs: a 4000 x 3000 picture sent to Evernote, from the send to "Saved!" (target 1500), and
//   evernoteLongestTurnMs: the longest work posted to the main loop meanwhile waited for its turn (target 20; a
//   thread posts a little work every 5 ms);
// - vkontakteBlockMs: the main thread held by VKontakte's four calls for a 600 x 900 cover (target 250), the
//   median of five.
//
//   bench_share_services   (run from the build folder: LUMENTRA_BUNDLE and LUMENTRA_SOURCE_DIR as the tests set them)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "graphics/BitmapContext.h"
#include "peers/HttpPeer.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/services/evernote/SHREvernote.h"
#include "share/services/vkontakte/SHRVkontakte.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRSharer.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

gfx::ImageRef picture(int width, int height)
{
    auto context = gfx::BitmapContext::create(width, height);
    // A gradient, so that the JPEG encoder has real work.
    for (int y = 0; y < height; y += 10) {
        context->setFillColor(gfx::Color { double(y) / height, 0.4, 1 - double(y) / height, 1 });
        context->fillRect(gfx::Rect { 0, double(y), double(width), 10 });
    }
    return gfx::Image::withContext(*context);
}

} // namespace

int main()
{
    fnd::setLogLevel(fnd::LogLevel::Error);
    test::TempDir home;
    fnd::AppHome::setRoot(home.path());
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    test::HttpPeer edam("edam_peer.py");
    test::HttpPeer vk("vk_peer.py");
    const std::string edamOrigin = "http://127.0.0.1:" + std::to_string(edam.port());
    const std::string vkOrigin = "http://127.0.0.1:" + std::to_string(vk.port());
    setenv("LUMENTRA_EVERNOTE_USERSTORE_ADDRESS", edamOrigin.c_str(), 1);
    setenv("LUMENTRA_EVERNOTE_NOTESTORE_ADDRESS", edamOrigin.c_str(), 1);
    setenv("LUMENTRA_VKONTAKTE_LOGIN_ADDRESS", vkOrigin.c_str(), 1);
    setenv("LUMENTRA_VKONTAKTE_METHOD_ADDRESS", vkOrigin.c_str(), 1);
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    ui::TestDriver driver;
    driver.window().setRootViewController(std::make_shared<ui::ViewController>());
    driver.runPending();

    bool finished = false;
    fnd::ScopedObserver observer(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(
            SHRSendDidFinishNotification, [&](const fnd::Notification&) { finished = true; }));

    // Evernote: the send returns at once; the loop keeps turning until "Saved!".
    SHRCredentials::setAuthValue(std::string("reader"), "username", "SHREvernote");
    SHRCredentials::setAuthValue(std::string("secret"), "password", "SHREvernote");
    auto note = std::make_shared<SHREvernote>();
    note->setItem(std::make_shared<SHRItem>(SHRItem::withImage(picture(4000, 3000), std::string("Cover"))));
    double longestTurn = 0;
    std::atomic<bool> beating { true };
    std::thread heartbeat([&] {
        while (beating) {
            const Clock::time_point posted = Clock::now();
            fnd::RunLoop::main().perform(
                [&longestTurn, posted] { longestTurn = std::max(longestTurn, msSince(posted)); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const Clock::time_point sendStart = Clock::now();
    note->send();
    note.reset();
    driver.runUntil([&] { return finished; }, 60);
    const double evernoteMs = finished ? msSince(sendStart) : -1;
    beating = false;
    heartbeat.join();
    driver.runPending();

    // VKontakte: the four calls block the main thread.
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value("42"), kSHRVkontakteUserId);
    defaults.setObject(fnd::Value("T0k3n"), kSHRVkontakteAccessToken);
    defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate + 86400), kSHRVkontakteExpiryDate);
    const gfx::ImageRef cover = picture(600, 900);
    std::vector<double> blocks;
    for (int i = 0; i < 5; ++i) {
        finished = false;
        auto post = std::make_shared<SHRVkontakte>();
        post->setItem(std::make_shared<SHRItem>(SHRItem::withImage(cover, std::string("Cover"))));
        post->isAuthorized();
        const Clock::time_point start = Clock::now();
        post->send();
        blocks.push_back(finished ? msSince(start) : -1);
        driver.advance(2);
    }
    std::sort(blocks.begin(), blocks.end());
    std::printf("{\"evernoteSendMs\": %.1f, \"evernoteLongestTurnMs\": %.1f, \"vkontakteBlockMs\": %.1f}\n", evernoteMs,
        longestTurn, blocks[blocks.size() / 2]);
    return 0;
}
