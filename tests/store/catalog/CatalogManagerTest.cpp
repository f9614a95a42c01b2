#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "store/catalog/epubShopManager.h"
#include "store/db/DatabaseTestSupport.h"
#include "store/db/SQDatabase.h"
#include "support/AppHomeTest.h"
#include "util/net/NetworkIndicator.h"

using namespace lumentra;
using test::shellQuote;

namespace {

// A reply with every case a record can bring: quotes in a name, numbers as strings, an item in an unknown category
// and one in none, absent texts, and records without a string id.
const char* const kReply = R"({
  "categories": [
    {"id": "fiction", "name": "Fiction \"quoted\" and 'single'", "sort_order": 5, "thumb_url": "http://127.0.0.1:9/c.png"},
    {"id": "poetry", "name": "Poetry", "sort_order": "7"},
    {"name": "No id"},
    {"id": 12, "name": "Numbered"}
  ],
  "merchandises": [
    {"id": "b1", "name": "Waves", "description": "d1", "link": "http://127.0.0.1:9/b1.epub", "author": "Woolf",
     "thumb_url": "http://127.0.0.1:9/b1.png", "purchased": true, "price": 3, "categories": ["fiction", "poetry"]},
    {"id": "b2", "name": "Lost", "author": "Nobody", "price": 0, "purchased": false, "categories": ["nowhere"]},
    {"id": "b3", "name": "Bare"},
    {"id": "b4", "name": "Sonnets", "author": "Shakespeare", "price": "9", "purchased": "1", "categories": ["poetry"]},
    {"name": "No id", "categories": ["fiction"]},
    {"id": 7, "name": "Numbered"}
  ]
})";

// The three tables as the sqlite3 shell reads them, each row as SQL literals, in a fixed order.
std::string tablesOf(const std::string& database)
{
    std::string out;
    const std::string query = "SELECT * FROM categories ORDER BY id; SELECT '--';"
                              "SELECT * FROM merchandises ORDER BY id; SELECT '--';"
                              "SELECT * FROM categories_merchandises ORDER BY category_id, merchandise_id;";
    EXPECT_EQ(test::run("sqlite3 -readonly -quote " + shellQuote(database) + " " + shellQuote(query), &out), 0);
    return out;
}

void runSql(const std::string& database, const std::string& sql)
{
    ASSERT_EQ(test::run("sqlite3 " + shellQuote(database) + " " + shellQuote(sql)), 0) << sql;
}

// The count the sqlite3 shell reads for `query`, or -1 when it cannot read it.
int countOf(const std::string& database, const std::string& query)
{
    std::string out;
    if (test::run("sqlite3 -readonly " + shellQuote(database) + " " + shellQuote(query) + " 2>/dev/null", &out) != 0)
        return -1;
    return std::atoi(out.c_str());
}

