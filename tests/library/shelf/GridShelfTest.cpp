// The grid shelf over a real library file: covers in pages at the root of the segment switch, opening and its
// failure, book pick mode for the feedback form, deletion after a confirmation, drag sorting, folders, and the
// library's changes arriving while the view is away or a cover is lifted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/epub/CommonBookCache.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/PropertyList.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewCell.h"
#include "library/service/LibraryTestSupport.h"
#include "library/service/epubFolder.h"
#include "library/shelf/BookPickBar.h"
#include "library/shelf/GridController.h"
#include "library/shelf/SegmentsController.h"
#include "library/shelf/SingleGridView.h"
#include "library/shelf/TableBookshelfController.h"
#include "reader/screen/EMBookViewController.h"
#include "shell/screens/RecordingShellScreens.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/PageControl.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/core/Layer.h"
#include "ui/core/SystemText.h"
#include "ui/presentation/AlertView.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

using namespace std::string_literals;

// A loopback port that takes connections and never answers: a download from it stays pending.
class SilentServer {
public:
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back in network byte order, hence ntohs. The && chain stops at the first call that
    // fails and m_port then stays 0. There is no accept: the kernel completes connections into the
    // backlog, so a client connects and then waits for an answer.
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A variable because getsockname takes the buffer's size from it and writes the used size
        // back.
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_socket, 8) == 0
            && ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    std::string url(const std::string& file) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + file; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Grid and list over one BooksManager, switched by segments inside one navigation controller. A
// test calls writeShelf first and start second, since the manager is created in start over the
// files already written. Tests that go through several devices call TearDown and SetUp themselves
// between two of them, so both must work repeatedly on the same object.
class GridShelfTest : public test::LibraryTest {
protected:
    // A book whose download waits: first on the shelf, not ready, until `finishPending`.
    std::shared_ptr<EMBook> addPendingBook()
    {
        // The new book goes to the front of the library's list at once, which moves the index of
        // the other books up by one. Its transfer gets no answer, so it stays not ready.
        pending = library->createBookWithURL(silent.url("new.epub"));
        return pending;
    }
    void finishPending()
    {
        // Both pointers are tested because TearDown also comes here when no book was added or
        // start was not called. Clearing `pending` makes a second call do nothing.
        if (pending && library) library->deleteBook(pending);
        pending = nullptr;
    }

    // `count` books "Book 0" … in shelf order, each a copy of the sample EPUB; `broken` names a file that is no
    // book at all.
    void writeShelf(int count, int broken = -1)
    {
        // The default of -1 equals no index, so each file is then a real book. With `broken` 1,
        // book1.epub holds plain text while its record looks like the others.
        fnd::Value records = fnd::Value::array();
        for (int i = 0; i < count; ++i) {
            const std::string file = "book" + std::to_string(i) + ".epub";
            fnd::Value record = fnd::Value::dictionary();
            record.set("id", "b" + std::to_string(i));
            record.set("name", "Book " + std::to_string(i));
            record.set("filename", file);
            record.set("format", "epub");
            // False for the unreadable file too, so that the mark has to come from the failed
            // opening.
            record.set("broken", fnd::Value::boolean(false));
            record.set("cover_path", "");
            record.set("author", "Author " + std::to_string(i));
            records.append(record);
            if (i == broken)
                test::writeFile(caches() + "/" + file, "not a zip archive");
            else
                test::LibraryTest::copyFile(test::sourceDir() + "/resources/books/sample.epub", caches() + "/" + file);
        }
        // The list is written before start creates the manager. The tests count on exactly `count`
        // books, and their indexes would be wrong if others joined the shelf.
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
    }
    void start(const ui::DeviceProfile& profile = ui::DeviceProfile::phone())
    {
        // The recording screens are installed before the controllers exist, so the requests the
        // controllers make are recorded from the start. The last lines give the first layout time
        // to finish, so a test can read cells and pixels right after this returns.
        driver = std::make_unique<ui::TestDriver>(profile);
        screens = std::make_shared<test::RecordingShellScreens>();
        ShellScreens::install(screens);
        library = BooksManager::create();
        grid = std::make_shared<GridController>(*library);
        table = std::make_shared<TableBookshelfController>(*library);
        // Grid and list share one pick state: a pick begun through the grid is seen, and can be
        // ended, on the list.
        table->shareBookPick(grid->bookPick());
        navigation = std::make_shared<ui::NavigationController>();
        control = std::make_shared<ui::SegmentedControl>(std::vector<std::string> { grid->title(), table->title() });
        control->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
        control->setFrame({ 0, 0, 150, 30 });
        // The controllers stand in the same order as the captions above, so segment 0 is the grid
        // and segment 1 the list.
        segments = std::make_unique<SegmentsController>(
            navigation, std::vector<std::shared_ptr<ui::ViewController>> { grid, table });
        // Done before the window gets its root, so the navigation controller already holds the
        // grid when it is first shown.
        select(0);
        driver->window().setRootViewController(navigation);
        driver->runPending();
        driver->advance(0.5);
    }
    void select(int segment)
    {
        // The fixture connects no handler between the control and `segments`, so after the index
        // is set the change is handed on by an explicit call.
        control->setSelectedSegmentIndex(segment);
        segments->indexDidChangeForSegmentedControl(*control);
        if (driver) driver->advance(0.5);
    }
    void TearDown() override
    {
        // The pending book is deleted first, while the library and the shelves still live. Then
        // the window lets go of its root, and the segments and navigation go before the shelves
        // they hold. Resetting an empty pointer does nothing and the driver is tested, so this
        // also runs after a SetUp that no start followed.
        finishPending();
        ShellScreens::install(nullptr);
        if (driver) driver->window().setRootViewController(nullptr);
        segments.reset();
        navigation.reset();
        grid.reset();
        table.reset();
        driver.reset();
        test::LibraryTest::TearDown();
    }

