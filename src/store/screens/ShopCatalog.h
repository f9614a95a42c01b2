#pragma once
// The store as the library sees it (StoreCatalog): the names of the catalog's items, for a failed download, and the
// category list that the shelves push. The application installs it at launch; the catalog itself is made where it
// is first asked for. Main thread.
#include "library/service/StoreCatalog.h"

namespace lumentra {

class BooksManager;
class epubShopManager;

class ShopCatalog final : public StoreCatalog {
public:
    // Over the process's catalog and library; removes the reply a killed refresh left.
    ShopCatalog();
    // Over a catalog and a library of the caller's, which outlive this.
    ShopCatalog(epubShopManager& catalog, BooksManager& library);

    std::optional<std::string> nameOfItem(const std::string& itemId) override;
    std::shared_ptr<ui::ViewController> makeCategoriesController() override;

private:
    epubShopManager& catalog();
    BooksManager& library();

    epubShopManager* m_catalog = nullptr;
    BooksManager* m_library = nullptr;
};

} // namespace lumentra
