// The reading screen closed while a chapter switch lays out War and Peace's largest chapter. Each run opens the
// book in a fresh screen on a phone at scale 2, lets it lay out to the end, times one switch to the largest chapter
// on its own (the switch alone), goes back to the first chapter and gives the frames of the others up (a memory
// warning), so that the next switch lays the whole chapter out again; then it asks for that switch and, while its
// layout runs, closes the screen as the library button does. Times, in milliseconds of real time, on the main
// thread:
// - closeCall: the close itself (the screen's reading ends, its pop starts);
// - release: letting go of the last reference to the screen once it has left the navigation stack;
// - loopGapMax: the longest turn of the main loop (0.02 s of clock each) from the close until the switch has
//   ended on its own thread and the pager is gone.
// Prints one JSON line per run; blockedMaxMs is the longest of the three. Each also has the part of it that the
// main thread slept (off a processor and not waiting for one: waiting for a lock, a condition or another
// thread), which a busy machine does not inflate; sleptMaxMs is the longest of those. With LP_NUM_THREADS=0 the
// GL driver draws on the main thread, so that sleeping is waiting for the switch's thread alone.
//
//   bench_close_switch [BOOK] [RUNS]   (LP_NUM_THREADS=2 for the GL driver)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/opening/BookOpening.h"
#include "app/stage/Startup.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "reader/screen/EMBookViewController.h"
#include "text/AttributedString.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

using Clock = std::chrono::steady_clock;

// The calling thread's time on a processor and runnable in the queue, in milliseconds, from the scheduler's
// statistics (zeros where the kernel keeps none). Of a stretch of wall time, the rest is time the thread slept:
// waited for a lock, a condition or another thread.
struct ThreadTimes {
    double runningMs = 0;
    double queuedMs = 0;

    static ThreadTimes now()
    {
        ThreadTimes t;
        if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long running = 0, queued = 0;
            if (std::fscanf(f, "%llu %llu", &running, &queued) == 2) {
                t.runningMs = double(running) / 1e6;
                t.queuedMs = double(queued) / 1e6;
            }
            std::fclose(f);
        }
        return t;
    }
};

// One stretch of the main thread: its wall time and how much of it the thread slept.
struct Stretch {
    double wallMs = 0;
    double sleptMs = 0;
};

