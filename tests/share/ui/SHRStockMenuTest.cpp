// The framework's own share sheet and menu on the test driver: the favourites that can share get buttons and
// "More..." follows the last of them; the menu lists what can share the item under its headers, in the list's
// order or by title in the user's locale; edit mode logs a service switched off out, Done stores the choice
// (read back with plistlib) and the row stays away in later menus, Cancel keeps the old choice. The framework's
// plain screen turns to every orientation on a phone.
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "foundation/UserDefaults.h"
#include "share/core/SHRCredentials.h"
#include "share/core/ScriptedSharer.h"
#include "share/core/ShareText.h"
#include "share/services/ShareServices.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActionSheet.h"
#include "share/ui/SHRShareMenu.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "share/ui/SHRViewControllerWrapper.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Switch.h"
#include "ui/controls/TableView.h"
#include "ui/presentation/ActionSheet.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// A service titled in lower case, to show that case does not decide the order.
class LowerCaseService : public SHRSharer {
public:
    // Goes by the id "SHRTwitter", under which SetUp also registers it, and so takes that
    // service's place among the favourites and in the menu.
    LowerCaseService()
        : SHRSharer("SHRTwitter")
    {
    }
    // Compared byte by byte, a small "p" would come after all the capitals and put this title
    // behind "Tumblr". Without regard to case it belongs between "Pinboard" and "Read It Later",
    // which is where the test looks for it.
    std::string sharerTitle() const override { return "pocket"; }
    bool canShareURL() const override { return true; }
};

// A favourite that cannot share now.
class UnavailableService : public SHRSharer {
public:
    UnavailableService()
        : SHRSharer("SHRFacebook")
    {
    }
    std::string sharerTitle() const override { return "Unavailable"; }
    bool canShareURL() const override { return true; }
    // URLs are supported by this class, so this answer alone is what keeps it out of the sheet and
    // the menu.
    bool canShare() const override { return false; }
};

// Gives the titles of one section in the order of the rows. A section that is not there gives an
// empty list, just like one without rows.
std::vector<std::string> rowNames(SHRShareMenu& menu, int section)
{
    std::vector<std::string> names;
    if (size_t(section) >= menu.tableData().size()) return names;
    for (const SHRShareMenuRow& row : menu.tableData()[size_t(section)]) names.push_back(row.name);
    return names;
}

// Reads the preferences file with Python's plistlib, independently of the code that wrote it, and
// prints the type and the pairs, sorted so that the text compared is the same each time. The
// defaults must have been synchronized before, since only the file is looked at.
std::string plistlibExclusions()
{
    return test::plistPython("d = plistlib.load(open(path, 'rb')).get('SHRExcluded')\n"
                             "print(type(d).__name__, sorted(d.items()) if isinstance(d, dict) else d)",
        fnd::AppHome::preferencesPath() + "/" + fnd::UserDefaults::kFileName);
}

} // namespace

class StockShareUI : public test::AppHomeTest {
protected:
    // Names of environment variables: SetUp gives each of them a value and TearDown takes them all
    // away again.
    static constexpr const char* kOrigins[] = { "LUMENTRA_TUMBLR_API_ADDRESS", "LUMENTRA_GOOGLEREADER_LOGIN_ADDRESS",
        "LUMENTRA_GOOGLEREADER_API_ADDRESS", "LUMENTRA_INSTAPAPER_API_ADDRESS", "LUMENTRA_PINBOARD_API_ADDRESS",
        "LUMENTRA_READITLATER_API_ADDRESS", "LUMENTRA_LINKEDIN_API_ADDRESS", "LUMENTRA_LINKEDIN_WEB_ADDRESS" };
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_configurator = test::TestConfigurator::install();
        SHR::currentHelper().resetForTesting();
        // Must run before the lines below, which take services out of the list it fills and put
        // the two test classes in under existing ids.
        registerShareServices();
        // The services only this sheet and menu offer: the application's actions and its other services are left
        // out, so that the rows are these alone.
        for (const char* other : { "SHRMail", "SHRCopy", "SHRSafari", "SHRPrint", "SHRPhotoAlbum", "SHRTextMessage",
                 "SHRLogout", "SHREvernote", "SHRVkontakte" })
            SHRSharerRegistry::unregisterClass(other);
        SHRSharerRegistry::registerClass<LowerCaseService>("SHRTwitter");
        SHRSharerRegistry::registerClass<UnavailableService>("SHRFacebook");
        // Fixes the network state as reachable, so that what the services offer does not depend on
        // the machine running the test.
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
        // The services listed are set up (a service without its origins is left out of every menu).
        for (const char* variable : kOrigins) setenv(variable, "http://127.0.0.1:9", 1);
    }
    void TearDown() override
    {
        // The variables, the registered classes and the network flags belong to the whole process,
        // and tests that run later would see them if they stayed.
        for (const char* variable : kOrigins) unsetenv(variable);
        SHRSharerRegistry::unregisterClass("SHRTwitter");
        SHRSharerRegistry::unregisterClass("SHRFacebook");
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        SHR::currentHelper().resetForTesting();
    }
    std::shared_ptr<test::TestConfigurator> m_configurator;
};

