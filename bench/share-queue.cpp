// Queues 20 cover shares as the flow does without a network, then times the launch's flush of that queue on the
// main thread (reading the queue and starting a replay for each entry; the replays themselves run after the launch
// and are stopped here). Prints the median flush in milliseconds and fails above the budget.
//   bench_share_queue [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "graphics/BitmapContext.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

using namespace lumentra;

namespace {

constexpr double kBudgetMilliseconds = 50;
constexpr int kShares = 20;

class BenchSharer : public SHRSharer {
public:
    BenchSharer()
        : SHRSharer("BenchSharer")
    {
    }
    bool canShareImage() const override { return true; }
    bool requiresAuthentication() const override { return false; }
    bool send() override { return false; }
};

// A cover: a gradient ground, a title band and blocks of "type", as a book's cover is drawn.
gfx::ImageRef cover(int seed)
{
    auto context = gfx::BitmapContext::create(600, 900);
    for (int band = 0; band < 90; ++band) {
        context->setFillColor(gfx::Color(0.2 + 0.006 * band, 0.3, 0.5 - 0.003 * band + 0.01 * (seed % 5)));
        context->fillRect({ 0, double(band * 10), 600, 10 });
    }
    context->setFillColor(gfx::Color(0.95, 0.9, 0.8));
    context->fillRect({ 40, 600, 520, 160 });
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (int block = 0; block < 120; ++block) {
        state = state * 1664525u + 1013904223u;
        context->setFillColor(gfx::Color(0.1, 0.1, 0.1 + (state >> 28) / 40.0));
        context->fillRect({ 60 + double((state >> 8) % 440), 80 + double((state >> 16) % 480), 30, 8 });
    }
    return gfx::Image::withContext(*context);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    const auto home = std::filesystem::temp_directory_path() / ("lumentra-bench-share-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    fnd::AppHome::setRoot(home.string());
    SHRSharerRegistry::registerClass<BenchSharer>("BenchSharer");

    for (int i = 0; i < kShares; ++i)
        SHROfflineQueue::addToOfflineQueue(SHRItem::withImage(cover(i), "Cover " + std::to_string(i)), "BenchSharer");
    const std::string list = SHROfflineQueue::offlineQueueListPath();
    const auto queued = fnd::FileManager::defaultManager().contentsAtPath(list);
    if (!queued) {
        std::fprintf(stderr, "bench_share_queue: nothing was queued\n");
        return 1;
    }

    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        fnd::FileManager::defaultManager().createFileAtPath(list, *queued);
        const auto start = std::chrono::steady_clock::now();
        SHROfflineQueue::flushOfflineQueue();
        const auto end = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        SHROfflineQueue::stopReplaysForTesting();
    }
    std::nth_element(milliseconds.begin(), milliseconds.begin() + runs / 2, milliseconds.end());
    const double median = milliseconds[size_t(runs / 2)];
    std::printf("flush of %d queued covers (%zu KB queue file): %.2f ms (budget %.0f ms)\n", kShares,
        queued->size() / 1024, median, kBudgetMilliseconds);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return median <= kBudgetMilliseconds ? 0 : 1;
}
