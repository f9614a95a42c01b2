// The application's start with the grid shelf at the root: a seeded home, corpus books found in the documents
// folder and added by the start-up scan, the covers on a phone and a tablet in both orientations at both scales,
// a tap that opens War and Peace in the reading screen, and Moby-Dick without a table of contents refused and
// marked broken in the library file.
#include <filesystem>

#include <gtest/gtest.h>

#include "shell/launch/LibraryStartup.h"
#include "shell/launch/ShelfRoot.h"
#include "engine/book/EMBook.h"
#include "engine/pager/epubPager.h"
#include "foundation/BackgroundWork.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewCell.h"
#include "library/service/BooksManager.h"
#include "library/shelf/GridController.h"
#include "library/shelf/SingleGridView.h"
#include "reader/screen/EMBookViewController.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

class GridStartupTest : public test::AppHomeTest {
protected:
    // The shelf index of the book from that file.
    static int indexOf(const std::string& file)
    {
        const auto& shelf = BooksManager::manager().topLevelElements();
        for (size_t i = 0; i < shelf.size(); ++i)
            if (shelf[i].book() && fnd::lastPathComponent(shelf[i].book()->filePath()) == file) return int(i);
        return -1;
    }
    static gfx::Point coverCentre(GridController& grid, int index)
    {
        GVGridViewCell* cell = grid.gridView()->cellForItemAtIndex(index);
        auto* content = cell ? dynamic_cast<SingleGridView*>(cell->contentView().get()) : nullptr;
        if (!content) return { -1, -1 };
        const gfx::Rect cover = content->bookCover().frame();
        return content->convertPointToView({ cover.midX(), cover.midY() }, nullptr);
    }
};

TEST_F(GridStartupTest, TheGridShelfIsTheRootAndOpensTheCorpusBooks)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::filesystem::path documents = fnd::AppHome::documentsPath();
    std::filesystem::create_directories(documents);
    for (const char* name : { "war-and-peace-1.epub", "moby-dick.epub" })
        std::filesystem::copy_file(test::corpusDir() + "/epub/" + name, documents / name);

    auto driver = std::make_unique<ui::TestDriver>(ui::DeviceProfile::phone(2));
    app::LibraryStartup startup;
    ASSERT_TRUE(driver->runUntil([&] { return startup.settled(); }, 120));
    ASSERT_TRUE(driver->pressAlertButton("Добавить"));
    ASSERT_TRUE(driver->runUntil([] { return fnd::BackgroundWork::runningCount() == 0; }, 120));
    driver->runPending();
    ASSERT_EQ(BooksManager::manager().topLevelElements().size(), 4u) << "two seeds and two found books";

    // Every device and orientation at both scales: covers at rest, in edit mode and with a cover lifted.
    struct Row {
        const char* name;
        ui::DeviceProfile profile;
    };
    const Row rows[] = {
        { "phone-portrait-1x", ui::DeviceProfile::phone(1) },
        { "phone-landscape-2x", ui::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft) },
        { "phone-portrait-2x", ui::DeviceProfile::phone(2) },
        { "tablet-portrait-1x", ui::DeviceProfile::pad(1) },
        { "tablet-landscape-2x", ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeLeft) },
        { "tablet-landscape-1x", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeRight) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One driver at a time: a driver going away puts the device back.
        driver.reset();
        driver = std::make_unique<ui::TestDriver>(row.profile);
        BooksManager::manager().purgeCache();
        app::ShelfRoot root(BooksManager::manager());
        driver->window().setRootViewController(root.navigation());
        driver->advance(1);
        ASSERT_EQ(root.navigation()->topViewController(), root.gridShelf().get());
        GridController& grid = *root.gridShelf();
        ASSERT_TRUE(grid.gridView());
        GVGridViewCell* first = grid.gridView()->cellForItemAtIndex(0);
        ASSERT_NE(first, nullptr);
        auto* content = dynamic_cast<SingleGridView*>(first->contentView().get());
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(first->frame().size,
            row.profile.idiom == ui::UserInterfaceIdiom::Pad ? gfx::Size(230, 200) : gfx::Size(140, 110));
        if (row.profile.idiom == ui::UserInterfaceIdiom::Phone) {
            EXPECT_EQ(content->bookCover().frame(), gfx::Rect(40, 0, 60, 85));
            EXPECT_EQ(content->bookTitle().frame().y(), 88);
            EXPECT_EQ(content->bookAuthor().frame().y(), 100);
        }
        // Light grey title text on black: the lightest pixel under the title is grey, not white or coloured.
        const gfx::Rect title = content->bookTitle().convertRectToView(content->bookTitle().bounds(), nullptr);
        int lightest = 0;
        for (double x = title.x(); x < title.maxX(); x += 0.5)
            for (double y = title.y(); y < title.maxY(); y += 0.5)
                lightest = std::max(lightest, int(driver->pixelAt({ x, y })[0]));
        EXPECT_GT(lightest, 120);
        EXPECT_LT(lightest, 200);
        EXPECT_LT(driver->pixelAt({ title.x() + 1, title.y() - 4 })[0], 20) << "black ground";
        ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/app-grid-" + row.name + "-rest.png"));

        grid.setEditing(true, false);
        driver->advance(0.5);
        ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/app-grid-" + row.name + "-editing.png"));
        grid.setEditing(false, false);
        driver->advance(0.5);

        const gfx::Point lifted = coverCentre(grid, 1);
        driver->touchDown(lifted);
        driver->advance(0.4);
        driver->touchMove(lifted + gfx::Point(12, 8));
        driver->advance(0.4);
        ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/app-grid-" + row.name + "-lifted.png"));
        driver->touchesCancel();
        driver->advance(1);
        driver->window().setRootViewController(nullptr);
    }

    // A tap on War and Peace shows its first page; Back returns to the grid.
    driver.reset();
    driver = std::make_unique<ui::TestDriver>(ui::DeviceProfile::phone(2));
    app::ShelfRoot root(BooksManager::manager());
    driver->window().setRootViewController(root.navigation());
    driver->advance(1);
    GridController& grid = *root.gridShelf();
    const int war = indexOf("war-and-peace-1.epub");
    ASSERT_GE(war, 0);
    driver->tap(coverCentre(grid, war));
    driver->advance(1);
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(root.navigation()->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(driver->runUntil(
        [&] { return reader->pager() && reader->pager()->loadingComplete() && reader->switchesOutstanding() == 0; },
        120));
    EXPECT_LE(reader->pager()->currentPageInBook(), 1) << "the first page";
    ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/app-grid-war-and-peace.png"));
    reader->close();
    driver->advance(1);
    EXPECT_EQ(root.navigation()->topViewController(), &grid);

    // Moby-Dick has no table of contents: refused, and broken in the library file.
    const int moby = indexOf("moby-dick.epub");
    ASSERT_GE(moby, 0);
    driver->tap(coverCentre(grid, moby));
    driver->advance(1);
    auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
    EXPECT_TRUE(driver->pressAlertButton("Ok"));
    EXPECT_EQ(test::plistPython("import sys\n"
                                "print([r['broken'] for r in plistlib.load(open(path, 'rb')) if r['filename'] == "
                                "'moby-dick.epub'])",
                  fnd::AppHome::cachesPath() + "/.Books.plist"),
        "[True]\n");
    driver->window().setRootViewController(nullptr);
    EXPECT_TRUE(app::LibraryStartup::finish(10));
}

} // namespace
} // namespace lumentra
