#include "store/catalog/epubShopManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <utility>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "store/db/SQDatabase.h"
#include "store/db/SQResultSet.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

namespace {

constexpr const char* kDatabaseFileName = ".catalog.sqlite";
constexpr const char* kReplyFileName = ".shop.plist";
constexpr const char* kDatabaseVersionKey = "catalog_database_version";
constexpr const char* kTables[] = { "categories", "merchandises", "categories_merchandises" };

constexpr const char* kInsertCategory = "insert into categories (id, name, sort_order, thumb_url) values (?, ?, ?, ?)";
constexpr const char* kInsertMembership
    = "insert into categories_merchandises (category_id, merchandise_id) values (?, ?)";
constexpr const char* kInsertMerchandise = "insert into merchandises (id, name, description, link, type, author, "
                                           "purchased, price, thumb_url) values (?, ?, ?, ?, ?, ?, ?, ?, ?)";

std::string inCaches(const char* name)
{
    return fnd::appendingPathComponent(fnd::AppHome::cachesPath(), name);
}

int32_t clampedToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Numbers in a reply may come as numbers, booleans or numeric strings.
int32_t integerIn(const fnd::Value& record, const char* key)
{
    return clampedToInt32(record.get(key).asInt());
}

std::string textIn(const fnd::Value& record, const char* key)
{
    return record.get(key).asString();
}

std::string columnText(SQResultSet& row, const char* column)
{
    return row.stringForColumn(column).value_or("");
}

bool hasCatalogTables(SQDatabase& database)
{
    for (const char* table : kTables)
        if (!database.tableExists(table)) return false;
    return true;
}

} // namespace

// The reply as it is written, for the length of one refresh.
struct epubShopManager::ReplyFile {
    explicit ReplyFile(const std::string& path)
        : file(std::fopen(path.c_str(), "wb"))
    {
    }
    ~ReplyFile()
    {
        if (file) std::fclose(file);
    }
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    std::FILE* file;
};

// The refresh request's callbacks, on the main run loop. The catalog cancels the request before it goes away, and
// no callback comes after that.
class epubShopManager::RefreshDelegate final : public fnd::URLConnectionDelegate {
public:
    explicit RefreshDelegate(epubShopManager& manager)
        : m_manager(manager)
    {
    }
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override
    {
        m_manager.didReceiveResponse(response.statusCode());
    }
    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override
    {
        m_manager.didReceiveData(data.data(), data.size());
    }
    void didFinishLoading(fnd::URLConnection&) override { m_manager.didFinishLoading(); }
    void didFailWithError(fnd::URLConnection&, const fnd::Error&) override { m_manager.didFail(); }

private:
    epubShopManager& m_manager;
};

epubShopManager::Configuration epubShopManager::Configuration::fromBundle()
{
    const fnd::Bundle& bundle = fnd::Bundle::main();
    return { bundle.configurationString("LumentraStoreAddress", "LUMENTRA_STORE_ADDRESS"),
        bundle.pathForResource("catalog", "sqlite") };
}

epubShopManager& epubShopManager::sharedInstance()
{
    auto made = []() -> epubShopManager& {
        static epubShopManager* instance = new epubShopManager(Configuration::fromBundle());
        return *instance;
    };
    if (fnd::RunLoop::isMainThread()) return made();
    // The refresh reports on the run loop of the thread that makes the catalog, and only the main loop is sure to
    // run. When the program is stopping it no longer does, and the caller gets a catalog made where it stands.
    epubShopManager* instance = nullptr;
    fnd::RunLoop::main().performAndWait([&] { instance = &made(); }, fnd::Thread::currentStopToken());
    return instance ? *instance : made();
}

fnd::OperationQueue& epubShopManager::sharedThumbLoadQueue()
{
    return CatalogThumbnail::sharedLoadQueue();
}