// The sqlite3 shell, holding a lock on a database from its start until its end: `begin` opens the transaction
// that takes it (BEGIN EXCLUSIVE keeps readers out, BEGIN IMMEDIATE only other writers). Whether it holds it yet
// is asked of another shell without pumping the main loop, so that nothing queued there runs meanwhile.
class ShellLock {
public:
    ShellLock(const std::string& database, const char* begin)
        : m_shell(popen(("sqlite3 " + shellQuote(database) + " >/dev/null 2>&1").c_str(), "w"))
    {
        if (!m_shell) return;
        std::fprintf(m_shell, ".timeout 30000\n%s\nINSERT INTO categories_merchandises VALUES ('x', 'y');\n", begin);
        std::fflush(m_shell);
        const std::string probe = "sqlite3 " + shellQuote(database) + " 'BEGIN IMMEDIATE; ROLLBACK;' >/dev/null 2>&1";
        for (int tries = 0; tries < 3000 && !m_held; ++tries) {
            m_held = test::run(probe) != 0;
            if (!m_held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ShellLock() { release(); }
    ShellLock(const ShellLock&) = delete;
    ShellLock& operator=(const ShellLock&) = delete;

    bool held() const { return m_held; }
    // Ends the shell, whose open transaction rolls back, and with it the lock.
    void release()
    {
        if (m_shell) pclose(m_shell);
        m_shell = nullptr;
    }

private:
    FILE* m_shell;
    bool m_held = false;
};

// Where the database's busy pauses happened while it is alive: on the main thread or on another.
class BusyPauses {
public:
    BusyPauses()
    {
        SQDatabase::setBusyRetryObserverForTesting(
            [this] { ++(fnd::RunLoop::isMainThread() ? m_onMain : m_elsewhere); });
    }
    ~BusyPauses() { SQDatabase::setBusyRetryObserverForTesting({}); }
    BusyPauses(const BusyPauses&) = delete;
    BusyPauses& operator=(const BusyPauses&) = delete;

    int onMain() const { return m_onMain; }
    int elsewhere() const { return m_elsewhere; }

private:
    std::atomic<int> m_onMain = 0;
    std::atomic<int> m_elsewhere = 0;
};

std::vector<std::string> keysOf(const epubShopManager::Categories& categories)
{
    std::vector<std::string> keys;
    for (const auto& [id, category] : categories) keys.push_back(id);
    return keys;
}

std::vector<std::string> idsOf(const std::vector<std::shared_ptr<epubShopMerchandise>>& items)
{
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item->merchandiseId());
    return ids;
}

// Counts the catalog's update notifications, or another of its notifications.
class UpdateCount {
public:
    explicit UpdateCount(const char* name = kepubShopManagerUpdated)
        : m_observer(fnd::NotificationCenter::defaultCenter(),
            fnd::NotificationCenter::defaultCenter().addObserver(name, [this](const fnd::Notification&) { ++m_count; }))
    {
    }
    int count() const { return m_count; }

private:
    std::atomic<int> m_count = 0;
    fnd::ScopedObserver m_observer;
};

class CatalogManager : public test::AppHomeTest {
protected:
    std::string seed() const { return test::bundleDir() + "/catalog.sqlite"; }
    std::string database() const { return caches() + "/.catalog.sqlite"; }
    std::string replyFile() const { return caches() + "/.shop.plist"; }

    std::string seedRecord() const
    {
        return fnd::UserDefaults::standard().stringForKey("catalog_seed_version").value_or("(none)");
    }

    // A catalog over the store at `address` and the seed (the bundle's unless given), read from its database.
    std::unique_ptr<epubShopManager> make(const std::string& address, const std::string& seedPath = "")
    {
        std::unique_ptr<epubShopManager> manager = startMaking(address, seedPath);
        EXPECT_EQ(
            fnd::RunLoop::main().runUntil([&] { return manager->isLoaded(); }, 120), fnd::RunLoopResult::Finished);
        return manager;
    }
    // The same, answered as soon as it is made, its database still being read.
    std::unique_ptr<epubShopManager> startMaking(const std::string& address, const std::string& seedPath = "")
    {
        return std::make_unique<epubShopManager>(
            epubShopManager::Configuration { address, seedPath.empty() ? seed() : seedPath });
    }

    void post(const std::string& pathAndQuery, const std::string& body)
    {
        fnd::URLRequest request(m_peer.url(pathAndQuery));
        request.setHTTPMethod("POST");
        request.setHTTPBody(fnd::Data(body.begin(), body.end()));
        fnd::HTTPURLResponse response;
        ASSERT_TRUE(fnd::URLConnection::sendSynchronousRequest(request, &response, nullptr));
        ASSERT_EQ(response.statusCode(), 200);
    }

    static bool refreshEnds(const epubShopManager& manager)
    {
        return fnd::RunLoop::main().runUntil([&] { return !manager.isRefreshing(); }, 120)
            == fnd::RunLoopResult::Finished;
    }

    test::HttpPeer m_peer { "store_peer.py" };
};

class CatalogRefresh : public CatalogManager, public ::testing::WithParamInterface<const char*> { };

TEST_P(CatalogRefresh, AppliesTheStoresReplyInMemoryAndInTheDatabase)
{
    post(std::string("/catalog?format=") + GetParam(), kReply);
    UpdateCount updates;
    auto manager = make(m_peer.url(""));
    ASSERT_TRUE(manager->isRefreshing());
    ASSERT_TRUE(refreshEnds(*manager));
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(NetworkIndicator::count(), 0);
    EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(replyFile()));
    EXPECT_EQ(seedRecord(), "") << "the database holds the store's catalog, no seed";

    const auto& categories = manager->categories();
    ASSERT_EQ(keysOf(categories), (std::vector<std::string> { "all", "fiction", "poetry" }));
    EXPECT_EQ(categories.at("fiction")->name(), "Fiction \"quoted\" and 'single'");
    EXPECT_EQ(categories.at("poetry")->sortOrder(), 7);
    EXPECT_EQ(categories.at("all")->sortOrder(), INT32_MAX);
    EXPECT_EQ(idsOf(categories.at("all")->merchandises()), (std::vector<std::string> { "b3", "b2", "b4", "b1" }));
    EXPECT_EQ(idsOf(categories.at("fiction")->merchandises()), (std::vector<std::string> { "b1" }));
    EXPECT_EQ(idsOf(categories.at("poetry")->merchandises()), (std::vector<std::string> { "b4", "b1" }));
    const auto& items = manager->merchandises();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.at("b1")->categories().size(), 2u);
    EXPECT_TRUE(items.at("b2")->categories().empty());
    EXPECT_TRUE(items.at("b3")->categories().empty());
    EXPECT_EQ(items.at("b4")->price(), 9);
    EXPECT_TRUE(items.at("b4")->purchased());

