// The springboard shelf and downloads from the loopback peer: a book still arriving has a tile of its own with
// its title and a bar at its progress; once it is ready its tile loses the bar and shows the cover, and a
// download made to open when finished ends in the reading screen pushed by the springboard.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "library/download/DownloadTestSupport.h"
#include "library/springboard/epubBookView.h"
#include "library/springboard/epubSpringboardController.h"
#include "library/springboard/epubSpringboardView.h"
#include "reader/screen/EMBookViewController.h"
#include "ui/core/Animation.h"
#include "ui/controls/ImageView.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ProgressView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

using namespace std::string_literals;

// Runs the springboard controller in a navigation controller on a simulated phone window, with its
// books coming from a library that loads from the test's peer. A test calls start() first, since
// the members stay null until then, and then reaches the tiles through the shelf. Download
// progress comes from the book's load operation, and the test compares it with what the tile
// shows.
class SpringboardDownloadTest : public test::DownloadTest {
protected:
    void start()
    {
        driver = std::make_unique<ui::TestDriver>(ui::DeviceProfile::phone(2));
        ui::Animation::setAnimationsEnabled(false);
        epubSpringboardController::resetLaunchImageForTesting();
        library = BooksManager::create();
        shelf = epubSpringboardController::create(*library);
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        driver->runPending();
        driver->advance(1.1);
        shelf->finish();
    }
    // The driver is null if a test ends before start(). The window lets go of the controllers
    // first, and the shelf, which was created with a reference to the library, goes before the
    // library does.
    void TearDown() override
    {
        if (driver) driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        test::DownloadTest::TearDown();
        driver.reset();
        library.reset();
    }
    // Gives null when the first element is missing or is another kind of tile, so callers assert
    // it.
    std::shared_ptr<epubBookView> firstTile()
    {
        return std::dynamic_pointer_cast<epubBookView>(shelf->springboard().elementForIndexPath(0));
    }
    // The share of the tile picture's cover box that holds paint.
    static double coverInk(const epubBookView& tile)
    {
        // Samples every third pixel, starting 2 inside the box so that its edges don't count: a
        // box spanning 0 to 20 is read at 2, 5, 8, 11, 14 and 17. A missing picture or a box too
        // small to sample also gives 0.
        const gfx::ImageRef picture = tile.cachedImage();
        if (!picture) return 0;
        const gfx::Rect box = tile.coverRect();
        int inked = 0, all = 0;
        for (int y = int(box.minY()) + 2; y < int(box.maxY()) - 2; y += 3)
            for (int x = int(box.minX()) + 2; x < int(box.maxX()) - 2; x += 3, ++all)
                inked += picture->pixel(x, y)[3] > 0;
        return all ? double(inked) / all : 0;
    }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    std::shared_ptr<epubSpringboardController> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(SpringboardDownloadTest, ABookArrivingSlowlyShowsItsProgressThenItsCoverAndOpensWhenFinished)
{
    start();
    const std::string sample = test::sourceDir() + "/resources/books/sample.epub";
    auto book = library->createBookWithURL(
        peer("/hold/sb/book/keeper.epub?" + fileQuery(sample) + "&first=2000"), "keeper"s, true);
    // The load operation may not exist yet, so it is tested before its progress is read. The peer
    // holds the rest until release("sb"), which keeps the progress short of 1 for the checks
    // below.
    ASSERT_TRUE(pumpUntil([&] { return book->loadOperation() && book->loadOperation()->progress() > 0; }));
    driver->runPending();
    auto tile = firstTile();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->book(), book);
    ASSERT_NE(tile->progressView(), nullptr);
    EXPECT_EQ(tile->progressView()->frame(), gfx::Rect(5, 65, 110, ui::ProgressView::kDefaultHeight));
    EXPECT_NEAR(tile->progressView()->progress(), book->loadOperation()->progress(), 1e-6);
    EXPECT_GT(tile->progressView()->progress(), 0);
    EXPECT_LT(tile->progressView()->progress(), 1);
    EXPECT_EQ(coverInk(*tile), 0) << "no cover while the book arrives";
    // Needed beside the ink check, which would also give 0 without a picture.
    ASSERT_TRUE(tile->cachedImage());
    EXPECT_EQ(tile->cachedImage()->pixelWidth(), 280);
    tile->cachedImage()->pngData();
    ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/springboard-downloading.png"));

    release("sb");
    // Two controllers are the shelf at the root and the reader on top of it.
    ASSERT_TRUE(pumpUntil([&] { return navigation->viewControllers().size() == 2; }))
        << "the springboard opens the finished book";
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(shelf->bookController(), reader);
    auto ready = library->findBookById("keeper");
    ASSERT_TRUE(ready && ready->ready());
    reader->close();
    driver->advance(1);
    driver->runPending();
    // Fetched again, because the pointer taken during the download need not be the tile the grid
    // shows now.
    tile = firstTile();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->book(), ready);
    EXPECT_EQ(tile->progressView(), nullptr) << "the bar is gone";
    EXPECT_GT(coverInk(*tile), 0.5) << "the cover is drawn";
}

} // namespace
} // namespace lumentra
