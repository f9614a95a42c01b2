// Taking a store item from the grid shelf's catalog button: a book the peer sends in two parts shows its progress,
// lands on the shelf and is then offered to read, and Read opens it from whichever shelf is shown; every item of
// the shipped catalog takes its book from the bundle; a link that answers 404 brings the library's alert and the
// button back. A failure of another item leaves the screen alone.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StoreScreensFixture.h"
#include "engine/epub/CommonBookCache.h"
#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "library/shelf/GridController.h"
#include "library/shelf/SegmentsController.h"
#include "library/shelf/TableBookshelfController.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/SegmentedControl.h"

namespace lumentra {
namespace {

class StoreDownloadTest : public test::StoreScreensTest {
protected:
    // The grid shelf at the bottom of the stack; its catalog button leads to the store.
    void showShelf()
    {
        shelf = std::make_shared<GridController>(*library);
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        driver->advance(1);
    }
    // From the shelf to the item screen of the first item of the category in row `categoryRow`.
    std::shared_ptr<epubShopMerchandiseDetailsViewController> openFirstItem(int categoryRow)
    {
        if (!driver->pressButton(fnd::localizedString("STRING_CATALOG"))) return nullptr;
        driver->advance(1);
        auto categories = top<epubShopCategoriesController>();
        if (!categories) return nullptr;
        tapRow(*categories->tableView(), categoryRow);
        auto list = top<epubShopMerchandisesController>();
        if (!list) return nullptr;
        tapRow(*list->tableView(), 0);
        return top<epubShopMerchandiseDetailsViewController>();
    }
    void TearDown() override
    {
        if (driver) driver->window().setRootViewController(nullptr);
        shelf.reset();
        StoreScreensTest::TearDown();
    }

    // Takes the first fiction item, whose link is a corpus book the peer holds after a third, and reads it.
    void takeAndRead(const ui::DeviceProfile& profile)
    {
        const std::string book = corpusFile("epub", "moby-dick.epub");
        const auto size = std::filesystem::file_size(book);
        std::vector<test::ShopItem> items = defaultItems();
        const std::string key = profile.isPad() ? "moby-tablet" : "moby-phone";
        items[0].link
            = peer("/hold/" + key + "/moby-dick.epub?" + fileQuery(book) + "&first=" + std::to_string(size / 3));
        const std::string device = profile.isPad() ? "tablet" : "phone";
        start(profile, defaultCategories(), items);
        showShelf();
        auto details = openFirstItem(2); // Fiction: Moby Dick first
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_DOWNLOAD_FOR_FREE")));
        EXPECT_TRUE(details->buyButton->isHidden());
        EXPECT_FALSE(details->progressView->isHidden());

        // A third of the book has come: the bar shows it. The bytes arrive in pieces on the download's thread and
        // each piece reaches the bar through the main run loop, so both are waited for: all the bytes before the
        // peer's hold, then the bar's last update.
        const float third = float(size / 3) / float(size);
        ASSERT_TRUE(pumpUntil([&] {
            auto held = library->bookWithId("m1");
            return held && held->loadOperation() && held->loadOperation()->progress() >= third;
        }));
        ASSERT_TRUE(pumpUntil([&] { return details->progressView->progress() >= third; }))
            << "the bar stays at " << details->progressView->progress();
        driver->advance(0.5);
        EXPECT_NEAR(details->progressView->progress(), 1.0 / 3, 0.02);
        ASSERT_TRUE(driver->snapshot(snapshotPath("downloading-" + device)));

        release(key);
        ASSERT_TRUE(waitForDownloads());
        ASSERT_TRUE(pumpUntil([&] {
            auto ready = library->bookWithId("m1");
            return ready && ready->ready() && fnd::BackgroundWork::runningCount() == 0;
        }));
        driver->advance(1);
        EXPECT_EQ(library->topLevelElements().front().book(), library->bookWithId("m1")) << "first on the shelf";
        EXPECT_FALSE(details->buyButton->isHidden());
        EXPECT_TRUE(details->progressView->isHidden());
        EXPECT_EQ(details->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString("STRING_READ"));
        ASSERT_TRUE(driver->snapshot(snapshotPath("taken-" + device)));

        // Read: back to the shelf, which has the book first and tries to open it. This Moby-Dick has no table of
        // contents, so the shelf reports that it cannot be opened. (A book that opens is the StoreReadTest's.)
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_READ")));
        driver->advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(navigation->topViewController(), shelf.get());
        EXPECT_EQ(shelf->currentData().front().book(), library->bookWithId("m1"));
        ASSERT_NE(visibleAlert(), nullptr) << "the shelf was asked to open the book";
        EXPECT_EQ(visibleAlert()->message(), fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
        EXPECT_TRUE(press(visibleAlert()->buttonTitleAtIndex(0)));
    }

    std::shared_ptr<GridController> shelf;
};

TEST_F(StoreDownloadTest, ATakenItemShowsItsProgressLandsOnTheShelfAndIsThenOfferedToReadOnAPhone)
{
    LUMENTRA_REQUIRE_CORPUS();
    takeAndRead(ui::DeviceProfile::phone());
}

TEST_F(StoreDownloadTest, ATakenItemShowsItsProgressLandsOnTheShelfAndIsThenOfferedToReadOnATablet)
{
    LUMENTRA_REQUIRE_CORPUS();
    takeAndRead(ui::DeviceProfile::pad(2));
}

TEST_F(StoreDownloadTest, ALinkThatAnswers404ShowsTheLibrarysAlertAndBringsTheButtonBack)
{
    start(ui::DeviceProfile::phone());
    showShelf();
    auto details = openFirstItem(2); // Fiction: Moby Dick, then Война и мир
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->merchandise()->merchandiseId(), "m1");
    // Another item's screen, whose download fails.
    navigation->popViewControllerAnimated(false);
    driver->advance(0.5);
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    tapRow(*list->tableView(), 1);
    auto failing = top<epubShopMerchandiseDetailsViewController>();
    ASSERT_NE(failing, nullptr);
    ASSERT_EQ(failing->merchandise()->merchandiseId(), "m3");