    EXPECT_EQ(tablesOf(database()),
        "'fiction','Fiction \"quoted\" and ''single''',5,'http://127.0.0.1:9/c.png'\n"
        "'poetry','Poetry',7,''\n"
        "'--'\n"
        "'b1','Waves','d1','http://127.0.0.1:9/b1.epub',0,'Woolf',1,3,'http://127.0.0.1:9/b1.png'\n"
        "'b2','Lost','','',0,'Nobody',0,0,''\n"
        "'b3','Bare','','',0,'',0,0,''\n"
        "'b4','Sonnets','','',0,'Shakespeare',1,9,''\n"
        "'--'\n"
        "'fiction','b1'\n"
        "'poetry','b1'\n"
        "'poetry','b4'\n");

    // The next catalog made over this database reads the same catalog back.
    auto reread = make("");
    EXPECT_EQ(keysOf(reread->categories()), keysOf(categories));
    EXPECT_EQ(reread->categories().at("fiction")->name(), "Fiction \"quoted\" and 'single'");
    EXPECT_EQ(idsOf(reread->categories().at("poetry")->merchandises()), (std::vector<std::string> { "b4", "b1" }));
}

INSTANTIATE_TEST_SUITE_P(PlistForms, CatalogRefresh, ::testing::Values("xml", "binary"));

TEST_F(CatalogManager, ARefreshThatBringsNoCatalogChangesNothing)
{
    struct Row {
        const char* what;
        std::string path;
        std::string body;
        bool posts; // a transfer that completes posts; one that fails does not
    };
    const std::string page = "<html><body>Internal error</body></html>";
    const Row rows[] = {
        { "a server error page", "/reply?path=/shop.plist&status=500&type=text/html", page, true },
        { "a missing file", "/reply?path=/shop.plist&status=404", "not here", true },
        { "a whole catalog with an error status", "/catalog?format=xml&status=503", kReply, true },
        { "an empty dictionary", "/catalog?format=xml", "{}", true },
        { "categories and no item", "/catalog?format=binary",
            R"({"categories": [{"id": "x", "name": "X"}], "merchandises": []})", true },
        { "items without a string id", "/catalog?format=xml", R"({"merchandises": [{"name": "n"}, {"id": 3}]})", true },
        { "an array", "/catalog?format=xml", R"([{"id": "b1"}])", true },
        { "a reply cut short", "/catalog?format=xml&cut=200", kReply, false },
        { "a reply past the size bound", "/catalog?format=binary&pad=" + std::to_string(33 * 1024 * 1024), kReply,
            false },
    };
    make("").reset(); // seeds the database
    const std::string seeded = tablesOf(database());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        post(row.path, row.body);
        UpdateCount updates;
        auto manager = make(m_peer.url(""));
        const auto before = keysOf(manager->categories());
        const size_t items = manager->merchandises().size();
        ASSERT_TRUE(refreshEnds(*manager));
        EXPECT_EQ(updates.count(), row.posts ? 1 : 0);
        EXPECT_EQ(NetworkIndicator::count(), 0);
        EXPECT_EQ(keysOf(manager->categories()), before);
        EXPECT_EQ(manager->merchandises().size(), items);
        EXPECT_EQ(manager->categories().at("all")->merchandises().size(), items);
        EXPECT_EQ(tablesOf(database()), seeded);
        EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(replyFile()));
    }
}

