/*
 * Runs a chain from location to venue choice. Appearing starts the location updates, the first fix
 * starts a search, and searchFinished files the venues under the list or under the search results,
 * depending on whether the search display is active. Both tables share this object as data source
 * and delegate, and listFor tells them apart. Searches from the search bar go through the same
 * startSearch, so one request at most is held at a time. Leaving the screen stops the updates and
 * forgets the location, so a return begins with a fresh fix.
 */
#include "share/services/foursquare/SHRFoursquareV2VenuesForm.h"

#include "foundation/Text.h"
#include "share/core/ShareText.h"
#include "share/services/foursquare/SHRFoursquareV2Error.h"
#include "share/services/foursquare/SHRFoursquareV2Request.h"
#include "share/ui/SHRActivityIndicator.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SearchDisplayController.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

SHRFoursquareV2VenuesForm::SHRFoursquareV2VenuesForm(SHRFoursquareV2VenuesFormDelegate* delegate)
    : m_delegate(delegate)
{
    setTitle(SHRLocalizedText("Nearby Places"));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel,
        [this](ui::BarButtonItem&) {
            if (m_delegate) m_delegate->venuesFormDidCancel();
        }));
}

// The location manager and the request's callback both hold a bare pointer to this form, so the
// one is detached and the other cancelled before the members go.
SHRFoursquareV2VenuesForm::~SHRFoursquareV2VenuesForm()
{
    stopLocationManager();
    if (m_request) m_request->cancel();
}

void SHRFoursquareV2VenuesForm::loadView()
{
    m_table = std::make_shared<ui::TableView>(gfx::Rect(0, 0, 320, 416), ui::TableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    auto bar = std::make_shared<ui::SearchBar>(gfx::Rect(0, 0, 320, ui::SearchBar::kDefaultHeight));
    bar->setPlaceholder(SHRLocalizedText("Search places"));
    m_table->setTableHeaderView(bar);
    // The search display takes the bar made above and this form as its contents controller. Its
    // results table gets the same data source and delegate as the main table, which is why each
    // table method must ask listFor.
    m_search = std::make_unique<ui::SearchDisplayController>(bar, *this);
    m_search->setDelegate(this);
    m_search->setSearchBarDelegate(this);
    m_search->setSearchResultsDataSource(this);
    m_search->setSearchResultsDelegate(this);
    setView(m_table);
}

ui::TableView& SHRFoursquareV2VenuesForm::tableView()
{
    // Called for its effect: m_table is null until the view has been loaded.
    view();
    return *m_table;
}

ui::SearchDisplayController& SHRFoursquareV2VenuesForm::searchDisplayController()
{
    view();
    return *m_search;
}

void SHRFoursquareV2VenuesForm::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // A new manager for each appearance, since viewDidDisappear drops the old one. The delegate is
    // set before the updates start, so that no fix goes unheard.
    m_locationManager = std::make_unique<sys::LocationManager>();
    m_locationManager->setDelegate(this);
    m_locationManager->setDesiredAccuracy(sys::LocationManager::kLocationAccuracyBest);
    // The platform offers no watch for significant changes here, so standard updates it is.
    m_locationManager->startUpdatingLocation();
    // Tested after the start: had a fix been delivered during it, the display would already show
    // the search's text, which this one would replace.
    if (!m_location) SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Determine your location..."));
}

void SHRFoursquareV2VenuesForm::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    stopLocationManager();
}

// Called on disappearing and again from the destructor; the second time there is no manager and
// nothing is left to stop. Clearing the location matters as much as stopping, because an empty
// m_location is what makes the next fix count as the first.
void SHRFoursquareV2VenuesForm::stopLocationManager()
{
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->setDelegate(nullptr);
    }
    m_locationManager.reset();
    m_location.reset();
}

bool SHRFoursquareV2VenuesForm::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    return orientation == ui::InterfaceOrientation::Portrait;
}

void SHRFoursquareV2VenuesForm::locationManagerDidUpdateToLocation(
    sys::LocationManager&, const sys::Location& newLocation, const std::optional<sys::Location>&)
{
    // Only the first fix starts a search. Later ones just refresh the location: after fixes A, B
    // and C the list shows places near A, while a search typed then asks around C.
    const bool first = !m_location;
    m_location = newLocation;
    if (first) startSearch();
}