template <typename Work> Stretch measure(Work&& work)
{
    const ThreadTimes before = ThreadTimes::now();
    const auto start = Clock::now();
    work();
    Stretch stretch;
    stretch.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const ThreadTimes after = ThreadTimes::now();
    stretch.sleptMs
        = std::max(0.0, stretch.wallMs - (after.runningMs - before.runningMs) - (after.queuedMs - before.queuedMs));
    return stretch;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool settled(const EMBookViewController& screen)
{
    return screen.switchesOutstanding() == 0 && screen.overlayViewRequestCount() == 0;
}

// The laid-out chapter with the most characters.
DIZIdaChapterRef largestChapter(const epubPager& pager)
{
    DIZIdaChapterRef largest;
    long most = -1;
    for (const DIZIdaChapterRef& chapter : pager.chapters()) {
        if (!chapter) continue;
        const auto text = chapter->sourceText();
        const long characters = text ? long(text->length()) : 0;
        if (characters > most) {
            most = characters;
            largest = chapter;
        }
    }
    return largest;
}

int run(app::BookOpening& opening, int index)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    app::startUp();
    std::shared_ptr<EMBookViewController> screen = EMBookViewController::initWithCache(opening.bookCacheRef());
    if (!screen) {
        std::fprintf(stderr, "bench_close_switch: the book has no reading screen\n");
        return 4;
    }
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    driver.window().setRootViewController(navigation);
    navigation->pushViewController(screen, false);
    fnd::RunLoop::main().runUntil([&] { return screen->pager() != nullptr; }, 10);
    if (!screen->pager() || !screen->bookView()) {
        std::fprintf(stderr, "bench_close_switch: the reading screen did not appear with a surface\n");
        return 4;
    }
    std::shared_ptr<epubPager> pager = screen->pager();
    fnd::RunLoop::main().runUntil(
        [&] { return pager->aborted() || (settled(*screen) && pager->loadingComplete()); }, 600);
    if (!pager->loadingComplete()) {
        std::fprintf(stderr, "bench_close_switch: the book was not laid out\n");
        return 1;
    }
    const DIZIdaChapterRef largest = largestChapter(*pager);
    if (!largest) return 1;
    const int target = largest->chapterNumber();
    const int pages = largest->pagesCount();
    const long characters = largest->sourceText() ? long(largest->sourceText()->length()) : 0;
    const int first = pager->contents().front()->readOrder();

    auto settle = [&] { return fnd::RunLoop::main().runUntil([&] { return settled(*screen); }, 600); };
    // Frames of every chapter but the first two given up: the next switch to the target lays it out whole.
    auto leaveTarget = [&] {
        screen->setChapter(first);
        settle();
        driver.simulateMemoryWarning();
        driver.runPending();
    };
    leaveTarget();
    const auto aloneStart = Clock::now();
    screen->setChapter(target);
    settle();
    const double switchAloneMs = msSince(aloneStart);
    leaveTarget();

    screen->setChapter(target);
    // The switch under way: its layout has started on the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bool runningAtClose = false;
    for (const DIZIdaChapterRef& chapter : pager->chapters())
        if (chapter && chapter->chapterNumber() == target) runningAtClose = !chapter->framesLoaded();

    std::weak_ptr<epubPager> pagerGone = pager;
    pager.reset();
    const Stretch closeCall = measure([&] { screen->close(); });

    Stretch release;
    Stretch loopGapMax;
    double loopSleptMaxMs = 0;
    int loopGapMaxTurn = 0;
    int turns = 0;
    const auto closed = Clock::now();
    while ((screen || !pagerGone.expired()) && msSince(closed) < 120000) {
        if (screen && (!screen->navigationController() || turns > 200)) {
            if (turns > 200) driver.window().setRootViewController(nullptr);
            navigation.reset();
            release = measure([&] { screen.reset(); });
        }
        const Stretch turn = measure([&] { driver.advance(0.02); });
        if (turn.wallMs > loopGapMax.wallMs) {
            loopGapMax = turn;
            loopGapMaxTurn = turns;
        }
        loopSleptMaxMs = std::max(loopSleptMaxMs, turn.sleptMs);
        ++turns;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double switchEndedMs = msSince(closed);
    driver.window().setRootViewController(nullptr);
    navigation.reset();
    const double blocked = std::max({ closeCall.wallMs, release.wallMs, loopGapMax.wallMs });
    const double slept = std::max({ closeCall.sleptMs, release.sleptMs, loopSleptMaxMs });
    std::printf("{\"run\": %d, \"chapter\": %d, \"pages\": %d, \"characters\": %ld, \"switchAloneMs\": %.1f, "
                "\"runningAtClose\": %s, \"closeCallMs\": %.2f, \"closeCallSleptMs\": %.2f, \"releaseMs\": %.2f, "
                "\"releaseSleptMs\": %.2f, \"loopGapMaxMs\": %.2f, \"loopGapMaxTurn\": %d, \"loopSleptMaxMs\": %.2f, "
                "\"turns\": %d, \"switchEndedAfterCloseMs\": %.1f, \"pagerReleased\": %s, \"blockedMaxMs\": %.2f, "
                "\"sleptMaxMs\": %.2f}\n",
        index, target, pages, characters, switchAloneMs, runningAtClose ? "true" : "false", closeCall.wallMs,
        closeCall.sleptMs, release.wallMs, release.sleptMs, loopGapMax.wallMs, loopGapMaxTurn, loopSleptMaxMs, turns,
        switchEndedMs, pagerGone.expired() ? "true" : "false", blocked, slept);
    std::fflush(stdout);
    return pagerGone.expired() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    app::findBundleOfBuildTree();
    const std::string book = argc > 1 ? argv[1] : "../shared/corpus/epub/war-and-peace-1.epub";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::unique_ptr<app::BookOpening> opening
        = app::BookOpening::prepare("bench_close_switch", "bench-close-switch", std::nullopt);
    if (!opening || !opening->open(book)) return 1;
    for (int i = 0; i < runs; ++i)
        if (const int status = run(*opening, i)) return status;
    return 0;
}
