// The springboard's window shows the same frame under a virtual X server as on SDL's offscreen driver, whose frames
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

} // namespace
} // namespace lumentra