    GVGridView& gridView() const { return *grid->gridView(); }
    GVGridViewCell* cellAt(int index) const { return gridView().cellForItemAtIndex(index); }
    SingleGridView* contentAt(int index) const
    {
        GVGridViewCell* cell = cellAt(index);
        // Null both for an item with no placed cell and for a cell with some other content. Loops
        // over the shelf use this to pass over items on distant pages.
        return cell ? dynamic_cast<SingleGridView*>(cell->contentView().get()) : nullptr;
    }
    // The item's cover centre in window points.
    gfx::Point coverCentre(int index) const
    {
        // The item must be placed, as `content` is used without a test for null. The result is in
        // window points, which is what the driver's touches take.
        SingleGridView* content = contentAt(index);
        const gfx::Rect cover = content->bookCover().frame();
        return content->convertPointToView({ cover.midX(), cover.midY() }, nullptr);
    }
    std::vector<std::string> shownTitles() const
    {
        // Goes by index and leaves out items without a placed cell, so with several pages the
        // result can be shorter than the list. It tells which title each index has, not where the
        // cover stands on screen.
        std::vector<std::string> titles;
        for (int i = 0; i < int(grid->currentData().size()); ++i)
            if (SingleGridView* content = contentAt(i)) titles.push_back(content->bookTitle().text());
        return titles;
    }
    std::string savedNames() const
    {
        // Python's plistlib reads the saved file, so the check does not lean on the library's own
        // reader. A record without 'name' gives its 'folderName'. print ends its output with a
        // newline, hence the "\n" in the expected strings.
        return test::plistPython(
            "print([r.get('name', r.get('folderName')) for r in plistlib.load(open(path, 'rb'))])", libraryFile());
    }
    // The light pixels drawn in the view's rectangle: its white text on the black bar.
    int lightPixelsIn(ui::View& view) const
    {
        // Takes one sample per window point, at its middle: a rectangle 10 wide and 2 high gives
        // 20 samples. The step does not follow the device scale, so the same threshold serves at
        // 1x and 2x. Only the first colour channel is compared, which is enough to tell white from
        // black.
        const gfx::Rect rect = view.convertRectToView(view.bounds(), nullptr);
        int light = 0;
        for (double y = rect.y() + 0.5; y < rect.maxY(); y += 1)
            for (double x = rect.x() + 0.5; x < rect.maxX(); x += 1) light += driver->pixelAt({ x, y })[0] > 200;
        return light;
    }
    // What a shelf shows while a pick is on: the bar at its top, black, its caption drawn, and its Cancel.
    void expectPickBar(BookPickBar* bar, ui::View& content, const std::string& snapshot)
    {
        // These ASSERTs leave the helper, not the test, so the trace names the shelf and device on
        // which a check failed.
        SCOPED_TRACE(snapshot);
        ASSERT_NE(bar, nullptr);
        driver->advance(0.5);
        const gfx::Rect shown = bar->convertRectToView(bar->bounds(), nullptr);
        ui::NavigationBar& navigationBar = navigation->navigationBar();
        EXPECT_EQ(shown.y(), navigationBar.convertRectToView(navigationBar.bounds(), nullptr).maxY())
            << "under the navigation bar";
        EXPECT_EQ(shown.width(), driver->window().bounds().width());
        EXPECT_LT(driver->pixelAt({ shown.x() + 3, shown.y() + 3 })[0], 60) << "a dark bar";
        EXPECT_GT(lightPixelsIn(bar->caption()), 40) << "the caption is drawn";
        ui::Button* cancel = driver->findButton(ui::systemText("Cancel"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isDescendantOfView(bar));
        // The shelf has to move its content down by the bar's height, or the first row would lie
        // under the bar. Once a pick is over, the pick test expects the grid back at y 0.
        EXPECT_GE(content.convertRectToView(content.bounds(), nullptr).y(), shown.maxY()) << "nothing under the bar";
        ASSERT_TRUE(driver->snapshot(snapshotPath(snapshot)));
    }
    gfx::Point rowCentre(int row) const
    {
        ui::TableView& list = table->tableView();
        // The row is in section 0. The point lies 60 points right of the row's middle, so the row
        // has to be wider than 120 points to be hit.
        const gfx::Rect rect = list.rectForRowAtIndexPath({ 0, row });
        return list.convertPointToView({ rect.midX() + 60, rect.midY() }, nullptr);
    }
    std::string snapshotPath(const std::string& name) const { return test::artifactsDir() + "/grid-" + name + ".png"; }

    // Declared first and therefore destroyed last: the port stays open until the fixture has let
    // go of the library whose transfer waits on it.
    SilentServer silent;
    std::shared_ptr<EMBook> pending;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<test::RecordingShellScreens> screens;
    // The shelves are made over *library, so this must outlive them. TearDown resets the shelves
    // and leaves this pointer, which the next start replaces.
    std::shared_ptr<BooksManager> library;
    std::shared_ptr<GridController> grid;
    std::shared_ptr<TableBookshelfController> table;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::SegmentedControl> control;
    std::unique_ptr<SegmentsController> segments;
};

TEST_F(GridShelfTest, CoversInPagesOnEveryDevice)
{
    // Serves the first device. The end of the loop writes the shelf again for the one after it.
    writeShelf(12);
    struct Row {
        const char* name;
        ui::DeviceProfile profile;
        gfx::Size item;
    };
    const Row rows[] = {
        { "phone-portrait-1x", ui::DeviceProfile::phone(1), { 140, 110 } },
        { "phone-landscape-2x", ui::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft), { 140, 110 } },
        { "tablet-portrait-2x", ui::DeviceProfile::pad(2), { 230, 200 } },
        { "tablet-landscape-1x", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft), { 230, 200 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.profile);
        EXPECT_EQ(navigation->topViewController(), grid.get());
        EXPECT_EQ(grid->title(), fnd::localizedString("BOOKSHELF"));
        GVGridViewCell* first = cellAt(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->frame().size, row.item);
        SingleGridView* content = contentAt(0);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->bookTitle().text(), "Book 0");
        // On the phone's 140-point item the cover is 60 wide and centred: (140 - 60) / 2 = 40, and
        // 40 + 60 = 100. The author's line starts 12 points below the title's.
        if (row.item.width == 140) {
            EXPECT_EQ(content->bookCover().frame().x(), 40);
            EXPECT_EQ(content->bookCover().frame().maxX(), 100);
            EXPECT_EQ(content->bookTitle().frame().y(), 88);
            EXPECT_EQ(content->bookAuthor().frame().y(), 100);
        }
        // The gear in the bottom-left corner, over black.
        const gfx::Rect gear = grid->optionsButton()->convertRectToView(grid->optionsButton()->bounds(), nullptr);
        EXPECT_LT(gear.x(), 12);
        EXPECT_EQ(gear.maxY(), driver->window().bounds().height());
        // Sampled at the right edge, just above the gear's top: the far side from the gear, where
        // the ground shows.
        const auto ground = driver->pixelAt({ driver->window().bounds().width() - 3, gear.y() - 3 });
        EXPECT_LT(ground[0], 30) << "black ground";
        ASSERT_TRUE(driver->snapshot(snapshotPath(std::string("rest-") + row.name)));
        // The next device starts on a fixture that was set up anew. After the last row the
        // TearDown that gtest calls itself meets a fixture without a driver, which it allows for.
        TearDown();
        SetUp();
        writeShelf(12);
    }
}

