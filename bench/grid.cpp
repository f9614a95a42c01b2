// The grid view at work: a paged grid of 10,000 labelled items at tablet size and scale 2, dragged page by
// page (a finger's drag, then the settle on the next page) on the virtual clock. Reports, as one JSON line:
// - cellsMadeAfterThirdPage: cells the data source had to make once three pages were shown (target 0);
// - idleLayoutFrames: frames composited by layout passes with nothing changed (target 0: no frame is set);
// - stepMs: real milliseconds of each step of a page change (an event or a clock tick: layout and
//   composition), median and maximum (target under 16).
//
//   bench_grid [PAGES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewCell.h"
#include "library/grid/GVGridViewDataSource.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::library;

namespace {

using Clock = std::chrono::steady_clock;

class Source : public GVGridViewDataSource {
public:
    int numberOfItemsInGVGridView(GVGridView&) override { return 10000; }
    gfx::Size sizeForItemsInInterfaceOrientation(GVGridView&, ui::InterfaceOrientation) override
    {
        return { 100, 120 };
    }
    std::shared_ptr<GVGridViewCell> cellForItemAtIndex(GVGridView& grid, int index) override
    {
        auto cell = grid.dequeueReusableCell();
        std::shared_ptr<ui::Label> label;
        if (cell) {
            label = std::static_pointer_cast<ui::Label>(cell->contentView());
        } else {
            ++made;
            cell = std::make_shared<GVGridViewCell>(gfx::Rect(0, 0, 100, 120));
            label = std::make_shared<ui::Label>();
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setBackgroundColor(gfx::Color::fromBytes(200, 220, 250));
            cell->setContentView(label);
        }
        label->setText(std::to_string(index));
        return cell;
    }
    int made = 0;
};

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::max(4, std::atoi(argv[1])) : 30;
    fnd::setLogLevel(fnd::LogLevel::Error);
    ui::TestDriver driver(ui::DeviceProfile::pad(2));
    Source source;
    const gfx::Rect b = driver.window().bounds();
    auto grid = std::make_shared<GVGridView>(gfx::Rect(0, 20, b.width(), b.height() - 20));
    grid->setBackgroundColor(gfx::Color::whiteColor());
    driver.window().addSubview(grid);
    grid->setDataSource(&source);
    driver.runPending();

    std::vector<double> steps;
    // The worst step of each page, and what it was.
    std::vector<std::pair<double, int>> worst;
    int madeAtThirdPage = 0, idleFrames = 0;
    const double y = 20 + grid->bounds().height() / 2, w = grid->bounds().width();
    for (int page = 1; page <= pages; ++page) {
        // A drag of 10 moves over 0.3 s, then the settle, each step timed.
        int index = 0;
        std::pair<double, int> pageWorst { 0, 0 };
        auto timed = [&](auto&& step) {
            const auto start = Clock::now();
            step();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            steps.push_back(ms);
            pageWorst = std::max(pageWorst, std::make_pair(ms, index++));
        };
        timed([&] { driver.touchDown({ w * 0.8, y }); });
        for (int i = 1; i <= 10; ++i) {
            driver.advance(0.03);
            timed([&] { driver.touchMove({ w * 0.8 - w * 0.6 * i / 10, y }); });
        }
        timed([&] { driver.touchUp(); });
        for (int i = 0; i < 24; ++i) timed([&] { driver.advance(1.0 / 60); });
        worst.push_back(pageWorst);
        if (page == 3) madeAtThirdPage = source.made;
        // Layout passes with nothing changed.
        for (int i = 0; i < 3; ++i) {
            const uint64_t before = driver.window().frameSerial();
            grid->setNeedsLayout();
            driver.runPending();
            if (driver.window().frameSerial() != before) ++idleFrames;
        }
    }
    const double offset = grid->contentOffset().x / w;
    if (std::getenv("BENCH_GRID_DETAIL"))
        for (size_t i = 0; i < worst.size(); ++i)
            std::fprintf(stderr, "page %zu: worst %.2f ms at step %d\n", i + 1, worst[i].first, worst[i].second);
    std::printf("{\"pages\": %d, \"landedOnPage\": %.3f, \"cellsMade\": %d, \"cellsMadeAfterThirdPage\": %d, "
                "\"idleLayoutFrames\": %d, \"stepMsMedian\": %.3f, \"stepMsMax\": %.3f}\n",
        pages, offset, source.made, source.made - madeAtThirdPage, idleFrames, median(steps),
        steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end()));
    return 0;
}