epubShopManager::epubShopManager(Configuration configuration)
    : m_configuration(std::move(configuration))
{
    initImagesFolder();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    if (std::optional<std::string> version = defaults.stringForKey(kDatabaseVersionKey)) {
        m_databaseUID = *version;
    } else {
        copyDatabaseFromBundle();
        m_databaseUID = "bundle";
        defaults.setObject(fnd::Value(m_databaseUID), kDatabaseVersionKey);
    }
    openDatabase();
    loadCache();
    beginUpdate();
}

epubShopManager::~epubShopManager()
{
    if (m_connection) m_connection->cancel();
    endRequest();
}

void epubShopManager::initImagesFolder()
{
    CatalogThumbnail::createFolder();
}

void epubShopManager::copyDatabaseFromBundle()
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    const std::string path = inCaches(kDatabaseFileName);
    if (files.fileExistsAtPath(path) || m_configuration.seedPath.empty()) return;
    if (!files.copyItemAtPath(m_configuration.seedPath, path))
        fnd::logf(fnd::LogLevel::Warning, "The store catalog's seed could not be copied from %s",
            m_configuration.seedPath.c_str());
}

void epubShopManager::openDatabase()
{
    // A file that does not open, or that opens without the catalog's tables (deleted behind the catalog's back,
    // so that opening made an empty one), is replaced by the seed; a seed that fails as well leaves the catalog
    // without a database, holding "all" alone.
    for (int attempt = 0;; ++attempt) {
        auto database = std::make_unique<SQDatabase>(inCaches(kDatabaseFileName));
        database->setCrashOnErrors(true);
        database->setLogsErrors(true);
        database->setBusyRetryTimeout(kBusyRetries);
        database->setShouldCacheStatements(true);
        if (database->open() && hasCatalogTables(*database)) {
            m_database = std::move(database);
            return;
        }
        database.reset();
        if (attempt == kRecoveryAttempts) {
            fnd::log(fnd::LogLevel::Error, "The store catalog's database does not open, even from its seed");
            m_database.reset();
            return;
        }
        emergencyRecovery();
    }
}

void epubShopManager::emergencyRecovery()
{
    fnd::FileManager::defaultManager().removeItemAtPath(inCaches(kDatabaseFileName));
    copyDatabaseFromBundle();
}

void epubShopManager::clearCatalog()
{
    m_categories.clear();
    m_merchandises.clear();
    m_categories[kAllCategoryId] = epubShopCategory::categoryWithId(
        kAllCategoryId, fnd::localizedString("STRING_ALL_BOOKS"), kAllCategorySortOrder, "");
}

void epubShopManager::finishCatalog()
{
    // A stored or sent "all" may list some items already; each is listed once.
    const std::shared_ptr<epubShopCategory>& all = m_categories[kAllCategoryId];
    std::set<const epubShopMerchandise*> listed;
    for (const auto& merchandise : all->merchandises()) listed.insert(merchandise.get());
    for (const auto& [id, merchandise] : m_merchandises)
        if (listed.insert(merchandise.get()).second) all->addMerchandise(merchandise);
    for (const auto& [id, category] : m_categories) category->sortMerchandises();
}