    // A failure of some other item's download leaves the screen waiting. (The library's own report comes on the
    // main loop, which has not turned yet.)
    failing->buyBook();
    EXPECT_TRUE(failing->buyButton->isHidden());
    fnd::NotificationCenter::defaultCenter().post(
        kBookDownloadFailed, nullptr, fnd::Value::dictionary({ { kBookDownloadFailedItemIdKey, "m1" } }));
    EXPECT_TRUE(failing->buyButton->isHidden());
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(visibleAlert()->message(),
        fnd::substituteFormat(fnd::localizedString("STRING_FAILED_TO_DOWNLOAD_BOOK_S"), { "Война и мир" }))
        << "the library names the item from the store's catalog";
    ASSERT_TRUE(waitForDownloads());
    driver->runPending();
    EXPECT_FALSE(failing->buyButton->isHidden());
    EXPECT_TRUE(failing->progressView->isHidden());
    EXPECT_EQ(
        failing->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString("STRING_DOWNLOAD_FOR_FREE"));
    ASSERT_TRUE(driver->snapshot(snapshotPath("failed-alert")));
    EXPECT_TRUE(press(visibleAlert()->buttonTitleAtIndex(0)));
    driver->advance(1);
    EXPECT_EQ(library->bookWithId("m3"), nullptr);
}

// Both shelves stand under the segment switch as the application has them; Read on a taken item opens the book
// from whichever of them is shown (the parameter: its segment), and over that one.
class StoreReadTest : public StoreDownloadTest, public ::testing::WithParamInterface<int> { };

TEST_P(StoreReadTest, ReadOpensTheTakenBookOverTheShelfShown)
{
    const int segment = GetParam();
    start(ui::DeviceProfile::phone());
    auto grid = std::make_shared<GridController>(*library);
    auto list = std::make_shared<TableBookshelfController>(*library);
    const std::vector<std::shared_ptr<ui::ViewController>> shelves { grid, list };
    navigation = std::make_shared<ui::NavigationController>();
    SegmentsController segments(navigation, shelves);
    auto control = std::make_shared<ui::SegmentedControl>(std::vector<std::string> { grid->title(), list->title() });
    control->setSelectedSegmentIndex(0);
    segments.indexDidChangeForSegmentedControl(*control);
    driver->window().setRootViewController(navigation);
    driver->advance(1);
    if (segment != 0) {
        control->setSelectedSegmentIndex(segment);
        segments.indexDidChangeForSegmentedControl(*control);
        driver->advance(1);
    }
    const std::shared_ptr<ui::ViewController>& shown = shelves[size_t(segment)];
    ASSERT_EQ(navigation->topViewController(), shown.get());

    auto details = openFirstItem(2); // Fiction: Moby Dick, the sample book on the peer
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_DOWNLOAD_FOR_FREE")));
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(pumpUntil([&] {
        auto ready = library->bookWithId("m1");
        return ready && ready->ready() && fnd::BackgroundWork::runningCount() == 0;
    }));
    driver->advance(1);
    ASSERT_EQ(details->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString("STRING_READ"));

    ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_READ")));
    driver->advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u) << "the store gone, the reading screen over the shelf";
    EXPECT_EQ(navigation->viewControllers().front(), shown);
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->cache()->currentBook(), library->bookWithId("m1"));
    ASSERT_TRUE(driver->snapshot(snapshotPath(segment == 0 ? "read-from-grid" : "read-from-list")));
}

