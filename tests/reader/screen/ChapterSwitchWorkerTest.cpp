// The switch worker let go of while a switch runs, as a closing screen lets go of it: the release returns while
// the switch is still held at a gate, the switch ends afterwards on the worker's thread with what it holds, and
// the switches queued behind it never run. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/BackgroundWork.h"
#include "reader/screen/ChapterSwitchWorker.h"

namespace lumentra {
namespace {

// What the test and the switch it holds share.
struct SwitchGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool ended = false;
    bool laterRan = false;
    std::thread::id ranOn;
};

TEST(ChapterSwitchWorkerTest, AReleaseMidSwitchReturnsAtOnceAndTheSwitchEndsOnItsOwnThread)
{
    auto gate = std::make_shared<SwitchGate>();
    auto held = std::make_shared<int>(7); // stands for what a switch holds: its pager, the contents
    const std::weak_ptr<int> heldWatch = held;
    auto worker = std::make_unique<ChapterSwitchWorker>();
    // Without a pager the switch moves nothing and goes straight to its completion, which waits at the gate.
    worker->enqueue(nullptr, {}, { 3, 0, std::nullopt, std::nullopt },
        [gate, held = std::move(held)](const ChapterSwitchResult& result) {
            EXPECT_EQ(result.chapter, 3);
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->ranOn = std::this_thread::get_id();
            gate->changed.notify_all();
            // Bounded below the longest a queue let go of waits for its running operation (it gives up after
            // kFinishSeconds): a release that waits sees this switch end, and fails the test instead of hanging it.
            gate->changed.wait_for(lock, std::chrono::duration<double>(fnd::BackgroundWork::kFinishSeconds / 2),
                [&] { return gate->open; });
            gate->ended = true;
            gate->changed.notify_all();
        });
    worker->enqueue(nullptr, {}, { 4, 0, std::nullopt, std::nullopt }, [gate](const ChapterSwitchResult&) {
        std::lock_guard lock(gate->mutex);
        gate->laterRan = true;
    });
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->entered; }));
    }

    worker.reset();
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_FALSE(gate->ended) << "the release waited for the running switch";
        EXPECT_NE(gate->ranOn, std::this_thread::get_id());
        gate->open = true;
    }
    EXPECT_FALSE(heldWatch.expired()) << "the running switch keeps what it holds";
    gate->changed.notify_all();

    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->ended; }));
    lock.unlock();
    // The completion's captures go with its operation, on the worker's thread, a moment after it returns.
    for (int i = 0; i < 60000 && !heldWatch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(heldWatch.expired()) << "the switch let go of what it held once it ended";
    lock.lock();
    EXPECT_FALSE(gate->laterRan) << "a switch queued behind the running one ran after the release";
}

} // namespace
} // namespace lumentra
