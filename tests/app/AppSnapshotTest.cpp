// lumentra --snapshot shows exactly what lumentra-tool screen writes for the same book, profile and fresh home,
// below the status bar (whose clock differs), on SDL's offscreen driver and under a virtual X server. The
// springboard's window shows the same frame under a virtual X server as on SDL's offscreen driver, whose frames
// are the test driver's (the shelf's click-through test checks those frame by frame).
#include <gtest/gtest.h>

#include "ScreenProbes.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

// The number of pixels below the status bar in which two frames of one profile differ.
int differingBelowStatusBar(const test::Screen& a, const test::Screen& b, double scale)
{
    int differing = 0;
    for (int y = int(20 * scale); y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.at(x, y) != b.at(x, y);
    return differing;
}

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
    EXPECT_EQ(differingBelowStatusBar(a, b, c.profile.scale), 0);
}

class SpringboardWindow : public ::testing::TestWithParam<test::ScreenProfile> { };

TEST_P(SpringboardWindow, ShowsTheSameFrameUnderAVirtualXServerAsOnTheOffscreenDriver)
{
    if (test::run("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const test::ScreenProfile& profile = GetParam();
    // Taken well after the launch image's one-second fade, on the shipped books of a fresh home.
    auto show = [&](const std::string& display, const std::string& name) {
        test::TempDir home;
        const std::string png = test::artifactsDir() + "/springboard-window-" + name + "-" + profile.name() + ".png";
        std::string out;
        EXPECT_EQ(test::run(display + LUMENTRA_APP_PATH + " --springboard" + profile.options() + " --home "
                          + test::shellQuote(home.path()) + " --snapshot " + test::shellQuote(png)
                          + " --snapshot-after 3 2>&1",
                      &out),
            0)
            << out;
        return png;
    };
    test::Screen x(show("xvfb-run -a ", "xvfb")), offscreen(show("SDL_VIDEODRIVER=offscreen ", "offscreen"));
    ASSERT_TRUE(x.ok() && offscreen.ok());
    ASSERT_EQ(x.width(), offscreen.width());
    ASSERT_EQ(x.height(), offscreen.height());
    EXPECT_EQ(differingBelowStatusBar(x, offscreen, profile.scale), 0);
    // The tiles are up: the shelf's black is broken by covers below the navigation bar.
    int lit = 0;
    for (int y = int(70 * profile.scale); y < x.height(); ++y)
        for (int x0 = 0; x0 < x.width(); ++x0) lit += x.at(x0, y) != test::RGBA { 0, 0, 0, 255 };
    EXPECT_GT(lit, x.width() * x.height() / 50);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SpringboardWindow,
    ::testing::Values(test::ScreenProfile { false, false, 1 }, test::ScreenProfile { true, true, 2 }));

INSTANTIATE_TEST_SUITE_P(Displays, AppSnapshot,
    ::testing::Values(SnapshotCase { "SDL_VIDEODRIVER=offscreen ", { false, false, 1 } },
        SnapshotCase { "SDL_VIDEODRIVER=offscreen ", { true, true, 2 } },
        SnapshotCase { "xvfb-run -a ", { false, false, 2 } }, SnapshotCase { "xvfb-run -a ", { true, false, 1 } }));

} // namespace
} // namespace lumentra
