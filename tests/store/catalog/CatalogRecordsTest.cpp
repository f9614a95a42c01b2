/*
 * Checks the catalog's item and category records as plain objects, with no request sent: how they
 * sort, what a new item reports, which categories it lists, how its link becomes a download
 * address, and which ids get a thumbnail path. Two helpers build records with just the fields that
 * a test varies. The sorting and record tests need no set-up, while the address and thumbnail
 * tests derive from the app home fixture, because their results depend on the bundle path or the
 * caches folder. The address fixture changes the process-wide bundle path and puts the usual one
 * back after each test.
 */
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "store/catalog/CatalogThumbnail.h"
#include "store/catalog/epubShopCategory.h"
#include "store/catalog/epubShopMerchandise.h"
#include "support/AppHomeTest.h"

using namespace lumentra;

namespace {

// Takes the author before the name, the order in which items sort, whereas the factory takes the
// name second and the author fifth. All are strings, so a swapped pair would still compile.
std::shared_ptr<epubShopMerchandise> item(const std::string& id, const std::string& author, const std::string& name)
{
    return epubShopMerchandise::merchandiseWithId(id, name, "", "", author, false, 0, "");
}

std::shared_ptr<epubShopCategory> category(const std::string& id, int32_t sortOrder)
{
    return epubShopCategory::categoryWithId(id, "name " + id, sortOrder, "");
}

TEST(CatalogCategoryOrder, ListsGreaterSortOrdersFirstAndAllBeforeEveryOther)
{
    const auto all = category("all", INT32_MAX);
    const auto high = category("h", 10);
    const auto alsoHigh = category("h2", 10);
    const auto low = category("l", -5);
    EXPECT_LT(all->compareUsingSortOrder(*high), 0);
    // The difference of these two, 2147483647 - (-5) = 2147483652, does not fit in 32 bits, so a
    // comparison that subtracted the sort orders could come out with the wrong sign.
    EXPECT_LT(all->compareUsingSortOrder(*low), 0);
    EXPECT_GT(low->compareUsingSortOrder(*all), 0);
    EXPECT_LT(high->compareUsingSortOrder(*low), 0);
    EXPECT_GT(low->compareUsingSortOrder(*high), 0);
    EXPECT_EQ(high->compareUsingSortOrder(*alsoHigh), 0);
    EXPECT_EQ(high->description(), "Category named: name h, id: h, sortOrder: 10");
}

TEST(CatalogItemOrder, SortsByAuthorThenNameKeepingEqualItemsInTheirOrder)
{
    const auto shelf = category("c", 1);
    // Items 5 and 6 have the same author and name and were added in that order, so 5 must stay
    // ahead of 6; a sort that is not stable could swap them.
    for (auto& added : { item("1", "Tolstoy", "War"), item("2", "Austen", "Persuasion"), item("3", "Tolstoy", "Anna"),
             item("4", "", "Untitled"), item("5", "Austen", "Emma"), item("6", "Austen", "Emma") })
        shelf->addMerchandise(added);
    shelf->sortMerchandises();
    std::vector<std::string> ids;
    for (const auto& listed : shelf->merchandises()) ids.push_back(listed->merchandiseId());
    EXPECT_EQ(ids, (std::vector<std::string> { "4", "5", "6", "2", "3", "1" }));

    // The author decides before the name does: Austen precedes Brontë even though Zed follows
    // Agnes.
    EXPECT_LT(item("a", "Austen", "Zed")->compareByAuthorAndName(*item("b", "Brontë", "Agnes")), 0);
    EXPECT_GT(item("a", "Austen", "Zed")->compareByAuthorAndName(*item("b", "Austen", "Emma")), 0);
    EXPECT_EQ(item("a", "Austen", "Emma")->compareByAuthorAndName(*item("b", "Austen", "Emma")), 0);
}

TEST(CatalogItemRecord, TruncatesItsPriceAndStartsAsTypeZeroInNoCategory)
{
    struct Row {
        float price;
        int32_t expected;
    };
    // The price is cut toward zero: 9.99 gives 9 where rounding would give 10, and -1.5 gives -1
    // where rounding down would give -2.
    for (const Row& row : { Row { 9.99f, 9 }, Row { 0.5f, 0 }, Row { 0, 0 }, Row { 150, 150 }, Row { -1.5f, -1 } }) {
        SCOPED_TRACE(row.price);
        const auto made = epubShopMerchandise::merchandiseWithId("i", "n", "d", "l", "a", true, row.price, "t");
        EXPECT_EQ(made->price(), row.expected);
        EXPECT_EQ(made->type(), 0);
        EXPECT_TRUE(made->categories().empty());
    }
}

TEST(CatalogItemRecord, ListsItsCategoriesWithoutKeepingThemAlive)
{
    const auto listed = item("i", "A", "N");
    auto kept = category("kept", 1);
    auto dropped = category("dropped", 2);
    listed->addParentCategory(kept);
    listed->addParentCategory(dropped);
    // The category now lists the item while the item lists the category. Were both links owning,
    // the two would keep each other alive and the reset below would free nothing.
    dropped->addMerchandise(listed);
    ASSERT_EQ(listed->categories().size(), 2u);
    std::weak_ptr<epubShopCategory> watch = dropped;
    dropped.reset();
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(listed->categories().size(), 1u);
    EXPECT_EQ(listed->categories()[0], kept);
}

// An item's download address: a relative file address names a file of the bundle wherever the bundle is (here
// a folder whose name needs escaping); every other address is handed on as it stands.
class CatalogItemDownloadURL : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        m_bundle = m_folder.path() + "/installed bundle";
        std::filesystem::create_directories(m_bundle);
        fnd::Bundle::setMainBundlePath(m_bundle);
    }
    // The path belongs to the whole process, so a later test would otherwise resolve bundle files
    // against this test's folder.
    void TearDown() override { fnd::Bundle::setMainBundlePath(test::bundleDir()); }

    test::TempDir m_folder;
    std::string m_bundle;
};

