// The list of nearby places on the test driver: it waits for a fix with the activity display up, lists the
// venues the loopback service gives for it, searches only for a text that is not blank, and hands the chosen
// venue and the fix to its sharer.
#include <cstdlib>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "peers/HttpPeer.h"
#include "share/core/ShareText.h"
#include "share/services/foursquare/SHRFoursquareV2VenuesForm.h"
#include "share/ui/SHRActivityIndicator.h"
#include "support/TestSupport.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Label.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SearchDisplayController.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// A location source that holds its fixes back until the test pushes them, so the list's waiting
// state can be looked at first.
class PushedFixes : public sys::LocationSource {
public:
    sys::LocationAuthorizationStatus authorizationStatus() override { return sys::LocationAuthorizationStatus::Authorized; }
    std::unique_ptr<sys::LocationWatch> startUpdating(Deliver deliver) override
    {
        // A later start replaces the callback, so a push reaches the list that started last. The
        // test's second part relies on this, as it uses the same source with a new list.
        m_deliver = std::move(deliver);
        return std::make_unique<sys::LocationWatch>();
    }
    // Delivers on a later pass of the main loop, with copies of the callback and the fix. A list
    // must have started updating before, or there is no callback to call.
    void push(const sys::Location& fix) { fnd::RunLoop::main().perform([deliver = m_deliver, fix] { deliver(fix); }); }

private:
    Deliver m_deliver;
};

// Stands in for the sharer: gives the token and notes what the list reports. The token is read
// through the delegate, so a test chooses the service's reply by setting it before the fix
// arrives.
struct Sharer : SHRFoursquareV2VenuesFormDelegate {
    std::string token = "token";
    std::vector<std::string> events;
    std::optional<SHRFoursquareV2Venue> venue;
    std::optional<sys::Location> location;
    std::string foursquareAccessToken() const override { return token; }
    void venuesFormDidFail(const fnd::Error& error, bool relogin) override
    {
        events.push_back("fail " + std::to_string(error.code()) + (relogin ? " relogin" : ""));
    }
    void venuesFormDidChooseVenue(const SHRFoursquareV2Venue& chosen, const std::optional<sys::Location>& fix) override
    {
        events.push_back("chose " + chosen.venueId);
        venue = chosen;
        location = fix;
    }
    void venuesFormDidCancel() override { events.push_back("cancel"); }
};

// Gives a line for each row as "name | address"; a venue without an address ends after the bar, as
// in "Red Square | ". Rows for which the table has no cell are left out.
std::vector<std::string> rowTexts(ui::TableView& table)
{
    std::vector<std::string> texts;
    for (int section = 0; section < table.numberOfSections(); ++section)
        for (int row = 0; row < table.numberOfRowsInSection(section); ++row)
            if (auto* cell = table.cellForRowAtIndexPath({ section, row }))
                texts.push_back(cell->textLabel().text() + " | " + cell->detailTextLabel()->text());
    return texts;
}

// The text counts as shown only while the display is in a window, since the label can keep its
// text after the display has gone.
std::string indicatorText()
{
    SHRActivityIndicator& hud = SHRActivityIndicator::currentIndicator();
    ui::Label* label = hud.subMessageLabel();
    return label && hud.window() ? label->text() : "(hidden)";
}

} // namespace