void epubShopManager::loadCache()
{
    clearCatalog();
    if (m_database) {
        SQDatabase& database = *m_database;
        if (auto rows = database.executeQuery("SELECT id, name, sort_order, thumb_url FROM categories")) {
            while (rows->next()) {
                std::string id = columnText(*rows, "id");
                m_categories[id] = epubShopCategory::categoryWithId(
                    id, columnText(*rows, "name"), rows->intForColumn("sort_order"), columnText(*rows, "thumb_url"));
            }
            rows->close();
        }
        if (auto rows = database.executeQuery("SELECT id, name, description, link, type, author, purchased, price, "
                                              "thumb_url FROM merchandises")) {
            while (rows->next()) {
                std::string id = columnText(*rows, "id");
                m_merchandises[id] = epubShopMerchandise::merchandiseWithId(id, columnText(*rows, "name"),
                    columnText(*rows, "description"), columnText(*rows, "link"), columnText(*rows, "author"),
                    rows->boolForColumn("purchased"), static_cast<float>(rows->intForColumn("price")),
                    columnText(*rows, "thumb_url"));
            }
            rows->close();
        }
        if (auto rows = database.executeQuery("SELECT category_id, merchandise_id FROM categories_merchandises")) {
            std::set<std::pair<std::string, std::string>> memberships;
            while (rows->next()) {
                auto category = m_categories.find(columnText(*rows, "category_id"));
                auto merchandise = m_merchandises.find(columnText(*rows, "merchandise_id"));
                if (category == m_categories.end() || merchandise == m_merchandises.end()) continue;
                // A row repeated lists the item once.
                if (!memberships.emplace(category->first, merchandise->first).second) continue;
                category->second->addMerchandise(merchandise->second);
                merchandise->second->addParentCategory(category->second);
            }
            rows->close();
        }
    }
    finishCatalog();
}

bool epubShopManager::saveCache()
{
    if (!m_database) return false;
    SQDatabase& database = *m_database;
    if (!database.beginTransaction()) return false;

    bool saved = database.executeUpdate("DELETE FROM categories") && database.executeUpdate("DELETE FROM merchandises")
        && database.executeUpdate("DELETE FROM categories_merchandises");
    for (auto entry = m_categories.begin(); saved && entry != m_categories.end(); ++entry) {
        const epubShopCategory& category = *entry->second;
        if (category.categoryId() == kAllCategoryId) continue;
        saved = database.executeUpdate(kInsertCategory,
            { fnd::Value(category.categoryId()), fnd::Value(category.name()),
                fnd::Value::integer(category.sortOrder(), fnd::NumberType::SInt32), fnd::Value(category.thumbURL()) });
        for (auto item = category.merchandises().begin(); saved && item != category.merchandises().end(); ++item)
            saved = database.executeUpdate(
                kInsertMembership, { fnd::Value(category.categoryId()), fnd::Value((*item)->merchandiseId()) });
    }
    for (auto entry = m_merchandises.begin(); saved && entry != m_merchandises.end(); ++entry) {
        const epubShopMerchandise& item = *entry->second;
        saved = database.executeUpdate(kInsertMerchandise,
            { fnd::Value(item.merchandiseId()), fnd::Value(item.name()), fnd::Value(item.description()),
                fnd::Value(item.downloadLink()), fnd::Value::integer(item.type(), fnd::NumberType::SInt32),
                fnd::Value(item.author()), fnd::Value::boolean(item.purchased()),
                fnd::Value::integer(item.price(), fnd::NumberType::SInt32), fnd::Value(item.thumbURL()) });
    }
    if (saved && database.commit()) return true;
    // What was deleted and half written goes back: the database keeps the catalog it had, whole.
    database.rollback();
    fnd::log(fnd::LogLevel::Warning, "The store catalog was not saved; its database keeps the previous catalog");
    return false;
}

