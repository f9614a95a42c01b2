/*
 * Checks how the pattern cache chooses what to drop and that dropping a compiled pattern does not
 * change any answer. The cache is one shared object divided into sets of four ways, so the fixture
 * sends all patterns into set 0 to force them to compete. The tests fill the cache through the
 * ordinary matching calls and then look into it with a helper that holds the cache lock during the
 * lookup.
 */
#include "engine/regex/RegexCache.h"

#include <mutex>

#include <gtest/gtest.h>

#include "engine/regex/RegexLayer.h"

using namespace lumentra;

namespace {

bool cached(std::u16string_view pattern)
{
    std::lock_guard guard(rxl_cacheSpinLock);
    return RegexCache::shared().isCached(pattern, RXLNoOptions);
}

// Every pattern falls into set 0, so that five patterns compete for its four ways.
class RegexCacheOneSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Entries left by earlier tests would take up ways and upset the order of eviction.
        clearStringCache();
        std::lock_guard guard(rxl_cacheSpinLock);
        RegexCache::shared().setSetNumberFunction(
            [](std::u16string_view, size_t, RXLRegexOptions) -> size_t { return 0; });
    }
    void TearDown() override
    {
        std::lock_guard guard(rxl_cacheSpinLock);
        // The cache outlives the test, so the forced set number must be taken back.
        RegexCache::shared().setSetNumberFunction(nullptr);
    }
};

} // namespace

TEST(RegexCacheLru, VictimIsTheWayUsedLongestAgo)
{
    RegexCache::LruWord word;
    EXPECT_EQ(word.victim(), 3u); // nothing used yet: the highest way first
    for (size_t way : { 3, 2, 1, 0 }) word.mark(way);
    EXPECT_EQ(word.victim(), 3u);
    // The order from oldest to newest is now 2, 1, 0, 3; marking 1 and then 2 turns it into 0, 3,
    // 1, 2.
    word.mark(3);
    EXPECT_EQ(word.victim(), 2u);
    word.mark(1);
    word.mark(2);
    EXPECT_EQ(word.victim(), 0u);
}

TEST_F(RegexCacheOneSet, FifthPatternEvictsTheLeastRecentlyUsedWhichCompilesAgainAlike)
{
    const std::u16string subject = u"a1, b22; c333";
    const char16_t* const patterns[] = { u"\\d+", u"[,;]\\s*", u"(\\w)(\\d)", u"\\s", u"[a-c]" };
    std::optional<RXLCaptureComponents> before[5];
    for (int i = 0; i < 4; ++i) before[i] = arrayOfCaptureComponentsMatchedByRegex(subject, patterns[i]);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(cached(patterns[i])) << i;

    // Using the first pattern again leaves the second as the one used longest ago.
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex(subject, patterns[0]), before[0]);
    before[4] = arrayOfCaptureComponentsMatchedByRegex(subject, patterns[4]);
    EXPECT_FALSE(cached(patterns[1]));
    for (int i : { 0, 2, 3, 4 }) EXPECT_TRUE(cached(patterns[i])) << i;

    // Pattern 2 is now the oldest and has to go. The lookups through cached() do not count as use:
    // if they did, pattern 0 would be the oldest here.
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex(subject, patterns[1]), before[1]);
    EXPECT_TRUE(cached(patterns[1]));
    EXPECT_FALSE(cached(patterns[2]));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex(subject, patterns[i]), before[i]) << i;
}

TEST_F(RegexCacheOneSet, ClearStringCacheEmptiesEveryEntry)
{
    EXPECT_TRUE(isMatchedByRegex(u"abc", u"b"));
    EXPECT_TRUE(cached(u"b"));
    clearStringCache();
    EXPECT_FALSE(cached(u"b"));
    EXPECT_TRUE(isMatchedByRegex(u"abc", u"b"));
}
