// lumentra --snapshot shows exactly what lumentra-tool screen writes for the same book, profile and fresh home,
// below the status bar (whose clock differs), on SDL's offscreen driver and under a virtual X server.
#include <gtest/gtest.h>

#include "ScreenProbes.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

struct SnapshotCase {
    const char* display; // how the application gets a screen
    test::ScreenProfile profile;
};

class AppSnapshot : public ::testing::TestWithParam<SnapshotCase> { };

TEST_P(AppSnapshot, EqualsTheToolsScreenBelowTheStatusBar)
{
    const SnapshotCase& c = GetParam();
    if (std::string(c.display).find("xvfb-run") != std::string::npos
        && test::run("command -v xvfb-run >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    test::TempDir appHome, toolHome;
    const std::string sample = test::sourceDir() + "/resources/books/sample.epub";
    const std::string shown = test::artifactsDir() + "/snapshot-" + c.profile.name() + ".png";
    const std::string written = test::artifactsDir() + "/snapshot-screen-" + c.profile.name() + ".png";
    std::string out;
    ASSERT_EQ(
        test::run(std::string(c.display) + LUMENTRA_APP_PATH + " " + test::shellQuote(sample) + c.profile.options()
                + " --home " + test::shellQuote(appHome.path()) + " --snapshot " + test::shellQuote(shown) + " 2>&1",
            &out),
        0)
        << out;
    ASSERT_EQ(test::run(std::string(LUMENTRA_TOOL_PATH) + " screen " + test::shellQuote(sample) + c.profile.options()
                  + " --home " + test::shellQuote(toolHome.path()) + " --out " + test::shellQuote(written)
                  + " >/dev/null 2>&1"),
        0);
    test::Screen a(shown), b(written);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    const int statusBar = int(20 * c.profile.scale);
    int differing = 0;
    for (int y = statusBar; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.at(x, y) != b.at(x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, AppSnapshot,
    ::testing::Values(SnapshotCase { "SDL_VIDEODRIVER=offscreen ", { false, false, 1 } },
        SnapshotCase { "SDL_VIDEODRIVER=offscreen ", { true, true, 2 } }, SnapshotCase { "xvfb-run -a ", { false, false, 2 } },
        SnapshotCase { "xvfb-run -a ", { true, false, 1 } }));

} // namespace
} // namespace lumentra