bool epubShopManager::reloadCacheWithFile(const std::string& path)
{
    std::optional<fnd::Value> reply = fnd::readPropertyListFile(path);
    if (!reply || !reply->isDictionary()) {
        fnd::log(fnd::LogLevel::Warning, "The store's reply is not a property-list dictionary; the catalog stays");
        return false;
    }
    if (fnd::logLevel() <= fnd::LogLevel::Debug)
        fnd::logf(fnd::LogLevel::Debug, "reloadCacheWithFile %s", reply->description().c_str());

    // Built aside, so that a reply without an item leaves the catalog as it was.
    Categories categories;
    Merchandises merchandises;
    categories.swap(m_categories);
    merchandises.swap(m_merchandises);
    clearCatalog();
    for (const fnd::Value& record : reply->get("categories").asArray()) {
        const fnd::Value* id = record.find("id");
        if (!id || !id->isString()) continue;
        m_categories[id->asString()] = epubShopCategory::categoryWithId(
            id->asString(), textIn(record, "name"), integerIn(record, "sort_order"), textIn(record, "thumb_url"));
    }
    for (const fnd::Value& record : reply->get("merchandises").asArray()) {
        const fnd::Value* id = record.find("id");
        // An id is one item, as in the database: the first record of an id is the one kept. A later one replacing
        // it would leave the categories that list it with an item the catalog no longer holds.
        if (!id || !id->isString() || m_merchandises.count(id->asString())) continue;
        auto item = epubShopMerchandise::merchandiseWithId(id->asString(), textIn(record, "name"),
            textIn(record, "description"), textIn(record, "link"), textIn(record, "author"),
            record.get("purchased").asBool(), static_cast<float>(integerIn(record, "price")),
            textIn(record, "thumb_url"));
        m_merchandises[id->asString()] = item;
        std::set<std::string> listedIn;
        for (const fnd::Value& categoryId : record.get("categories").asArray()) {
            auto category = m_categories.find(categoryId.asString());
            if (!categoryId.isString() || category == m_categories.end()) continue;
            // A category named twice lists the item once.
            if (!listedIn.insert(category->first).second) continue;
            category->second->addMerchandise(item);
            item->addParentCategory(category->second);
        }
    }
    if (m_merchandises.empty()) {
        fnd::log(fnd::LogLevel::Warning, "The store's reply holds no item; the catalog stays");
        m_categories.swap(categories);
        m_merchandises.swap(merchandises);
        return false;
    }
    finishCatalog();
    saveCache();
    return true;
}

void epubShopManager::beginUpdate()
{
    std::string address = m_configuration.storeAddress;
    if (address.empty() || m_connection) return;
    if (address.find("://") == std::string::npos) address = "http://" + address;
    while (address.back() == '/') address.pop_back();
    fnd::URLRequest request(address + "/shop.plist");
    request.setMaximumBodyLength(kMaximumReplyLength);
    m_connection = fnd::URLConnection::connectionWithRequest(request, std::make_shared<RefreshDelegate>(*this));
}

void epubShopManager::didReceiveResponse(int statusCode)
{
    // A response may come again (a multipart reply); the file starts over, the indicator counts this request once.
    m_replyStatus = statusCode;
    m_shopInfoPlist = std::make_unique<ReplyFile>(inCaches(kReplyFileName));
    if (!m_shopInfoPlist->file) fnd::log(fnd::LogLevel::Warning, "The store's reply file cannot be written");
    if (!m_indicatorOn) NetworkIndicator::setEnabled(true);
    m_indicatorOn = true;
}

void epubShopManager::didReceiveData(const uint8_t* bytes, size_t size)
{
    if (m_shopInfoPlist && m_shopInfoPlist->file) std::fwrite(bytes, 1, size, m_shopInfoPlist->file);
}

void epubShopManager::didFinishLoading()
{
    const bool written = m_shopInfoPlist && m_shopInfoPlist->file && std::fflush(m_shopInfoPlist->file) == 0
        && !std::ferror(m_shopInfoPlist->file);
    m_shopInfoPlist.reset();
    if (!written) {
        fnd::log(fnd::LogLevel::Warning, "The store's reply could not be kept; the catalog stays");
    } else if (m_replyStatus < 200 || m_replyStatus > 299) {
        fnd::logf(fnd::LogLevel::Warning, "The store answered status %d; the catalog stays", m_replyStatus);
    } else {
        reloadCacheWithFile(inCaches(kReplyFileName));
    }
    endRequest();
    fnd::NotificationCenter::defaultCenter().post(kepubShopManagerUpdated);
}

void epubShopManager::didFail()
{
    m_shopInfoPlist.reset();
    endRequest();
}

void epubShopManager::endRequest()
{
    m_shopInfoPlist.reset();
    m_connection.reset();
    if (m_indicatorOn) NetworkIndicator::setEnabled(false);
    m_indicatorOn = false;
}

} // namespace lumentra
