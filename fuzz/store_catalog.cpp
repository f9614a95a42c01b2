// The store server's "shop.plist" reply comes from outside. The catalog applies it as it does after a refresh: a
// reply that is no dictionary or holds no item leaves the catalog as it was; one that is applied lists every item
// once in "all" and once in each category that lists it, and what is saved to the catalog's database reads back from
// its rows as the same records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzScratch.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "store/catalog/epubShopManager.h"
#include "store/db/SQDatabase.h"

using namespace lumentra;

namespace {

// The tables of the seed the bundle ships, empty.
std::string makeSeed(const std::string& folder)
{
    const std::string path = fnd::appendingPathComponent(folder, "seed.sqlite");
    SQDatabase seed(path);
    if (!seed.open()) std::abort();
    for (const char* sql : {
             "CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT, sort_order INTEGER, thumb_url TEXT)",
             "CREATE TABLE merchandises (id TEXT PRIMARY KEY, name TEXT, description TEXT, link TEXT, type INTEGER, "
             "author TEXT, purchased INTEGER, price INTEGER, thumb_url TEXT)",
             "CREATE TABLE categories_merchandises (category_id TEXT, merchandise_id TEXT)",
         })
        if (!seed.executeUpdate(sql)) std::abort();
    seed.close();
    return path;
}

struct Setup {
    std::string replyPath;
    std::unique_ptr<epubShopManager> manager;
};

Setup& setUp()
{
    static Setup* setup = [] {
        fnd::setLogLevel(fnd::LogLevel::Off);
        fnd::RunLoop::setMainThread();
        const std::string home = fuzz::scratchFolder("store_catalog");
        fnd::AppHome::setRoot(home);
        auto* made = new Setup;
        made->replyPath = fnd::appendingPathComponent(home, "shop.plist");
        // No store address: nothing is fetched.
        made->manager = std::make_unique<epubShopManager>(epubShopManager::Configuration { "", makeSeed(home) });
        // The catalog is read on a thread of its own; every input starts from the catalog once it is in, and no
        // reading thread is left running when the process ends.
        epubShopManager& manager = *made->manager;
        fnd::RunLoop::main().runUntil([&] { return manager.isLoaded(); }, 600);
        if (!manager.isLoaded()) std::abort();
        return made;
    }();
    return *setup;
}

using CategoryRecord = std::tuple<std::string, int32_t, std::string, std::set<std::string>>;
using ItemRecord = std::tuple<std::string, std::string, std::string, std::string, int32_t, bool, int32_t, std::string,
    std::set<std::string>>;

struct Snapshot {
    std::map<std::string, CategoryRecord> categories;
    std::map<std::string, ItemRecord> items;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const epubShopManager& manager)
{
    Snapshot snapshot;
    for (const auto& [id, category] : manager.categories()) {
        if (!category || category->categoryId() != id) std::abort();
        std::set<std::string> listed;
        for (const auto& item : category->merchandises()) listed.insert(item->merchandiseId());
        if (listed.size() != category->merchandises().size()) std::abort();
        // "all" is never stored: the next start makes its own, listing every item.
        if (id == epubShopManager::kAllCategoryId)
            snapshot.categories[id] = { "", 0, "", listed };
        else
            snapshot.categories[id] = { category->name(), category->sortOrder(), category->thumbURL(), listed };
    }
    for (const auto& [id, item] : manager.merchandises()) {
        if (!item || item->merchandiseId() != id) std::abort();
        std::set<std::string> parents;
        for (const auto& category : item->categories())
            if (category->categoryId() != epubShopManager::kAllCategoryId) parents.insert(category->categoryId());
        snapshot.items[id] = { item->name(), item->description(), item->downloadLink(), item->author(), item->type(),
            item->purchased(), item->price(), item->thumbURL(), parents };
    }
    return snapshot;
}

void checkConsistent(const Snapshot& snapshot)
{
    auto all = snapshot.categories.find(epubShopManager::kAllCategoryId);
    if (all == snapshot.categories.end()) std::abort();
    if (std::get<3>(all->second).size() != snapshot.items.size()) std::abort();
    for (const auto& [id, category] : snapshot.categories) {
        for (const std::string& itemId : std::get<3>(category)) {
            auto item = snapshot.items.find(itemId);
            if (item == snapshot.items.end()) std::abort();
            if (id != epubShopManager::kAllCategoryId && !std::get<8>(item->second).count(id)) std::abort();
        }
    }
    for (const auto& [id, item] : snapshot.items)
        for (const std::string& categoryId : std::get<8>(item)) {
            auto category = snapshot.categories.find(categoryId);
            if (category == snapshot.categories.end() || !std::get<3>(category->second).count(id)) std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = setUp();
    epubShopManager& manager = *setup.manager;
    const Snapshot before = snapshotOf(manager);
    if (!fnd::writeFileAtomically(setup.replyPath, data, size)) std::abort();
    if (!manager.reloadCacheWithFile(setup.replyPath)) {
        if (!(snapshotOf(manager) == before)) std::abort();
        return 0;
    }
    const Snapshot applied = snapshotOf(manager);
    if (applied.items.empty()) std::abort();
    checkConsistent(applied);
    // What the database holds now is what the next start reads.
    if (manager.saveCache()) {
        manager.loadCache();
        if (!(snapshotOf(manager) == applied)) std::abort();
    }
    return 0;
}