TEST_F(CatalogManager, AppliesAReplyOfUpTo32MiB)
{
    post("/catalog?format=binary&pad=" + std::to_string(24 * 1024 * 1024), kReply);
    auto manager = make(m_peer.url(""));
    ASSERT_TRUE(refreshEnds(*manager));
    ASSERT_EQ(manager->merchandises().size(), 4u);
    EXPECT_EQ(manager->merchandises().at("b1")->description().size(), 24u * 1024 * 1024);
}

TEST_F(CatalogManager, SavingRollsBackAtTheFirstFailedStatement)
{
    auto manager = make("");
    const std::string seeded = tablesOf(database());
    runSql(database(),
        "CREATE TRIGGER refuse BEFORE INSERT ON merchandises WHEN NEW.id = 'b3' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    const std::string reply = caches() + "/reply.plist";
    test::plistPython(
        std::string("import json\nplistlib.dump(json.loads(r'''") + kReply + "'''), open(path, 'wb'))\n", reply);
    ASSERT_TRUE(manager->reloadCacheWithFile(reply));
    EXPECT_EQ(manager->merchandises().size(), 4u);
    EXPECT_EQ(tablesOf(database()), seeded);
    EXPECT_FALSE(manager->saveCache());
    EXPECT_EQ(tablesOf(database()), seeded);

    runSql(database(), "DROP TRIGGER refuse;");
    EXPECT_TRUE(manager->saveCache());
    EXPECT_NE(tablesOf(database()), seeded);
}

// A reply that repeats an item's id, names a category twice in an item's list or lists an item in "all" itself: the
// first record of an id is kept, and every category lists each of its items once, in memory and after a restart.
TEST_F(CatalogManager, AnItemIsListedOnceWhateverTheReplyRepeats)
{
    auto manager = make("");
    const std::string reply = caches() + "/reply.plist";
    test::plistPython(R"(plistlib.dump({
  "categories": [{"id": "fiction", "name": "Fiction"}, {"id": "poetry", "name": "Poetry"},
                 {"id": "all", "name": "Everything"}],
  "merchandises": [
    {"id": "b1", "name": "Waves", "author": "Woolf", "categories": ["fiction", "fiction", "all", "poetry"]},
    {"id": "b1", "name": "Second", "author": "Other", "categories": ["poetry"]},
    {"id": "b2", "name": "Sonnets", "author": "Shakespeare", "categories": ["all"]}]
}, open(path, 'wb'))
)",
        reply);
    ASSERT_TRUE(manager->reloadCacheWithFile(reply));

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(manager->merchandises().size(), 2u);
        const auto& b1 = manager->merchandises().at("b1");
        EXPECT_EQ(b1->name(), "Waves");
        EXPECT_EQ(idsOf(manager->categories().at("fiction")->merchandises()), std::vector<std::string>({ "b1" }));
        EXPECT_EQ(idsOf(manager->categories().at("poetry")->merchandises()), std::vector<std::string>({ "b1" }));
        EXPECT_EQ(idsOf(manager->categories().at("all")->merchandises()), std::vector<std::string>({ "b2", "b1" }));
    };
    check("applied");
    EXPECT_EQ(manager->merchandises().at("b1")->categories().size(), 3u);
    // The second b1 is neither listed nor stored.
    for (const auto& [id, category] : manager->categories())
        for (const auto& item : category->merchandises())
            EXPECT_EQ(item, manager->merchandises().at(item->merchandiseId()));

    ASSERT_TRUE(manager->saveCache());
    manager->loadCache();
    check("read back from the database");
}

