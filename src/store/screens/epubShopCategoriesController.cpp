/*
 * Shows the catalog's categories in a table and opens the chosen one's items. refresh() copies the
 * categories into m_categories and sorts them, and the table callbacks read only that copy.
 * Notifications from the catalog run refresh() while the screen is showing; the observers live
 * from viewWillAppear to viewWillDisappear, and each appearance refreshes first to catch up on
 * what was missed. A tapped row and the search button both go through pushCategory().
 */
#include "store/screens/epubShopCategoriesController.h"

#include <algorithm>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "store/catalog/epubShopCategory.h"
#include "store/catalog/epubShopManager.h"
#include "store/screens/epubShopMerchandisesController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/TableView.h"
#include "ui/core/Device.h"

namespace lumentra {

namespace {

constexpr const char* kLastRanBlockKey = "lastRanBlock";
constexpr const char* kCrashDateKey = "crashDate";
constexpr const char* kBreadcrumb = "Catalog controller";

} // namespace

epubShopCategoriesController::epubShopCategoriesController(epubShopManager& catalog, BooksManager& library)
    : m_catalog(catalog)
    , m_library(library)
{
    setTitle(fnd::localizedString("STRING_CATALOG"));
}

epubShopCategoriesController::~epubShopCategoriesController()
{
    // The observers' callbacks hold a bare `this`, so they are removed before anything else is
    // torn down.
    m_catalogObserver.reset();
    m_loadObserver.reset();
    m_thumbObserver.reset();
    // The table is shared with the view tree and may outlive this screen, so its plain pointers
    // back here are cleared. It is null if the view was never loaded.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void epubShopCategoriesController::loadView()
{
    // The base class has to make the view first; everything below is sized from it and added to
    // it.
    ViewController::loadView();
    m_tableView = std::make_shared<ui::TableView>(view().bounds(), ui::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view().addSubview(m_tableView);
    m_waitingIndicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    const gfx::Rect bounds = view().bounds();
    m_waitingIndicator->setCenter({ bounds.midX(), bounds.midY() });
    // With all four margins flexible the indicator stays centred when the view changes size.
    m_waitingIndicator->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin
        | ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleTopMargin
        | ui::ViewAutoresizingFlexibleBottomMargin);
    // Added after the table, so it is drawn on top of the list.
    view().addSubview(m_waitingIndicator);
    // A strong pointer would form a cycle: the screen owns its navigation item, which owns the
    // button, which owns this closure. shared_from_this() also requires the screen to be held by a
    // shared_ptr before its view loads.
    std::weak_ptr<epubShopCategoriesController> weak
        = std::static_pointer_cast<epubShopCategoriesController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
            if (auto list = weak.lock()) list->startSearch();
        }));
}

void epubShopCategoriesController::viewWillAppear(bool)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(kBreadcrumb), kLastRanBlockKey);
    defaults.setObject(fnd::Value::date(fnd::Date::now().secondsSinceReferenceDate), kCrashDateKey);
    // Asks for the values to be written out now, so that they are there for the next launch even
    // if this run ends abruptly.
    defaults.synchronize();
    fnd::log(fnd::LogLevel::Info, "epubShopCategoriesController");
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
    refresh();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The catalog posts on the main thread, where this screen lives; removal waits for a call in progress.
    m_catalogObserver = fnd::ScopedObserver(
        center, center.addObserver(kepubShopManagerUpdated, [this](const fnd::Notification&) { refresh(); }));
    // The loaded notice also needs a full refresh(), because that is where the waiting indicator
    // is stopped.
    m_loadObserver = fnd::ScopedObserver(
        center, center.addObserver(kepubShopManagerLoaded, [this](const fnd::Notification&) { refresh(); }));
    // A picture fetched while the list shows appears at once, not on the next visit.
    m_thumbObserver = fnd::ScopedObserver(
        center, center.addObserver(kepubShopCategoryThumbLoaded, [this](const fnd::Notification&) {
            // Reloading is enough: the categories and their order stay as they are, and each
            // visible row asks its category for thumb() again.
            if (m_tableView) m_tableView->reloadData();
        }));
}

void epubShopCategoriesController::viewWillDisappear(bool)
{
    // A hidden screen does no reloading; the refresh() in viewWillAppear makes up for it.
    m_catalogObserver.reset();
    m_loadObserver.reset();
    m_thumbObserver.reset();
}

bool epubShopCategoriesController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    // An iPad allows every orientation; other devices follow the base class's rule.
    return ui::Device::currentDevice().isPad() || ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void epubShopCategoriesController::refresh()
{
    m_categories.clear();
    // The list shares ownership of the categories, so the rows on show stay valid even if the
    // catalog drops its own entries before the next refresh.
    for (const auto& [id, category] : m_catalog.categories()) m_categories.push_back(category);
    // A stable sort leaves categories that compare equal in the order the catalog gave them, so
    // they do not swap places between refreshes.
    std::stable_sort(m_categories.begin(), m_categories.end(),
        [](const auto& a, const auto& b) { return a->compareUsingSortOrder(*b) < 0; });
    // Reloaded only once the list is complete, since the table asks for its row count and cells
    // from m_categories. The table and indicator are null until loadView() has run.
    if (m_tableView) m_tableView->reloadData();
    if (m_waitingIndicator) {
        if (m_catalog.isLoaded())
            m_waitingIndicator->stopAnimating();
        else
            m_waitingIndicator->startAnimating();
    }
}

std::shared_ptr<epubShopMerchandisesController> epubShopCategoriesController::pushCategory(
    const std::shared_ptr<epubShopCategory>& category)
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !category) return nullptr;
    auto list = std::make_shared<epubShopMerchandisesController>(category, m_library);
    navigation->pushViewController(list, true);
    // Returned so that startSearch() can go on to open the search bar on the pushed screen.
    return list;
}

void epubShopCategoriesController::startSearch()
{
    // front() on an empty vector is undefined, so the search button does nothing until there are
    // categories.
    if (m_categories.empty()) return;
    if (auto list = pushCategory(m_categories.front())) list->startSearch();
}

int epubShopCategoriesController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(m_categories.size());
}

std::shared_ptr<ui::TableViewCell> epubShopCategoriesController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath)
{
    // A reused cell still carries its former row's content, so text and picture are both set again
    // below; the accessory is set just once, when the cell is made.
    std::shared_ptr<ui::TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kReuseIdentifier);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // The cast turns a negative row into a huge number, so this one comparison rejects both ends.
    // A row out of range still gets a cell, as the table expects one.
    if (size_t(indexPath.row) < m_categories.size()) {
        const std::shared_ptr<epubShopCategory>& category = m_categories[size_t(indexPath.row)];
        cell->textLabel().setText(category->name());
        cell->imageView().setImage(category->thumb());
    }
    return cell;
}

void epubShopCategoriesController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath)
{
    // Deselected before the push, so the row is not left highlighted when the user comes back.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (size_t(indexPath.row) < m_categories.size()) pushCategory(m_categories[size_t(indexPath.row)]);
}

} // namespace lumentra
