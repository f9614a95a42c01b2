// The settings hub and the reader settings as the user meets them on a phone and a tablet: the hub's rows and its
// footer's question, the switches writing the settings file, hyphenation's warm-up, and the alignment rows.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "library/service/BookPickingShelf.h"
#include "shell/screens/AppShellScreens.h"
#include "shell/settings/SettingsController.h"
#include "shell/settings/SettingsViewController.h"
#include "support/AppHomeTest.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Label.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"
#include "ui/core/Application.h"
#include "ui/core/TextDrawing.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// Gives the hub a shelf to refer to; no test here picks a book, so both requests are ignored.
class Shelf : public ui::ViewController, public BookPickingShelf {
public:
    void pickBookAndReportTo(BookReport) override { }
    void bookChoosen(const std::shared_ptr<EMBook>&) override { }
    ui::ViewController& pickingShelfController() override { return *this; }
};

// One device to run on. The scale is part of it because the snapshots are taken and named per
// scale.
struct Profile {
    bool pad;
    double scale;
};

// Each test gets a new shelf in a window of the given device, the shell's real screens, and a
// counter in place of the hyphenation warm-up.
class SettingsScreensTest : public test::AppHomeTest, public ::testing::WithParamInterface<Profile> {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        const Profile p = GetParam();
        driver = std::make_unique<ui::TestDriver>(
            p.pad ? ui::DeviceProfile::pad(p.scale) : ui::DeviceProfile::phone(p.scale));
        shelf = std::make_shared<Shelf>();
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        ShellScreens::install(std::make_shared<AppShellScreens>());
        // The hook is static and this callback holds the fixture's pointer, so TearDown has to
        // clear it before the fixture is destroyed. With the counter in place, a test can tell how
        // often a warm-up was asked for.
        SettingsViewController::setInitHyphenation([this] { ++warmUps; });
        driver->runPending();
    }
    void TearDown() override
    {
        SettingsViewController::setInitHyphenation(nullptr);
        ShellScreens::install(nullptr);
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        driver.reset();
        // The environment outlives a test. Removing the variable here, and not at the end of the
        // tests that set it, also covers a test that an assertion ends early.
        unsetenv("LUMENTRA_PUBLISHER_SITE");
        test::AppHomeTest::TearDown();
    }
    std::string name(const std::string& what) const
    {
        const Profile p = GetParam();
        return test::artifactsDir() + "/shell-" + what + (p.pad ? "-tablet" : "-phone") + "@"
            + std::to_string(int(p.scale)) + ".png";
    }
    std::shared_ptr<SettingsController> pushHub()
    {
        // Made directly and not through ShellScreens, because the tests need the concrete class
        // for its container() and its footer.
        auto hub = std::make_shared<SettingsController>(std::static_pointer_cast<BookPickingShelf>(shelf));
        navigation->pushViewController(hub, false);
        driver->advance(1);
        return hub;
    }
    // Taps the row on screen through the window.
    void tapRow(ui::TableView& table, ui::IndexPath row)
    {
        // A null target view converts to window coordinates, which is what the driver taps in.
        const gfx::Rect rect = table.convertRectToView(table.rectForRowAtIndexPath(row), nullptr);
        // Twenty points in from the left edge keeps the tap on the title's side of the row, away
        // from a switch at its other end.
        driver->tap({ rect.x() + 20, rect.midY() });
        driver->advance(1);
    }
    // The settings file as Python's plistlib reads it: "key=value" lines of the keys asked for.
    std::string storedSettings(const std::vector<std::string>& keys)
    {
        // Builds the inside of a Python list, such as 'a','b', where the trailing comma is
        // allowed.
        std::string list;
        for (const auto& key : keys) list += "'" + key + "',";
        std::string out;
        // Reading the file with another program checks what really reached the disk and not the
        // values held in memory. Booleans print as True or False and an absent key as None;
        // several pairs come back on one line, parted by spaces.
        test::run("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                  "print(' '.join('%s=%s' % (k, d.get(k)) for k in ["
                + list + "]))\" '" + fnd::UserDefaults::standard().path() + "'",
            &out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        // By now the newline that Python's print adds is gone, so callers can compare the whole
        // string.
        return out;
    }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<Shelf> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
    // Raised by the hook set in SetUp, once for each warm-up asked for.
    int warmUps = 0;
};

TEST_P(SettingsScreensTest, TheHubListsItsThreeScreensAndAsksBeforeTheSiteOpens)
{
    setenv("LUMENTRA_PUBLISHER_SITE", "https://publisher.test/", 1);
    auto hub = pushHub();
    ui::TableView& table = hub->container();
    ASSERT_EQ(table.numberOfSections(), 1);
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    // The order matters: each title is compared with the row of the same index.
    const std::vector<std::string> titles = { fnd::localizedString("STRING_FAQ"),
        fnd::localizedString("STRING_FEEDBACK"), fnd::localizedString("STRING_SETTINGS") };
    for (int row = 0; row < 3; ++row) {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath({ 0, row });
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textLabel().text(), titles[size_t(row)]);
        EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    ASSERT_TRUE(driver->snapshot(name("hub")));

    // The footer's button covers the footer: a tap near its corner asks too.
    const gfx::Rect lastRow = table.convertRectToView(table.rectForRowAtIndexPath({ 0, 2 }), nullptr);
    // Cancel has to come first, since openedURLs keeps what earlier rounds opened: the count is 0
    // after Cancel and 1 after the website button. The second round also shows that cancelling
    // does not stop the question from being asked again.
    for (const auto& [button, opens] : { std::pair { fnd::localizedString("CANCEL"), false },
             std::pair { fnd::localizedString("GO_TO_WEBSITE"), true } }) {
        SCOPED_TRACE(button);
        // The footer starts under the last row, so 50 points below that row and 8 from the left
        // edge is inside it but off its centred text.
        driver->tap({ 8, lastRow.maxY() + 50 });
        const auto alert = driver->visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, fnd::localizedString("WARNING"));
        ASSERT_TRUE(driver->pressAlertButton(button));
        EXPECT_EQ(driver->openedURLs().size(), opens ? 1u : 0u);
    }
    EXPECT_EQ(driver->openedURLs().back(), "https://publisher.test/");

    tapRow(table, { 0, SettingsController::SettingsRow });
    EXPECT_NE(dynamic_cast<SettingsViewController*>(navigation->topViewController()), nullptr);
}

// The site's button reads "Open" (the push's store alert shares its text), and where nothing opens the site the
// reader hears of it in an alert instead of nothing happening.
TEST_P(SettingsScreensTest, TheSiteThatNothingOpensIsToldInAnAlert)
{
    // The address is given without its final slash, yet the one asked for below ends in a slash,
    // so this test also covers that completion.
    setenv("LUMENTRA_PUBLISHER_SITE", "https://publisher.test", 1);
    auto hub = pushHub();
    ui::TableView& table = hub->container();
    const gfx::Rect lastRow = table.convertRectToView(table.rectForRowAtIndexPath({ 0, 2 }), nullptr);
    std::vector<std::string> asked;
    // setURLOpener returns the opener it replaces, here the driver's, which is kept to be put
    // back. The new one notes the address and answers false, meaning that nothing could open it.
    auto recording = ui::Application::sharedApplication().setURLOpener([&](const std::string& url) {
        asked.push_back(url);
        return false;
    });
    driver->tap({ 8, lastRow.maxY() + 50 });
    ASSERT_TRUE(driver->pressAlertButton("Open"));
    // Runs the work still queued while the refusing opener is in place; restored any earlier, the
    // driver's opener could get the request and no alert would follow.
    driver->runPending();
    // Has to happen before the test returns, because the refusing opener refers to the local list.
    ui::Application::sharedApplication().setURLOpener(std::move(recording));
    // Comparing the whole list also proves that the address was tried just once.
    EXPECT_EQ(asked, std::vector<std::string> { "https://publisher.test/" });
    const auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, fnd::localizedString("Cannot Open"));
    // The message has to name the address, so that the reader can still use it elsewhere.
    EXPECT_NE(alert->message.find("https://publisher.test/"), std::string::npos) << alert->message;
    ASSERT_TRUE(driver->pressAlertButton(alert->buttonTitles.front()));
}

// The shipped build names no publisher's site: the footer tells the version only, and a tap on it asks nothing
// and opens nothing.
TEST_P(SettingsScreensTest, WithoutASiteTheFooterOffersNone)
{
    // The variable may come from the environment the tests are run in, so it is removed and not
    // assumed absent.
    unsetenv("LUMENTRA_PUBLISHER_SITE");
    auto hub = pushHub();
    ui::TableView& table = hub->container();
    // Asks the hub for the footer as the table would, to look at its parts without searching the
    // screen.
    std::shared_ptr<ui::View> footer = hub->tableViewViewForFooterInSection(table, 0);
    ASSERT_TRUE(footer);
    ASSERT_EQ(footer->subviews().size(), 1u) << "no button over the footer";
    auto* label = dynamic_cast<ui::Label*>(footer->subviews().front().get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text().find("site"), std::string::npos) << label->text();
    const gfx::Rect lastRow = table.convertRectToView(table.rectForRowAtIndexPath({ 0, 2 }), nullptr);
    // Two taps, near the corner and at the middle, both on ground that the button covers when
    // there is a site.
    driver->tap({ 8, lastRow.maxY() + 50 });
    driver->tap({ lastRow.midX(), lastRow.maxY() + 30 });
    driver->runPending();
    EXPECT_FALSE(driver->visibleAlert());
    EXPECT_TRUE(driver->openedURLs().empty());
    ASSERT_TRUE(driver->snapshot(name("hub-without-site")));
}

// Flips each switch with a real tap and checks three things after it: the control, the stored file
// and the number of warm-ups.
TEST_P(SettingsScreensTest, SwitchesWriteTheirSettingsAndHyphenationWarmsUpOnlyWhenOn)
{
    auto settings = std::make_shared<SettingsViewController>();
    navigation->pushViewController(settings, false);
    driver->advance(1);
    ui::TableView& table = settings->tableView();
    const bool pad = GetParam().pad;
    // A tablet has one section more, at index 1, for the landscape switch. That moves the
    // alignment rows, which is why their section is asked for and never written as a number.
    ASSERT_EQ(table.numberOfSections(), pad ? 3 : 2);
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.numberOfRowsInSection(SettingsViewController::alignmentSection()), 2);
    ASSERT_TRUE(driver->snapshot(name("settings")));

    struct Row {
        ui::IndexPath path;
        const char* key;
    };
    std::vector<Row> rows
        = { { { 0, 0 }, "hyphenationEnabled" }, { { 0, 1 }, "antialiasingEnabled" }, { { 0, 2 }, "doubleTapEnabled" } };
    if (pad) rows.push_back({ { 1, 0 }, "singlePageLandscape" });
    std::vector<std::string> keys;
    for (const Row& row : rows) keys.push_back(row.key);
    const std::string before = storedSettings(keys);

    // Only switching hyphenation on adds a warm-up. If it starts off, the first tap makes this 1
    // and it stays 1 for the other rows; if it starts on, it stays 0 throughout.
    int expectedWarmUps = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        auto* cell = table.cellForRowAtIndexPath(row.path);
        ASSERT_NE(cell, nullptr);
        ui::Switch* switcher = nullptr;
        // The cell has no accessor for its switch, so it is found by type among the cell's direct
        // subviews.
        for (const auto& sub : cell->subviews())
            if (auto* s = dynamic_cast<ui::Switch*>(sub.get())) switcher = s;
        ASSERT_NE(switcher, nullptr);
        // The test assumes no default: the state before the tap decides what is expected after it.
        const bool was = switcher->isOn();
        const gfx::Rect knob = switcher->convertRectToView(switcher->bounds(), nullptr);
        driver->tap({ knob.midX(), knob.midY() });
        driver->advance(1);
        EXPECT_NE(switcher->isOn(), was);
        // Read straight after the tap, so the setting must already be on disk by then. A
        // hyphenation switch that was off gives "hyphenationEnabled=True".
        const std::string stored = storedSettings({ row.key });
        EXPECT_EQ(stored, std::string(row.key) + "=" + (was ? "False" : "True"));
        // The key is a plain C string; making one side a std::string compares the text and not the
        // pointers.
        if (row.key == std::string("hyphenationEnabled") && !was) ++expectedWarmUps;
        EXPECT_EQ(warmUps, expectedWarmUps);
    }
    EXPECT_NE(storedSettings(keys), before);
}

