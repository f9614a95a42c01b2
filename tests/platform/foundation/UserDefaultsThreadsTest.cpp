/*
 * Lets four threads set and read integers in one shared store, each writing its own key, then
 * opens a second store on the file to see that the last value of each key got there.
 */
#include "foundation/UserDefaults.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra::fnd;

TEST(UserDefaultsThreads, ConcurrentWritersAndReadersLeaveEveryLastValueInTheFile)
{
    lumentra::test::TempDir dir;
    const std::string path = dir.file("prefs.plist");
    UserDefaults defaults(path);
    constexpr int kThreads = 4;
    constexpr int kWrites = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string key = "key" + std::to_string(t);
            for (int i = 1; i <= kWrites; ++i) {
                defaults.setInteger(i, key);
                // A reader on the layout threads sees a whole value, never a torn one.
                int64_t seen = defaults.integerForKey(key);
                // No other thread writes this key, so the value read back cannot be older than the
                // one just set.
                EXPECT_GE(seen, i);
                // Reads a key that its own thread may be writing. The answer is not checked, since
                // it depends on timing.
                defaults.objectForKey("key" + std::to_string((t + 1) % kThreads));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    UserDefaults reread(path);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(reread.integerForKey("key" + std::to_string(t)), kWrites) << t;
}