TEST_F(CatalogItemDownloadURL, ResolvesARelativeFileAddressInsideTheBundleOnly)
{
    const std::string inBundle = "file://" + fnd::percentEncode(m_bundle, "/");
    struct Row {
        const char* link;
        std::string expected;
    };
    // Dot segments are judged by where they end: "./a/../sample.epub" steps into a and back, so it
    // stays inside, while "a/../../outside.epub" goes one level above the bundle and gives no
    // address. Escapes are decoded first, so "%2E%2E" counts as "..", and the "%20" of the second
    // row comes out as one escaped space, not as "%2520". The scheme matches in either case.
    const Row rows[] = {
        { "file:sample.epub", inBundle + "/sample.epub" },
        { "FILE:books/Ночной%20паром.fb2", inBundle + "/books/" + fnd::percentEncode("Ночной паром.fb2") },
        { "file:./a/../sample.epub", inBundle + "/sample.epub" },
        { "file:../outside.epub", "" },
        { "file:a/../../outside.epub", "" },
        { "file:%2E%2E/outside.epub", "" },
        { "file:.", "" },
        { "file:///srv/books/a.epub", "file:///srv/books/a.epub" },
        { "file:/srv/books/a.epub", "file:/srv/books/a.epub" },
        { "file:", "file:" },
        { "http://store.example/file:a.epub", "http://store.example/file:a.epub" },
        { "epub://store.example/a.epub", "epub://store.example/a.epub" },
        { "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        auto merchandise = epubShopMerchandise::merchandiseWithId("m", "", "", row.link, "", false, 0, "");
        EXPECT_EQ(merchandise->downloadURL(), row.expected);
        EXPECT_EQ(merchandise->downloadLink(), row.link) << "the link itself is kept as written";
    }
}

class CatalogThumbnailFile : public test::AppHomeTest { };

TEST_F(CatalogThumbnailFile, NamesAFileInsideTheFolderOnlyForAPlainId)
{
    const std::string folder = CatalogThumbnail::folderPath();
    EXPECT_EQ(folder, caches() + "/.catalogImages/");
    EXPECT_EQ(CatalogThumbnail::filePath("m_", "book-17"), folder + "m_book-17");
    EXPECT_EQ(CatalogThumbnail::filePath("c_", "Classics 2"), folder + "c_Classics 2");
    // "a..b" is refused although it holds no separator, so two dots in a row are enough. The last
    // id is built with its length, 3, because a string made from the bare literal would end at the
    // zero byte and be just "a".
    for (const std::string& id :
        std::vector<std::string> { "", "../x", "a/b", "/etc/passwd", "..", "a..b", std::string("a\0b", 3) }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CatalogThumbnail::filePath("m_", id), "");
    }
}

} // namespace
