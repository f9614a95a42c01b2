#include "store/catalog/epubShopManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <system_error>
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
#include "system/Digest.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

namespace {

constexpr const char* kDatabaseFileName = ".catalog.sqlite";
constexpr const char* kReplyFileName = ".shop.plist";
constexpr const char* kDatabaseVersionKey = "catalog_database_version";
constexpr const char* kSeedVersionKey = "catalog_seed_version";
// The seed version a database holds once a refresh saved the store's catalog in it.
constexpr const char* kStoreContent = "";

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

// The queries that read the catalog: between them they name every table and column a save writes.
constexpr const char* kSelectCategories = "SELECT id, name, sort_order, thumb_url FROM categories";
constexpr const char* kSelectMerchandises
    = "SELECT id, name, description, link, type, author, purchased, price, thumb_url FROM merchandises";
constexpr const char* kSelectMemberships = "SELECT category_id, merchandise_id FROM categories_merchandises";

enum class DatabaseState { Usable, Locked, Damaged };

// Whether the open database holds the catalog's tables with their columns. A lock held elsewhere hides that, and
// is no sign of damage.
DatabaseState stateOf(SQDatabase& database)
{
    for (const char* query : { kSelectCategories, kSelectMerchandises, kSelectMemberships }) {
        std::shared_ptr<SQResultSet> rows = database.executeQuery(std::string(query) + " LIMIT 1");
        if (!rows) return database.lastErrorIsLock() ? DatabaseState::Locked : DatabaseState::Damaged;
        if (!rows->next() && database.lastErrorIsLock()) return DatabaseState::Locked;
        rows->close();
    }
    return DatabaseState::Usable;
}

void configure(SQDatabase& database, int32_t busyRetries)
{
    database.setCrashOnErrors(true);
    database.setLogsErrors(true);
    database.setBusyRetryTimeout(busyRetries);
    database.setShouldCacheStatements(true);
}

std::shared_ptr<epubShopCategory> allCategory(const std::string& name)
{
    return epubShopCategory::categoryWithId(
        epubShopManager::kAllCategoryId, name, epubShopManager::kAllCategorySortOrder, "");
}

// "all" holds every item, once: a stored or sent "all" may list some already; every category lists its items by
// author, then name.
void finish(epubShopManager::Catalog& catalog)
{
    const std::shared_ptr<epubShopCategory>& all = catalog.categories[epubShopManager::kAllCategoryId];
    std::set<const epubShopMerchandise*> listed;
    for (const auto& merchandise : all->merchandises()) listed.insert(merchandise.get());
    for (const auto& [id, merchandise] : catalog.merchandises)
        if (listed.insert(merchandise.get()).second) all->addMerchandise(merchandise);
    for (const auto& [id, category] : catalog.categories) category->sortMerchandises();
}

// The query that reads at most `bound` rows, and one more to tell that there were more.
std::string boundedQuery(const char* query, size_t bound)
{
    return std::string(query) + " LIMIT " + std::to_string(bound + 1);
}

void warnOfBound(const char* what, size_t bound, const char* where)
{
    fnd::logf(fnd::LogLevel::Warning, "The store catalog's %s lists more than %zu %s; the first %zu are kept", where,
        bound, what, bound);
}

// Reads the three tables into `catalog` (which holds "all" already), at most kMaximumCategories categories and
// kMaximumMerchandises items. A query that fails leaves its part empty; false when a lock held elsewhere kept a
// table from being read.
bool readCatalog(SQDatabase& database, epubShopManager::Catalog& catalog)
{
    auto& categories = catalog.categories;
    auto& merchandises = catalog.merchandises;
    auto ended = [&](std::shared_ptr<SQResultSet>& rows) {
        const bool locked = database.lastErrorIsLock();
        if (rows) rows->close();
        return !locked;
    };
    std::shared_ptr<SQResultSet> rows
        = database.executeQuery(boundedQuery(kSelectCategories, epubShopManager::kMaximumCategories));
    size_t read = 0;
    while (rows && rows->next()) {
        if (++read > epubShopManager::kMaximumCategories) {
            warnOfBound("categories", epubShopManager::kMaximumCategories, "database");
            break;
        }
        std::string id = columnText(*rows, "id");
        categories[id] = epubShopCategory::categoryWithId(
            id, columnText(*rows, "name"), rows->intForColumn("sort_order"), columnText(*rows, "thumb_url"));
    }
    if (!ended(rows)) return false;
    rows = database.executeQuery(boundedQuery(kSelectMerchandises, epubShopManager::kMaximumMerchandises));
    read = 0;
    while (rows && rows->next()) {
        if (++read > epubShopManager::kMaximumMerchandises) {
            warnOfBound("items", epubShopManager::kMaximumMerchandises, "database");
            break;
        }
        std::string id = columnText(*rows, "id");
        merchandises[id]
            = epubShopMerchandise::merchandiseWithId(id, columnText(*rows, "name"), columnText(*rows, "description"),
                columnText(*rows, "link"), columnText(*rows, "author"), rows->boolForColumn("purchased"),
                static_cast<float>(rows->intForColumn("price")), columnText(*rows, "thumb_url"));
    }
    if (!ended(rows)) return false;
    rows = database.executeQuery(kSelectMemberships);
    std::set<std::pair<std::string, std::string>> memberships;
    while (rows && rows->next()) {
        auto category = categories.find(columnText(*rows, "category_id"));
        auto merchandise = merchandises.find(columnText(*rows, "merchandise_id"));
        if (category == categories.end() || merchandise == merchandises.end()) continue;
        // A row repeated lists the item once.
        if (!memberships.emplace(category->first, merchandise->first).second) continue;
        category->second->addMerchandise(merchandise->second);
        merchandise->second->addParentCategory(category->second);
    }
    return ended(rows);
}

// Replaces the database's catalog with `catalog` in one exclusive transaction, rolled back at the first statement
// that fails. True when committed.
bool saveCatalog(
    SQDatabase& database, const epubShopManager::Categories& categories, const epubShopManager::Merchandises& items)
{
    if (!database.beginTransaction()) return false;

    bool saved = database.executeUpdate("DELETE FROM categories") && database.executeUpdate("DELETE FROM merchandises")
        && database.executeUpdate("DELETE FROM categories_merchandises");
    for (auto entry = categories.begin(); saved && entry != categories.end(); ++entry) {
        const epubShopCategory& category = *entry->second;
        if (category.categoryId() == epubShopManager::kAllCategoryId) continue;
        saved = database.executeUpdate(kInsertCategory,
            { fnd::Value(category.categoryId()), fnd::Value(category.name()),
                fnd::Value::integer(category.sortOrder(), fnd::NumberType::SInt32), fnd::Value(category.thumbURL()) });
        for (auto item = category.merchandises().begin(); saved && item != category.merchandises().end(); ++item)
            saved = database.executeUpdate(
                kInsertMembership, { fnd::Value(category.categoryId()), fnd::Value((*item)->merchandiseId()) });
    }
    for (auto entry = items.begin(); saved && entry != items.end(); ++entry) {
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

// The catalog a reply file holds, "all" named `allName`; none when the file is not a property-list dictionary or
// holds no item. Any thread.
std::optional<epubShopManager::Catalog> catalogInReply(const std::string& path, const std::string& allName)
{
    // The reply: at most kMaximumReplyLength (32 MiB), expanding to at most 4,000,000 values (~300 MB), room for
    // a catalog of 100,000 items; past either it is refused like a damaged reply.
    constexpr fnd::PropertyListLimits kReplyLimits { .bytes = epubShopManager::kMaximumReplyLength,
        .values = 4'000'000 };
    std::optional<fnd::Value> reply = fnd::readPropertyListFile(path, nullptr, kReplyLimits);
    if (!reply || !reply->isDictionary()) {
        fnd::log(fnd::LogLevel::Warning, "The store's reply is not a property-list dictionary; the catalog stays");
        return std::nullopt;
    }
    if (fnd::logLevel() <= fnd::LogLevel::Debug)
        fnd::logf(fnd::LogLevel::Debug, "reloadCacheWithFile %s", reply->description().c_str());

    epubShopManager::Catalog catalog;
    auto& categories = catalog.categories;
    categories[epubShopManager::kAllCategoryId] = allCategory(allName);
    size_t categoriesLeft = 0, itemsLeft = 0;
    for (const fnd::Value& record : reply->get("categories").asArray()) {
        const fnd::Value* id = record.find("id");
        if (!id || !id->isString()) continue;
        if (categories.size() > epubShopManager::kMaximumCategories && !categories.count(id->asString())) {
            ++categoriesLeft;
            continue;
        }
        categories[id->asString()] = epubShopCategory::categoryWithId(
            id->asString(), textIn(record, "name"), integerIn(record, "sort_order"), textIn(record, "thumb_url"));
    }
    for (const fnd::Value& record : reply->get("merchandises").asArray()) {
        const fnd::Value* id = record.find("id");
        // An id is one item, as in the database: the first record of an id is the one kept. A later one replacing
        // it would leave the categories that list it with an item the catalog no longer holds.
        if (!id || !id->isString() || catalog.merchandises.count(id->asString())) continue;
        if (catalog.merchandises.size() == epubShopManager::kMaximumMerchandises) {
            ++itemsLeft;
            continue;
        }
        auto item = epubShopMerchandise::merchandiseWithId(id->asString(), textIn(record, "name"),
            textIn(record, "description"), textIn(record, "link"), textIn(record, "author"),
            record.get("purchased").asBool(), static_cast<float>(integerIn(record, "price")),
            textIn(record, "thumb_url"));
        catalog.merchandises[id->asString()] = item;
        std::set<std::string> listedIn;
        for (const fnd::Value& categoryId : record.get("categories").asArray()) {
            if (!categoryId.isString()) continue;
            auto category = categories.find(categoryId.asString());
            if (category == categories.end()) continue;
            // A category named twice lists the item once.
            if (!listedIn.insert(category->first).second) continue;
            category->second->addMerchandise(item);
            item->addParentCategory(category->second);
        }
    }
    if (catalog.merchandises.empty()) {
        fnd::log(fnd::LogLevel::Warning, "The store's reply holds no item; the catalog stays");
        return std::nullopt;
    }
    if (categoriesLeft)
        fnd::logf(fnd::LogLevel::Warning,
            "The store's reply lists %zu categories past the first %zu; they are left out", categoriesLeft,
            epubShopManager::kMaximumCategories);
    if (itemsLeft)
        fnd::logf(fnd::LogLevel::Warning, "The store's reply lists %zu items past the first %zu; they are left out",
            itemsLeft, epubShopManager::kMaximumMerchandises);
    finish(catalog);
    return catalog;
}

// Where the catalog's database lives, and where its seed comes from.
std::string databasePath()
{
    return inCaches(kDatabaseFileName);
}

// Copies the seed to the database's place unless a file is there already; true when the file is the seed's.
bool copySeed(const std::string& seedPath)
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    const std::string path = databasePath();
    if (files.fileExistsAtPath(path) || seedPath.empty()) return false;
    if (files.copyItemAtPath(seedPath, path)) return true;
    fnd::logf(fnd::LogLevel::Warning, "The store catalog's seed could not be copied from %s", seedPath.c_str());
    return false;
}

// Replaces the database, whatever it holds, with the seed.
bool replaceWithSeed(const std::string& seedPath)
{
    fnd::FileManager::defaultManager().removeItemAtPath(databasePath());
    return copySeed(seedPath);
}

// The seed's own version: a digest of its file, so that any change to the seed a bundle ships tells. "" when it
// cannot be read.
std::string versionOfSeed(const std::string& seedPath)
{
    std::optional<fnd::Data> bytes
        = seedPath.empty() ? std::nullopt : fnd::FileManager::defaultManager().contentsAtPath(seedPath);
    if (!bytes) return "";
    const sys::Sha1Digest digest = sys::sha1(bytes->data(), bytes->size());
    static const char* const kHex = "0123456789abcdef";
    std::string version;
    for (uint8_t byte : digest) {
        version += kHex[byte >> 4];
        version += kHex[byte & 15];
    }
    return version;
}

// Records what the database holds: the seed of that version, or (kStoreContent) the store's catalog.
void recordSeedVersion(const std::string& version)
{
    fnd::UserDefaults::standard().setObject(fnd::Value(version), kSeedVersionKey);
}

// The catalog's database opened, replaced by the seed at most kRecoveryAttempts times while it does not open or
// lacks the catalog's tables and columns; none when even the seed fails. A file that another process holds locked
// is kept as it is, whatever it holds: that process's work is not thrown away.
struct OpenedDatabase {
    std::unique_ptr<SQDatabase> database;
    // Locked elsewhere: its content could not be read.
    bool locked = false;
    // The file was replaced by the seed.
    bool reseeded = false;
};

OpenedDatabase openCatalogDatabase(const std::string& seedPath)
{
    OpenedDatabase opened;
    for (int attempt = 0;; ++attempt) {
        auto database = std::make_unique<SQDatabase>(databasePath());
        configure(*database, epubShopManager::kBusyRetries);
        const DatabaseState state = database->open() ? stateOf(*database) : DatabaseState::Damaged;
        if (state != DatabaseState::Damaged) {
            if (state == DatabaseState::Locked)
                fnd::log(fnd::LogLevel::Warning, "The store catalog's database is locked elsewhere; it is left alone");
            opened.locked = state == DatabaseState::Locked;
            opened.database = std::move(database);
            return opened;
        }
        database.reset();
        if (attempt == epubShopManager::kRecoveryAttempts) {
            fnd::log(fnd::LogLevel::Error, "The store catalog's database does not open, even from its seed");
            return opened;
        }
        opened.reseeded = replaceWithSeed(seedPath) || opened.reseeded;
    }
}

// The catalog the database holds, or, while another process holds it locked, the seed's; finished ("all" holds
// every item, each category sorted).
epubShopManager::Catalog readCatalogOrSeed(
    SQDatabase* database, bool locked, const std::string& seedPath, const std::string& allName)
{
    epubShopManager::Catalog catalog;
    catalog.categories[epubShopManager::kAllCategoryId] = allCategory(allName);
    const bool read = database && !locked && readCatalog(*database, catalog);
    if (database && !read) {
        // Locked elsewhere: the seed stands in for it until the next load.
        catalog = {};
        catalog.categories[epubShopManager::kAllCategoryId] = allCategory(allName);
        if (!seedPath.empty() && fnd::FileManager::defaultManager().fileExistsAtPath(seedPath)) {
            SQDatabase seed(seedPath);
            configure(seed, epubShopManager::kBusyRetries);
            if (seed.open()) readCatalog(seed, catalog);
        }
    }
    finish(catalog);
    return catalog;
}

} // namespace

// The reply as it is written, for the length of one refresh: removed with its holder, used or not.
struct epubShopManager::ReplyFile {
    explicit ReplyFile(std::string replyPath)
        : path(std::move(replyPath))
        , file(std::fopen(path.c_str(), "wb"))
    {
    }
    ~ReplyFile()
    {
        close();
        std::remove(path.c_str());
    }
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    // Ends the writing; true when everything was written.
    bool close()
    {
        if (!file) return false;
        const bool written = std::fflush(file) == 0 && !std::ferror(file);
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        return written && closed;
    }

