// The leak check that tests call mid-run sees a block nothing points to, whichever compiler built the program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "foundation/Sanitizers.h"
#include "support/LeakCheck.h"

namespace {

// Disguised, the address is no reference LeakSanitizer can follow; the thread that made the block has ended, so no
// stack or register of it holds the address either.
constexpr uintptr_t kDisguise = ~uintptr_t(0);

TEST(MidRunLeakCheck, SeesABlockNothingPointsToAndNotOnceItIsFreed)
{
#if !defined(LUMENTRA_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the check needs AddressSanitizer";
#else
    std::atomic<uintptr_t> disguised { 0 };
    std::thread([&disguised] { disguised = reinterpret_cast<uintptr_t>(std::malloc(4096)) ^ kDisguise; }).join();
    EXPECT_FALSE(lumentra::test::noLeaks());
    std::free(reinterpret_cast<void*>(disguised.load() ^ kDisguise));
    EXPECT_TRUE(lumentra::test::noLeaks());
#endif
}

} // namespace
