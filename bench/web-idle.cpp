// How often the main loop wakes while a web view shows a page that does nothing (no timers, no animation): the
// page is opened, left to settle for a second, then the loop's turns are counted over SECONDS (default 10) of real
// time. Reports one JSON line:
//   {"seconds":10,"turnsPerSecond":…}
//
//   bench_web_idle [SECONDS]   (under xvfb-run -a)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

constexpr const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Idle</title>
<style>body{margin:0;font-family:sans-serif}h1{height:60px;background:#d00000;color:#fff}</style></head>
<body><h1>Lumentra</h1><p>A page with nothing to do.</p><input style="width:200px"></body></html>)";

class Delegate : public web::WebViewDelegate {
public:
    bool finished = false;
    void webViewDidFinishLoad(web::WebView&) override { finished = true; }
};

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Error);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    if (!web::WebView::canShowPages()) {
        std::fprintf(stderr, "bench_web_idle: no display (run it under xvfb-run -a)\n");
        return 1;
    }
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("bench-web-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    fnd::AppHome::setRoot(home.string());
    const std::string file = fnd::AppHome::cachesPath() + "/idle.html";
    std::ofstream(file, std::ios::binary) << kPage;

    int status = 0;
    {
        ui::TestDriver driver(fnd::DeviceProfile::phone(2));
        Delegate delegate;
        auto view = std::make_shared<web::WebView>(gfx::Rect(0, 20, 320, 460));
        view->setDelegate(&delegate);
        driver.window().addSubview(view);
        view->loadRequest(fnd::URLRequest("file://" + file));
        if (!driver.runUntil([&] { return delegate.finished && view->framesReceived() > 0; }, 30)) {
            std::fprintf(stderr, "bench_web_idle: the page did not load\n");
            status = 1;
        } else {
            driver.runUntil([] { return false; }, 1);
            fnd::RunLoop& loop = fnd::RunLoop::main();
            long turns = 0;
            const uint64_t observer = loop.addTurnObserver([&] { ++turns; });
            driver.runUntil([] { return false; }, seconds);
            loop.removeTurnObserver(observer);
            std::printf("{\"seconds\":%g,\"turnsPerSecond\":%.2f}\n", seconds, double(turns) / seconds);
        }
        view->setDelegate(nullptr);
        view->removeFromSuperview();
    }
    std::filesystem::remove_all(home);
    return status;
}
