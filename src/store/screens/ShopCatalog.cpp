/*
 * Answers the library's questions about the store by passing them to a catalog and a library,
 * either the pair given at construction or the process's own.
 */
#include "store/screens/ShopCatalog.h"

#include "library/service/BooksManager.h"
#include "store/catalog/epubShopManager.h"
#include "store/screens/epubShopCategoriesController.h"

namespace lumentra {

ShopCatalog::ShopCatalog()
{
    // Installed at launch, before the process's catalog is made and its one refresh could write a reply.
    epubShopManager::removeLeftoverReply();
}

ShopCatalog::ShopCatalog(epubShopManager& catalog, BooksManager& library)
    : m_catalog(&catalog)
    , m_library(&library)
{
}

epubShopManager& ShopCatalog::catalog()
{
    // A null member means the process's catalog, looked up on each call, so constructing a
    // ShopCatalog does not itself ask for that instance.
    return m_catalog ? *m_catalog : epubShopManager::sharedInstance();
}

BooksManager& ShopCatalog::library()
{
    return m_library ? *m_library : BooksManager::manager();
}

std::optional<std::string> ShopCatalog::nameOfItem(const std::string& itemId)
{
    const auto& items = catalog().merchandises();
    const auto found = items.find(itemId);
    // An unknown id and an entry holding a null item both give no name.
    if (found == items.end() || !found->second) return std::nullopt;
    return found->second->name();
}

std::shared_ptr<ui::ViewController> ShopCatalog::makeCategoriesController()
{
    return std::make_shared<epubShopCategoriesController>(catalog(), library());
}

} // namespace lumentra