TEST_P(SettingsScreensTest, EachSwitchRowsTitleEndsBeforeItsSwitchAndShowsWhole)
{
    // Text width depends on the language, so it is fixed before the screen builds its titles.
    fnd::Bundle::main().setLanguage("en");
    auto settings = std::make_shared<SettingsViewController>();
    navigation->pushViewController(settings, false);
    driver->advance(1);
    ui::TableView& table = settings->tableView();
    std::vector<ui::IndexPath> rows = { { 0, 0 }, { 0, 1 }, { 0, 2 } };
    if (GetParam().pad) rows.push_back({ 1, 0 });
    for (const ui::IndexPath& row : rows) {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath(row);
        ASSERT_NE(cell, nullptr);
        ui::Label& label = cell->textLabel();
        SCOPED_TRACE(label.text());
        ui::Switch* switcher = nullptr;
        for (const auto& sub : cell->subviews())
            if (auto* s = dynamic_cast<ui::Switch*>(sub.get())) switcher = s;
        ASSERT_NE(switcher, nullptr);
        const gfx::Rect title = label.convertRectToView(label.bounds(), nullptr);
        const gfx::Rect knob = switcher->convertRectToView(switcher->bounds(), nullptr);
        // Equal edges pass: a title ending at 200 may meet a switch that starts at 200, but not
        // one that starts at 199.
        EXPECT_LE(title.maxX(), knob.minX()) << "the title runs under the switch";
        // Measured in an area far wider than any row, so the result is the full width of the text
        // on one line, in the font the label draws with. A shrunken font therefore counts as it is
        // shown.
        const double needed = ui::sizeWithFont(label.text(), label.fontToDraw(), { 10000, 1000 }).width;
        // Needed beside the check above, which a title frame squeezed too narrow for its text
        // would still pass.
        EXPECT_LE(needed, title.width()) << "the title is cut";
    }
    ASSERT_TRUE(driver->snapshot(name("settings-titles")));
    fnd::Bundle::main().setLanguage("");
}

