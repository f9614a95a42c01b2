#pragma once
// What the library asks of the store: the name of the store item with an id, to name a download that failed,
// and its category screen. The store installs its catalog when it starts; until then, and in a program without a store,
// no item has a name.
#include <memory>
#include <optional>
#include <string>

namespace lumentra {

namespace ui {
class ViewController;
}

class StoreCatalog {
public:
    virtual ~StoreCatalog() = default;

    // The name of the item with that id; none when the catalog holds no such item. Main thread.
    virtual std::optional<std::string> nameOfItem(const std::string& itemId) = 0;

    // The store's category list, a new screen each time, which the shelves push for their catalog button. Here:
    // an empty screen titled with the localized "STRING_CATALOG". Main thread.
    virtual std::shared_ptr<ui::ViewController> makeCategoriesController();

    // The catalog the library asks; never null. Any thread.
    static std::shared_ptr<StoreCatalog> shared();
    // Installs the store's catalog; null puts back the one that knows no item. Any thread.
    static void install(std::shared_ptr<StoreCatalog> catalog);
};

} // namespace lumentra