TEST_F(CatalogManager, ADatabaseLockedElsewhereFailsTheSaveInsteadOfHangingIt)
{
    auto manager = make("");
    const std::string seeded = tablesOf(database());
    // The sqlite3 shell takes an exclusive lock and holds it until its input ends. It waits out a read the new
    // manager may still have going (without a busy time-out it would give up at once and never hold the lock).
    FILE* holder = popen(("sqlite3 " + shellQuote(database()) + " >/dev/null").c_str(), "w");
    ASSERT_NE(holder, nullptr);
    std::fputs(".timeout 30000\nBEGIN EXCLUSIVE TRANSACTION;\n", holder);
    std::fflush(holder);
    const std::string probe
        = "sqlite3 -readonly " + shellQuote(database()) + " 'SELECT count(*) FROM categories' >/dev/null 2>&1";
    const auto locked = fnd::RunLoop::main().runUntil([&] { return test::run(probe) != 0; }, 60);
    if (locked != fnd::RunLoopResult::Finished) pclose(holder);
    ASSERT_EQ(locked, fnd::RunLoopResult::Finished);

    EXPECT_FALSE(manager->saveCache());
    pclose(holder);
    EXPECT_TRUE(manager->saveCache());
    EXPECT_EQ(tablesOf(database()), seeded);
}

TEST_F(CatalogManager, TheReplyIsAppliedAndSavedWhileTheMainLoopRuns)
{
    make("").reset(); // seeds the database
    post("/catalog?format=binary", kReply);
    UpdateCount updates;
    auto manager = make(m_peer.url(""));
    ASSERT_TRUE(manager->isRefreshing());
    // Another process holds the database while the reply comes, so that saving it has to wait for the lock.
    ShellLock lock(database(), "BEGIN EXCLUSIVE TRANSACTION;");
    ASSERT_TRUE(lock.held());
    {
        BusyPauses pauses;
        fnd::RunLoop::main().runUntil(
            [&] { return pauses.onMain() > 0 || pauses.elsewhere() > 0 || !manager->isRefreshing(); }, 60);
        // The main loop turned while the save waited: the save waits on a thread of its own.
        EXPECT_EQ(pauses.onMain(), 0);
        EXPECT_GT(pauses.elsewhere(), 0);
        EXPECT_TRUE(manager->isRefreshing());
        EXPECT_EQ(updates.count(), 0);
        lock.release();
        ASSERT_TRUE(refreshEnds(*manager));
    }
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(NetworkIndicator::count(), 0);
    EXPECT_EQ(manager->merchandises().size(), 4u);
    EXPECT_EQ(manager->categories().at("all")->merchandises().size(), 4u);
    EXPECT_EQ(countOf(database(), "SELECT count(*) FROM merchandises"), 4);
    EXPECT_EQ(countOf(database(), "SELECT count(*) FROM categories_merchandises WHERE category_id = 'x'"), 0);
    EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(replyFile()));
}

TEST_F(CatalogManager, ADatabaseLockedElsewhereIsNeitherDeletedNorWaitedFor)
{
    struct Row {
        const char* begin;
        bool readable; // whether the lock lets the file be read while it is held
    };
    const Row rows[] = { { "BEGIN EXCLUSIVE TRANSACTION;", false }, { "BEGIN IMMEDIATE TRANSACTION;", true } };
    const std::vector<std::string> seedKeys { "all", "russian-prose", "sea-tales" };
    const std::vector<std::string> heldKeys { "all", "held", "russian-prose", "sea-tales" };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.begin);
        make("").reset(); // seeds the database
        // What the other process wrote and committed before it took the lock.
        runSql(database(),
            "DELETE FROM categories WHERE id = 'held'; INSERT INTO categories VALUES ('held', 'Held', 3, '');");
        ShellLock lock(database(), row.begin);
        ASSERT_TRUE(lock.held());
        {
            BusyPauses pauses;
            auto manager = make("");
            // A wait for the lock that nobody notices, not one for as long as the lock lasts.
            EXPECT_LE(pauses.onMain(), 2000);
            EXPECT_EQ(keysOf(manager->categories()), row.readable ? heldKeys : seedKeys);
            EXPECT_EQ(manager->categories().at("all")->merchandises().size(), manager->merchandises().size());
            EXPECT_EQ(manager->merchandises().size(),
                static_cast<size_t>(countOf(seed(), "SELECT count(*) FROM merchandises")));
        }
        lock.release();
        EXPECT_EQ(countOf(database(), "SELECT count(*) FROM categories WHERE id = 'held'"), 1);
        // The next run reads the file again.
        EXPECT_EQ(keysOf(make("")->categories()), heldKeys);
    }
}

