/*
 * Checks which observers a post reaches and in what order, on which thread they run, and what
 * removal promises. The tests register callbacks that record what they hear, post, then compare
 * the record with what was expected. Results written on another thread are read only after that
 * thread is joined, or through atomics. One test uses the shared default center, so it has to
 * remove each observer it adds.
 */
#include "foundation/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"

using namespace lumentra::fnd;

TEST(NotificationCenter, DeliversByNameAndPosterInOrderOfRegistration)
{
    NotificationCenter center;
    int bookA = 0;
    int bookB = 0;
    std::vector<std::string> seen;
    center.addObserver("bookAdded", [&](const Notification& n) { seen.push_back("any:" + n.name); });
    center.addObserver("bookAdded", &bookA, [&](const Notification&) { seen.push_back("A"); });
    // An empty name matches a post of any name, so this observer alone hears parserLoading below.
    center.addObserver("", [&](const Notification& n) { seen.push_back("all:" + n.name); });
    center.post("bookAdded", &bookA);
    center.post("bookAdded", &bookB);
    center.post("parserLoading", nullptr, Value::dictionary({ { "progress", Value::real(0.5) } }));
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "any:bookAdded", "A", "all:bookAdded", "any:bookAdded", "all:bookAdded", "all:parserLoading" }));
}

TEST(NotificationCenter, CarriesTheUserInfoAndRunsOnThePostingThread)
{
    NotificationCenter center;
    std::thread::id ranOn;
    double progress = 0;
    center.addObserver("parserLoading", [&](const Notification& n) {
        ranOn = std::this_thread::get_id();
        progress = n.userInfo.get("progress").asDouble();
    });
    std::thread poster([&] {
        center.post("parserLoading", nullptr, Value::dictionary({ { "progress", Value::real(0.25) } }));
    });
    // The id has to be read before the join, because a joined std::thread has none left to give.
    // The join also orders the callback's plain writes to ranOn and progress before the reads
    // here.
    std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(ranOn, posterId);
    EXPECT_EQ(progress, 0.25);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndAddOthersWhileAPostRuns)
{
    NotificationCenter center;
    int once = 0;
    int late = 0;
    // Declared ahead of the callback, which captures it by reference and so sees the token
    // assigned once addObserver returns. A capture by value would stay 0.
    ObserverToken self = 0;
    self = center.addObserver("kManagerScanning", [&](const Notification&) {
        ++once;
        center.removeObserver(self);
        // Reached in the first post only, as this observer has just removed itself. One late
        // observer therefore exists, and the second post brings late to 1.
        center.addObserver("kManagerScanning", [&](const Notification&) { ++late; });
    });
    center.post("kManagerScanning");
    EXPECT_EQ(once, 1);
    EXPECT_EQ(late, 0); // added during the post
    center.post("kManagerScanning");
    EXPECT_EQ(once, 1);
    EXPECT_EQ(late, 1);
    center.removeObserver(self); // twice: ignored
    center.removeObserver(0);
}

TEST(NotificationCenter, ScopedObserversRemoveThemselves)
{
    NotificationCenter center;
    int count = 0;
    {
        ScopedObserver observer(center, center.addObserver("x", [&](const Notification&) { ++count; }));
        // Moving hands the registration on, so the first post is still heard. It ends with the
        // block, which leaves count at 1.
        ScopedObserver moved = std::move(observer);
        center.post("x");
    }
    center.post("x");
    EXPECT_EQ(count, 1);
}

// The fault this guards against: a screen removes its observer and is destroyed while the loading thread is
// still inside the screen's callback.
TEST(NotificationCenter, NoCallbackRunsOnceRemovalHasReturned)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::atomic<bool> stop { false };
    std::thread poster([&] {
        while (!stop.load()) center.post("parserLoading");
    });
    for (int round = 0; round < 200; ++round) {
        struct Screen {
            std::atomic<bool> alive { true };
            std::atomic<int> calls { 0 };
        };
        auto screen = std::make_unique<Screen>();
        Screen* raw = screen.get();
        ObserverToken token = center.addObserver("parserLoading", [raw](const Notification&) {
            EXPECT_TRUE(raw->alive.load());
            ++raw->calls;
            // Yielding between the two checks keeps the callback open longer, so that removal is
            // likelier to be called while it is inside.
            std::this_thread::yield();
            EXPECT_TRUE(raw->alive.load());
        });
        while (raw->calls.load() == 0 && round % 2 == 0) std::this_thread::yield();
        // On even rounds a callback has started by now; on odd rounds removal races with the first
        // call. Either way the count read next must be final, or the screen could be destroyed
        // under a running callback.
        center.removeObserver(token);
        int callsAtRemoval = raw->calls.load();
        raw->alive = false;
        std::this_thread::yield();
        EXPECT_EQ(raw->calls.load(), callsAtRemoval);
        screen.reset();
    }
    stop = true;
    poster.join();
}

// An observer given a run loop hears a notification posted on another thread on that loop's thread, when the loop
// runs; one whose owner has gone, or that was removed, before the loop got to it hears nothing.
TEST(NotificationCenter, ALoopsObserverHearsOnTheLoopsThreadWhileItsOwnerLivesAndItIsRegistered)
{
    RunLoop::setMainThread();
    enum class Before { Nothing, OwnerGoes, Removed };
    for (Before before : { Before::Nothing, Before::OwnerGoes, Before::Removed }) {
        SCOPED_TRACE(int(before));
        NotificationCenter center;
        struct Owner {
            std::vector<std::string> heard;
            bool onMain = true;
        };
        auto owner = std::make_shared<Owner>();
        Owner* seen = owner.get();
        // Kept outside Owner so that it can still be examined once the owner is gone.
        std::vector<std::string> heard;
        ObserverToken token = center.addObserver("loaded", nullptr, RunLoop::main(), std::weak_ptr<Owner>(owner),
            [&heard](Owner& self, const Notification& n) {
                self.onMain = self.onMain && RunLoop::isMainThread();
                self.heard.push_back(n.userInfo.get("chapter").asString());
                heard.push_back(n.userInfo.get("chapter").asString());
            });
        std::thread loader([&] { center.post("loaded", nullptr, Value::dictionary({ { "chapter", Value("one") } })); });
        // The post is over before the checks below, so an empty list means the notification is
        // waiting for the loop, not that it has yet to be sent.
        loader.join();
        EXPECT_TRUE(seen->heard.empty()) << "nothing runs before the loop does";

        if (before == Before::OwnerGoes) owner.reset();
        if (before == Before::Removed) center.removeObserver(token);
        RunLoop::main().runPending();
        if (before == Before::Nothing) {
            EXPECT_EQ(owner->heard, std::vector<std::string> { "one" });
            EXPECT_TRUE(owner->onMain);
        } else {
            EXPECT_TRUE(heard.empty());
        }
        center.removeObserver(token);
    }
}
