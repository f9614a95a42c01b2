// Page turns on the reading surface: 20 swipes to the next page from book page 41 of War and Peace, as a tablet
// spread (1024 x 768 points) at scale 1 and 2 and as a phone page at scale 2, on the virtual clock. Times, in
// milliseconds of real time:
// - first: the swipe to its first shown frame (the turn prepared, the pages it uncovers painted and uploaded, a
//   frame drawn, read back and composited);
// - step: each animation step after it (0.03 s of clock: the fold moved, a frame drawn, read back, composited).
// Prints one JSON line per case: medians and maxima of both, the step maximum leaving out each turn's first step.
//
//   bench_turn [BOOK]   (LP_NUM_THREADS=2 for the GL driver, as the targets are stated)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/opening/BookOpening.h"
#include "app/stage/ReadingScreenStage.h"
#include "app/stage/Startup.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

constexpr int kTurns = 20;
constexpr int kFirstPage = 41;

struct Case {
    const char* name;
    ui::DeviceProfile profile;
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maximum(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

int run(const Case& c, app::BookOpening& opening)
{
    ui::TestDriver driver(c.profile);
    app::startUp();
    app::ReadingScreenStage::Failure failure;
    std::unique_ptr<app::ReadingScreenStage> stage
        = app::ReadingScreenStage::show(driver, opening.bookCacheRef(), failure);
    if (!stage) {
        std::fprintf(stderr, "bench_turn: %s\n", failure.message.c_str());
        return 4;
    }
    if (!stage->waitUntilLaidOut(600, failure)) {
        std::fprintf(stderr, "bench_turn: %s\n", failure.message.c_str());
        return 1;
    }
    driver.runPending();
    stage->goToPage(kFirstPage);
    driver.runPending();

    EMEAGLBookView& view = stage->surface();
    std::vector<double> first, steps, laterSteps;
    for (int turn = 0; turn < kTurns; ++turn) {
        const auto start = Clock::now();
        view.swipeLeft();
        driver.runPending();
        first.push_back(msSince(start));
        for (int step = 0; view.draggingInProgress(); ++step) {
            const auto at = Clock::now();
            driver.advance(0.03);
            const double ms = msSince(at);
            steps.push_back(ms);
            if (step > 0) laterSteps.push_back(ms);
        }
    }
    std::printf("{\"case\": \"%s\", \"width\": %d, \"height\": %d, \"turns\": %d, \"page\": %d, \"steps\": %zu, "
                "\"firstMedianMs\": %.2f, \"firstMaxMs\": %.2f, \"stepMedianMs\": %.2f, \"stepMaxMs\": %.2f, "
                "\"stepMaxAfterFirstMs\": %.2f}\n",
        c.name, driver.window().pixelWidth(), driver.window().pixelHeight(), kTurns, stage->pager().currentPageInBook(),
        steps.size(), median(first), maximum(first), median(steps), maximum(steps), maximum(laterSteps));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    app::findBundleOfBuildTree();
    const std::string book = argc > 1 ? argv[1] : "../shared/corpus/epub/war-and-peace-1.epub";
    std::unique_ptr<app::BookOpening> opening = app::BookOpening::prepare("bench_turn", "bench-turn", std::nullopt);
    if (!opening || !opening->open(book)) return 1;
    const Case cases[] = {
        { "spread@1x", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft) },
        { "spread@2x", ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeLeft) },
        { "phone@2x", ui::DeviceProfile::phone(2) },
    };
    for (const Case& c : cases)
        if (const int status = run(c, *opening)) return status;
    return 0;
}
