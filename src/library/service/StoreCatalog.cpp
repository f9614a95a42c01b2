/*
 * Keeps the program's one store catalog behind a mutex, starting with one that names no item.
 */
#include "library/service/StoreCatalog.h"

#include <mutex>

#include "foundation/Bundle.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace {

class EmptyCatalog final : public StoreCatalog {
public:
    std::optional<std::string> nameOfItem(const std::string&) override { return std::nullopt; }
};

std::mutex g_mutex;

std::shared_ptr<StoreCatalog>& installed()
{
    static auto* catalog = new std::shared_ptr<StoreCatalog>(std::make_shared<EmptyCatalog>());
    return *catalog;
}

} // namespace

std::shared_ptr<ui::ViewController> StoreCatalog::makeCategoriesController()
{
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle(fnd::localizedString("STRING_CATALOG"));
    return screen;
}

std::shared_ptr<StoreCatalog> StoreCatalog::shared()
{
    // The copy is made before the lock goes; the mutex guards the pointer, not calls on the
    // catalog.
    std::lock_guard lock(g_mutex);
    return installed();
}

void StoreCatalog::install(std::shared_ptr<StoreCatalog> catalog)
{
    std::lock_guard lock(g_mutex);
    // The replaced catalog may be destroyed here under the lock, so its destructor must not call
    // shared() or install().
    installed() = catalog ? std::move(catalog) : std::make_shared<EmptyCatalog>();
}

} // namespace lumentra
