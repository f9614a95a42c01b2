/*
 * Runs the regex layer from several threads while its caches are being emptied, and checks that a
 * memory warning arriving while the cache lock is taken is put off rather than lost. Rounds of
 * splitting, capturing and replacing are compared with results computed beforehand on one thread.
 * Flushes are driven by posting the memory warning notification and pumping the main run loop, so
 * both tests first make their own thread the main one.
 */
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/regex/RXLLowMemoryWarningObserver.h"
#include "engine/regex/RegexCache.h"
#include "engine/regex/RegexLayer.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

using namespace lumentra;

namespace {

// Takes the cache lock itself, so calling it while a LockHolder is unreleased would wait forever.
bool cached(std::u16string_view pattern)
{
    std::lock_guard guard(rxl_cacheSpinLock);
    return RegexCache::shared().isCached(pattern, RXLNoOptions);
}

void postMemoryWarning()
{
    fnd::NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification);
}

// Holds the cache lock on another thread until released.
class LockHolder {
public:
    // Returns only once the helper thread has the cache lock. Both flags change under m_mutex and
    // serve as wait predicates, so a notification sent before the wait begins is not lost.
    LockHolder()
        : m_thread([this] {
            std::lock_guard held(rxl_cacheSpinLock);
            std::unique_lock lock(m_mutex);
            m_locked = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_locked; });
    }
    ~LockHolder() { release(); }
    // May be called twice, as happens when the destructor follows an explicit release: the thread
    // is then no longer joinable. The join ensures that the cache lock is free on return.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_locked = false;
    bool m_released = false;
    // Declared last, so that the mutex, the condition variable and the flags exist before the
    // thread that uses them starts.
    std::thread m_thread;
};

// One round of the work the style-sheet reader does.
struct Round {
    std::optional<RXLStringArray> selectors;
    std::optional<RXLStringArray> declarations;
    std::optional<RXLCaptureComponents> line;
    std::optional<RXLCaptureComponents> selector;
    std::u16string uncommented;
    long removed = 0;

    bool operator==(const Round&) const = default;
};

Round runRound(int variant)
{
    const std::u16string n = variant % 2 ? u"odd" : u"even";
    Round r;
    r.selectors = componentsSeparatedByRegex(u"h1 , h2.x" + n + u",#id", u"\\s*,\\s*");
    r.declarations = componentsSeparatedByRegex(u"color: red ; margin : 0;" + n, u"\\s*;\\s*");
    r.line = arrayOfCaptureComponentsMatchedByRegex(
        u"p." + n + u" { color: red }", u"^\\s*(.+?)\\s+\\{\\s*(.*?)\\s*\\}\\s*$");
    r.selector = arrayOfCaptureComponentsMatchedByRegex(
        u"p." + n, u"([\\@\\w\\d\\-]*)?(?:\\.([\\w\\d\\-]*))?(?:\\#([\\w\\d\\-]*))?");
    r.uncommented = u"a /* x */ b /* " + n + u" */ c";
    // The greedy .* runs from the first opening mark to the last closing one, so both comments go
    // in a single replacement.
    r.removed = replaceOccurrencesOfRegex(r.uncommented, u"\\/\\*.*\\*\\/", u"");
    return r;
}

} // namespace

TEST(RegexLayerThreads, EightThreadsWhileTheMainThreadFlushesAgreeWithOneThread)
{
    fnd::RunLoop::setMainThread();
    const Round expected[2] = { runRound(0), runRound(1) };
    ASSERT_EQ(expected[0].removed, 1);

    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::atomic<int> finished { 0 };
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // The parity of t + i picks the strings: at i = 0 even threads take the even ones
                // and odd threads the odd ones, then each alternates.
                if (!(runRound(t + i) == expected[(t + i) % 2])) ++mismatches;
            }
            ++finished;
        });
    }
    while (finished.load() < kThreads) {
        postMemoryWarning();
        clearStringCache();
        fnd::RunLoop::main().runPending();
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);

    // Retries still waiting run once the lock is free.
    fnd::RunLoop::main().runUntil([] { return fnd::RunLoop::main().pendingCount() == 0; }, 30);
}

TEST(RegexLayerThreads, MemoryWarningWhileTheLockIsHeldIsRetriedThenFlushes)
{
    fnd::RunLoop::setMainThread();
    fnd::Clock::setVirtual(0);
    // Drains what may be left in the run loop, because the counts below are exact.
    fnd::RunLoop::main().runPending();
    EXPECT_TRUE(isMatchedByRegex(u"abc", u"b"));
    EXPECT_TRUE(componentsSeparatedByRegex(u"a,b", u","));
    ASSERT_TRUE(cached(u"b"));

    LockHolder holder;
    postMemoryWarning();
    EXPECT_EQ(fnd::RunLoop::main().pendingCount(), 1u);
    fnd::Clock::advance(0.1);
    EXPECT_EQ(fnd::RunLoop::main().runPending(), 1); // still held: tried and put off again
    EXPECT_EQ(fnd::RunLoop::main().pendingCount(), 1u);
    holder.release();

    // The retry that ran at 0.1 was put off by another 0.1. At 0.19 nothing is due yet; at 0.21 it
    // runs, finds the lock free and flushes.
    fnd::Clock::advance(0.09);
    EXPECT_EQ(fnd::RunLoop::main().runPending(), 0);
    EXPECT_TRUE(cached(u"b"));
    fnd::Clock::advance(0.02);
    EXPECT_EQ(fnd::RunLoop::main().runPending(), 1);
    EXPECT_FALSE(cached(u"b"));
    EXPECT_FALSE(cached(u","));
    EXPECT_EQ(fnd::RunLoop::main().pendingCount(), 0u);
    fnd::Clock::setReal();
}
