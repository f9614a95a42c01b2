// The threads that shape long texts: kept alive from one text to the next while something keeps them, ended
// with their last keeper, and the lines the same whoever shaped them.
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "platform/text/TextTestSupport.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/Line.h"
#include "text/Typesetter.h"

using namespace lumentra;
using namespace lumentra::txt;

namespace {

// Long enough to be shaped in many pieces by every helper there may be.
std::u16string helpersNovel()
{
    const std::u16string paragraphs[] = {
        u"Война и мир, the quick brown fox; ﬃ fl — «Ну, что, мой милый?» e\u0301te\u0301 Ñandú 42.\n",
        u"Pierre said nothing. Наташа засмеялась, и все засмеялись вслед за нею; she laughed too.\n",
        u"\u05e9\u05dc\u05d5\u05dd world, مرحبا and 日本語のテキスト between Latin words.\n",
    };
    std::u16string whole;
    for (size_t i = 0; whole.size() < 70000; ++i) whole += paragraphs[i % 3];
    return whole;
}

// Every line break of the text at the width, and the glyphs of every line, as one list.
std::vector<long> helpersLayOut(const std::u16string& s, double width)
{
    Typesetter typesetter(test::textInFont(s, Font::create("CharterC", 15)));
    std::vector<long> out;
    for (long p = 0; p < long(s.size());) {
        const long n = typesetter.suggestLineBreak(p, width);
        out.push_back(p += n);
        out.push_back(long(typesetter.createLine({ p - n, n })->glyphCount()));
    }
    return out;
}

std::set<pid_t> shapingThreads()
{
    std::set<pid_t> ids;
    for (const fnd::Thread::Record& r : fnd::Thread::liveThreads())
        if (r.name == "shaping") ids.insert(r.id);
    return ids;
}

// The shaping helpers started and not yet ended, counted from the moment a typesetter starts one (on its own
// thread), not from when the new thread first runs.
long startedHelpers()
{
    const std::vector<std::string> running = fnd::BackgroundWork::runningNames();
    return long(std::count(running.begin(), running.end(), "shaping"));
}

bool helpersAvailable()
{
    return fnd::Thread::availableProcessorCount() >= 2;
}

// The processors this thread may run on, and the first of them alone.
std::pair<cpu_set_t, cpu_set_t> processors()
{
    cpu_set_t all;
    CPU_ZERO(&all);
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    return { all, one };
}

} // namespace

// A book laid out chapter after chapter starts its helpers once: the threads of the first text shape the next
// ones, no more of them than the cap, and none is left once the keeper goes.
TEST(ShapingHelpers, KeptFromTextToTextAndEndedWithTheirKeeper)
{
    if (!helpersAvailable()) GTEST_SKIP() << "one processor: long texts are shaped without helpers";
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "threads left running before the test";
    const std::u16string s = helpersNovel();
    {
        const KeepShapingHelpers keep;
        const std::vector<long> expected = helpersLayOut(s, 200);
        std::set<pid_t> first;
        ASSERT_EQ(fnd::RunLoop::main().runUntil(
                      [&] {
                          first = shapingThreads();
                          return !first.empty();
                      },
                      20),
            fnd::RunLoopResult::Finished)
            << "no helper shaped the first text";
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(helpersLayOut(s, 200), expected) << "round " << round;
            const std::set<pid_t> now = shapingThreads();
            EXPECT_TRUE(std::includes(now.begin(), now.end(), first.begin(), first.end()))
                << "a helper of the first text ended before round " << round;
            EXPECT_LE(now.size(), 5u) << "more helpers than the cap, round " << round;
        }
    }
    EXPECT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "a shaping thread outlived its keeper";
    EXPECT_TRUE(shapingThreads().empty());
}

// A chapter a page or two long is shaped with a helper as well, and breaks into the lines and glyphs that one
// thread alone makes of it (the reference: this thread held to a single processor, where no helper starts).
// Whether the helper gets a share before this thread has shaped them all is the scheduler's business: the test
// looks at what is certain, that the text asked for one helper (counted by the asking thread as it starts it),
// and the keeper holds that helper until it has shown up, however late a loaded machine runs it.
TEST(ShapingHelpers, AShortChapterIsSharedWithAHelperAndBreaksAsOnOneThread)
{
    if (!helpersAvailable()) GTEST_SKIP() << "one processor: texts are shaped without helpers";
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "threads left running before the test";
    const auto [all, one] = processors();
    // Just past one helper's worth, a chapter of a few pages, and one just short of two helpers' worth.
    for (const size_t length : { 4200, 6000, 8100 }) {
        SCOPED_TRACE(length);
        const std::u16string s = helpersNovel().substr(0, length);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const std::vector<long> alone = helpersLayOut(s, 150);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_EQ(startedHelpers(), 0) << "a helper was asked for on one processor";
        {
            const KeepShapingHelpers keep;
            EXPECT_EQ(helpersLayOut(s, 150), alone);
            ASSERT_EQ(startedHelpers(), 1) << "the text was not shared with one helper";
            EXPECT_EQ(fnd::RunLoop::main().runUntil([] { return !shapingThreads().empty(); }, 60),
                fnd::RunLoopResult::Finished)
                << "the helper asked for never came";
        }
        ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "a shaping thread outlived its keeper";
    }
}

// Keepers come and go on several threads while texts are shaped on them, with and without a keeper: every
// text breaks as it does alone, and no helper is left behind (a race here is ThreadSanitizer's to find).
TEST(ShapingHelpers, KeepersComingAndGoingOnSeveralThreadsChangeNoLine)
{
    if (!helpersAvailable()) GTEST_SKIP() << "one processor: long texts are shaped without helpers";
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "threads left running before the test";
    const std::u16string s = helpersNovel().substr(0, 40000);
    const double widths[] = { 120, 333 };
    std::vector<long> expected[2];
    for (size_t w = 0; w < 2; ++w) expected[w] = helpersLayOut(s, widths[w]);

    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 3; ++round) {
                const size_t w = size_t(k + round) % 2;
                // Threads 0 and 1 keep the helpers over two texts, 2 over one, 3 never.
                if (k < 2) {
                    const KeepShapingHelpers keep;
                    wrong += helpersLayOut(s, widths[w]) != expected[w];
                    wrong += helpersLayOut(s, widths[1 - w]) != expected[1 - w];
                } else if (k == 2) {
                    const KeepShapingHelpers keep;
                    wrong += helpersLayOut(s, widths[w]) != expected[w];
                } else {
                    wrong += helpersLayOut(s, widths[w]) != expected[w];
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "a shaping thread outlived every keeper";
    EXPECT_TRUE(shapingThreads().empty());
}

// On one processor the warm-up could only take turns with the layout it would get ahead of: it starts no thread.
TEST(ShapingHelpers, NoWarmUpThreadStartsOnASingleProcessor)
{
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20)) << "threads left running before the test";
    const auto [all, one] = processors();
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    ASSERT_EQ(fnd::Thread::availableProcessorCount(), 1);
    Typesetter::prepareInBackground("CharterC");
    const std::vector<std::string> running = fnd::BackgroundWork::runningNames();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(std::count(running.begin(), running.end(), "layout warm-up"), 0);
    EXPECT_TRUE(fnd::BackgroundWork::waitUntilIdle(20));
}