    const std::string path;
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
    // The refresh reports on the run loop of the thread that makes the catalog, and only the main loop is sure to
    // run: it is made there (at once on the main thread; from another, which waits for it). When the program is
    // stopping the main loop no longer runs, and the caller gets a catalog made where it stands.
    epubShopManager* instance = nullptr;
    fnd::RunLoop::main().performAndWait([&] { instance = &made(); }, fnd::Thread::currentStopToken());
    return instance ? *instance : made();
}

fnd::OperationQueue& epubShopManager::sharedThumbLoadQueue()
{
    return CatalogThumbnail::sharedLoadQueue();
}

// What the loading thread brings back: the database it opened, which the main thread uses from then on, and the
// catalog it read.
struct epubShopManager::Loaded {
    std::unique_ptr<SQDatabase> database;
    Catalog catalog;
};

epubShopManager::epubShopManager(Configuration configuration)
    : m_configuration(std::move(configuration))
    , m_owner(std::make_shared<Owner>(Owner { this }))
{
    initImagesFolder();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    const std::optional<std::string> version = defaults.stringForKey(kDatabaseVersionKey);
    m_databaseUID = version.value_or("bundle");
    m_refreshPending = !m_configuration.storeAddress.empty();
    startLoading(version.has_value(), defaults.stringForKey(kSeedVersionKey));
}

epubShopManager::~epubShopManager()
{
    // A load or a reply still under way is dropped when it comes back.
    m_owner->manager = nullptr;
    if (m_connection) m_connection->cancel();
    endRequest();
}

void epubShopManager::removeLeftoverReply()
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    const std::string path = inCaches(kReplyFileName);
    if (files.fileExistsAtPath(path) && files.removeItemAtPath(path))
        fnd::log(fnd::LogLevel::Info, "Removed the store reply an interrupted refresh left");
}

