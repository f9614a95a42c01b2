#pragma once
// What the library asks of the store's catalog: the name of the store item with an id, to name a download that
// failed. The store installs its catalog when it starts; until then, and in a program without a store, no item
// has a name.
#include <memory>
#include <optional>
#include <string>

namespace lumentra {

class StoreCatalog {
public:
    virtual ~StoreCatalog() = default;

    // The name of the item with that id; none when the catalog holds no such item. Main thread.
    virtual std::optional<std::string> nameOfItem(const std::string& itemId) = 0;

    // The catalog the library asks; never null. Any thread.
    static std::shared_ptr<StoreCatalog> shared();
    // Installs the store's catalog; null puts back the one that knows no item. Any thread.
    static void setShared(std::shared_ptr<StoreCatalog> catalog);
};

} // namespace lumentra
