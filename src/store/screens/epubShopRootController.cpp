/*
 * Builds the tablet store's category list and item list around the same library, hands both to the
 * split view, and passes a later choice of category on to the item list.
 */
#include "store/screens/epubShopRootController.h"

#include "store/catalog/epubShopManager.h"
#include "store/screens/epubShopCategoriesController.h"
#include "store/screens/epubShopMerchandisesController.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra {

std::shared_ptr<epubShopRootController> epubShopRootController::create(epubShopManager& catalog, BooksManager& library)
{
    auto root = std::make_shared<epubShopRootController>();
    root->m_categoriesController = std::make_shared<epubShopCategoriesController>(catalog, library);
    root->m_categoriesController->setRootControllerForIPad(root);
    const auto& categories = catalog.categories();
    // The catalog is tested for emptiness first because begin() of an empty one must not be
    // dereferenced; the detail then has no category and lists no items.
    root->m_merchandisesController = std::make_shared<epubShopMerchandisesController>(
        categories.empty() ? nullptr : categories.begin()->second, library);
    root->setDelegate(root->m_merchandisesController);
    root->setViewControllers({ std::make_shared<ui::NavigationController>(root->m_categoriesController),
        std::make_shared<ui::NavigationController>(root->m_merchandisesController) });
    return root;
}

void epubShopRootController::setMerchandisesControllerCategory(std::shared_ptr<epubShopCategory> category)
{
    m_merchandisesController->resetDataWithCategory(std::move(category));
}

} // namespace lumentra
