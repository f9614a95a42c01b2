// The search bar: its background first among its subviews, the field taking the keyboard on a tap, typed text
// and deletes reaching the delegate, the cancel button and the return key; Escape and the on-screen keyboard.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/controls/Button.h"
#include "ui/textinput/KeyboardPanel.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SearchBarDelegate.h"
#include "ui/controls/SearchDisplayController.h"
#include "ui/controls/SearchDisplayDelegate.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controllers/ViewController.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Keeps the callbacks as strings in the order they arrive, so one comparison of the whole vector
// checks which calls came, with what text, in which order, and that no others came. A text change
// is noted as "change " followed by the new text, so a change to empty text would show as "change
// " and not be lost.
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
    // The cancel button is not shown yet, so the bar holds its background at index 0 and the field
    // at index 1. The size must hold before the next line may index the list.
    ASSERT_EQ(bar->subviews().size(), 2u);
    EXPECT_EQ(bar->subviews()[1].get(), &bar->textField());
    EXPECT_FALSE(driver.typeText("x")) << "nothing takes text before the field is tapped";
    // The bar covers y from 100 to 144, so 122 is half way down it, and 160 is half of its width.
    driver.tap({ 160, 122 });
    EXPECT_TRUE(bar->isEditing());
    bar->setShowsCancelButton(true, true);
    // The two characters are reported one by one, as "change R" and "change Ré". The é takes two
    // bytes in UTF-8, and the backspace after it must remove the whole character: cutting a single
    // byte would leave a broken string and not "R".
    EXPECT_TRUE(driver.typeText("Ré"));
    EXPECT_TRUE(driver.pressBackspace());
    EXPECT_EQ(bar->text(), "R");
    driver.snapshot(test::artifactsDir() + "/searchbar-editing.png");
    // The newline stands for the return key. It gives "search" in the log and no "change", so it
    // does not become part of the text.
    driver.typeText("\n");
    EXPECT_TRUE(driver.pressButton("Cancel"));
    bar->resignEditing();
    EXPECT_FALSE(bar->isEditing());
    // The log is compared after this call on purpose: the expected list has no "change set", so
    // text set from code is not reported to the delegate.
    bar->setText("set");
    EXPECT_EQ(log.calls,
        (std::vector<std::string> { "begin", "change R", "change Ré", "change R", "search", "cancel", "end" }));
    bar->subviews().front()->removeFromSuperview();
    // White at 248/255 gives a channel value of exactly 248 in the frame. The point read below
    // lies two points inside the bar's top left corner, where the window's colour can show only
    // once the background view is gone.
    driver.window().setBackgroundColor(gfx::Color::withWhite(248.0 / 255));
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 2, 102 })[0], 248) << "without its background the bar shows what lies under it";
    driver.snapshot(test::artifactsDir() + "/searchbar-bare.png");
}

// Escape ends a text input's editing as its cancel does, and says whether anything took it: only when nothing
// does would the host end the program.
TEST(SearchBar, EscapeEndsTheEditingOfTheFieldThatHasTheKeyboard)
{
    TestDriver driver;
    auto bar = std::make_shared<SearchBar>(gfx::Rect(0, 100, 320, 44));
    Log log;
    bar->setDelegate(&log);
    auto field = std::make_shared<TextField>(gfx::Rect(10, 200, 300, 30));
    driver.window().addSubview(bar);
    driver.window().addSubview(field);
    driver.runPending();
    EXPECT_FALSE(driver.pressEscape()) << "nothing edits";

    driver.tap({ 160, 122 });
    ASSERT_TRUE(bar->isEditing());
    driver.typeText("moby");
    EXPECT_TRUE(driver.pressEscape());
    EXPECT_FALSE(bar->isEditing());
    EXPECT_EQ(bar->text(), "moby") << "the text stays";
    // An empty rectangle is how the window says that no keyboard is up.
    EXPECT_EQ(driver.window().keyboardFrame(), gfx::Rect()) << "the keyboard goes";
    EXPECT_EQ(log.calls.back(), "end");

    // The second half repeats the check with a plain text field, which has no search bar around
    // it. The field covers y from 200 to 230, so 215 is its middle.
    driver.tap({ 160, 215 });
    ASSERT_TRUE(field->isEditing());
    EXPECT_TRUE(driver.pressEscape());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(driver.pressEscape()) << "once editing has ended, Escape is the program's again";
}

namespace {

// Looks among the window's direct subviews only and gives null when no keyboard is up. The pointer
// is borrowed: the window's list of subviews owns the panel, so it must not be used after the
// panel has been taken out.
KeyboardPanel* keyboardPanelOf(Window& window)
{
    for (const auto& view : window.subviews())
        if (auto* panel = dynamic_cast<KeyboardPanel*>(view.get())) return panel;
    return nullptr;
}

// Taps the panel's key that shows `label`; false when none does.
bool tapKey(TestDriver& driver, KeyboardPanel& panel, const std::string& label)
{
    for (const KeyboardPanel::Key& key : panel.keys()) {
        if (key.text != label) continue;
        // Key frames are in the panel's coordinates, while the driver taps in the window's;
        // converting to a null view gives the latter. The function returns right after the tap, so
        // the loop never goes on over a key list that shift or "123" may have changed.
        driver.tap(panel.convertPointToView({ key.frame.midX(), key.frame.midY() }, nullptr));
        return true;
    }
    return false;
}

} // namespace

