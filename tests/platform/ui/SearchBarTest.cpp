// The search bar: its background first among its subviews, the field taking the keyboard on a tap, typed text
// and deletes reaching the delegate, the cancel button and the return key.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/Button.h"
#include "ui/SearchBar.h"
#include "ui/SearchBarDelegate.h"
#include "ui/TestDriver.h"
#include "ui/TextField.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

struct Log : SearchBarDelegate {
    std::vector<std::string> calls;
    void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
    void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("end"); }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { calls.push_back("change " + text); }
    void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
};

} // namespace

TEST(SearchBar, TypedTextReachesTheDelegateThroughTheFirstResponder)
{
    TestDriver driver;
    auto bar = std::make_shared<SearchBar>(gfx::Rect(0, 100, 320, 44));
    Log log;
    bar->setDelegate(&log);
    bar->setPlaceholder("Поиск");
    bar->setTintColor(gfx::Color::blackColor());
    driver.window().addSubview(bar);
    driver.runPending();
    ASSERT_EQ(bar->subviews().size(), 2u);
    EXPECT_EQ(bar->subviews()[1].get(), &bar->textField());
    EXPECT_FALSE(driver.typeText("x")) << "nothing takes text before the field is tapped";
    driver.tap({ 160, 122 });
    EXPECT_TRUE(bar->isEditing());
    bar->setShowsCancelButton(true, true);
    EXPECT_TRUE(driver.typeText("Ré"));
    EXPECT_TRUE(driver.pressBackspace());
    EXPECT_EQ(bar->text(), "R");
    driver.snapshot(test::artifactsDir() + "/searchbar-editing.png");
    driver.typeText("\n");
    EXPECT_TRUE(driver.pressButton("Cancel"));
    bar->resignEditing();
    EXPECT_FALSE(bar->isEditing());
    bar->setText("set");
    EXPECT_EQ(log.calls,
        (std::vector<std::string> { "begin", "change R", "change Ré", "change R", "search", "cancel", "end" }));
    bar->subviews().front()->removeFromSuperview();
    driver.window().setBackgroundColor(gfx::Color::withWhite(248.0 / 255));
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 2, 102 })[0], 248) << "without its background the bar shows what lies under it";
    driver.snapshot(test::artifactsDir() + "/searchbar-bare.png");
}