void epubShopManager::startLoading(bool seeded, std::optional<std::string> seedRecord)
{
    // A catalog database of many thousands of rows takes seconds to read: the reading, and any seeding, happen on
    // a thread of their own, and only the finished catalog comes back here.
    auto load = [seedPath = m_configuration.seedPath, seeded, seedRecord = std::move(seedRecord),
                    allName = fnd::localizedString("STRING_ALL_BOOKS")]() {
        const std::string seedVersion = versionOfSeed(seedPath);
        if (!seeded) {
            copySeed(seedPath);
            fnd::UserDefaults::standard().setObject(fnd::Value("bundle"), kDatabaseVersionKey);
            if (!seedVersion.empty()) recordSeedVersion(seedVersion);
        } else if (seedRecord != kStoreContent && seedRecord != seedVersion && !seedVersion.empty()) {
            // Seeded from a seed the bundle no longer ships, and never refreshed: the bundle's own takes its place.
            // The books taken from it are the library's, and stay.
            fnd::log(fnd::LogLevel::Info, "The store catalog's seed changed; the catalog is seeded again");
            if (replaceWithSeed(seedPath)) recordSeedVersion(seedVersion);
        }
        OpenedDatabase opened = openCatalogDatabase(seedPath);
        if (opened.reseeded && !seedVersion.empty()) recordSeedVersion(seedVersion);
        Catalog catalog = readCatalogOrSeed(opened.database.get(), opened.locked, seedPath, allName);
        return Loaded { std::move(opened.database), std::move(catalog) };
    };
    try {
        fnd::Thread::detachNewThread("Catalog load", [owner = m_owner, load] {
            auto loaded = std::make_shared<Loaded>(load());
            fnd::RunLoop::main().perform([owner, loaded] {
                if (owner->manager) owner->manager->didLoad(std::move(*loaded));
            });
        });
    } catch (const std::system_error&) {
        fnd::log(fnd::LogLevel::Warning, "No thread for the store catalog's load; it is read here");
        didLoad(load());
    }
}

