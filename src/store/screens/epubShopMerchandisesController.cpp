/*
 * Lists the items of one store category in a table, narrows them with a search bar that slides in
 * from above, and opens the details screen for a tapped row. The table callbacks read their rows
 * through shownMerchandises, which picks the category's own list or the filtered copy by
 * m_searchActive. A change of category, flag or filtered copy therefore has to be followed by
 * reloadData, or the table's row numbers would refer to a list that is no longer shown. The search
 * begins with the navigation bar's button and ends with the bar's cancel button or a new category.
 */
#include "store/screens/epubShopMerchandisesController.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/TextSearch.h"
#include "store/catalog/epubShopCategory.h"
#include "store/catalog/epubShopMerchandise.h"
#include "store/screens/CellFactory.h"
#include "store/screens/epubShopMerchandiseDetailsViewController.h"
#include "store/screens/epubShopMerchandisesCell.h"
#include "store/screens/epubShopMerchandisesCellNib.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/TableView.h"
#include "ui/core/Device.h"
#include "ui/core/ViewAnimation.h"

namespace lumentra {

namespace {

// merchandises() returns a reference, so the empty list for a missing category has to outlive the
// call.
const std::vector<std::shared_ptr<epubShopMerchandise>> kNoMerchandises;

bool containsIgnoringCase(const std::string& text, const std::u16string& target)
{
    return !fnd::rangesOfStringCaseInsensitive(fnd::toUtf16(text), target, 0, 1).empty();
}

} // namespace

epubShopMerchandisesController::epubShopMerchandisesController(
    std::shared_ptr<epubShopCategory> parentCategory, BooksManager& library)
    : m_parentCategory(std::move(parentCategory))
    , m_library(library)
{
    m_filteredMerchandises.reserve(merchandises().size());
    if (m_parentCategory) setTitle(m_parentCategory->name());
}

// loadView hands the table and the bar a plain this. Either can outlive the list while something
// else shares it, so the callbacks are cut here; both are null when the view was never loaded.
epubShopMerchandisesController::~epubShopMerchandisesController()
{
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_searchBar) m_searchBar->setDelegate(nullptr);
}

const std::vector<std::shared_ptr<epubShopMerchandise>>& epubShopMerchandisesController::merchandises() const
{
    return m_parentCategory ? m_parentCategory->merchandises() : kNoMerchandises;
}

const std::vector<std::shared_ptr<epubShopMerchandise>>& epubShopMerchandisesController::shownMerchandises() const
{
    return m_searchActive ? m_filteredMerchandises : merchandises();
}

void epubShopMerchandisesController::loadView()
{
    ViewController::loadView();
    ui::View& root = view();
    const gfx::Rect bounds = root.bounds();
    root.setBackgroundColor(gfx::Color::whiteColor());

    m_searchBar = std::make_shared<ui::SearchBar>(gfx::Rect(0, -kSearchBarHeight, bounds.width(), kSearchBarHeight));
    m_searchBar->setHidden(true);
    m_searchBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_searchBar->setTintColor(gfx::Color::blackColor());
    m_searchBar->setShowsCancelButton(true, false);
    m_searchBar->setPlaceholder(fnd::localizedString("STRING_ENTER_AUTHOR_OR_BOOK"));
    m_searchBar->setDelegate(this);

    m_tableView = std::make_shared<ui::TableView>(bounds, ui::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    root.addSubview(m_tableView);
    // Added after the table, so the bar draws over it while the two slide.
    root.addSubview(m_searchBar);

    // The button belongs to this screen's own navigation item, so a strong pointer in its action
    // would keep the screen alive in a cycle.
    std::weak_ptr<epubShopMerchandisesController> weak
        = std::static_pointer_cast<epubShopMerchandisesController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
            if (auto list = weak.lock()) list->startSearch();
        }));
}