INSTANTIATE_TEST_SUITE_P(GridAndList, StoreReadTest, ::testing::Values(0, 1),
    [](const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "Grid" : "List"; });

// The catalog the application ships, over a library that holds none of its books: every item links to a book the
// bundle carries, and taking it from its screen brings that very file into the library, with no server at all.
TEST_F(StoreDownloadTest, EveryShippedItemTakesItsBookFromTheBundle)
{
    start(ui::DeviceProfile::phone(), epubShopManager::Configuration { "", test::bundleDir() + "/catalog.sqlite" });
    ASSERT_FALSE(catalog->merchandises().empty());
    const std::string bundle = test::bundleDir();
    for (const auto& [id, item] : catalog->merchandises()) {
        SCOPED_TRACE(id);
        const std::string url = item->downloadURL();
        ASSERT_EQ(url.rfind("file://", 0), 0u) << url;
        const std::string path = fnd::percentDecode(url.substr(7));
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(bundle));
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    }

    showCategories();
    tapRow(*categoriesScreen->tableView(), 0); // every item
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->shownMerchandises().size(), catalog->merchandises().size());
    for (int row = 0; row < int(list->shownMerchandises().size()); ++row) {
        tapRow(*list->tableView(), row);
        auto details = top<epubShopMerchandiseDetailsViewController>();
        ASSERT_NE(details, nullptr);
        const std::string id = details->merchandise()->merchandiseId();
        SCOPED_TRACE(id);
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_DOWNLOAD_FOR_FREE")));
        ASSERT_TRUE(waitForDownloads());
        ASSERT_TRUE(pumpUntil([&] {
            auto taken = library->bookWithId(id);
            return taken && taken->ready() && fnd::BackgroundWork::runningCount() == 0;
        }));
        driver->advance(1);
        EXPECT_EQ(visibleAlert(), nullptr) << visibleAlert()->message();
        const std::string bundled = fnd::percentDecode(details->merchandise()->downloadURL().substr(7));
        EXPECT_EQ(test::readFile(library->bookWithId(id)->filePath()), test::readFile(bundled));
        EXPECT_EQ(details->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString("STRING_READ"));
        if (row == 0) {
            ASSERT_TRUE(driver->snapshot(snapshotPath("shipped-item-taken")));
        }
        navigation->popViewControllerAnimated(false);
        driver->advance(0.5);
    }
    EXPECT_EQ(library->topLevelElements().size(), catalog->merchandises().size());
}

// The library names a failed item by its id, which the screen matches by value: here the library has let go of the
// book already, so nothing but the failure reaches the screen.
TEST_F(StoreDownloadTest, AFailureNamingTheItemByAnEqualIdBringsTheButtonBack)
{
    std::vector<test::ShopItem> items = defaultItems();
    items[0].link = peer("/hold/value/moby.epub?" + fileQuery(sample()) + "&first=100");
    start(ui::DeviceProfile::phone(), defaultCategories(), items);
    showShelf();
    auto details = openFirstItem(2);
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_DOWNLOAD_FOR_FREE")));
    ASSERT_TRUE(pumpUntil([&] {
        auto held = library->bookWithId("m1");
        return held && held->loadOperation() && held->loadOperation()->progress() > 0;
    }));
    driver->runPending();
    library->deleteBook(library->bookWithId("m1"));
    driver->runPending();
    ASSERT_TRUE(details->buyButton->isHidden()) << "the screen heard of the deletion";

    const std::string sameId = std::string("m") + "1";
    fnd::NotificationCenter::defaultCenter().post(
        kBookDownloadFailed, nullptr, fnd::Value::dictionary({ { kBookDownloadFailedItemIdKey, sameId } }));
    EXPECT_FALSE(details->buyButton->isHidden());
    EXPECT_TRUE(details->progressView->isHidden());
    EXPECT_EQ(
        details->buyButton->titleForState(ui::ControlStateNormal), fnd::localizedString("STRING_DOWNLOAD_FOR_FREE"));
    release("value");
}

} // namespace
} // namespace lumentra
