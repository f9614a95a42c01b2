#pragma once
// The items of one store category, by author then name, 66 points a row, with a search bar that slides in under
// the navigation bar (the system search button) and keeps the items whose name, or else whose author, contains
// the typed text without regard to case; cancelling shows every item again. A tapped item opens its screen:
// pushed on a phone, in a form sheet with a flip on a tablet. As a split view's delegate it shows the hidden
// category list's button at the left of its bar. Main thread only.
#include <memory>
#include <vector>

#include "ui/controllers/SplitViewControllerDelegate.h"
#include "ui/controllers/ViewController.h"
#include "ui/controls/SearchBarDelegate.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"

namespace lumentra {

namespace ui {
class SearchBar;
class TableView;
} // namespace ui

class BooksManager;
class epubShopCategory;
class epubShopMerchandise;

class epubShopMerchandisesController : public ui::ViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate,
                                       public ui::SearchBarDelegate,
                                       public ui::SplitViewControllerDelegate {
public:
    static constexpr double kSearchBarHeight = 44;
    static constexpr double kRowHeight = 66;

    epubShopMerchandisesController(std::shared_ptr<epubShopCategory> parentCategory, BooksManager& library);
    ~epubShopMerchandisesController() override;

    const std::shared_ptr<epubShopCategory>& parentCategory() const { return m_parentCategory; }
    // The category's items (its own list, not a copy); empty without a category.
    const std::vector<std::shared_ptr<epubShopMerchandise>>& merchandises() const;
    bool searchActive() const { return m_searchActive; }
    // What the rows show: the filtered items while a search is active, else every item.
    const std::vector<std::shared_ptr<epubShopMerchandise>>& shownMerchandises() const;
    // Null until the view is loaded.
    ui::SearchBar* searchBar() const { return m_searchBar.get(); }
    ui::TableView* tableView() const { return m_tableView.get(); }

    // Shows the search bar with every item listed; nothing while a search is active.
    void startSearch();
    // Slide the bar in (taking the keyboard) or out (giving it up), on the clock.
    void showSearchBar();
    void hideSearchBar();
    // Another category's items, any search cancelled.
    void resetDataWithCategory(std::shared_ptr<epubShopCategory> category);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override;

    void searchBarTextDidChange(ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar&) override;
    void searchBarCancelButtonClicked(ui::SearchBar&) override;

    void splitViewControllerWillHideViewController(ui::SplitViewController&, ui::ViewController& master,
        const std::shared_ptr<ui::BarButtonItem>& item, ui::PopoverController& popover) override;
    void splitViewControllerWillShowViewController(
        ui::SplitViewController&, ui::ViewController& master, const std::shared_ptr<ui::BarButtonItem>& item) override;

private:
    void cancelSearch();

    std::shared_ptr<ui::SearchBar> m_searchBar;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<epubShopCategory> m_parentCategory;
    BooksManager& m_library;
    bool m_searchActive = false;
    std::vector<std::shared_ptr<epubShopMerchandise>> m_filteredMerchandises;
};

} // namespace lumentra