TEST_F(GridShelfTest, TheGearStaysBottomLeftWhenTheDeviceTurns)
{
    writeShelf(3);
    start(ui::DeviceProfile::phone());
    ASSERT_TRUE(driver->rotate(ui::InterfaceOrientation::LandscapeLeft));
    driver->advance(1);
    // Measured after the turn has ended. The window's height is read afterwards too, so the gear
    // is compared with the landscape window and not with the portrait one it started in.
    const gfx::Rect gear = grid->optionsButton()->convertRectToView(grid->optionsButton()->bounds(), nullptr);
    EXPECT_LT(gear.x(), 12);
    EXPECT_EQ(gear.maxY(), driver->window().bounds().height());
    ASSERT_TRUE(driver->snapshot(snapshotPath("rotated-phone")));
}

// A phone shows six covers a page; the later ones lie on sideways pages, which dots under the grid count and follow:
// a swipe lights the next dot, a tap on the dots' right or left half turns the page, a book that joins the shelf
// adds a page and brings the first one back. A tablet keeps its grid as it was.
TEST_F(GridShelfTest, PageDotsUnderTheGridCountItsPagesAndTurnThem)
{
    // Books for two full pages: a phone shows 6 covers a page, a tablet 12.
    struct Row {
        ui::DeviceProfile profile;
        int books;
    };
    const Row rows[] = { { ui::DeviceProfile::phone(1), 12 }, { ui::DeviceProfile::phone(2), 12 },
        { ui::DeviceProfile::pad(1), 24 }, { ui::DeviceProfile::pad(2), 24 } };
    // Each row is a full cycle of writeShelf, start, TearDown and SetUp, so the page and the
    // pending book of one device do not reach the next.
    for (const Row& row : rows) {
        const ui::DeviceProfile& profile = row.profile;
        const std::string scale = std::string(profile.idiom == ui::UserInterfaceIdiom::Pad ? "tablet" : "phone")
            + "-scale-" + std::to_string(int(profile.scale));
        SCOPED_TRACE(scale);
        writeShelf(row.books);
        start(profile);
        ui::PageControl* dots = grid->pageControl();
        ASSERT_NE(dots, nullptr);
        // One page is as wide as the grid's bounds, so offset 0 is the first page and `width` the
        // second.
        const double width = gridView().bounds().width();
        EXPECT_EQ(dots->numberOfPages(), 2);
        EXPECT_EQ(dots->currentPage(), 0);
        // Under the grid, in the gear's strip, and clear of the gear.
        const gfx::Rect strip = dots->convertRectToView(dots->bounds(), nullptr);
        const gfx::Rect shown = gridView().convertRectToView(gridView().bounds(), nullptr);
        const gfx::Rect gear = grid->optionsButton()->convertRectToView(grid->optionsButton()->bounds(), nullptr);
        EXPECT_GE(strip.y(), shown.maxY());
        EXPECT_EQ(strip.maxY(), driver->window().bounds().height());
        EXPECT_GE(strip.x(), gear.maxX());
        EXPECT_NEAR(strip.midX(), driver->window().bounds().midX(), 0.5);
        // Reads the drawn middle of a dot in window points at the moment of the call. The same
        // lambda therefore serves before and after each page turn.
        auto dotPixel = [&](int page) {
            const gfx::Rect dot = dots->convertRectToView(dots->dotRect(page), nullptr);
            return driver->pixelAt({ dot.midX(), dot.midY() });
        };
        EXPECT_GT(dotPixel(0)[0], 200) << "the page shown is lit";
        EXPECT_LT(dotPixel(1)[0], 160) << "the other is dimmed";
        EXPECT_GT(dotPixel(1)[0], 40) << "yet seen on black";
        ASSERT_TRUE(driver->snapshot(snapshotPath("page-dots-first-" + scale)));

        // The finger goes 200 points to the left, so the offset grows from 0 to one page width.
        // The second of waiting lets the page come to rest, as the offset is compared exactly.
        driver->swipe({ shown.midX() + 100, shown.midY() }, { shown.midX() - 100, shown.midY() });
        driver->advance(1);
        EXPECT_EQ(gridView().contentOffset().x, width);
        EXPECT_EQ(dots->currentPage(), 1);
        EXPECT_LT(dotPixel(0)[0], 160);
        EXPECT_GT(dotPixel(1)[0], 200);
        ASSERT_TRUE(driver->snapshot(snapshotPath("page-dots-second-" + scale)));

        // Five points in from an end of the strip: the half that is touched decides the direction,
        // so no dot has to be hit. The first tap goes back from page 1 to 0, the next one forward
        // again.
        driver->tap({ strip.x() + 5, strip.midY() });
        driver->advance(1);
        EXPECT_EQ(gridView().contentOffset().x, 0);
        EXPECT_EQ(dots->currentPage(), 0);
        driver->tap({ strip.maxX() - 5, strip.midY() });
        driver->advance(1);
        EXPECT_EQ(gridView().contentOffset().x, width);
        EXPECT_EQ(dots->currentPage(), 1);
        // Index 6 of 12 on a phone, or 12 of 24 on a tablet: the first item of the second page,
        // which needs a cell now that this page is shown.
        ASSERT_NE(cellAt(row.books / 2), nullptr);

        // One more book: a third page, and the grid back on the first to show the newcomer.
        addPendingBook();
        driver->advance(2);
        // Both pages were exactly full, so one book more needs a third: 13 at 6 a page, or 25 at
        // 12. The newcomer is item 0, which is why the grid has to leave the second page.
        EXPECT_EQ(dots->numberOfPages(), 3);
        EXPECT_EQ(gridView().contentOffset().x, 0);
        EXPECT_EQ(dots->currentPage(), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(GridShelfTest, ATapOpensTheBookAndAFailedOpeningMarksItBroken)
{
    // Book 1 gets the unreadable file; Book 0 and Book 2 stay good.
    writeShelf(3, 1);
    start();
    driver->tap(coverCentre(1));
    driver->advance(1);
    auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
    EXPECT_TRUE(driver->pressAlertButton("Ok"));
    // writeShelf stored false in record 1, so True can come only from the failed opening. The file
    // is read without a saveState call by the test.
    EXPECT_EQ(test::plistPython("print(plistlib.load(open(path, 'rb'))[1]['broken'])", libraryFile()), "True\n")
        << "the broken mark is saved at once";
    // The failure must also end the shelf's opening state, since the next tap has to open Book 0
    // from this same shelf.
    EXPECT_FALSE(grid->isOpeningOrReading());

    driver->tap(coverCentre(0));
    driver->advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->cache()->currentBook(), library->topLevelElements()[0].book());
    // Closing the reader has to undo both effects of opening: the second controller on the stack
    // and the shelf's reading state.
    reader->close();
    driver->advance(1);
    EXPECT_FALSE(grid->isOpeningOrReading());
    EXPECT_EQ(navigation->topViewController(), grid.get());
}

TEST_F(GridShelfTest, TheGearOpensTheHubAndThePickedBookComesBackInANewForm)
{
    for (bool tablet : { false, true }) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        writeShelf(4);
        start(tablet ? ui::DeviceProfile::pad() : ui::DeviceProfile::phone());
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_CATALOG")));
        driver->advance(1);
        EXPECT_EQ(navigation->topViewController()->title(), fnd::localizedString("STRING_CATALOG"));
        navigation->popToRootViewControllerAnimated(false);
        driver->advance(0.5);

        grid->optionsButtonTapped();
        // A tenth of a second is too short for the flip to end, so the tablet's snapshot catches
        // it halfway. The rest of the time is given inside the branches.
        driver->advance(0.1);
        // A tablet shows the hub as a modal form sheet over the grid and a phone pushes it onto
        // the navigation stack, so each branch finds it and sends it away in its own manner. Both
        // count as one Settings request.
        if (tablet) {
            ASSERT_TRUE(grid->modalViewController());
            EXPECT_EQ(grid->modalViewController()->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
            EXPECT_EQ(grid->modalViewController()->modalTransitionStyle(), ui::ModalTransitionStyle::FlipHorizontal);
            ASSERT_TRUE(driver->snapshot(snapshotPath("hub-flipping-tablet")));
            driver->advance(1);
            grid->dismissModalViewControllerAnimated(false);
        } else {
            driver->advance(1);
            EXPECT_EQ(navigation->topViewController()->title(), fnd::localizedString("STRING_ABOUT"));
            navigation->popToRootViewControllerAnimated(false);
        }
        driver->advance(1);
        ASSERT_EQ(screens->count(test::RecordingShellScreens::Screen::Settings), 1u);

        grid->openFeedback();
        driver->advance(1);
        ASSERT_EQ(screens->count(test::RecordingShellScreens::Screen::Feedback), 1u);
        const size_t form = screens->requests.size() - 1;
        EXPECT_EQ(screens->requests[form].book, nullptr);
        // The request holds the shelf weakly, so it is locked before the comparison. The cast
        // makes both sides pointers to the same base class of the grid.
        EXPECT_EQ(screens->requests[form].springboard.lock().get(), static_cast<BookPickingShelf*>(grid.get()));
        ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_BOOK")));
        driver->advance(1);
        // The form has to be gone before the pick can go on: the grid is on top again with no
        // modal controller over it, so the next tap reaches a cover.
        EXPECT_TRUE(grid->bookPickMode());
        EXPECT_EQ(navigation->topViewController(), grid.get());
        EXPECT_EQ(grid->modalViewController(), nullptr);

        driver->tap(coverCentre(2));
        driver->advance(1);
        EXPECT_FALSE(grid->bookPickMode());
        // The pick is answered by a second Feedback request that carries the book; the first was
        // made without one.
        ASSERT_EQ(screens->count(test::RecordingShellScreens::Screen::Feedback), 2u);
        EXPECT_EQ(screens->requests.back().book, library->topLevelElements()[2].book()) << "bookChoosen";
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the pick opens nothing";
        ASSERT_TRUE(grid->modalViewController());
        // The new form is sent away so that the next tap lands on the cover under it.
        grid->dismissModalViewControllerAnimated(false);
        driver->advance(1);

        driver->tap(coverCentre(2));
        driver->advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the next tap opens";
        TearDown();
        SetUp();
    }
}

// A pick started on the grid shows on the grid and on the list, is ended by a pick on either, by Cancel on either
// and by a book opened by any road; after it, a tap opens.
TEST_F(GridShelfTest, APickShowsItsBarOnEveryShelfAndEndsByCancelOrByOpeningABook)
{
    const ui::DeviceProfile profiles[] = { ui::DeviceProfile::phone(1), ui::DeviceProfile::phone(2),
        ui::DeviceProfile::pad(1), ui::DeviceProfile::pad(2) };
    for (const ui::DeviceProfile& profile : profiles) {
        const std::string name = std::string(profile.idiom == ui::UserInterfaceIdiom::Pad ? "tablet" : "phone") + "@"
            + std::to_string(int(profile.scale));
        SCOPED_TRACE(name);
        writeShelf(3);
        start(profile);
        std::vector<std::shared_ptr<EMBook>> picked;
        // The callback stores whatever it is given, a null book included. The size staying at 1
        // after the Cancel and after the opening by the library therefore shows that neither of
        // them reports anything.
        auto pick
            = [&] { grid->pickBookAndReportTo([&](const std::shared_ptr<EMBook>& book) { picked.push_back(book); }); };

        // Picked on the list, where the user went.
        pick();
        expectPickBar(grid->pickBar(), gridView(), "picking-grid-" + name);
        // The pick was begun through the grid. The list, shown only now, must put up a bar of its
        // own from the shared state.
        select(1);
        expectPickBar(table->pickBar(), table->tableView(), "picking-list-" + name);
        driver->tap(rowCentre(1));
        driver->advance(1);
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_EQ(picked.back(), table->result()[1].book());
        EXPECT_FALSE(grid->bookPickMode());
        EXPECT_FALSE(table->bookPickMode());
        EXPECT_EQ(table->pickBar(), nullptr);
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the pick opens nothing";

        // Cancelled on the list: the grid shows no bar and its next tap opens.
        pick();
        // The list is still the selected segment from the step before, so the Cancel pressed here
        // is the one on the list's bar.
        driver->advance(0.5);
        ASSERT_TRUE(driver->pressButton(ui::systemText("Cancel")));
        driver->advance(0.5);
        EXPECT_FALSE(grid->bookPickMode());
        EXPECT_EQ(table->pickBar(), nullptr);
        select(0);
        EXPECT_EQ(grid->pickBar(), nullptr);
        // With the bar gone the grid must move back up to the top of its view.
        EXPECT_EQ(gridView().frame().y(), 0);
        driver->tap(coverCentre(0));
        driver->advance(1);
        EXPECT_EQ(picked.size(), 1u);
        ASSERT_EQ(navigation->viewControllers().size(), 2u) << "the tap opens";
        ASSERT_NE(grid->bookController(), nullptr);
        // The reader has to close before the next part, which counts the controllers on the stack
        // from 1 again.
        grid->bookController()->close();
        driver->advance(1);
        ASSERT_EQ(navigation->viewControllers().size(), 1u);

        // A book opened by the library (the store's Read) ends the pick too.
        pick();
        // No tap is involved: the request goes through the library, and the grid, which answers it
        // by opening the reader, has to drop the pick as well.
        library->openBook(library->topLevelElements()[2].book());
        driver->advance(1);
        EXPECT_FALSE(grid->bookPickMode());
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
        if (auto reader = grid->bookController()) reader->close();
        driver->advance(1);
        EXPECT_EQ(grid->pickBar(), nullptr);
        EXPECT_EQ(picked.size(), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(GridShelfTest, DeletionAsksAndDeletesTheBookAsked)
{
    writeShelf(4);
    start();
    int tableReports = 0;
    // The observer writes to a local through a reference, so the counter is declared before it and
    // outlives it.
    fnd::ScopedObserver report(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(
            kUpdateReportTable, [&](const fnd::Notification&) { ++tableReports; }));
    grid->setEditing(true, false);
    driver->advance(1);
    ASSERT_TRUE(driver->snapshot(snapshotPath("editing-phone")));
    // Called directly, as the grid view would for the item at index 1, which is Book 1 at this
    // moment.
    grid->processDeleteActionForItemAtIndex(gridView(), 1);
    auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, fnd::localizedString("WARNING"));
    EXPECT_NE(alert->message.find("Book 1"), std::string::npos);
    EXPECT_TRUE(driver->pressAlertButton(fnd::localizedString("Cancel")));
    EXPECT_EQ(library->topLevelElements().size(), 4u);

    // A book arrives while the question is up: "OK" still deletes the book asked about.
    grid->processDeleteActionForItemAtIndex(gridView(), 1);
    // The newcomer takes index 0 and pushes Book 1 from index 1 to 2, so index 1 is now Book 0. A
    // question that remembered the index instead of the book would delete Book 0 here.
    addPendingBook();
    driver->advance(1);
    EXPECT_TRUE(driver->pressAlertButton("OK"));
    driver->advance(1);
    EXPECT_EQ(savedNames(), "['new.epub', 'Book 0', 'Book 2', 'Book 3']\n");
    EXPECT_FALSE(std::filesystem::exists(caches() + "/book1.epub"));
    EXPECT_EQ(grid->currentData(), library->topLevelElements());
    EXPECT_EQ(shownTitles(), (std::vector<std::string> { "new.epub", "Book 0", "Book 2", "Book 3" }));
    EXPECT_GE(tableReports, 1);
    select(1);
    // Four books, one more and one deleted make four again. The list shows new.epub, Book 0, Book
    // 2 and Book 3, so index 2 is Book 2.
    ASSERT_EQ(table->result().size(), 4u);
    EXPECT_EQ(table->result()[2].book()->bookName(), "Book 2");
}

TEST_F(GridShelfTest, DraggingACoverOverAnotherExchangesThoseTwo)
{
    writeShelf(5);
    start();
    int tableReports = 0;
    fnd::ScopedObserver report(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(
            kUpdateReportTable, [&](const fnd::Notification&) { ++tableReports; }));
    // Both points are measured before the touch, while the covers rest; once the drag begins they
    // may move.
    const gfx::Point from = coverCentre(0), over = coverCentre(2);
    // Kept so that the shadow of this same cover can be read after the drop, when Book 0 is no
    // longer at index 0.
    SingleGridView* lifted = contentAt(0);
    driver->touchDown(from);
    // The finger rests for 0.3 seconds before it moves. This is what lifts the cover; the shadow
    // shows that the drag has begun before the first move.
    driver->advance(0.3);
    EXPECT_NEAR(lifted->layer().shadowOpacity(), 0.7, 1e-6) << "the lifted cover casts a shadow";
    // A book arrives mid-drag: held until the drop.
    addPendingBook();
    // Ten moves, 0.05 seconds apart, take half a second. At i = 10 the fraction is 10 / 10, so the
    // last one lies exactly on Book 2's cover.
    for (int i = 1; i <= 10; ++i) {
        driver->touchMove({ from.x + (over.x - from.x) * i / 10.0, from.y + (over.y - from.y) * i / 10.0 });
        driver->advance(0.05);
    }
    ASSERT_TRUE(driver->snapshot(snapshotPath("lifted-phone")));
    driver->touchUp();
    driver->advance(1);
    EXPECT_NEAR(lifted->layer().shadowOpacity(), 0, 1e-6);
    // Books 0 and 2 change places: 0 1 2 3 4 becomes 2 1 0 3 4, with the newcomer in front. Taking
    // Book 0 out and putting it back in at index 2 would give 1 2 0 3 4 instead. The drop must
    // also hit the right pair although the pending book has moved the library's indexes by one.
    EXPECT_EQ(savedNames(), "['new.epub', 'Book 2', 'Book 1', 'Book 0', 'Book 3', 'Book 4']\n");
    EXPECT_GE(tableReports, 1);
    EXPECT_EQ(grid->currentData(), library->topLevelElements()) << "the held change is applied after the drop";
    const std::vector<std::string> titles = shownTitles();
    // Five books and the newcomer just fill one phone page, so each of the six has a placed cell.
    ASSERT_EQ(titles.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(titles[size_t(i)], library->topLevelElements()[size_t(i)].book()->bookName());
    }
}

TEST_F(GridShelfTest, FoldersShowTheirNameAndAreNeitherPickedNorDeleted)
{
    writeShelf(3);
    {
        // A manager of its own makes the folder and is let go at the closing brace, before start
        // creates the one the shelf uses. That one has to find the folder in what was saved.
        auto setup = BooksManager::create();
        fnd::Error error;
        ASSERT_TRUE(setup->createFolderWithName(
            "Poems", setup->topLevelElements()[1].book(), setup->topLevelElements()[2].book(), &error));
    }
    start();
    // Book 1 and Book 2 went into the folder, which stands first. Book 0 is the one book left at
    // the top level, at index 1.
    ASSERT_TRUE(grid->currentData()[0].isFolder());
    EXPECT_EQ(contentAt(0)->bookTitle().text(), "Poems");
    EXPECT_EQ(contentAt(0)->bookCover().image(), library->placeholderCover());
    EXPECT_FALSE(grid->canDeleteItemAtIndex(gridView(), 0));
    EXPECT_TRUE(grid->canDeleteItemAtIndex(gridView(), 1));
    // The callback must not run at all: a report from the tap on the folder or from cancelPickMode
    // would fail the test.
    grid->pickBookAndReportTo([](const std::shared_ptr<EMBook>&) { FAIL() << "a folder is no book"; });
    driver->tap(coverCentre(0));
    driver->advance(1);
    EXPECT_TRUE(grid->bookPickMode()) << "still waiting for a book";
    grid->cancelPickMode();
    // The same tap again with no pick on, to show that the folder was not ignored merely because
    // of the pick.
    driver->tap(coverCentre(0));
    driver->advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "a folder opens nothing";
}

// A book put in front of the shelf slides the covers aside; when the library's list changes again while they
// slide (the start-up's own book finishing its copy, a download failing), the covers still stand on screen in the
// library's order once they rest.
TEST_F(GridShelfTest, TheShelfShowsTheLibrarysOrderWhenItsListChangesAsABookJoinsIt)
{
    // Two books and the newcomer share one tablet page, so the final order can be read off the
    // frames.
    writeShelf(2);
    start(ui::DeviceProfile::pad());
    ASSERT_EQ(shownTitles(), (std::vector<std::string> { "Book 0", "Book 1" }));
    addPendingBook();
    // After 0.15 seconds the covers are still sliding, so the post below meets them in motion. It
    // announces a change although the list is the same as before, and the grid has to settle in
    // the right order all the same.
    driver->advance(0.15);
    fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
    driver->advance(2);
    // Titles of the placed covers as they stand on screen, row by row.
    std::vector<std::pair<gfx::Point, std::string>> placed;
    // Starts from the grid's subviews and not from the indexes, because a cover can belong to the
    // right index and yet stand in the wrong place. Subviews with a position below 0 hold no item
    // and are left out.
    for (const auto& cell : gridView().itemSubviews())
        if (gridView().positionForItemSubview(*cell) >= 0)
            placed.emplace_back(
                cell->frame().origin, static_cast<SingleGridView&>(*cell->contentView()).bookTitle().text());
    // Row first, then place within the row. Comparing y exactly works because the covers are at
    // rest and those of one row share their y.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
    });
    std::vector<std::string> onScreen;
    for (const auto& [origin, title] : placed) onScreen.push_back(title);
    EXPECT_EQ(onScreen, (std::vector<std::string> { "new.epub", "Book 0", "Book 1" }));
}

TEST_F(GridShelfTest, WithItsViewAwayTheShelfOnlyMarksTheGridStale)
{
    writeShelf(3);
    start();
    grid->reportUpdate();
    EXPECT_TRUE(grid->needToUpdate());
    // The first warning comes while the grid is on screen, the second while the list is in front
    // of it. The rest of the test needs the grid's view to be gone, which is asserted after the
    // second.
    driver->simulateMemoryWarning();
    select(1);
    driver->simulateMemoryWarning();
    ASSERT_FALSE(grid->isViewLoaded());
    addPendingBook();
    fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
    driver->advance(1);
    // With no view to update, the new book and the post leave nothing but the mark. Showing the
    // grid again loads the view, brings its list up to date and clears the mark.
    EXPECT_TRUE(grid->needToUpdate());
    select(0);
    EXPECT_FALSE(grid->needToUpdate());
    EXPECT_EQ(grid->currentData(), library->topLevelElements());
    EXPECT_EQ(contentAt(0)->bookTitle().text(), "new.epub");
    // Still downloading: a tap opens nothing.
    driver->tap(coverCentre(0));
    driver->advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // A tap that opens nothing must not leave the shelf in its opening state either.
    EXPECT_FALSE(grid->isOpeningOrReading());
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

// A book the start-up scan finds is on the shelf before its pre-open has read it; once the pre-open ends its
// item shows the book's own cover, not the placeholder.
TEST_F(GridShelfTest, AFoundBookShowsItsCoverWhenItsPreOpenEnds)
{
    writeShelf(2);
    // The folder must exist before the copy. The book is put there before start, but the test asks
    // for the scan itself and confirms the question that follows.
    std::filesystem::create_directories(documents());
    copyFile(test::bundleDir() + "/sample-ru.fb2", documents() + "/found.fb2");
    start(ui::DeviceProfile::phone(2));
    library->rescanDocumentsFolder();
    ASSERT_TRUE(waitForAlert());
    ASSERT_TRUE(press("Добавить"));
    // The pre-open runs in the background. The cover path and title are compared after it has
    // ended and the grid has had a second to reload the item.
    ASSERT_TRUE(waitForBackgroundThreads(120));
    driver->advance(1);
    ASSERT_EQ(shelf(*library).front(), "found.fb2");
    const std::shared_ptr<EMBook> found = library->topLevelElements().front().book();
    // The image check below needs a book that has a cover, so the test stops here without one.
    ASSERT_NE(found->coverPath(), "") << "the pre-open found the cover";
    SingleGridView* content = contentAt(0);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->bookCover().image(), found->simpleCover()) << "the picture, not the placeholder";
    EXPECT_EQ(content->bookTitle().text(), found->bookName());
    ASSERT_TRUE(driver->snapshot(snapshotPath("found-pre-opened")));
}

// While the library scans, the bar's right item is a spinner of the platform's size, whole inside the bar; the
// gear leaves the titles of the bottom row free. Every device, both scales and orientations.
TEST_F(GridShelfTest, TheScanningSpinnerFitsTheBarAndTheGearCoversNoTitle)
{
    writeShelf(5);
    struct Row {
        const char* name;
        ui::DeviceProfile profile;
    };
    const Row rows[] = {
        { "phone-portrait-1x", ui::DeviceProfile::phone(1) },
        { "phone-portrait-2x", ui::DeviceProfile::phone(2) },
        { "phone-landscape-1x", ui::DeviceProfile::phone(1, ui::InterfaceOrientation::LandscapeLeft) },
        { "phone-landscape-2x", ui::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft) },
        { "tablet-portrait-1x", ui::DeviceProfile::pad(1) },
        { "tablet-portrait-2x", ui::DeviceProfile::pad(2) },
        { "tablet-landscape-1x", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft) },
        { "tablet-landscape-2x", ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeRight) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.profile);
        // The spinner is put up by a direct call, so no scan has to run and it cannot go away
        // during the measuring.
        grid->setupActivityIndicator();
        driver->advance(0.3);
        ui::View* spinner = grid->navigationItem().rightBarButtonItem()->customView().get();
        ASSERT_NE(spinner, nullptr);
        ui::View& bar = navigation->navigationBar();
        const gfx::Rect barFrame = bar.convertRectToView(bar.bounds(), nullptr);
        const gfx::Rect frame = spinner->convertRectToView(spinner->bounds(), nullptr);
        // The spokes' extent: the light pixels over the bar around the spinner's frame.
        const double scale = row.profile.scale;
        // Impossible start values: the first light pixel replaces all four. If none is found
        // `bottom` stays at -1, which the assertion after the loop catches.
        double top = 1e9, bottom = -1, left = 1e9, right = -1;
        // One step is one device pixel, 0.5 points at scale 2. The search goes 10 points beyond
        // the frame on each side, so spokes drawn outside the frame are measured too.
        for (double y = frame.y() - 10; y < frame.maxY() + 10; y += 1 / scale)
            for (double x = frame.x() - 10; x < frame.maxX() + 10; x += 1 / scale) {
                const auto pixel = driver->pixelAt({ x, y });
                // A sum of 600 means an average of 200 per channel, so the darker pixels of the
                // bar do not count as spokes.
                if (pixel[0] + pixel[1] + pixel[2] < 3 * 200) continue;
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        ASSERT_GE(bottom, 0) << "the spinner shows";
        EXPECT_LE(bottom - top, 20) << "the platform's 20 points, not its 44-point frame";
        EXPECT_LE(right - left, 20);
        EXPECT_GE(top, barFrame.y() + 1) << "whole inside the bar";
        EXPECT_LE(bottom, barFrame.maxY() - 1);
        ASSERT_TRUE(driver->snapshot(snapshotPath(std::string("scanning-") + row.name)));

        const gfx::Rect gear = grid->optionsButton()->convertRectToView(grid->optionsButton()->bounds(), nullptr);
        for (int i = 0; i < int(grid->currentData().size()); ++i) {
            SingleGridView* content = contentAt(i);
            if (!content) continue;
            for (ui::View* label :
                { static_cast<ui::View*>(&content->bookTitle()), static_cast<ui::View*>(&content->bookAuthor()) }) {
                // The label's whole bounds are compared, not just its drawn letters, so a longer
                // title in the same label would stay clear of the gear too.
                const gfx::Rect text = label->convertRectToView(label->bounds(), nullptr);
                EXPECT_FALSE(text.intersects(gear)) << "item " << i;
            }
        }
        TearDown();
        SetUp();
        writeShelf(5);
    }
}

} // namespace
} // namespace lumentra
