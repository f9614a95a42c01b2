/*
 * Checks the count of on and off calls behind the application's network activity indicator. Each
 * setEnabled moves the count by one, and the indicator is told as the count changes; below zero it
 * is left alone. The tests cover single-threaded sequences, many threads at once, and what
 * observers of the indicator hear. Count and indicator belong to the whole process, so each test
 * has to leave them at zero and hidden for the next one.
 */
#include "util/net/NetworkIndicator.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/core/Application.h"

using namespace lumentra;

namespace {

bool visible()
{
    return ui::Application::sharedApplication().isNetworkActivityIndicatorVisible();
}

TEST(NetworkIndicatorCount, FollowsOnAndOffSequences)
{
    // The call to make, then the count and visibility expected right after it.
    struct Step {
        bool on;
        int count;
        bool visible;
    };
    // At zero the direction decides: an on that brings -1 up to 0 shows the indicator, an off that
    // brings 1 down to 0 hides it. Each row ends at zero and hidden, so the next starts from a
    // known state.
    struct Row {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        { "on, on, off, off", { { true, 1, true }, { true, 2, true }, { false, 1, true }, { false, 0, false } } },
        { "an unmatched off goes below zero",
            { { false, -1, false }, { true, 0, true }, { true, 1, true }, { false, 0, false } } },
        { "below zero the indicator stays as it was",
            { { true, 1, true }, { false, 0, false }, { false, -1, false }, { true, 0, true }, { false, -1, true },
                { true, 0, true }, { true, 1, true }, { false, 0, false } } },
    };
    ASSERT_EQ(NetworkIndicator::count(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            NetworkIndicator::setEnabled(row.steps[i].on);
            EXPECT_EQ(NetworkIndicator::count(), row.steps[i].count);
            EXPECT_EQ(visible(), row.steps[i].visible);
        }
    }
}

TEST(NetworkIndicatorCount, StaysVisibleWhileEightThreadsToggleItUnderAnOuterOn)
{
    ASSERT_EQ(NetworkIndicator::count(), 0);
    // Holds the count at 1 or more while the workers run: eight of them move it between 1 and 9,
    // so it can't reach 0 and the indicator has no reason to go out.
    NetworkIndicator::setEnabled(true);

    std::atomic<bool> running { true };
    std::atomic<long> hiddenSightings { 0 };
    // Polls without a pause to catch even a short moment of darkness. It is stopped after the
    // workers are done, and joined before its tally is read.
    std::thread watcher([&] {
        while (running.load()) {
            if (!visible()) ++hiddenSightings;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([] {
            for (int i = 0; i < 10000; ++i) {
                NetworkIndicator::setEnabled(true);
                NetworkIndicator::setEnabled(false);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    running = false;
    watcher.join();

    EXPECT_EQ(hiddenSightings.load(), 0);
    EXPECT_TRUE(visible());
    EXPECT_EQ(NetworkIndicator::count(), 1);
    NetworkIndicator::setEnabled(false);
    EXPECT_FALSE(visible());
    EXPECT_EQ(NetworkIndicator::count(), 0);
}

TEST(NetworkIndicatorCount, TheStatusBarHearsEachTurnOnceAndInOrder)
{
    ASSERT_EQ(NetworkIndicator::count(), 0);
    ui::Application& application = ui::Application::sharedApplication();
    // The observer runs on whichever thread made the change, so the list needs a lock while the
    // workers are alive.
    std::mutex mutex;
    std::vector<bool> heard;
    fnd::ObserverToken token = application.addNetworkActivityIndicatorObserver([&](bool on) {
        std::lock_guard lock(mutex);
        heard.push_back(on);
    });

    for (bool on : { true, true, false, false }) NetworkIndicator::setEnabled(on);
    // Four calls but two turns: going from 1 to 2 and back to 1 changes nothing on screen.
    EXPECT_EQ(heard, (std::vector<bool> { true, false }));

    heard.clear();
    std::vector<std::thread> workers;
    // No outer on this time, so the count keeps falling to 0 and the indicator really turns on and
    // off between threads.
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                NetworkIndicator::setEnabled(true);
                NetworkIndicator::setEnabled(false);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    application.removeNetworkActivityIndicatorObserver(token);

    ASSERT_FALSE(heard.empty());
    // It starts hidden, so even positions must be on and odd ones off. Two equal neighbours would
    // mean a turn told twice, lost or out of order.
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], i % 2 == 0) << "turn " << i;
    EXPECT_FALSE(heard.back());
    EXPECT_FALSE(visible());
    NetworkIndicator::setEnabled(true);
    // The list ended with an off and so has even length; one more turn heard would make it odd.
    EXPECT_EQ(heard.size() % 2, 0u) << "a removed observer hears nothing more";
    NetworkIndicator::setEnabled(false);
}

// The status bar's observers run with no lock held: one that sets the indicator itself has its change told
// right after the one it is hearing, in order, on the same call.
TEST(NetworkIndicatorCount, AnObserverMaySetTheIndicatorItself)
{
    ui::Application& application = ui::Application::sharedApplication();
    ASSERT_FALSE(visible());
    std::vector<bool> heard;
    fnd::ObserverToken token = application.addNetworkActivityIndicatorObserver([&](bool on) {
        heard.push_back(on);
        // Answers an on with an off from inside the callback. The condition ends the exchange, as
        // the off it causes gets no answer.
        if (on) application.setNetworkActivityIndicatorVisible(false);
    });
    // Goes to the application directly, so NetworkIndicator's count stays untouched.
    application.setNetworkActivityIndicatorVisible(true);
    application.removeNetworkActivityIndicatorObserver(token);
    EXPECT_EQ(heard, (std::vector<bool> { true, false }));
    EXPECT_FALSE(visible());
}

} // namespace
