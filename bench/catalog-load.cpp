// The store catalog made as the Store press makes it, over the database already in HOME's caches folder: the
// longest time the main loop went without turning from the press until the catalog holds its items, the time until
// then, the items it holds, and the process's peak resident memory.
//   bench_catalog_load HOME SEED
// Prints "block S", "loaded S", "items N", "peak_rss_kib N". bench/catalog-load.sh runs it over a database it
// writes.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "foundation/AppHome.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "store/catalog/epubShopManager.h"

using namespace lumentra;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_catalog_load HOME SEED\n");
        return 64;
    }
    fnd::RunLoop::setMainThread();
    fnd::setLogLevel(fnd::LogLevel::Error);
    fnd::AppHome::setRoot(argv[1]);
    // A home whose database holds a catalog the store sent, not a seed.
    fnd::UserDefaults::standard().setObject(fnd::Value("bundle"), "catalog_database_version");
    fnd::UserDefaults::standard().setObject(fnd::Value(""), "catalog_seed_version");
    int status = 0;
    {
        std::unique_ptr<epubShopManager> catalog;
        const auto start = std::chrono::steady_clock::now();
        auto lastTurn = start;
        double block = 0;
        auto turned = [&] {
            const auto now = std::chrono::steady_clock::now();
            block = std::max(block, std::chrono::duration<double>(now - lastTurn).count());
            lastTurn = now;
        };
        // A timer every millisecond shows how long the main loop went without turning; the press is one turn.
        auto timer = fnd::RunLoop::main().addTimer(0.001, fnd::Repeats::Yes, [&](fnd::Timer&) { turned(); });
        fnd::RunLoop::main().perform([&] {
            catalog = std::make_unique<epubShopManager>(epubShopManager::Configuration { "", argv[2] });
        });
        fnd::RunLoop::main().runUntil([&] { return catalog && !catalog->merchandises().empty(); }, 600);
        turned();
        timer->invalidate();
        const double loaded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!catalog || catalog->merchandises().empty()) {
            std::fprintf(stderr, "the catalog holds no item\n");
            status = 1;
        }
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("block %.4f\nloaded %.4f\nitems %zu\npeak_rss_kib %ld\n", block, loaded,
            catalog ? catalog->merchandises().size() : size_t(0), usage.ru_maxrss);
    }
    fnd::BackgroundWork::finish();
    return status;
}