TEST(SearchBar, TheOnScreenKeyboardsKeysTypeIntoTheField)
{
    // One upright and one sideways phone, so the keys are found and hit at two different widths.
    // The scales differ as well, which gives each pass its own trace and its own snapshot file
    // name.
    const DeviceProfile profiles[]
        = { DeviceProfile::phone(1), DeviceProfile::phone(2, InterfaceOrientation::LandscapeLeft) };
    for (const DeviceProfile& profile : profiles) {
        SCOPED_TRACE(profile.scale);
        TestDriver driver(profile);
        auto bar = std::make_shared<SearchBar>(gfx::Rect(0, 30, driver.window().bounds().width(), 44));
        Log log;
        bar->setDelegate(&log);
        driver.window().addSubview(bar);
        driver.runPending();
        driver.tap({ 100, 52 });
        ASSERT_TRUE(bar->isEditing());
        driver.runPending();
        KeyboardPanel* panel = keyboardPanelOf(driver.window());
        ASSERT_NE(panel, nullptr);
        // Letters in lower case, one capital after shift, digits behind "123", backspace, space and return.
        for (const char* label : { "h", "i", "⇧", "A", "123", "4", "⌫", "2", "ABC", " ", "q" })
            ASSERT_TRUE(tapKey(driver, *panel, label)) << label;
        // Step by step: "hi", then shift and A make "hiA", 4 makes "hiA4", the backspace takes the
        // 4 away, 2 makes "hiA2", and the space and q finish it. Finding the key "q" in lower case
        // also shows that shift lasted for one letter.
        EXPECT_EQ(bar->text(), "hiA2 q");
        // A finger in the gap between two keys still types.
        const auto row = panel->keys();
        // The letter rows above hold ten and nine keys, so z and x are at 19 and 20. The assertion
        // after this stops the test if the order of the keys changes, before the gap is worked out
        // from the wrong pair.
        const gfx::Rect z = row[19].frame, x = row[20].frame;
        ASSERT_EQ(row[19].text + row[20].text, "zx");
        // Half a point left of the middle of the gap, so z is the nearer key. With z ending at 60
        // and x starting at 66, for example, the tap lands at 62.5, which is 2.5 from z and 3.5
        // from x.
        driver.tap(panel->convertPointToView({ (z.maxX() + x.x()) / 2 - 0.5, z.midY() }, nullptr));
        EXPECT_EQ(bar->text(), "hiA2 qz");
        driver.snapshot(test::artifactsDir() + "/keyboard-typed-" + std::to_string(int(profile.scale)) + ".png");
        ASSERT_TRUE(tapKey(driver, *panel, "return"));
        EXPECT_EQ(log.calls.back(), "search") << "return is the search button";
    }
}

namespace {

// Counts how often the results table asks for its rows: once per load.
struct CountingResults : TableViewDataSource, SearchDisplayDelegate {
    // The answer given to both questions about reloading, for a new search string and for a new
    // scope.
    bool reload = true;
    int loads = 0;
    int tableViewNumberOfRowsInSection(TableView&, int) override
    {
        ++loads;
        return 0;
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) override
    {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
    }
    bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController&, const std::string&) override
    {
        return reload;
    }
    bool searchDisplayControllerShouldReloadTableForSearchScope(SearchDisplayController&, int) override
    {
        return reload;
    }
};

} // namespace

TEST(SearchDisplayController, EditingMakesItActiveTextShowsTheResultsTableTheDelegateDecidesReloadsAndCancelEndsIt)
{
    for (bool reload : { true, false }) {
        SCOPED_TRACE(reload ? "reloads" : "does not reload");
        TestDriver driver;
        ViewController contents;
        contents.view().setFrame({ 0, 20, 320, 460 });
        driver.window().addSubview(contents.view().shared_from_this());
        auto bar = std::make_shared<SearchBar>(gfx::Rect(0, 0, 320, 44));
        contents.view().addSubview(bar);
        SearchDisplayController search(bar, contents);
        CountingResults results;
        results.reload = reload;
        Log log;
        search.setDelegate(&results);
        search.setSearchResultsDataSource(&results);
        // The log is attached to the controller and not to the bar. The comparison at the end of
        // the loop shows that the bar's calls still get through to it.
        search.setSearchBarDelegate(&log);
        driver.runPending();

        driver.tap({ 160, 42 });
        EXPECT_TRUE(search.isActive());
        EXPECT_TRUE(bar->showsCancelButton());
        EXPECT_FALSE(search.showsResultsTable()) << "no text yet";
        driver.typeText("c");
        ASSERT_TRUE(search.showsResultsTable());
        // The bar lies at the top of a view that starts at 20 and is 44 high, so the table begins
        // at 64 and takes the remaining 416 of the screen's 480 points.
        EXPECT_EQ(search.searchResultsTableView().frame(), gfx::Rect(0, 64, 320, 416));
        driver.runPending();
        // The first showing may load more than once, so the count is kept as a baseline. After the
        // next letter it must have grown when the delegate says yes, and must be the same when it
        // says no.
        const int loads = results.loads;
        EXPECT_GE(loads, 1);
        driver.typeText("a");
        driver.runPending();
        EXPECT_EQ(results.loads > loads, reload);
        driver.snapshot(test::artifactsDir() + "/search-display-" + (reload ? "reload" : "still") + ".png");
        EXPECT_TRUE(driver.pressButton("Cancel"));
        EXPECT_FALSE(search.isActive());
        EXPECT_FALSE(search.showsResultsTable());
        EXPECT_EQ(bar->text(), "");
        EXPECT_FALSE(bar->isEditing());
        // Cancelling here ends the editing before the cancel call is passed on, so "end" precedes
        // "cancel". The text is emptied without a further "change" entry.
        EXPECT_EQ(log.calls, (std::vector<std::string> { "begin", "change c", "change ca", "end", "cancel" }));
    }
}
