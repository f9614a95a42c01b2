#pragma once
// The store's first screen, which the shelves push: the catalog's categories, "all" first and then by
// descending sort order, each opening its items. The search button opens "all" with its search bar. Each time
// the screen is about to appear it leaves the breadcrumb "Catalog controller" (with the date) for the next
// launch and shows the catalog as it is: while the catalog is still being read, an empty list under a spinning
// indicator. The catalog's arrival or a refresh while it shows reloads it, and so does a category picture that
// arrives meanwhile. Main thread only.
#include <memory>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "ui/controllers/ViewController.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
class TableView;
} // namespace ui

class BooksManager;
class epubShopCategory;
class epubShopManager;
class epubShopMerchandisesController;
class epubShopRootController;

class epubShopCategoriesController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "CategoryRow";

    // Neither is kept alive: both outlive every screen.
    epubShopCategoriesController(epubShopManager& catalog, BooksManager& library);
    ~epubShopCategoriesController() override;

    // The categories as last shown, sorted.
    const std::vector<std::shared_ptr<epubShopCategory>>& categories() const { return m_categories; }
    ui::TableView* tableView() const { return m_tableView.get(); }
    // Spins while the catalog is being read.
    ui::ActivityIndicatorView* waitingIndicator() const { return m_waitingIndicator.get(); }
    // Set by a split view; not kept alive.
    void setRootControllerForIPad(std::weak_ptr<epubShopRootController> root) { m_rootControllerForIPad = root; }

    // Takes the catalog's categories again and reloads the list.
    void refresh();
    // Pushes the items of the first category ("all") with the search bar shown.
    void startSearch();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override;

private:
    // Pushes the items of `category`; null when there is no navigation controller.
    std::shared_ptr<epubShopMerchandisesController> pushCategory(const std::shared_ptr<epubShopCategory>& category);

    epubShopManager& m_catalog;
    BooksManager& m_library;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::ActivityIndicatorView> m_waitingIndicator;
    std::vector<std::shared_ptr<epubShopCategory>> m_categories;
    std::weak_ptr<epubShopRootController> m_rootControllerForIPad;
    fnd::ScopedObserver m_catalogObserver;
    fnd::ScopedObserver m_loadObserver;
    fnd::ScopedObserver m_thumbObserver;
};

} // namespace lumentra
