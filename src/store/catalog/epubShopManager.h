#pragma once
// The store catalog: its categories and items in memory, mirrored in the SQLite database ".catalog.sqlite" of the
// caches folder (seeded from the bundle's "catalog.sqlite"), and refreshed once, after the catalog is first read,
// from "shop.plist" at the root of the store server.
//
// Making the catalog costs the main thread next to nothing: the database is opened (seeded, replaced by the seed
// when damaged) and read on a thread of its own, and the catalog comes back to the main thread whole, announced by
// kepubShopManagerLoaded; until then it is empty and isLoaded() is false. A catalog keeps at most
// kMaximumCategories categories and kMaximumMerchandises items, the first ones its database or a reply lists;
// past that a warning is logged.
//
// The reply is written to ".shop.plist" in the caches folder as it comes, then read, applied and saved in one
// transaction on a thread of its own, and taken into the catalog on the main thread; or not at all: a failed
// transfer, a status other than 2xx, a reply over kMaximumReplyLength, one that is not a property-list
// dictionary, or one without an item leaves the catalog and its database as they were. The reply file is removed
// once used, whatever came of it. Every finished transfer posts kepubShopManagerUpdated once its reply has been
// dealt with.
//
// The user default "catalog_database_version" reads "bundle" once the seed was copied; beside it
// "catalog_seed_version" names the seed the database holds (a digest of the bundle's file), or is empty once a
// refresh saved the store's catalog there. A database seeded from another seed, and never refreshed since, is
// seeded again from the bundle's own; one without that record is taken for such a one.
//
// A database that another process holds locked is not a damaged one: it is left alone (the catalog shows the seed
// until a later run reads it), and the catalog waits for it only briefly. One that does not open, or lacks a
// table or a column the catalog reads, is replaced by the seed.
//
// Main thread only: the catalog is made there (sharedInstance sees to it), its load and refresh report there, and
// the screens read it there. Thumbnails load on CatalogThumbnail::sharedLoadQueue.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "store/catalog/epubShopCategory.h"
#include "store/catalog/epubShopMerchandise.h"

namespace lumentra {

namespace fnd {
class OperationQueue;
class URLConnection;
} // namespace fnd

class SQDatabase;

// A refresh of the catalog ended, applied or not. No object. Main thread.
inline constexpr const char* kepubShopManagerUpdated = "epubShopManagerUpdated";
// The catalog read from its database is in: isLoaded() has become true. No object. Main thread.
inline constexpr const char* kepubShopManagerLoaded = "epubShopManagerLoaded";

class epubShopManager {
public:
    using Categories = std::map<std::string, std::shared_ptr<epubShopCategory>>;
    using Merchandises = std::map<std::string, std::shared_ptr<epubShopMerchandise>>;

    // The id, and the sort order that lists it first, of the category that holds every item. It is never stored.
    static constexpr const char* kAllCategoryId = "all";
    static constexpr int32_t kAllCategorySortOrder = INT32_MAX;
    // A reply longer than this is not applied.
    static constexpr uint64_t kMaximumReplyLength = 32 * 1024 * 1024;
    // The most items and categories ("all" aside) a catalog keeps, from a reply or its database: a store's
    // catalog holds hundreds or thousands of books. Those listed first are kept.
    static constexpr size_t kMaximumMerchandises = 10000;
    static constexpr size_t kMaximumCategories = 1000;
    // How many times a database that will not open, or opens without its tables or columns, is deleted and seeded
    // again.
    static constexpr int kRecoveryAttempts = 2;
    // How many 20-microsecond pauses the main thread's connection waits for a lock held elsewhere before a
    // statement gives up: some tens of milliseconds, as the system stretches each pause.
    static constexpr int32_t kBusyRetries = 500;
    // The same for the connection that saves a reply: a few seconds.
    static constexpr int32_t kApplyBusyRetries = 25000;

    // Where the catalog comes from.
    struct Configuration {
        // The store server ("http://host[:port]"); empty: no refresh.
        std::string storeAddress;
        // The seed database.
        std::string seedPath;
        // Info.plist's "LumentraStoreAddress", overridden by $LUMENTRA_STORE_ADDRESS; the bundle's
        // "catalog.sqlite".
        static Configuration fromBundle();
    };

