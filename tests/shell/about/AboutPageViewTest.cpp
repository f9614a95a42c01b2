// The about page as it shows in the web view under a virtual X server: the shipped page drawn, and a link out of
// it handed to the browser instead of loading in the page.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.h"
#include "shell/about/FaqController.h"
#include "support/AppHomeTest.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"
#include "web/WebView.h"

namespace lumentra {
namespace {

// Real time for WebKit's processes to start and answer; never reached when the code works.
constexpr double kPatience = 60;

class AboutPageViewTest : public test::AppHomeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (!web::WebView::canShowPages()) GTEST_SKIP() << "no display: the suite runs under xvfb-run";
        test::AppHomeTest::SetUp();
        // No publisher: the page shows the file the bundle seeds.
        unsetenv("LUMENTRA_PUBLISHER_ADDRESS");
        driver = std::make_unique<ui::TestDriver>(GetParam() ? ui::DeviceProfile::pad() : ui::DeviceProfile::phone());
        page = std::make_shared<FaqController>();
        navigation = std::make_shared<ui::NavigationController>(page);
        driver->window().setRootViewController(navigation);
        driver->runPending();
    }
    void TearDown() override
    {
        if (!driver) return;
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        page.reset();
        driver.reset();
        ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(30));
        test::AppHomeTest::TearDown();
    }
    std::string script(const std::string& text) { return page->webView().stringByEvaluatingJavaScriptFromString(text); }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<FaqController> page;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_P(AboutPageViewTest, TheShippedPageShowsAndItsLinkOutOpensInTheBrowser)
{
    web::WebView& view = page->webView();
    ASSERT_TRUE(driver->runUntil([&] { return view.framesReceived() > 0 && !view.isLoading(); }, kPatience));
    // The page's heading, dark on the light ground, reaches the window.
    const gfx::Rect shownRect = view.convertRectToView(view.bounds(), nullptr);
    ASSERT_GT(shownRect.width(), 0);
    auto headingShows = [&] {
        for (double y = shownRect.y() + 10; y < shownRect.y() + 60; y += 2) {
            for (double x = shownRect.x() + 18; x < shownRect.x() + 120; x += 2)
                if (driver->pixelAt({ x, y })[0] < 0x80) return true;
        }
        return false;
    };
    ASSERT_TRUE(driver->runUntil(headingShows, kPatience)) << view.frame().width() << "x" << view.frame().height();
    EXPECT_EQ(script("document.title"), "About Lumentra");
    ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/shell-about-" + (GetParam() ? "tablet" : "phone") + ".png"));

    // The page's one link leads out of it: a tap hands it to the browser and the page stays.
    const std::string shown = view.request()->url();
    script("document.querySelector('a').scrollIntoView()");
    const std::string box = script("(function(){var r=document.querySelector('a').getBoundingClientRect();"
                                   "return (r.left+r.width/2)+' '+(r.top+r.height/2)})()");
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(box.c_str(), "%lf %lf", &x, &y), 2) << box;
    const gfx::Point tap = view.convertPointToView({ x, y }, nullptr);
    driver->tap(tap);
    ASSERT_TRUE(driver->runUntil([&] { return !driver->openedURLs().empty(); }, kPatience));
    EXPECT_EQ(driver->openedURLs().front(), "https://lumentra.org/");
    driver->runPending();
    EXPECT_EQ(view.request()->url(), shown);
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, AboutPageViewTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tablet" : "Phone"; });

} // namespace
} // namespace lumentra
