// A value handed to another thread is a snapshot: the sender goes on changing its own copy meanwhile.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/Value.h"

using namespace lumentra::fnd;

TEST(ValueThreads, ACopyHandedToAnotherThreadIsASnapshot)
{
    constexpr int kRounds = 2000;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Value> handed;
    int inconsistent = 0;
    std::thread reader([&] {
        for (int received = 0; received < kRounds; ++received) {
            Value snapshot;
            {
                std::unique_lock lock(mutex);
                arrived.wait(lock, [&] { return !handed.empty(); });
                snapshot = std::move(handed.front());
                handed.pop_front();
            }
            // Read while the sender changes its own copy.
            const Value* list = snapshot.find("list");
            const int64_t n = snapshot.get("n").asInt();
            if (!list || int64_t(list->count()) != n) ++inconsistent;
            for (int64_t i = 0; list && i < int64_t(list->count()); ++i)
                if (list->at(size_t(i)).asInt() != i) ++inconsistent;
        }
    });
    Value state = Value::dictionary({ { "n", Value::integer(0) }, { "list", Value::array() } });
    for (int round = 0; round < kRounds; ++round) {
        {
            std::lock_guard lock(mutex);
            handed.push_back(state);
        }
        arrived.notify_one();
        state.mutableFind("list")->append(Value::integer(round % 50));
        state.set("n", Value::integer(state.get("n").asInt() + 1));
        if (round % 50 == 49) {
            state.mutableFind("list")->mutableArray().clear();
            state.set("n", Value::integer(0));
        }
    }
    reader.join();
    EXPECT_EQ(inconsistent, 0);
}