TEST_F(StockShareUI, TheSheetOffersTheFavouritesThatCanShareThenMoreWhichOpensTheMenu)
{
    ui::TestDriver driver;
    driver.window().setRootViewController(std::make_shared<ui::ViewController>());
    driver.runPending();
    std::shared_ptr<SHRActionSheet> sheet = SHRActionSheet::actionSheetForItem(
        SHRItem::withURL(*fnd::URL::withString("https://example.org/"), "Example"));
    // These are ids, not titles. "SHRFacebook" is registered and takes URLs but is missing here,
    // because its canShare answers false.
    EXPECT_EQ(sheet->sharers(), (std::vector<std::string> { "SHRTwitter", "SHRReadItLater" }));
    ui::ActionSheet& platform = sheet->actionSheet();
    EXPECT_EQ(platform.title(), SHRLocalizedText("Share"));
    // Two services, then "More..." at index 2 and the cancel button at index 3. The cancel button
    // is part of the count.
    ASSERT_EQ(platform.numberOfButtons(), 4);
    EXPECT_EQ(platform.buttonTitleAtIndex(0), "pocket");
    EXPECT_EQ(platform.buttonTitleAtIndex(1), "Read It Later");
    EXPECT_EQ(platform.buttonTitleAtIndex(2), SHRLocalizedText("More..."));
    EXPECT_EQ(platform.cancelButtonIndex(), 3);
    sheet->showInView(driver.window());
    // Drops the test's own reference while the sheet is up. The sheet has to stay alive without
    // it, or pressing "More..." would have nobody to answer. `platform` refers to a part of the
    // sheet and is not used after this line.
    sheet.reset();
    driver.advance(0.5);
    driver.snapshot(test::artifactsDir() + "/stock-sheet.png");
    ASSERT_TRUE(driver.pressButton(SHRLocalizedText("More...")));
    driver.advance(1);
    // The menu is not the presented controller itself but the top one inside the navigation
    // controller, hence the two casts.
    auto shown = std::dynamic_pointer_cast<ui::NavigationController>(SHR::currentHelper().currentView());
    ASSERT_TRUE(shown) << "the presenter shows the menu in a navigation controller";
    auto* menu = dynamic_cast<SHRShareMenu*>(shown->topViewController());
    ASSERT_TRUE(menu);
    // The item given to the sheet must have been passed on to the menu.
    EXPECT_EQ(menu->item().title, "Example");
}