TEST_F(CatalogManager, ADatabaseWithoutTheCatalogsColumnsIsSeededAgain)
{
    const char* const changes[] = {
        "ALTER TABLE merchandises DROP COLUMN thumb_url;",
        "ALTER TABLE categories RENAME COLUMN sort_order TO rank;",
        "DROP TABLE categories_merchandises; CREATE TABLE categories_merchandises (category_id TEXT);",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        make("").reset(); // seeds the database
        runSql(database(), change);
        auto manager = make("");
        EXPECT_EQ(keysOf(manager->categories()), (std::vector<std::string> { "all", "russian-prose", "sea-tales" }));
        EXPECT_EQ(
            manager->merchandises().size(), static_cast<size_t>(countOf(seed(), "SELECT count(*) FROM merchandises")));
        EXPECT_EQ(tablesOf(database()), tablesOf(seed()));
    }
}

TEST_F(CatalogManager, AFirstRunCopiesTheSeedAndNeedsNoStore)
{
    auto manager = make("");
    EXPECT_FALSE(manager->isRefreshing());
    EXPECT_EQ(manager->databaseUID(), "bundle");
    EXPECT_EQ(fnd::UserDefaults::standard().stringForKey("catalog_database_version"), "bundle");
    EXPECT_EQ(tablesOf(database()), tablesOf(seed()));
    EXPECT_EQ(keysOf(manager->categories()), (std::vector<std::string> { "all", "russian-prose", "sea-tales" }));
    EXPECT_EQ(manager->categories().at("all")->merchandises().size(), manager->merchandises().size());
    EXPECT_EQ(manager->merchandises().size(), 2u);
    EXPECT_NE(manager->categories().at("all")->name(), "STRING_ALL_BOOKS");
    EXPECT_EQ(manager->categories().at("all")->name(), fnd::localizedString("STRING_ALL_BOOKS"));
}

TEST_F(CatalogManager, ADeletedDatabaseIsSeededAgain)
{
    make("").reset();
    ASSERT_TRUE(fnd::FileManager::defaultManager().removeItemAtPath(database()));
    auto manager = make("");
    EXPECT_EQ(keysOf(manager->categories()), (std::vector<std::string> { "all", "russian-prose", "sea-tales" }));
    EXPECT_EQ(tablesOf(database()), tablesOf(seed()));
}

TEST_F(CatalogManager, ASeedThatIsNoDatabaseLeavesAllAlone)
{
    const std::string broken = caches() + "/broken.sqlite";
    test::writeFile(broken, std::string(4096, 'x'));
    auto manager = make("", broken);
    EXPECT_EQ(keysOf(manager->categories()), (std::vector<std::string> { "all" }));
    EXPECT_TRUE(manager->merchandises().empty());
    EXPECT_FALSE(manager->saveCache());
}

TEST_F(CatalogManager, AStoredAllReplacesTheSyntheticOneAndIsNeverWritten)
{
    const std::string ownSeed = caches() + "/own-seed.sqlite";
    ASSERT_TRUE(fnd::FileManager::defaultManager().copyItemAtPath(seed(), ownSeed));
    runSql(ownSeed,
        "INSERT INTO categories VALUES ('all', 'Stored all', 1, '');"
        "INSERT INTO categories_merchandises VALUES ('all', 'lumentra-sample-en');");
    auto manager = make("", ownSeed);
    const auto& all = manager->categories().at("all");
    EXPECT_EQ(all->name(), "Stored all");
    EXPECT_EQ(all->sortOrder(), 1);

    ASSERT_TRUE(manager->saveCache());
    std::string stored;
    test::run("sqlite3 -readonly " + shellQuote(database())
            + " \"SELECT count(*) FROM categories WHERE id = 'all';"
              "SELECT count(*) FROM categories_merchandises WHERE category_id = 'all';\"",
        &stored);
    EXPECT_EQ(stored, "0\n0\n");
}

