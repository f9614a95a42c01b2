#pragma once
// The list of places near the device for a check-in: it finds the device's location, asks the service for the
// venues there (and, through its search bar, for those matching a search), and hands the chosen one to its
// delegate, the sharer. The activity display tells what it waits for. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "share/services/foursquare/SHRFoursquareV2Venue.h"
#include "system/LocationManager.h"
#include "ui/controllers/ViewController.h"
#include "ui/controls/SearchBarDelegate.h"
#include "ui/controls/SearchDisplayDelegate.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"

namespace lumentra {

namespace ui {
class SearchDisplayController;
class TableView;
}

class SHRFoursquareV2Request;

// What the list needs of its sharer.
class SHRFoursquareV2VenuesFormDelegate {
public:
    virtual ~SHRFoursquareV2VenuesFormDelegate() = default;
    virtual std::string foursquareAccessToken() const = 0;
    // A search failed; `shouldRelogin` when the service refused the token.
    virtual void venuesFormDidFail(const fnd::Error& error, bool shouldRelogin) = 0;
    // The list has left the navigation stack; the sharer goes on to the message.
    virtual void venuesFormDidChooseVenue(const SHRFoursquareV2Venue& venue, const std::optional<sys::Location>& location)
        = 0;
    // The user cancelled the share.
    virtual void venuesFormDidCancel() = 0;
};

class SHRFoursquareV2VenuesForm : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::SearchBarDelegate,
                                  public ui::SearchDisplayDelegate,
                                  public sys::LocationManagerDelegate {
public:
    // Not owned.
    explicit SHRFoursquareV2VenuesForm(SHRFoursquareV2VenuesFormDelegate* delegate);
    ~SHRFoursquareV2VenuesForm() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    ui::TableView& tableView();
    ui::SearchDisplayController& searchDisplayController();
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<sys::Location>& location() const { return m_location; }
    bool isSearching() const { return m_request != nullptr; }

    // Table data source and delegate, for both the list and the search's results.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    // Typing alone searches nothing: neither table reloads.
    bool searchDisplayControllerShouldReloadTableForSearchString(ui::SearchDisplayController&, const std::string&) override
    {
        return false;
    }
    bool searchDisplayControllerShouldReloadTableForSearchScope(ui::SearchDisplayController&, int) override
    {
        return false;
    }

    void locationManagerDidUpdateToLocation(sys::LocationManager& manager, const sys::Location& newLocation,
        const std::optional<sys::Location>& oldLocation) override;

private:
    void startSearch();
    void searchFinished(SHRFoursquareV2Request& request);
    void stopLocationManager();
    const std::optional<std::vector<SHRFoursquareV2Venue>>& listFor(const ui::TableView& table) const;

    SHRFoursquareV2VenuesFormDelegate* m_delegate;
    std::shared_ptr<SHRFoursquareV2Request> m_request;
    std::unique_ptr<sys::LocationManager> m_locationManager;
    std::optional<sys::Location> m_location;
    std::optional<std::string> m_query;
    std::optional<std::vector<SHRFoursquareV2Venue>> m_venues;
    std::optional<std::vector<SHRFoursquareV2Venue>> m_filteredVenues;
    std::shared_ptr<ui::TableView> m_table;
    std::unique_ptr<ui::SearchDisplayController> m_search;
};

} // namespace lumentra
