#pragma once
// The store catalog: its categories and items in memory, mirrored in the SQLite database ".catalog.sqlite" of the
// caches folder (seeded from the bundle's "catalog.sqlite"), and refreshed once, when the catalog is made, from
// "shop.plist" at the root of the store server. The reply is written to ".shop.plist" in the caches folder as it
// comes, then applied whole and saved in one transaction, or not at all: a failed transfer, a status other than
// 2xx, a reply over kMaximumReplyLength, one that is not a property-list dictionary, or one without an item leaves
// the catalog and its database as they were. Every finished transfer posts kepubShopManagerUpdated.
//
// Main thread only: the catalog is made there (sharedInstance sees to it), its refresh reports there, and the
// screens read it there. Thumbnails load on CatalogThumbnail::sharedLoadQueue.
#include <cstdint>
#include <map>
#include <memory>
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

class epubShopManager {
public:
    using Categories = std::map<std::string, std::shared_ptr<epubShopCategory>>;
    using Merchandises = std::map<std::string, std::shared_ptr<epubShopMerchandise>>;

    // The id, and the sort order that lists it first, of the category that holds every item. It is never stored.
    static constexpr const char* kAllCategoryId = "all";
    static constexpr int32_t kAllCategorySortOrder = INT32_MAX;
    // A reply longer than this is not applied.
    static constexpr uint64_t kMaximumReplyLength = 32 * 1024 * 1024;
    // How many times a database that will not open, or opens without its tables, is deleted and seeded again.
    static constexpr int kRecoveryAttempts = 2;
    // How many 20-microsecond pauses the database waits for a lock held elsewhere before a statement gives up:
    // about two seconds, as the system stretches each pause.
    static constexpr int32_t kBusyRetries = 25000;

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

    // Makes a catalog as the process's own is made: the thumbnail folder, the seed on first use, the database,
    // its content, and the refresh started. Main thread.
    explicit epubShopManager(Configuration configuration);
    // Cancels a refresh still running. Main thread.
    ~epubShopManager();
    epubShopManager(const epubShopManager&) = delete;
    epubShopManager& operator=(const epubShopManager&) = delete;

    // Every category by id, the synthetic "all" included, and every item by id.
    const Categories& categories() const { return m_categories; }
    const Merchandises& merchandises() const { return m_merchandises; }
    // The user default "catalog_database_version" as it was at start-up ("bundle" once seeded).
    const std::string& databaseUID() const { return m_databaseUID; }

    // The steps of making and refreshing the catalog, in the order they run.
    void initImagesFolder();
    void copyDatabaseFromBundle();
    void openDatabase();
    void emergencyRecovery();
    void loadCache();
    // Replaces the database's catalog with the one in memory, in one exclusive transaction rolled back at the
    // first statement that fails (the database then keeps its previous catalog whole). True when committed.
    bool saveCache();
    // Applies a reply file and saves it; true when applied. Nothing changes when the file is not a dictionary or
    // holds no item. The first record of an item id is the one kept, and a category lists an item once.
    bool reloadCacheWithFile(const std::string& path);
    // Starts the request for the store's "shop.plist"; nothing without a store address or while one runs.
    void beginUpdate();
    // Whether the refresh request is still running.
    bool isRefreshing() const { return m_connection != nullptr; }

    // Taking an item is a download (the store screens hand it to the library); nothing to do here.
    void buyMerchandise(const std::shared_ptr<epubShopMerchandise>&) { }

private:
    class RefreshDelegate;
    friend class RefreshDelegate;
    struct ReplyFile;

    void clearCatalog();
    void finishCatalog();
    void didReceiveResponse(int statusCode);
    void didReceiveData(const uint8_t* bytes, size_t size);
    void didFinishLoading();
    void didFail();
    void endRequest();

    Configuration m_configuration;
    std::string m_databaseUID;
    std::unique_ptr<SQDatabase> m_database;
    Categories m_categories;
    Merchandises m_merchandises;
    std::unique_ptr<ReplyFile> m_shopInfoPlist;
    std::shared_ptr<fnd::URLConnection> m_connection;
    int m_replyStatus = 0;
    bool m_indicatorOn = false;
};

} // namespace lumentra
