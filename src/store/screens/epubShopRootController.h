#pragma once
// The store as a split view for a tablet: the category list as master and one category's items as detail, each
// in its own navigation controller; the item list is the split view's delegate. Nothing in the application
// makes it; the shelves push the category list alone. Main thread only.
#include <memory>

#include "ui/controllers/SplitViewController.h"

namespace lumentra {

class BooksManager;
class epubShopCategoriesController;
class epubShopCategory;
class epubShopManager;
class epubShopMerchandisesController;

class epubShopRootController : public ui::SplitViewController {
public:
    // The detail shows the first category of the catalog's own order. Neither argument is kept alive.
    static std::shared_ptr<epubShopRootController> create(epubShopManager& catalog, BooksManager& library);

    const std::shared_ptr<epubShopCategoriesController>& categoriesController() const { return m_categoriesController; }
    const std::shared_ptr<epubShopMerchandisesController>& merchandisesController() const
    {
        return m_merchandisesController;
    }
    // Shows another category's items in the detail.
    void setMerchandisesControllerCategory(std::shared_ptr<epubShopCategory> category);

private:
    std::shared_ptr<epubShopCategoriesController> m_categoriesController;
    std::shared_ptr<epubShopMerchandisesController> m_merchandisesController;
};

} // namespace lumentra
