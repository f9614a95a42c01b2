// The framework's share menu for a link, with every service of this build registered and configured, from its
// creation to its first composed frame on a phone at scale 2 (target 80 ms). Each run makes a new menu in a new
// navigation controller as the window's root and takes one turn of the main loop. Reports one JSON line:
// firstFrameMs (median and maximum over the runs), coldMs (the first run, which also loads the fonts and the
// sharers' list) and the rows shown. The bundle is $LUMENTRA_BUNDLE, else the build's own beside the bench's folder;
// a menu without rows measures nothing and fails the run.
//
//   bench_share_menu [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "share/services/ShareServices.h"
#include "share/ui/SHRShareMenu.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

using Clock = std::chrono::steady_clock;

// Every origin a service of this build asks for, pointed at a host that is never reached: the menu sends nothing.
const char* const kOrigins[]
    = { "LUMENTRA_GOOGLEREADER_LOGIN_ADDRESS", "LUMENTRA_GOOGLEREADER_API_ADDRESS", "LUMENTRA_INSTAPAPER_API_ADDRESS",
          "LUMENTRA_PINBOARD_API_ADDRESS", "LUMENTRA_READITLATER_API_ADDRESS", "LUMENTRA_TUMBLR_API_ADDRESS",
          "LUMENTRA_FOURSQUARE_API_ADDRESS", "LUMENTRA_FOURSQUARE_WEB_ADDRESS", "LUMENTRA_TWITTER_API_ADDRESS",
          "LUMENTRA_TWITTER_IMAGEHOST_ADDRESS", "LUMENTRA_LINKEDIN_API_ADDRESS", "LUMENTRA_LINKEDIN_WEB_ADDRESS",
          "LUMENTRA_FLICKR_REST_ADDRESS", "LUMENTRA_FLICKR_UPLOAD_ADDRESS", "LUMENTRA_FLICKR_AUTH_ADDRESS" };

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    fnd::setLogLevel(fnd::LogLevel::Error);
    if (!std::getenv("LUMENTRA_BUNDLE")) {
        const std::filesystem::path bundle
            = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bundle";
        setenv("LUMENTRA_BUNDLE", bundle.c_str(), 1);
    }
    for (const char* name : kOrigins) setenv(name, "https://example.invalid", 1);
    char home[] = "/tmp/lumentra-bench-share-menu-XXXXXX";
    if (!mkdtemp(home)) return 1;
    fnd::AppHome::setRoot(home);
    registerShareServices();
    ui::TestDriver driver(fnd::DeviceProfile::phone(2));
    const SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/book"), "A book");
    std::vector<double> ms;
    size_t rows = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        auto menu = std::make_shared<SHRCustomShareMenu>(ui::TableViewStyle::Grouped);
        menu->setItem(item);
        driver.window().setRootViewController(std::make_shared<ui::NavigationController>(menu));
        driver.runPending();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rows = menu->tableData()[0].size() + menu->tableData()[1].size();
    }
    const double cold = ms.front();
    std::sort(ms.begin(), ms.end());
    std::printf(
        "{\"firstFrameMs\": {\"median\": %.2f, \"max\": %.2f}, \"coldMs\": %.2f, \"rows\": %zu, \"runs\": %d}\n",
        ms[ms.size() / 2], ms.back(), cold, rows, runs);
    std::string command = std::string("rm -rf '") + home + "'";
    const bool removed = std::system(command.c_str()) == 0;
    if (rows == 0) {
        std::fprintf(stderr, "bench_share_menu: the menu listed no service (no SHRSharers.plist in %s)\n",
            std::getenv("LUMENTRA_BUNDLE"));
        return 1;
    }
    return removed ? 0 : 1;
}
