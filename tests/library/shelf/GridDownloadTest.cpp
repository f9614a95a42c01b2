// Downloads reaching the grid shelf from the loopback peer: a new book while a later page is shown comes first
// and every cover stays with its book, a finished download reloads its own item, and a failed one leaves the
// grid with as many items as the shelf.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/download/DownloadTestSupport.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewCell.h"
#include "library/shelf/GridController.h"
#include "library/shelf/SingleGridView.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// The shelf over a real library whose downloads come from a peer that the base class provides. The
// tests hold the grid and the manager side by side: expectCoversMatch ties the placed cells to the
// shelf's list, and the tests tie that list to the library's.
class GridDownloadTest : public test::DownloadTest {
protected:
    // Twenty records, with a copy of the sample for each, are in place before the manager is
    // created, so the shelf starts with twenty books. The half second at the end lets the grid lay
    // itself out before a test reads its cells.
    void SetUp() override
    {
        test::DownloadTest::SetUp();
        fnd::Value records = fnd::Value::array();
        for (int i = 0; i < 20; ++i) {
            const std::string file = "book" + std::to_string(i) + ".epub";
            fnd::Value record = fnd::Value::dictionary();
            record.set("id", "b" + std::to_string(i));
            record.set("name", "Book " + std::to_string(i));
            record.set("filename", file);
            record.set("format", "epub");
            record.set("author", "Author");
            records.append(record);
            copyFile(sample(), caches() + "/" + file);
        }
        startLibrary(records);
        driver = std::make_unique<ui::TestDriver>(ui::DeviceProfile::phone());
        library = BooksManager::create();
        shelf = std::make_shared<GridController>(*library);
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        driver->advance(0.5);
    }
    void TearDown() override
    {
        // The window lets go of the navigation controller before the controllers and the driver
        // go. The shelf was made over *library, and that pointer is not reset here, so the manager
        // outlives the shelf.
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        driver.reset();
        test::DownloadTest::TearDown();
    }
    static std::string sample() { return test::sourceDir() + "/resources/books/sample.epub"; }
    // Every placed cell shows the book of its place in the shelf's list.
    void expectCoversMatch()
    {
        const auto& data = shelf->currentData();
        int placed = 0;
        for (int i = 0; i < int(data.size()); ++i) {
            GVGridViewCell* cell = shelf->gridView()->cellForItemAtIndex(i);
            // An item without a placed cell, such as one on a distant page, is skipped.
            if (!cell) continue;
            ++placed;
            auto* content = dynamic_cast<SingleGridView*>(cell->contentView().get());
            // A failed ASSERT returns from this helper alone; the calling test goes on.
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->book(), data[size_t(i)].book()) << "item " << i;
        }
        // Without this count a grid that placed no cell would pass, as the loop would skip all of
        // its items.
        EXPECT_GT(placed, 0);
    }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    std::shared_ptr<GridController> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(GridDownloadTest, ANewBookComesFirstAndEveryPageKeepsItsCovers)
{
    GVGridView& grid = *shelf->gridView();
    const double page = grid.bounds().width();
    // Offset 2 * page is the third page, so the new item is put in front while the grid is
    // scrolled away from it.
    grid.setContentOffset({ 2 * page, 0 });
    driver->advance(0.5);
    expectCoversMatch();

    // The transfer is held until the pages were looked at.
    auto placeholder = library->createBookWithURL(peer("/hold/g1/arrived.epub?" + fileQuery(sample()) + "&first=100"));
    driver->advance(1);
    ASSERT_EQ(shelf->currentData().size(), 21u);
    EXPECT_EQ(shelf->currentData()[0].book(), placeholder);
    // At six covers a phone page, 21 items fill three pages and leave three covers on the fourth,
    // at offset 3 * page.
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        grid.setContentOffset({ p * page, 0 });
        driver->advance(0.5);
        expectCoversMatch();
    }

    // The finished download reloads its own item, now the ready book titled by its file.
    release("g1");
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(pumpUntil([&] {
        // The front element is read anew on each turn, and `ready` is taken from the list as well,
        // so nothing here depends on the finished book being the same object as `placeholder`.
        const auto& first = library->topLevelElements().front();
        return first.book() && first.book()->ready() && fnd::BackgroundWork::runningCount() == 0;
    }));
    driver->advance(1);
    const std::shared_ptr<EMBook> ready = library->topLevelElements().front().book();
    EXPECT_EQ(shelf->currentData().front().book(), ready);
    // The loop left the grid on its fourth page. Item 0 must be placed again before its cell is
    // dereferenced below.
    grid.setContentOffset({ 0, 0 });
    driver->advance(1);
    auto* first = dynamic_cast<SingleGridView*>(grid.cellForItemAtIndex(0)->contentView().get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->book(), ready);
    EXPECT_EQ(first->bookTitle().text(), ready->bookName());
    expectCoversMatch();
}

TEST_F(GridDownloadTest, AFailedDownloadLeavesAsManyItemsAsTheShelf)
{
    auto book = library->createBookWithURL(peer("/nothing/here/gone.epub"));
    driver->advance(1);
    ASSERT_TRUE(waitForDownloads());
    ASSERT_TRUE(waitForAlert());
    EXPECT_TRUE(press(visibleAlert()->buttonTitleAtIndex(0)));
    driver->advance(1);
    // The placeholder has left the list again: 20 items, not 21. Index 20, the first past the end,
    // must have no cell, or the grid would still hold the placeholder's item.
    EXPECT_EQ(library->topLevelElements().size(), 20u);
    EXPECT_EQ(shelf->currentData(), library->topLevelElements());
    EXPECT_EQ(shelf->numberOfItemsInGVGridView(*shelf->gridView()), 20);
    EXPECT_EQ(shelf->gridView()->cellForItemAtIndex(20), nullptr);
    expectCoversMatch();
}

} // namespace
} // namespace lumentra