TEST_P(SettingsScreensTest, AnAlignmentRowTakesTheCheckmarkAndOtherRowsChangeNothing)
{
    auto settings = std::make_shared<SettingsViewController>();
    navigation->pushViewController(settings, false);
    driver->advance(1);
    ui::TableView& table = settings->tableView();
    const int section = SettingsViewController::alignmentSection();
    // Fetches the cell anew on each call, since a reload may replace it; a row without a cell
    // counts as unchecked.
    auto checked = [&](int row) {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath({ section, row });
        return cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark;
    };
    // Set directly, without the screen, so the table has to be reloaded to show it. Starting from
    // 0 makes the tap on row 1 a real change whatever the default is.
    SettingsManager::manager().setAligmentType(0);
    table.reloadData();
    driver->runPending();
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));

    // The row's index is the value stored. The mark must leave row 0 as it reaches row 1, so that
    // one choice shows at a time.
    tapRow(table, { section, 1 });
    EXPECT_EQ(SettingsManager::manager().aligmentType(), 1);
    EXPECT_FALSE(checked(0));
    EXPECT_TRUE(checked(1));
    ASSERT_TRUE(driver->snapshot(name("settings-justified")));

    // The rows' own taps beside their switches leave the alignment as it is.
    tapRow(table, { 0, 0 });
    // Tablets only: on a phone section 1 holds the alignment rows themselves, and this tap would
    // set the alignment back to 0.
    if (GetParam().pad) tapRow(table, { 1, 0 });
    EXPECT_EQ(SettingsManager::manager().aligmentType(), 1);
    // Row 0 of the first section carries the hyphenation switch; a tap beside it must not turn
    // hyphenation on and so must not start a warm-up.
    EXPECT_EQ(warmUps, 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, SettingsScreensTest,
    ::testing::Values(Profile { false, 1 }, Profile { false, 2 }, Profile { true, 1 }, Profile { true, 2 }),
    [](const ::testing::TestParamInfo<Profile>& info) {
        // Gives names such as TabletScale2. GoogleTest wants them unique and without signs such as
        // "@" or "-", so the scale is written as a whole number.
        return std::string(info.param.pad ? "Tablet" : "Phone") + "Scale" + std::to_string(int(info.param.scale));
    });

} // namespace
} // namespace lumentra
