// The about page in its web view, timed in real time on a phone at scale 2 (the virtual clock stands still, the
// page's work is real). Reports, as one JSON line:
// - firstOpenMs: a web view made and asked for a local HTML page, to the first composed frame that shows the page,
//   in a process that had shown no page before (target 1500);
// - reopenMs: the same for a new view on the same page, a few times over (target 200 each);
// - tapMs: a finger lifted on the page's link to the delegate's question about it (target: one frame, 16.7).
//
//   bench_about_page [PAGE]   (a page of the bundle such as about.htm; a page of its own without one)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Log.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

using namespace lumentra;

namespace {

using Clock = std::chrono::steady_clock;

// A self-contained page in the manner of the about page: text, a coloured heading band and a link to a fragment.
constexpr const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>About</title>
<style>body{margin:0;font-family:sans-serif;background:#fff}h1{margin:0;height:60px;background:#d00000;color:#fff}
#link{display:block;height:80px;background:#0000d0;color:#fff}</style></head>
<body><h1>Lumentra</h1><a id="link" href="#contacts">Contacts</a><p>An e-book reader.</p>
<div style="height:2000px"></div><h2 id="contacts">Contacts</h2></body></html>)";

class Delegate : public web::WebViewDelegate {
public:
    bool finished = false;
    bool asked = false;
    Clock::time_point askedAt;
    bool webViewShouldStartLoadWithRequest(
        web::WebView&, const fnd::URLRequest& request, web::NavigationType type) override
    {
        if (type == web::NavigationType::LinkClicked && !asked) {
            asked = true;
            askedAt = Clock::now();
        }
        return true;
    }
    void webViewDidFinishLoad(web::WebView&) override { finished = true; }
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Opens the page in a new view of the window; answers the milliseconds to the first frame that shows it, or -1.
double open(ui::TestDriver& driver, const std::string& url, std::shared_ptr<web::WebView>& view, Delegate& delegate)
{
    const auto start = Clock::now();
    view = std::make_shared<web::WebView>(gfx::Rect(0, 20, 320, 460));
    view->setDelegate(&delegate);
    driver.window().addSubview(view);
    view->loadRequest(fnd::URLRequest(url));
    // The band's red under the status bar: the page's pixels are in the composed frame.
    const bool shown = driver.runUntil(
        [&] {
            if (!delegate.finished || view->framesReceived() == 0) return false;
            driver.runPending();
            return driver.pixelAt({ 160, 40 }) == std::array<uint8_t, 4> { 0xd0, 0, 0, 255 };
        },
        30);
    return shown ? msSince(start) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Error);
    if (!web::WebView::canShowPages()) {
        std::fprintf(stderr, "bench_about_page: no display (run it under xvfb-run -a)\n");
        return 1;
    }
    const std::filesystem::path home
        = std::filesystem::temp_directory_path() / ("bench-about-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    fnd::AppHome::setRoot(home.string());
    std::string page = kPage;
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        page = text.str();
    }
    const std::string file = fnd::AppHome::cachesPath() + "/about_en.html";
    std::ofstream(file, std::ios::binary) << page;
    const std::string url = "file://" + file;

    int status = 0;
    {
        ui::TestDriver driver(fnd::DeviceProfile::phone(2));
        std::shared_ptr<web::WebView> view;
        Delegate delegate;
        const double first = open(driver, url, view, delegate);
        std::vector<double> again;
        for (int i = 0; i < 5; ++i) {
            view->setDelegate(nullptr);
            view->removeFromSuperview();
            view.reset();
            Delegate next;
            again.push_back(open(driver, url, view, next));
            delegate = next;
        }
        view->setDelegate(&delegate);
        delegate.asked = false;
        const auto tapped = Clock::now();
        driver.tap({ 160, 110 });
        const double tapMs = driver.runUntil([&] { return delegate.asked; }, 30)
            ? std::chrono::duration<double, std::milli>(delegate.askedAt - tapped).count()
            : -1;
        view->setDelegate(nullptr);
        std::printf("{\"firstOpenMs\":%.1f,\"reopenMs\":[", first);
        for (size_t i = 0; i < again.size(); ++i) std::printf("%s%.1f", i ? "," : "", again[i]);
        std::printf("],\"tapMs\":%.1f}\n", tapMs);
        status = first < 0 || tapMs < 0 || std::find(again.begin(), again.end(), -1.0) != again.end();
    }
    std::filesystem::remove_all(home);
    return status;
}
