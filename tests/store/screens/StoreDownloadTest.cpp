// Taking a store item from the grid shelf's catalog button: a book the peer sends in two parts shows its progress,
// lands on the shelf and is then offered to read; a link that answers 404 brings the library's alert and the
// button back. A failure of another item leaves the screen alone.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StoreScreensFixture.h"
#include "foundation/Bundle.h"
#include "library/shelf/GridController.h"
#include "ui/controls/ProgressView.h"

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

        // Read: back to the shelf, which has the book.
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_READ")));
        driver->advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(navigation->topViewController(), shelf.get());
        EXPECT_EQ(shelf->currentData().front().book(), library->bookWithId("m1"));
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