void epubShopManager::didLoad(Loaded loaded)
{
    m_database = std::move(loaded.database);
    m_databaseLocked = false;
    m_categories = std::move(loaded.catalog.categories);
    m_merchandises = std::move(loaded.catalog.merchandises);
    m_loaded = true;
    m_refreshPending = false;
    fnd::NotificationCenter::defaultCenter().post(kepubShopManagerLoaded);
    beginUpdate();
}

void epubShopManager::initImagesFolder()
{
    CatalogThumbnail::createFolder();
}

void epubShopManager::copyDatabaseFromBundle()
{
    copySeed(m_configuration.seedPath);
}

void epubShopManager::openDatabase()
{
    m_database.reset();
    OpenedDatabase opened = openCatalogDatabase(m_configuration.seedPath);
    m_database = std::move(opened.database);
    m_databaseLocked = opened.locked;
}

void epubShopManager::emergencyRecovery()
{
    replaceWithSeed(m_configuration.seedPath);
}

void epubShopManager::loadCache()
{
    Catalog catalog = readCatalogOrSeed(
        m_database.get(), m_databaseLocked, m_configuration.seedPath, fnd::localizedString("STRING_ALL_BOOKS"));
    m_databaseLocked = false;
    m_categories = std::move(catalog.categories);
    m_merchandises = std::move(catalog.merchandises);
}