// Making the catalog reads nothing on the calling (main) thread: the database is read on a thread of its own and
// the catalog comes back whole, its first kMaximumMerchandises items of a database that holds more.
TEST_F(CatalogManager, IsReadOffTheMainThreadKeepingTheDatabasesFirstItems)
{
    make("").reset(); // seeds the database
    const size_t bound = epubShopManager::kMaximumMerchandises;
    runSql(database(),
        "DELETE FROM merchandises; DELETE FROM categories_merchandises;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < "
            + std::to_string(bound + 50)
            + ") INSERT INTO merchandises SELECT printf('m%05d', i), 'Book ' || i, '', '', 0, 'A', 0, 0, '' FROM n;"
              "INSERT INTO categories_merchandises SELECT 'sea-tales', id FROM merchandises;");
    UpdateCount loads(kepubShopManagerLoaded);
    test::RowGate rows;
    test::LoggedLines logged;
    auto manager = startMaking("");
    EXPECT_FALSE(manager->isLoaded());
    EXPECT_TRUE(manager->categories().empty());
    EXPECT_TRUE(manager->merchandises().empty());
    EXPECT_EQ(rows.onMain(), 0);
    EXPECT_EQ(loads.count(), 0);

    ASSERT_EQ(fnd::RunLoop::main().runUntil([&] { return manager->isLoaded(); }, 120), fnd::RunLoopResult::Finished);
    EXPECT_EQ(rows.onMain(), 0);
    EXPECT_GT(rows.elsewhere(), int(bound));
    EXPECT_EQ(loads.count(), 1);
    ASSERT_EQ(manager->merchandises().size(), bound);
    EXPECT_EQ(manager->merchandises().begin()->first, "m00000");
    EXPECT_EQ(manager->merchandises().rbegin()->first, "m09999");
    EXPECT_EQ(manager->categories().at("all")->merchandises().size(), bound);
    EXPECT_EQ(manager->categories().at("sea-tales")->merchandises().size(), bound);
    EXPECT_NE(logged.text().find("lists more than 10000 items; the first 10000 are kept"), std::string::npos);
}

// A reply past the bounds gives its first kMaximumMerchandises items and kMaximumCategories categories, in memory
// and in the database, and says what it left out.
TEST_F(CatalogManager, AReplyGivesItsFirstItemsAndCategoriesUpToTheBounds)
{
    auto manager = make("");
    const std::string reply = caches() + "/reply.plist";
    const std::string items = std::to_string(epubShopManager::kMaximumMerchandises + 3);
    const std::string categories = std::to_string(epubShopManager::kMaximumCategories + 2);
    test::plistPython("categories = [{'id': 'c%04d' % i, 'name': 'C'} for i in range(" + categories
            + ")]\nitems = [{'id': 'm%05d' % i, 'name': 'B', 'categories': ['c%04d' % (i % " + categories
            + ")]} for i in range(" + items
            + ")]\nplistlib.dump({'categories': categories, 'merchandises': items}, open(path, 'wb'))\n",
        reply);
    test::LoggedLines logged;
    ASSERT_TRUE(manager->reloadCacheWithFile(reply));
    const std::string log = logged.text();

    ASSERT_EQ(manager->merchandises().size(), epubShopManager::kMaximumMerchandises);
    EXPECT_EQ(manager->merchandises().rbegin()->first, "m09999");
    ASSERT_EQ(manager->categories().size(), epubShopManager::kMaximumCategories + 1);
    EXPECT_EQ(manager->categories().rbegin()->first, "c0999");
    EXPECT_EQ(manager->categories().at("all")->merchandises().size(), epubShopManager::kMaximumMerchandises);
    EXPECT_EQ(countOf(database(), "SELECT count(*) FROM merchandises"), 10000);
    EXPECT_EQ(countOf(database(), "SELECT count(*) FROM categories"), 1000);
    EXPECT_NE(log.find("lists 3 items past the first 10000"), std::string::npos) << log;
    EXPECT_NE(log.find("lists 2 categories past the first 1000"), std::string::npos) << log;
}