TEST(FoursquareVenueList, WaitsForTheFixListsTheVenuesSearchesOnlyForTextAndHandsOnTheChoice)
{
    test::HttpPeer peer("foursquare_peer.py");
    setenv("LUMENTRA_FOURSQUARE_API_ADDRESS", ("http://127.0.0.1:" + std::to_string(peer.port())).c_str(), 1);
    auto fixes = std::make_shared<PushedFixes>();
    sys::LocationManager::setInjectedSource(fixes);
    {
        ui::TestDriver driver;
        Sharer sharer;
        auto list = std::make_shared<SHRFoursquareV2VenuesForm>(&sharer);
        auto navigation = std::make_shared<ui::NavigationController>(list);
        driver.window().setRootViewController(navigation);
        driver.advance(0.3);
        EXPECT_EQ(list->title(), SHRLocalizedText("Nearby Places"));
        EXPECT_EQ(indicatorText(), SHRLocalizedText("Determine your location..."));
        // No section at all until the venues are there, which is why the waits for one section
        // mean that the reply has been read.
        EXPECT_EQ(list->tableView().numberOfSections(), 0);
        driver.snapshot(test::artifactsDir() + "/foursquare-venues-waiting.png");

        fixes->push({ 55.7558, 37.6173, 65, 0, -1 });
        ASSERT_TRUE(driver.runUntil([&] { return list->tableView().numberOfSections() == 1; }, 30));
        driver.advance(0.5);
        EXPECT_EQ(indicatorText(), "(hidden)");
        EXPECT_EQ(rowTexts(list->tableView()),
            (std::vector<std::string> { "Cafe Pushkin | Tverskoy Blvd 26", "Red Square | " }));
        driver.snapshot(test::artifactsDir() + "/foursquare-venues.png");
        // The second fix starts no search but is not thrown away: the latitude checked after the
        // choice, 55.7560, is this one's and not the first one's 55.7558.
        fixes->push({ 55.7560, 37.6180, 10, 0, -1 });
        driver.runPending();
        EXPECT_FALSE(list->isSearching()) << "only the first fix searches";

        ui::SearchBar& bar = list->searchDisplayController().searchBar();
        driver.tap(bar.convertPointToView({ 100, 22 }, nullptr));
        EXPECT_TRUE(list->searchDisplayController().isActive());
        // Two spaces and Return: a blank text must neither start a search nor be kept as the
        // query.
        driver.typeText("  ");
        driver.typeText("\n");
        EXPECT_FALSE(list->isSearching());
        EXPECT_FALSE(list->query());
        // The text is set with a space before it and a line break after it, and the query that
        // comes out is "cafe" without them.
        bar.setText(" cafe\n");
        driver.typeText("\n");
        EXPECT_EQ(list->query(), "cafe");
        ASSERT_TRUE(driver.runUntil([&] { return !list->isSearching(); }, 30));
        driver.runPending();
        // The search has a table of its own. The rows and the tap below go to that one and not to
        // the list underneath it.
        ui::TableView& results = list->searchDisplayController().searchResultsTableView();
        EXPECT_EQ(rowTexts(results), (std::vector<std::string> { "Cafe Pushkin | Tverskoy Blvd 26" }));
        driver.snapshot(test::artifactsDir() + "/foursquare-venues-search.png");

        driver.tap(results.convertPointToView({ 100, 22 }, nullptr));
        EXPECT_EQ(sharer.events, (std::vector<std::string> { "chose v-cafe" }));
        ASSERT_TRUE(sharer.location);
        EXPECT_DOUBLE_EQ(sharer.location->latitude, 55.7560);
        EXPECT_EQ(sharer.venue->icon, "https://icons.invalid/cafe.png");
    }
    {
        ui::TestDriver driver;
        Sharer sharer;
        // The list is made with a refused token, so the first search it starts once the fix has
        // come ends in the 401.
        sharer.token = "expired";
        auto list = std::make_shared<SHRFoursquareV2VenuesForm>(&sharer);
        driver.window().setRootViewController(std::make_shared<ui::NavigationController>(list));
        driver.runPending();
        fixes->push({ 1, 2, 3, 0, -1 });
        ASSERT_TRUE(driver.runUntil([&] { return !sharer.events.empty(); }, 30));
        EXPECT_EQ(sharer.events, (std::vector<std::string> { "fail 401 relogin" }));
        // The failure does not close the list by itself; Cancel still works afterwards and is
        // reported as an event of its own.
        EXPECT_TRUE(driver.pressButton("Cancel"));
        EXPECT_EQ(sharer.events.back(), "cancel");
    }
    sys::LocationManager::setInjectedSource(nullptr);
    unsetenv("LUMENTRA_FOURSQUARE_API_ADDRESS");
}
