// The bundle's catalog seed: the tables and columns that the catalog reads and writes, and a catalog in them whose
// memberships all name a category and an item that exist. (That every item takes a book of the bundle is the store
// screens' test.)
#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "DatabaseTestSupport.h"
#include "store/db/SQResultSet.h"

namespace lumentra {
namespace {

using fnd::Value;

// Both tests leave this file as it is: one opens it read-only and the other writes to a copy.
std::string seedPath()
{
    return test::bundleDir() + "/catalog.sqlite";
}

TEST(CatalogSeed, HoldsTwoCategoriesOfItemsWithTheirLinks)
{
    SQDatabase seed(seedPath());
    // With this flag SQLite does not create a missing file, so an absent seed fails here, with its
    // path, and not later as a missing table.
    ASSERT_TRUE(seed.openWithFlags(SQLITE_OPEN_READONLY)) << seedPath();

    // Each category id enters with 0, and the pass over the memberships adds 1 for each item. An
    // id still at 0 at the end is a category that lists nothing. The map of items below works the
    // same way.
    std::map<std::string, int> itemsPerCategory;
    std::shared_ptr<SQResultSet> rs = seed.executeQuery("SELECT id, name, sort_order, thumb_url FROM categories");
    ASSERT_TRUE(rs);
    while (rs->next()) {
        EXPECT_FALSE(rs->stringForColumn("name").value_or("").empty());
        EXPECT_GT(rs->intForColumn("sort_order"), 0);
        itemsPerCategory[*rs->stringForColumn("id")] = 0;
    }
    EXPECT_EQ(itemsPerCategory.size(), 2u);

    std::map<std::string, int> categoriesPerItem;
    rs = seed.executeQuery(
        "SELECT id, name, description, link, type, author, purchased, price, thumb_url FROM merchandises");
    ASSERT_TRUE(rs);
    while (rs->next()) {
        std::string id = rs->stringForColumn("id").value_or("");
        SCOPED_TRACE(id);
        // A NULL column reads as empty here, so it fails the check just as an empty text does.
        for (const char* column : { "name", "description", "link", "author" })
            EXPECT_FALSE(rs->stringForColumn(column).value_or("").empty()) << column;
        EXPECT_EQ(rs->stringForColumn("thumb_url"), "");
        EXPECT_EQ(rs->intForColumn("type"), 0);
        EXPECT_FALSE(rs->boolForColumn("purchased"));
        categoriesPerItem[id] = 0;
    }
    // The two books shipped in the bundle, and no other, are in the catalog under their library ids.
    EXPECT_EQ(categoriesPerItem.size(), 2u);
    EXPECT_EQ(categoriesPerItem.count("lumentra-sample-en"), 1u);
    EXPECT_EQ(categoriesPerItem.count("lumentra-sample-ru"), 1u);

    // Read last, because both maps must already hold every known id for the lookups below to mean
    // anything.
    rs = seed.executeQuery("SELECT category_id, merchandise_id FROM categories_merchandises");
    ASSERT_TRUE(rs);
    while (rs->next()) {
        std::string category = rs->stringForColumn("category_id").value_or("");
        std::string item = rs->stringForColumn("merchandise_id").value_or("");
        // These two stop the test instead of just noting the failure: the increments below would
        // add an unknown id to its map, and the closing checks would then count it as a real
        // category or item.
        ASSERT_EQ(itemsPerCategory.count(category), 1u) << category;
        ASSERT_EQ(categoriesPerItem.count(item), 1u) << item;
        ++itemsPerCategory[category];
        ++categoriesPerItem[item];
    }
    for (const auto& [category, items] : itemsPerCategory) EXPECT_GE(items, 1) << category;
    for (const auto& [item, categories] : categoriesPerItem) EXPECT_GE(categories, 1) << item;
}

TEST(CatalogSeed, TakesTheCatalogsOwnSaveInOneTransaction)
{
    test::TempDir dir;
    // Works on a copy so that the statements meet the seed's real tables and columns while the
    // bundle's file stays unchanged.
    std::filesystem::copy_file(seedPath(), dir.file("catalog.sqlite"));
    SQDatabase db(dir.file("catalog.sqlite"));
    ASSERT_TRUE(db.open());
    db.setLogsErrors(true);
    ASSERT_TRUE(db.beginTransaction());
    for (const char* table : { "categories", "merchandises", "categories_merchandises" })
        EXPECT_TRUE(db.executeUpdate(std::string("DELETE FROM ") + table));
    // The name holds both kinds of quotes. Passed as a bound value it needs no escaping, whereas
    // pasted into the SQL text it would end the literal early.
    EXPECT_TRUE(db.executeUpdate("insert into categories (id, name, sort_order, thumb_url) values (?, ?, ?, ?)",
        { "c1", "Name with \"quotes\" and 'apostrophes'", Value::integer(5), "" }));
    // This membership names item m1 before the item is inserted. The tables have to accept that
    // order; a foreign key enforced at each statement would refuse it.
    EXPECT_TRUE(db.executeUpdate(
        "insert into categories_merchandises (category_id, merchandise_id) values (?, ?)", { "c1", "m1" }));
    EXPECT_TRUE(db.executeUpdate("insert into merchandises (id, name, description, link, type, author, purchased, "
                                 "price, thumb_url) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        { "m1", "Item", "", "http://store.invalid/m1.epub", Value::integer(0), "", Value::boolean(true),
            Value::integer(9), "" }));
    EXPECT_TRUE(db.commit());

    EXPECT_EQ(db.stringForQuery("SELECT name FROM categories"), "Name with \"quotes\" and 'apostrophes'");
    // The deletes left one category and one item, so the unfiltered join gives exactly one row.
    // Its four types are joined without a separator: "integer" three times, the boolean among
    // them, then "text".
    EXPECT_EQ(db.stringForQuery(
                  "SELECT typeof(sort_order) || typeof(purchased) || typeof(price) || typeof(merchandises.name) FROM "
                  "categories, merchandises"),
        "integerintegerintegertext");
    EXPECT_EQ(db.intForQuery("SELECT count(*) FROM categories_merchandises"), 1);
}

} // namespace
} // namespace lumentra