TEST_F(StockShareUI, TheMenuListsWhatCanShareInEitherOrderAndEditModeSwitchesServicesOffUntilDone)
{
    struct Profile {
        fnd::DeviceProfile profile;
        const char* name;
    };
    const Profile profiles[] = {
        { fnd::DeviceProfile::phone(1), "phone-1" },
        { fnd::DeviceProfile::phone(2), "phone-2" },
        { fnd::DeviceProfile::pad(1), "tablet-1" },
        { fnd::DeviceProfile::pad(2), "tablet-2" },
    };
    const SHRItem item = SHRItem::withURL(*fnd::URL::withString("https://example.org/"), "Example");
    for (const Profile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        // The round before has stored a choice that leaves Tumblr out. Without this line the next
        // profile would start with six services instead of seven.
        fnd::UserDefaults::standard().removeObject("SHRExcluded");
        ui::TestDriver driver(profile.profile);
        driver.window().setRootViewController(std::make_shared<ui::ViewController>());
        driver.runPending();

        // Switched off first, so that the same menu can be read in the list's own order and then,
        // after the setting is changed and the item set again, by title.
        m_configurator->put("shareMenuAlphabeticalOrder", fnd::Value::boolean(false));
        auto menu = std::make_shared<SHRCustomShareMenu>(ui::TableViewStyle::Grouped);
        menu->setItem(item);
        EXPECT_EQ(rowNames(*menu, 0), std::vector<std::string> {}) << "no action of the list is registered here";
        EXPECT_EQ(rowNames(*menu, 1),
            (std::vector<std::string> {
                "pocket", "Google Reader", "Instapaper", "Pinboard", "Read It Later", "Tumblr", "LinkedIn" }));
        m_configurator->put("shareMenuAlphabeticalOrder", fnd::Value::boolean(true));
        menu->setItem(item);
        EXPECT_EQ(rowNames(*menu, 1),
            (std::vector<std::string> {
                "Google Reader", "Instapaper", "LinkedIn", "Pinboard", "pocket", "Read It Later", "Tumblr" }));
        SHR::currentHelper().showViewController(menu);
        driver.advance(1);
        EXPECT_EQ(menu->tableView().headerViewForSection(0), nullptr) << "an empty section has no header";
        ASSERT_NE(menu->tableView().headerViewForSection(1), nullptr);

        // Gives Tumblr a stored login, so that there is something for the switching off to remove.
        SHRCredentials::setAuthValue(std::string("me@example.org"), "email", "SHRTumblr");
        ASSERT_TRUE(driver.pressButton(SHRLocalizedText("Edit")));
        driver.advance(0.5);
        ASSERT_TRUE(menu->tableView().isEditing());
        // By title Tumblr is the last of the seven rows, hence index 6 of section 1.
        ui::TableViewCell* tumblr = menu->tableView().cellForRowAtIndexPath({ 1, 6 });
        ASSERT_NE(tumblr, nullptr);
        // The switch is the cell's accessory for edit mode. The cast gives null if there is none
        // or if it is another kind of view.
        auto* toggle = dynamic_cast<ui::Switch*>(tumblr->editingAccessoryView().get());
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isOn());
        // The tap lands near the left end of the row, given in the cell's coordinates and
        // converted to the window's. Tapping the row is enough to flip its switch.
        driver.tap(tumblr->convertPointToView({ 60, 22 }, nullptr));
        driver.advance(0.5);
        EXPECT_FALSE(toggle->isOn());
        // The login is gone as soon as the switch is off, before Done has been pressed.
        EXPECT_FALSE(SHRCredentials::getAuthValueForKey("email", "SHRTumblr")) << "switched off is logged out";
        driver.snapshot(test::artifactsDir() + "/stock-menu-edit-" + profile.name + ".png");
        ASSERT_TRUE(driver.pressButton("Done"));
        driver.advance(0.5);
        // Done takes the row out of the menu already on screen; no new menu is needed for that.
        EXPECT_EQ(rowNames(*menu, 1),
            (std::vector<std::string> {
                "Google Reader", "Instapaper", "LinkedIn", "Pinboard", "pocket", "Read It Later" }));
        // Writes the defaults out to the file, which the Python process reads next.
        fnd::UserDefaults::standard().synchronize();
        // The choice is a dictionary with the service's id as key and the string "1" as value, and
        // it holds nothing but the service switched off.
        EXPECT_EQ(plistlibExclusions(), "dict [('SHRTumblr', '1')]\n");
        driver.snapshot(test::artifactsDir() + "/stock-menu-" + profile.name + ".png");

        // Cancel in edit mode keeps the stored choice.
        ASSERT_TRUE(driver.pressButton(SHRLocalizedText("Edit")));
        driver.advance(0.5);
        EXPECT_EQ(menu->tableData()[1].size(), 7u) << "edit mode shows the rows switched off";
        // Counting from 0 after Google Reader, Instapaper and LinkedIn, row 3 is Pinboard.
        driver.tap(menu->tableView().cellForRowAtIndexPath({ 1, 3 })->convertPointToView({ 60, 22 }, nullptr));
        // The menu's own set changes with the tap at once, while the stored choice must wait for
        // Done.
        EXPECT_EQ(menu->exclusions().count("SHRPinboard"), 1u);
        ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(1);

        // A fresh menu shows what was really stored: Pinboard is back because its change was
        // cancelled, and Tumblr is still missing because its change was confirmed.
        auto later = std::make_shared<SHRCustomShareMenu>(ui::TableViewStyle::Grouped);
        later->setItem(item);
        EXPECT_EQ(rowNames(*later, 1),
            (std::vector<std::string> {
                "Google Reader", "Instapaper", "LinkedIn", "Pinboard", "pocket", "Read It Later" }));
    }
}

TEST(StockShareScreens, TheWrapperTurnsToEveryOrientationWhereAPlainScreenStaysUpright)
{
    // Portrait comes last, so the wrapper's round leaves the device upright for the plain screen
    // that follows.
    const ui::InterfaceOrientation orientations[]
        = { ui::InterfaceOrientation::LandscapeLeft, ui::InterfaceOrientation::PortraitUpsideDown,
              ui::InterfaceOrientation::LandscapeRight, ui::InterfaceOrientation::Portrait };
    ui::TestDriver driver(fnd::DeviceProfile::phone(1));
    for (const bool wrapper : { true, false }) {
        SCOPED_TRACE(wrapper ? "wrapper" : "plain screen");
        std::shared_ptr<ui::ViewController> screen
            = wrapper ? std::make_shared<SHRViewControllerWrapper>() : std::make_shared<ui::ViewController>();
        driver.window().setRootViewController(std::make_shared<ui::NavigationController>(screen));
        driver.advance(0.5);
        for (const ui::InterfaceOrientation orientation : orientations) {
            SCOPED_TRACE(int(orientation));
            const bool upright = orientation == ui::InterfaceOrientation::Portrait;
            // The wrapper accepts all four orientations, the plain screen only portrait. The
            // screen is asked directly here, and on the next line the driver asks by way of the
            // navigation controller around it.
            EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(orientation), wrapper || upright);
            EXPECT_EQ(driver.rotate(orientation), wrapper || upright);
            driver.advance(1);
            // Only the two landscapes exchange the sides and make the window 480 wide. Upside down
            // is a turn too but leaves the width at 320, and so does a turn the plain screen
            // refuses.
            const bool turned = wrapper
                && (orientation == ui::InterfaceOrientation::LandscapeLeft
                    || orientation == ui::InterfaceOrientation::LandscapeRight);
            EXPECT_EQ(screen->view().window()->bounds().width(), turned ? 480 : 320);
        }
        // Takes the screen off the window before the next one is put in its place.
        driver.window().setRootViewController(nullptr);
    }
}
