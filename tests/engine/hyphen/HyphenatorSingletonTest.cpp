// The shared hyphenator is loaded once, completely, before any of its first callers uses it. Each case runs in a
// child process of this test program, so that the first call really is the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "engine/hyphen/epubHyphenator.h"
#include "foundation/Bundle.h"
#include "support/TestSupport.h"

using lumentra::epubHyphenator;
namespace test = lumentra::test;

namespace {

const char* const probeVariable = "LUMENTRA_HYPHENATOR_PROBE";

std::string show(const std::vector<int>& points)
{
    std::string s;
    for (int p : points) s += (s.empty() ? "" : ",") + std::to_string(p);
    return s;
}

// Runs the probe in a child with the bundle at `bundle`; answers what the child printed and its status.
int runProbe(const std::string& bundle, std::string& output)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return test::run(std::string(probeVariable) + "=1 LUMENTRA_BUNDLE=" + test::shellQuote(bundle) + " "
            + test::shellQuote(self) + " --gtest_filter=HyphenatorProbe.* 2>&1",
        &output);
}

// The shared hyphenator reads the main bundle: point it at the one built for the tests ($LUMENTRA_BUNDLE when
// set), also when this program runs outside ctest.
class TestBundle : public ::testing::Environment {
    void SetUp() override { lumentra::fnd::Bundle::setMainBundlePath(test::bundleDir()); }
};
const auto* const testBundle = ::testing::AddGlobalTestEnvironment(new TestBundle);

} // namespace

// Many threads make the first call at once: each finds the same instance with both languages loaded.
TEST(HyphenatorProbe, FirstCallersOnManyThreads)
{
    if (!std::getenv(probeVariable)) GTEST_SKIP() << "runs as a child of HyphenatorSingleton";
    const int threads = 8;
    std::vector<const epubHyphenator*> instances(threads);
    std::vector<std::string> english(threads), russian(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            const epubHyphenator& hyphenator = epubHyphenator::sharedInstance();
            instances[i] = &hyphenator;
            english[i] = show(hyphenator.hyphenateWord(u"hyphenation"));
            russian[i] = show(hyphenator.hyphenateWord(u"выполнение"));
        });
    }
    for (auto& t : pool) t.join();
    for (int i = 1; i < threads; ++i) {
        EXPECT_EQ(instances[i], instances[0]);
        EXPECT_EQ(english[i], english[0]);
        EXPECT_EQ(russian[i], russian[0]);
    }
    std::cout << "points: en " << english[0] << " ru " << russian[0] << "\n";
}

TEST(HyphenatorSingleton, LoadsOnceBeforeAnyFirstCallerUsesIt)
{
    std::string output;
    ASSERT_EQ(runProbe(test::bundleDir(), output), 0) << output;
    EXPECT_NE(output.find("points: en 2,6 ru 2,5,7\n"), std::string::npos) << output;
}

TEST(HyphenatorSingleton, MissingPatternFilesGiveNoPoints)
{
    test::TempDir emptyBundle;
    std::string output;
    ASSERT_EQ(runProbe(emptyBundle.path(), output), 0) << output;
    EXPECT_NE(output.find("points: en  ru \n"), std::string::npos) << output;
}