void epubShopMerchandisesController::viewWillAppear(bool)
{
    fnd::log(fnd::LogLevel::Info, "epubShopMerchandisesController");
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

bool epubShopMerchandisesController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    return ui::Device::currentDevice().isPad() || ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void epubShopMerchandisesController::startSearch()
{
    if (m_searchActive) return;
    view();
    showSearchBar();
    m_searchBar->setText({});
    m_searchActive = true;
    m_filteredMerchandises = merchandises();
    m_tableView->reloadData();
}

void epubShopMerchandisesController::showSearchBar()
{
    view();
    const gfx::Rect bounds = view().bounds();
    m_searchBar->setHidden(false);
    // The table gives up the bar's height at the top; max keeps its height at zero, not negative,
    // in a view shorter than the bar.
    ui::ViewAnimation::animate(ui::ViewAnimation::kDefaultDuration, [&] {
        m_searchBar->setFrame({ 0, 0, bounds.width(), kSearchBarHeight });
        m_tableView->setFrame(
            { 0, kSearchBarHeight, bounds.width(), std::max(0.0, bounds.height() - kSearchBarHeight) });
    });
    m_searchBar->beginEditing();
}

void epubShopMerchandisesController::hideSearchBar()
{
    view();
    const gfx::Rect bounds = view().bounds();
    // The completion can run after this screen is gone, so it holds just the bar, and weakly.
    std::weak_ptr<ui::SearchBar> bar = m_searchBar;
    ui::ViewAnimation::animate(
        ui::ViewAnimation::kDefaultDuration,
        [&] {
            m_searchBar->setFrame({ 0, -kSearchBarHeight, bounds.width(), kSearchBarHeight });
            m_tableView->setFrame(bounds);
        },
        [bar](bool finished) {
            // Out of sight above the list, unless a new search brought it back meanwhile.
            if (auto shown = bar.lock(); shown && finished && shown->frame().y() < 0) shown->setHidden(true);
        });
    m_searchBar->resignEditing();
}

// Leaves the table unreloaded, so a caller has to reload it once its own data is settled, as
// resetDataWithCategory does. The bar is moved only in a loaded view, because hideSearchBar would
// otherwise load one just to hide it.
void epubShopMerchandisesController::cancelSearch()
{
    if (!m_searchActive) return;
    if (isViewLoaded()) hideSearchBar();
    m_searchActive = false;
}

void epubShopMerchandisesController::resetDataWithCategory(std::shared_ptr<epubShopCategory> category)
{
    m_parentCategory = std::move(category);
    setTitle(m_parentCategory ? m_parentCategory->name() : std::string());
    // The reload comes last, when the flag is down and the new category is in place, so the table
    // counts the new items. Clearing the filtered copy lets go of the old category's items.
    cancelSearch();
    m_filteredMerchandises.clear();
    if (m_tableView) m_tableView->reloadData();
}

// ---- The table

int epubShopMerchandisesController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(shownMerchandises().size());
}

std::shared_ptr<ui::TableViewCell> epubShopMerchandisesController::tableViewCellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath)
{
    std::shared_ptr<ui::TableViewCell> cell
        = tableView.dequeueReusableCellWithIdentifier(epubShopMerchandisesCell::kReuseIdentifier);
    if (!cell) cell = CellFactory::cellWithNibNamed(epubShopMerchandisesCellNib::kName);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    const auto& shown = shownMerchandises();
    // A negative row turns into a huge size_t, so the one comparison rejects both ends. A reused
    // cell that already shows this item returns at once from setMerchandise.
    if (auto* row = dynamic_cast<epubShopMerchandisesCell*>(cell.get()); row && size_t(indexPath.row) < shown.size())
        row->setMerchandise(shown[size_t(indexPath.row)]);
    return cell;
}

void epubShopMerchandisesController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto& shown = shownMerchandises();
    if (size_t(indexPath.row) >= shown.size()) return;
    auto details = std::make_shared<epubShopMerchandiseDetailsViewController>(m_library);
    // The item is set before the view loads: fillView does nothing until then, and viewDidLoad
    // fills the view afterwards.
    details->setMerchandise(shown[size_t(indexPath.row)]);
    details->setRootController(std::static_pointer_cast<epubShopMerchandisesController>(shared_from_this()));
    // On a tablet the details get a navigation controller of their own, which supplies the bar for
    // their Done button; on a phone they are pushed on this list's stack, or dropped when it has
    // none.
    if (ui::Device::currentDevice().isPad()) {
        auto navigation = std::make_shared<ui::NavigationController>(details);
        navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
        presentModalViewController(navigation, true);
    } else if (auto* navigation = navigationController()) {
        navigation->pushViewController(details, true);
    }
}

// ---- The search bar

void epubShopMerchandisesController::searchBarTextDidChange(ui::SearchBar&, const std::string& text)
{
    // Each change filters the full category again, so deleting letters brings items back. Name and
    // author are searched separately: for "The Sea" by "Lee", "SE" matches the name and "lee" the
    // author, but "lee sea" matches neither.
    m_filteredMerchandises.clear();
    if (text.empty()) {
        // Nothing typed (the text deleted again): every item, as when the search began.
        m_filteredMerchandises = merchandises();
    } else {
        const std::u16string target = fnd::toUtf16(text);
        for (const auto& item : merchandises())
            if (containsIgnoringCase(item->name(), target) || containsIgnoringCase(item->author(), target))
                m_filteredMerchandises.push_back(item);
    }
    m_tableView->reloadData();
}

// The list is already filtered on each change of text, so the search key just ends editing and the
// results stay.
void epubShopMerchandisesController::searchBarSearchButtonClicked(ui::SearchBar& searchBar)
{
    searchBar.resignEditing();
}

void epubShopMerchandisesController::searchBarCancelButtonClicked(ui::SearchBar&)
{
    // The filtered copy is left as it is: with the flag down nothing shows it, and startSearch
    // overwrites it.
    hideSearchBar();
    m_searchActive = false;
    m_tableView->reloadData();
}

// ---- The split view

void epubShopMerchandisesController::splitViewControllerWillHideViewController(ui::SplitViewController&,
    ui::ViewController&, const std::shared_ptr<ui::BarButtonItem>& item, ui::PopoverController&)
{
    // The hidden pane stays reachable through this button, which is removed again once the pane
    // shows.
    navigationItem().setLeftBarButtonItem(item);
}

void epubShopMerchandisesController::splitViewControllerWillShowViewController(
    ui::SplitViewController&, ui::ViewController&, const std::shared_ptr<ui::BarButtonItem>&)
{
    navigationItem().setLeftBarButtonItem(nullptr);
}

} // namespace lumentra