void SHRFoursquareV2VenuesForm::startSearch()
{
    SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Searching places..."));
    // The old request is cancelled before it is replaced, so that a late reply cannot be taken for
    // the new search's.
    if (m_request) m_request->cancel();
    m_request = SHRFoursquareV2Request::requestVenuesSearchLocation(m_location, m_query,
        [this](SHRFoursquareV2Request& request) { searchFinished(request); },
        m_delegate ? m_delegate->foursquareAccessToken() : std::string(), true);
    if (!m_request) {
        // No address for the service is configured: the search fails at once.
        SHRActivityIndicator::currentIndicator().hide();
        // No relogin is asked for, as no token was ever sent.
        if (m_delegate) m_delegate->venuesFormDidFail(errorWithFoursquareMeta(nullptr), false);
    }
}

void SHRFoursquareV2VenuesForm::searchFinished(SHRFoursquareV2Request& request)
{
    // Moved out first, so isSearching() is already false when the delegate hears of the result,
    // and a search started from there does not cancel this one. The local also keeps the request
    // alive, to which the parameter refers, until the end of this method.
    std::shared_ptr<SHRFoursquareV2Request> finished = std::move(m_request);
    SHRActivityIndicator::currentIndicator().hide();
    m_venues.reset();
    if (request.success()) {
        std::vector<SHRFoursquareV2Venue> venues = SHRFoursquareV2Venue::venuesFromResponse(request.foursquareResponse());
        if (m_search && m_search->isActive()) {
            m_filteredVenues = std::move(venues);
            m_search->searchResultsTableView().reloadData();
        } else {
            m_venues = std::move(venues);
            m_table->reloadData();
        }
        return;
    }
    // A failed request normally brings its own error; the fallback, made without a meta, covers
    // one that has none.
    const fnd::Error error = request.foursquareError().value_or(errorWithFoursquareMeta(nullptr));
    m_table->reloadData();
    if (m_delegate) m_delegate->venuesFormDidFail(error, foursquareRelogin(error));
}

void SHRFoursquareV2VenuesForm::searchBarSearchButtonClicked(ui::SearchBar& bar)
{
    const std::string text = fnd::trimWhitespace(std::string_view(bar.text()));
    // Blank text only drops the query and starts nothing. Otherwise the query stays set, so a
    // search begun by a later first fix uses it too.
    if (text.empty()) {
        m_query.reset();
        return;
    }
    m_query = text;
    startSearch();
}

// Any table other than the main one is taken for the search's results. The answer refers to the
// member itself and changes with the next search.
const std::optional<std::vector<SHRFoursquareV2Venue>>& SHRFoursquareV2VenuesForm::listFor(const ui::TableView& table) const
{
    return &table == m_table.get() ? m_venues : m_filteredVenues;
}

int SHRFoursquareV2VenuesForm::numberOfSectionsInTableView(ui::TableView& table)
{
    // No list yet means no section at all; a search that found nothing leaves an empty list, which
    // is one section with no rows.
    return listFor(table) ? 1 : 0;
}

int SHRFoursquareV2VenuesForm::tableViewNumberOfRowsInSection(ui::TableView& table, int)
{
    const auto& list = listFor(table);
    return list ? int(list->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> SHRFoursquareV2VenuesForm::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath path)
{
    static const std::string identifier = "SHRFoureSquareV2VenueCell";
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
    // Relies on the row counts given above: a row is asked for only when its list exists and is
    // long enough, so neither is tested here.
    const SHRFoursquareV2Venue& venue = (*listFor(table))[size_t(path.row)];
    cell->textLabel().setText(venue.name);
    // The label is there because of the Subtitle style. Both texts are set every time, since a
    // reused cell still carries those of another venue.
    cell->detailTextLabel()->setText(venue.address);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void SHRFoursquareV2VenuesForm::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path)
{
    const auto& list = listFor(table);
    // The cast makes a negative row a huge number, so this one test refuses rows off either end.
    if (!list || size_t(path.row) >= list->size()) return;
    // Venue and location are copied before the pop: leaving the screen clears m_location, and the
    // reference into the list lasts no longer than this form.
    const SHRFoursquareV2Venue venue = (*list)[size_t(path.row)];
    const std::optional<sys::Location> location = m_location;
    // Kept alive past the pop, which may release the last reference to this list.
    std::shared_ptr<ui::ViewController> self = shared_from_this();
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(false);
    if (m_delegate) m_delegate->venuesFormDidChooseVenue(venue, location);
}

} // namespace lumentra