    // The process's catalog over Configuration::fromBundle(), made on first use on the main thread (a caller on
    // another thread waits for it) and never freed. Any thread.
    static epubShopManager& sharedInstance();
    // CatalogThumbnail::sharedLoadQueue(): at most 3 loads at once.
    static fnd::OperationQueue& sharedThumbLoadQueue();

    // Makes a catalog as the process's own is made: the thumbnail folder here, then on a thread of its own the
    // seed on first use (or in place of another seed), the database and its content; once they are in, the
    // refresh starts. Main thread.
    explicit epubShopManager(Configuration configuration);
    // Cancels a refresh still running; a load still running is dropped when it ends. Main thread.
    ~epubShopManager();
    epubShopManager(const epubShopManager&) = delete;
    epubShopManager& operator=(const epubShopManager&) = delete;

    // Every category by id, the synthetic "all" included, and every item by id.
    const Categories& categories() const { return m_categories; }
    const Merchandises& merchandises() const { return m_merchandises; }
    // The user default "catalog_database_version" as it was at start-up ("bundle" once seeded).
    const std::string& databaseUID() const { return m_databaseUID; }
    // Whether the catalog read from its database is in (kepubShopManagerLoaded). Until then it holds nothing.
    bool isLoaded() const { return m_loaded; }
    // Removes the reply file a refresh left when its process was killed. At launch, before any catalog is made.
    static void removeLeftoverReply();

    // The steps of making and refreshing the catalog, in the order they run; here and now, on the main thread, once
    // the catalog is loaded (a load still under way would replace what they read).
    void initImagesFolder();
    void copyDatabaseFromBundle();
    void openDatabase();
    void emergencyRecovery();
    // Reads the database into the catalog; while the database is locked elsewhere, the seed instead.
    void loadCache();
    // Replaces the database's catalog with the one in memory, in one exclusive transaction rolled back at the
    // first statement that fails (the database then keeps its previous catalog whole). True when committed.
    bool saveCache();
    // Applies a reply file and saves it, here and now; true when applied. Nothing changes when the file is not a
    // dictionary or holds no item. The first record of an item id is the one kept, and a category lists an item
    // once. (A refresh does the same off the main thread.)
    bool reloadCacheWithFile(const std::string& path);
    // Starts the request for the store's "shop.plist"; nothing without a store address or while one runs.
    void beginUpdate();
    // Whether the refresh is still to come or running: waiting for the catalog's load, its request, or the
    // applying of its reply.
    bool isRefreshing() const { return m_refreshPending || m_connection != nullptr || m_applying; }

    // Taking an item is a download (the store screens hand it to the library); nothing to do here.
    void buyMerchandise(const std::shared_ptr<epubShopMerchandise>&) { }

    // A whole catalog: the categories ("all" among them) and the items.
    struct Catalog {
        Categories categories;
        Merchandises merchandises;
    };

private:
    class RefreshDelegate;
    friend class RefreshDelegate;
    struct ReplyFile;
    struct Loaded;
    // Who a reply applied off the main thread goes back to; emptied when the catalog goes. Main thread.
    struct Owner {
        epubShopManager* manager;
    };

    void startLoading(bool seeded, std::optional<std::string> seedRecord);
    void didLoad(Loaded loaded);
    void applyReply(std::unique_ptr<ReplyFile> reply);
    void didApplyReply(std::optional<Catalog> catalog);
    void finishRefresh();
    void didReceiveResponse(int statusCode);
    void didReceiveData(const uint8_t* bytes, size_t size);
    void didFinishLoading();
    void didFail();
    void endRequest();

    Configuration m_configuration;
    std::string m_databaseUID;
    std::unique_ptr<SQDatabase> m_database;
    // The database was locked elsewhere when it was opened: it is read again at the next loadCache.
    bool m_databaseLocked = false;
    Categories m_categories;
    Merchandises m_merchandises;
    std::unique_ptr<ReplyFile> m_shopInfoPlist;
    std::shared_ptr<fnd::URLConnection> m_connection;
    int m_replyStatus = 0;
    bool m_indicatorOn = false;
    bool m_applying = false;
    bool m_loaded = false;
    bool m_refreshPending = false;
    std::shared_ptr<Owner> m_owner;
};

} // namespace lumentra
