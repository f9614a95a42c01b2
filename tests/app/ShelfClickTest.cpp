// The application's window on its shelf, driven by the mouse as SDL events pushed to the host on SDL's
// offscreen driver: a click on a row opens the book, a click on the HUD's library button comes back, and each
// frame the window shows is, pixel for pixel, the frame the test driver composes.
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryStartup.h"
#include "foundation/BackgroundWork.h"
#include "host/Host.h"
#include "library/service/BooksManager.h"
#include "library/shelf/SegmentsController.h"
#include "library/shelf/TableBookshelfController.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/support/RendererTestSupport.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

class ShelfClickTest : public test::RendererTest {
protected:
    void TearDown() override
    {
        // googletest calls TearDown after a failed ASSERT too, so start-up work is finished on
        // that path as well, and before the base fixture is taken down.
        app::LibraryStartup::finish(30);
        test::RendererTest::TearDown();
    }
};

SDL_Event button(uint32_t type, gfx::Point at)
{
    // Zeroes the whole union first, so the fields not set below, such as the window and the click
    // count, hold no stray values.
    SDL_Event event {};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = int(at.x);
    event.button.y = int(at.y);
    return event;
}

TEST_F(ShelfClickTest, AClickOnARowOpensTheBookAndTheLibraryButtonComesBackFrameForFrame)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    app::LibraryStartup startup;
    auto shelf = std::make_shared<TableBookshelfController>(BooksManager::manager());
    auto navigation = std::make_shared<ui::NavigationController>();
    auto segments
        = std::make_shared<SegmentsController>(navigation, std::vector<std::shared_ptr<ui::ViewController>> { shelf });
    auto control
        = std::make_shared<ui::SegmentedControl>(std::vector<std::string> { shelf->title() }, gfx::Rect(0, 0, 150, 30));
    control->setSelectedSegmentIndex(0);
    segments->indexDidChangeForSegmentedControl(*control);
    driver.window().setRootViewController(navigation);
    // Both conditions are needed: work still running in the background could change the shelf
    // between the two frames that sameFrame compares.
    ASSERT_TRUE(driver.runUntil([&] { return startup.settled() && fnd::BackgroundWork::runningCount() == 0; }, 120));
    ASSERT_FALSE(shelf->result().empty()) << "the seed books";

    std::string error;
    std::unique_ptr<host::Host> host = host::Host::create(driver.windowRef(), "Lumentra", &error);
    ASSERT_TRUE(host) << error;
    // The window shows what the driver composes: a turn of each, then the two frames compared.
    int compared = 0;
    // The host takes a turn, the driver runs what that left pending, and the host takes a second
    // turn to show the result. An ASSERT that fails in here leaves just the lambda and the test
    // runs on, so compared is raised last and checked at the end.
    auto sameFrame = [&](const std::string& what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(host->runOnce(0));
        driver.runPending();
        ASSERT_TRUE(host->runOnce(0));
        std::unique_ptr<gfx::BitmapContext> shown = host->shownFrame();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->rgbaBytes() == driver.window().frame().rgbaBytes());
        EXPECT_TRUE(shown->writePNG(test::artifactsDir() + "/app-click-" + what + ".png"));
        ++compared;
    };
    auto click = [&](gfx::Point at) {
        // The press gets a host turn of its own before the release is pushed, so the two are
        // handled one after the other.
        for (SDL_Event event : { button(SDL_MOUSEBUTTONDOWN, at), button(SDL_MOUSEBUTTONUP, at) }) {
            ASSERT_EQ(SDL_PushEvent(&event), 1);
            ASSERT_TRUE(host->runOnce(0));
        }
    };
    sameFrame("shelf");

    const gfx::Rect row = shelf->tableView().rectForRowAtIndexPath({ 0, 0 });
    // The null view asks for window coordinates, which the mouse event carries. The point lies 60
    // to the right of the row's middle.
    click(shelf->tableView().convertPointToView({ row.midX() + 60, row.midY() }, nullptr));
    driver.advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u) << "the click opened the book";
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(reader);
    // The reading screen is on the stack before its book is ready, so the test waits for its
    // switches to end and its book view to exist.
    ASSERT_TRUE(driver.runUntil([&] { return reader->switchesOutstanding() == 0 && reader->bookView(); }, 120));
    driver.advance(1);
    sameFrame("reading");

    EMEAGLBookView& view = *reader->bookView();
    view.setHUDHidden(false);
    driver.advance(1);
    sameFrame("reading-hud");
    EMEAGLPageView& sheet = *view.middlePage();
    const gfx::Rect library = sheet.libraryButton()->drawRect();
    // Flips the vertical axis for convertPagePoint: on a page 460 high, a button centred at 440
    // gives 20. The next line takes the point from page to view and then to window.
    const gfx::Point onPage(library.midX(), sheet.pageRect().height() - library.midY());
    click(view.convertPointToView(view.convertPagePoint(onPage, &sheet), nullptr));
    // Gives up the test's own hold on the reading screen so that it can be freed once it leaves
    // the stack. view and sheet refer into it and must not be used from here on.
    reader.reset();
    driver.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the library button came back";
    EXPECT_FALSE(shelf->isOpeningOrReading());
    sameFrame("shelf-again");
    // One count for each of the four sameFrame calls; a comparison cut short by an ASSERT would
    // leave it lower.
    EXPECT_EQ(compared, 4);
}

} // namespace
} // namespace lumentra