// Beside "bundle" the catalog records the seed its database holds. A database seeded from another seed (or from
// before the record) and never refreshed is seeded again from the bundle's; the bundle's own seed, or a catalog
// the store sent, is kept.
TEST_F(CatalogManager, ACatalogSeededFromAnotherSeedIsSeededAgainUnlessTheStoreRefreshedIt)
{
    std::string digest;
    ASSERT_EQ(test::run("sha1sum " + shellQuote(seed()), &digest), 0);
    digest = digest.substr(0, 40);
    struct Row {
        const char* what;
        std::optional<std::string> record;
        bool reseeded;
    };
    const Row rows[] = {
        { "a home from before the record", std::nullopt, true },
        { "an earlier seed", std::string("0123456789abcdef0123456789abcdef01234567"), true },
        { "the bundle's seed", digest, false },
        { "a catalog the store sent", std::string(""), false },
    };
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fnd::FileManager::defaultManager().removeItemAtPath(database());
        defaults.removeObject("catalog_database_version");
        defaults.removeObject("catalog_seed_version");
        make("").reset(); // a first run: seeds the database
        EXPECT_EQ(seedRecord(), digest);
        // What an earlier bundle's seed held beside the books this one ships.
        runSql(database(),
            "INSERT INTO categories VALUES ('older', 'Older', 1, '');"
            "INSERT INTO merchandises VALUES ('lumentra-lamplighter', 'Almanac', '', "
            "'https://store.lumentra.invalid/books/lumentra-lamplighter.epub', 0, 'Ada Marsh', 0, 0, '');"
            "INSERT INTO categories_merchandises VALUES ('older', 'lumentra-lamplighter');");
        if (row.record)
            defaults.setObject(fnd::Value(*row.record), "catalog_seed_version");
        else
            defaults.removeObject("catalog_seed_version");

        auto manager = make("");
        EXPECT_EQ(manager->databaseUID(), "bundle");
        EXPECT_EQ(manager->categories().count("older"), row.reseeded ? 0u : 1u);
        EXPECT_EQ(manager->merchandises().count("lumentra-lamplighter"), row.reseeded ? 0u : 1u);
        EXPECT_EQ(tablesOf(database()) == tablesOf(seed()), row.reseeded);
        EXPECT_EQ(seedRecord(), row.reseeded ? digest : *row.record);
    }
}

// The process's own catalog: the only test that makes it.
TEST_F(CatalogManager, IsMadeOnTheMainThreadAndRefreshesOncePerProcess)
{
    post("/catalog?format=binary", kReply);
    ASSERT_EQ(setenv("LUMENTRA_STORE_ADDRESS", m_peer.url("").c_str(), 1), 0);
    UpdateCount updates;
    std::atomic<epubShopManager*> made = nullptr;
    std::thread elsewhere([&] { made = &epubShopManager::sharedInstance(); });
    const auto result = fnd::RunLoop::main().runUntil([&] { return made && updates.count() > 0; }, 60);
    elsewhere.join();
    unsetenv("LUMENTRA_STORE_ADDRESS");
    ASSERT_EQ(result, fnd::RunLoopResult::Finished);

    EXPECT_EQ(&epubShopManager::sharedInstance(), made.load());
    EXPECT_FALSE(made.load()->isRefreshing());
    EXPECT_EQ(made.load()->merchandises().size(), 4u);
    EXPECT_EQ(updates.count(), 1);
    std::optional<fnd::Data> stats
        = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(m_peer.url("/stats")), nullptr, nullptr);
    ASSERT_TRUE(stats);
    EXPECT_EQ(fnd::propertyListFromData(*stats)->get("requests").get("/shop.plist").asInt(), 1);
}

} // namespace