bool epubShopManager::saveCache()
{
    if (!m_database) return false;
    return saveCatalog(*m_database, m_categories, m_merchandises);
}

bool epubShopManager::reloadCacheWithFile(const std::string& path)
{
    std::optional<Catalog> catalog = catalogInReply(path, fnd::localizedString("STRING_ALL_BOOKS"));
    if (!catalog) return false;
    m_categories = std::move(catalog->categories);
    m_merchandises = std::move(catalog->merchandises);
    if (saveCache()) recordSeedVersion(kStoreContent);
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
    m_shopInfoPlist.reset();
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
    std::unique_ptr<ReplyFile> reply = std::move(m_shopInfoPlist);
    const bool written = reply && reply->close();
    if (written && m_replyStatus >= 200 && m_replyStatus <= 299) {
        applyReply(std::move(reply));
        return;
    }
    if (!written)
        fnd::log(fnd::LogLevel::Warning, "The store's reply could not be kept; the catalog stays");
    else
        fnd::logf(fnd::LogLevel::Warning, "The store answered status %d; the catalog stays", m_replyStatus);
    reply.reset();
    finishRefresh();
}

void epubShopManager::applyReply(std::unique_ptr<ReplyFile> reply)
{
    // Reading a reply of tens of thousands of items and saving them takes seconds: that happens on a thread of its
    // own, with a connection of its own, and only the finished catalog comes back here. The reply file goes with
    // the last holder of `file`, before the catalog comes back.
    m_connection.reset();
    m_applying = true;
    std::shared_ptr<ReplyFile> file(std::move(reply));
    std::string databasePath = m_database ? m_database->databasePath() : std::string();
    auto work = [owner = m_owner, file, databasePath, allName = fnd::localizedString("STRING_ALL_BOOKS")](
                    std::stop_token stop) mutable {
        std::optional<Catalog> catalog = catalogInReply(file->path, allName);
        file.reset();
        if (catalog && !databasePath.empty() && !stop.stop_requested()) {
            SQDatabase database(databasePath);
            configure(database, kApplyBusyRetries);
            if (database.open() && saveCatalog(database, catalog->categories, catalog->merchandises))
                recordSeedVersion(kStoreContent);
        }
        auto applied = std::make_shared<std::optional<Catalog>>(std::move(catalog));
        fnd::RunLoop::main().perform([owner, applied] {
            if (owner->manager) owner->manager->didApplyReply(std::move(*applied));
        });
    };
    try {
        fnd::Thread::detachNewThread("Catalog reply", std::move(work));
    } catch (const std::system_error&) {
        fnd::log(fnd::LogLevel::Warning, "No thread for the store's reply; it is applied here");
        reloadCacheWithFile(file->path);
        file.reset();
        m_applying = false;
        finishRefresh();
    }
}

void epubShopManager::didApplyReply(std::optional<Catalog> catalog)
{
    if (catalog) {
        m_categories.swap(catalog->categories);
        m_merchandises.swap(catalog->merchandises);
    }
    m_applying = false;
    finishRefresh();
}

void epubShopManager::finishRefresh()
{
    endRequest();
    fnd::NotificationCenter::defaultCenter().post(kepubShopManagerUpdated);
}

void epubShopManager::didFail()
{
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
