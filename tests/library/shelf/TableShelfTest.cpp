// The table shelf over a real library file: its rows and orders, the search, edit mode, the enlarged cover,
// opening books into the reading screen (and the failures), and the segment switch at the root.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubBookmark.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/DIZIdaPage.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Error.h"
#include "foundation/PropertyList.h"
#include "library/service/LibraryTestSupport.h"
#include "library/service/epubFolder.h"
#include "library/shelf/SegmentsController.h"
#include "library/shelf/TableBookshelfController.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/presentation/AlertView.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "ui/controls/Toolbar.h"

namespace lumentra {
namespace {

using namespace std::string_literals;

// Runs the table shelf end to end from a library file written out of kShelf. SetUp only puts files
// on disk, and start() builds the library, shelf, navigation stack and segment switch, so a test
// can spoil a book file before the shelf opens. Tests then tap, type, post notifications or call
// the shelf's table methods, and compare three places: the rows in result(), the navigation stack,
// and the saved plist. Row numbers in the tests refer to kShelf's order unless a test sorts,
// searches or moves.
struct Record {
    std::string file;
    std::string name;
    std::string author;
};

// Catalog order of the fixture's library file.
const std::vector<Record> kShelf = {
    { "war.epub", "Война и мир. Том 1", "Толстой" },
    { "regime.epub", "Le Vrai Régime anti-cancer", "Servan-Schreiber" },
    { "nameless.epub", "", "Nobody" },
    { "alpha.epub", "alpha", "Zed" },
    { "Beta.epub", "Beta", "Ada" },
};

class TableShelfTest : public test::LibraryTest {
protected:
    void SetUp() override
    {
        test::LibraryTest::SetUp();
        fnd::Value records = fnd::Value::array();
        for (const Record& r : kShelf) {
            fnd::Value record = fnd::Value::dictionary();
            // The id is the file name without its extension, so "war.epub" gets "war", the id
            // passed later to rememberBook().
            record.set("id", fnd::deletingPathExtension(r.file));
            record.set("name", r.name);
            record.set("filename", r.file);
            record.set("format", "epub");
            // Starts as false so that the test of an unreadable book can see it turn true in the
            // saved file.
            record.set("broken", fnd::Value::boolean(false));
            record.set("cover_path", "");
            record.set("author", r.author);
            records.append(record);
            test::LibraryTest::copyFile(test::sourceDir() + "/resources/books/sample.epub", caches() + "/" + r.file);
        }
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
    }

    // Builds everything from the files now on disk. The library comes before the shelf, which is
    // built on a reference to it, and the driver before any view. The navigation stack starts
    // empty: the segment switch puts the shelf on it, so the fixture goes through the code it
    // tests.
    void start(const ui::DeviceProfile& profile = ui::DeviceProfile::phone())
    {
        driver = std::make_unique<ui::TestDriver>(profile);
        library = BooksManager::create();
        shelf = std::make_shared<TableBookshelfController>(*library);
        navigation = std::make_shared<ui::NavigationController>();
        control = std::make_shared<ui::SegmentedControl>(std::vector<std::string> { shelf->title() });
        control->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
        control->setFrame({ 0, 0, 160, 30 });
        segments = std::make_unique<SegmentsController>(
            navigation, std::vector<std::shared_ptr<ui::ViewController>> { shelf });
        control->setSelectedSegmentIndex(0);
        // Setting the index in code sends no event, so the handler is called by hand; without it
        // the stack would stay empty.
        segments->indexDidChangeForSegmentedControl(*control);
        driver->window().setRootViewController(navigation);
        driver->runPending();
        driver->advance(0.1);
    }
    // The first reset drops only the fixture's own hold on the shelf, as the stack still has it.
    // The driver goes last, and the library member stays alive until after all of them.
    void TearDown() override
    {
        shelf.reset();
        segments.reset();
        navigation.reset();
        driver.reset();
        test::LibraryTest::TearDown();
    }

    // Reads the rows from result(), the shelf's own list, not from cells, so rows out of sight
    // count too. A nameless book gives "" and a folder "[folder]", which keeps the two apart.
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const LibraryElement& e : shelf->result()) names.push_back(e.book() ? e.book()->bookName() : "[folder]");
        return names;
    }
    // The row's centre in window points.
    gfx::Point rowCentre(int row) const
    {
        const gfx::Rect rect = shelf->tableView().rectForRowAtIndexPath({ 0, row });
        // Sixty points right of the middle, x 220 on a 320-point row, well clear of the thumbnail,
        // where a tap grows the cover and does not open the book.
        return shelf->tableView().convertPointToView({ rect.midX() + 60, rect.midY() }, nullptr);
    }
    // Taps the middle of the text field first so that the keys go to it. It returns void because
    // the fatal assertion needs that; a failure leaves this helper but not the calling test.
    void type(const std::string& text)
    {
        const gfx::Rect field
            = shelf->searchBar().textField().convertRectToView(shelf->searchBar().textField().bounds(), nullptr);
        driver->tap({ field.midX(), field.midY() });
        ASSERT_TRUE(driver->typeText(text));
    }
    std::string snapshotPath(const std::string& name) const { return test::artifactsDir() + "/shelf-" + name + ".png"; }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    std::shared_ptr<TableBookshelfController> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::SegmentedControl> control;
    std::unique_ptr<SegmentsController> segments;
};

TEST_F(TableShelfTest, ListsTheLibraryInItsOrdersUnderTheBandAndTheBottomBar)
{
    start();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(shelf->navigationItem().titleView(), control);
    EXPECT_EQ(rowNames(), (std::vector<std::string> { kShelf[0].name, kShelf[1].name, "", "alpha", "Beta" }));
    ui::TableView& table = shelf->tableView();
    EXPECT_EQ(shelf->searchBarView().frame(), gfx::Rect(0, 0, 320, 50));
    // A 44-point bar centred in the 50-point band: (50 - 44) / 2 = 3.
    EXPECT_EQ(shelf->searchBar().frame(), gfx::Rect(0, 3, 320, 44));
    EXPECT_EQ(shelf->toolBar().frame().height(), 45);
    // The bottom bar starts where the table ends and reaches the bottom of the view, so it covers
    // no row.
    EXPECT_EQ(shelf->toolBar().frame().y(), table.frame().maxY());
    EXPECT_EQ(shelf->toolBar().frame().maxY(), shelf->view().bounds().height());
    // The point (2, 2) lies above the search bar, which starts at y 3, so the pixel is the band's
    // own colour.
    const gfx::Point band = shelf->searchBarView().convertPointToView({ 2, 2 }, nullptr);
    EXPECT_EQ(driver->pixelAt(band)[0], 248) << "the band's grey";
    for (int row = 0; row < 5; ++row) {
        ui::TableViewCell* cell = table.cellForRowAtIndexPath({ 0, row });
        ASSERT_NE(cell, nullptr);
        EXPECT_NE(cell->imageView().image(), nullptr) << "a thumbnail in row " << row;
        EXPECT_EQ(cell->textLabel().text(), kShelf[size_t(row)].name);
        EXPECT_EQ(cell->detailTextLabel()->text(), kShelf[size_t(row)].author);
    }
    driver->snapshot(snapshotPath("phone-catalog"));

    // Titles and authors: UTF-16 code units, capitals before small letters.
    shelf->sortController().setSelectedSegmentIndex(1);
    shelf->indexDidChangeForSegmentedControl();
    // The empty name comes first, then B (0x42), L (0x4C), small a (0x61) and last the Cyrillic В
    // (0x412). An order that ignored case would put "alpha" before "Beta".
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "", "Beta", kShelf[1].name, "alpha", kShelf[0].name }));
    driver->snapshot(snapshotPath("phone-titles"));
    shelf->sortController().setSelectedSegmentIndex(2);
    shelf->indexDidChangeForSegmentedControl();
    // The rows follow the authors Ada, Nobody, Servan-Schreiber, Zed and Толстой; the nameless
    // book moves to second place because its author counts now.
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Beta", "", kShelf[1].name, "alpha", kShelf[0].name }));
}

TEST_F(TableShelfTest, SearchFoldsCaseAndDiacriticsKeepsTheOrderAndCancelGoesBackToCatalogOrder)
{
    start();
    // Finds "Régime", so both the capitals and the accent have to be folded.
    type("REGIME");
    EXPECT_EQ(rowNames(), (std::vector<std::string> { kShelf[1].name }));
    for (int i = 0; i < 6; ++i) driver->pressBackspace();
    EXPECT_EQ(rowNames().size(), 5u) << "an empty text shows every row";
    driver->typeText("ВОЙНА");
    EXPECT_EQ(rowNames(), (std::vector<std::string> { kShelf[0].name }));
    // Five presses for five letters: one press removes a whole Cyrillic letter, though it takes
    // two bytes in UTF-8.
    for (int i = 0; i < 5; ++i) driver->pressBackspace();
    driver->typeText("A");
    // Matches "Vrai", "alpha" and "Beta". The а in "Война" looks the same but is a Cyrillic
    // letter, so folding does not bring it in.
    EXPECT_EQ(rowNames(), (std::vector<std::string> { kShelf[1].name, "alpha", "Beta" }))
        << "a Latin A; the nameless book never matches";
    shelf->sortController().setSelectedSegmentIndex(1);
    shelf->indexDidChangeForSegmentedControl();
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Beta", kShelf[1].name, "alpha" }))
        << "a new order keeps the search";
    // The rows are a sorted part of the library, so a row number is no library position that a
    // move could use.
    EXPECT_FALSE(shelf->tableViewCanMoveRowAtIndexPath(shelf->tableView(), { 0, 0 }));
    ASSERT_NE(shelf->searchBar().cancelButton(), nullptr) << "a phone shows the cancel button while typing";
    EXPECT_TRUE(driver->pressButton("Cancel"));
    // Cancel drops the filter and the chosen titles order together: all five rows return in
    // catalog order, although the text left in the field would match only three.
    EXPECT_EQ(rowNames(), (std::vector<std::string> { kShelf[0].name, kShelf[1].name, "", "alpha", "Beta" }));
    EXPECT_EQ(shelf->searchBar().text(), "A") << "the text stays";
    EXPECT_FALSE(shelf->searchBar().isEditing());
}

TEST_F(TableShelfTest, EditModeDeletesTheAskedBookAndMovesOnlyInCatalogOrder)
{
    start();
    ASSERT_TRUE(driver->pressButton("Edit"));
    driver->advance(0.4);
    EXPECT_TRUE(shelf->tableView().isEditing());
    driver->snapshot(snapshotPath("phone-edit"));

    // Cancel deletes nothing.
    shelf->tableViewCommitEditingStyle(shelf->tableView(), ui::TableViewCellEditingStyle::Delete, { 0, 3 });
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_NE(driver->visibleAlert()->message.find("alpha"), std::string::npos);
    EXPECT_TRUE(driver->pressAlertButton(fnd::localizedString("Cancel")));
    EXPECT_EQ(library->topLevelElements().size(), 5u);

    // A book added while the question is up moves the rows; "OK" still deletes the book asked about.
    shelf->tableViewCommitEditingStyle(shelf->tableView(), ui::TableViewCellEditingStyle::Delete, { 0, 3 });
    const std::string alphaFile = caches() + "/alpha.epub";
    ASSERT_TRUE(std::filesystem::exists(alphaFile));
    // Moving Beta from 4 to 0 shifts "alpha" from row 3 to row 4 and leaves the nameless book at
    // row 3. A deletion that went by the remembered row number would take the wrong book.
    library->moveTopLevelElementFrom(4, 0);
    fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
    int reports = 0;
    // Set up only now, so that just the reports caused by the deletion are counted. The scoped
    // observer is declared after the counter it captures and is therefore destroyed before it.
    fnd::ScopedObserver report(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(
            kUpdateReportShelves, [&](const fnd::Notification&) { ++reports; }));
    EXPECT_TRUE(driver->pressAlertButton("OK"));
    driver->advance(0.4);
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "Beta", kShelf[0].name, kShelf[1].name, "" }));
    EXPECT_FALSE(std::filesystem::exists(alphaFile));
    EXPECT_EQ(reports, 1);
    // The file is read back as well, so the deletion and the earlier move are both known to be
    // saved.
    EXPECT_EQ(test::plistPython("print([r['name'] for r in plistlib.load(open(path, 'rb'))])", libraryFile()),
        "['Beta', 'Война и мир. Том 1', 'Le Vrai Régime anti-cancer', '']\n");

    // A move in catalog order is the library's; none in the titles order.
    EXPECT_TRUE(shelf->tableViewCanMoveRowAtIndexPath(shelf->tableView(), { 0, 0 }));
    shelf->setEditing(true, false);
    driver->advance(0.4);
    ui::TableViewCell* first = shelf->tableView().cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(first->reorderControl(), nullptr);
    // The middle of the reorder handle in window points; a drag has to start on the handle to move
    // the row.
    const gfx::Point handle = first->reorderControl()->convertPointToView(
        { first->reorderControl()->bounds().midX(), first->reorderControl()->bounds().midY() }, nullptr);
    // Two rows of 44 points: Beta goes from row 0 to row 2, and the two books it passes move up.
    driver->drag(handle, handle + gfx::Point(0, 44 * 2), 0.5, 12);
    driver->advance(0.3);
    EXPECT_EQ(test::plistPython("print([r['name'] for r in plistlib.load(open(path, 'rb'))])", libraryFile()),
        "['Война и мир. Том 1', 'Le Vrai Régime anti-cancer', 'Beta', '']\n");
    shelf->sortController().setSelectedSegmentIndex(1);
    shelf->indexDidChangeForSegmentedControl();
    // In the titles order a row's place comes from its name, so moving is refused though the table
    // is in edit mode.
    EXPECT_FALSE(shelf->tableViewCanMoveRowAtIndexPath(shelf->tableView(), { 0, 0 }));

    // Typing ends edit mode.
    shelf->setEditing(true, true);
    type("x");
    EXPECT_FALSE(shelf->tableView().isEditing());
}

TEST_F(TableShelfTest, ABookTheLibraryLetGoWhileTheQuestionWasUpIsNotDeletedAgain)
{
    start();
    ASSERT_TRUE(driver->pressButton("Edit"));
    driver->advance(0.4);
    shelf->tableViewCommitEditingStyle(shelf->tableView(), ui::TableViewCellEditingStyle::Delete, { 0, 3 });
    ASSERT_TRUE(driver->visibleAlert());
    // Taken while the question is up. The shared pointer keeps the book, and so its paths, usable
    // after the library lets it go.
    const std::shared_ptr<EMBook> asked = library->topLevelElements()[3].book();
    ASSERT_EQ(asked->bookName(), "alpha");
    // The book goes behind the question's back, and the alert is still waiting for its answer.
    library->deleteBook(asked);
    // By now the file's name is another book's.
    test::writeFile(asked->filePath(), "another book's file");
    test::writeFile(asked->bookFolder() + "/marks.plist", "another book's marks");
    // Counted after the deletion above, so that "OK" has to leave the list as it is now.
    const size_t left = library->topLevelElements().size();
    EXPECT_TRUE(driver->pressAlertButton("OK"));
    driver->advance(0.4);
    EXPECT_EQ(test::readFile(asked->filePath()), "another book's file");
    EXPECT_EQ(test::readFile(asked->bookFolder() + "/marks.plist"), "another book's marks");
    EXPECT_EQ(library->topLevelElements().size(), left);
}

TEST_F(TableShelfTest, ATapOnTheThumbnailGrowsTheCoverAndATapAnywhereShrinksItBack)
{
    start();
    const gfx::Rect row = shelf->tableView().rectForRowAtIndexPath({ 0, 1 });
    // x 20 lies inside the thumbnail, which spans 10 to 40; the y is the middle of row 1.
    const gfx::Point thumb = shelf->tableView().convertPointToView({ 20, row.midY() }, nullptr);
    driver->tap(thumb);
    EXPECT_FALSE(shelf->isOpeningOrReading()) << "the thumbnail does not open the book";
    EXPECT_FALSE(shelf->imageView().isHidden());
    // The place the cover grows from: the thumbnail's 30 by 44 points at the row's own y.
    EXPECT_EQ(shelf->coverOrign(), gfx::Rect(10, row.y(), 30, 44));
    // The bar is off from the first moment, so no button can change the screen under a moving
    // cover.
    EXPECT_FALSE(navigation->navigationBar().isUserInteractionEnabled());
    driver->advance(0.5);
    EXPECT_NEAR(shelf->imageView().center().x, shelf->view().bounds().midX(), 1);
    driver->snapshot(snapshotPath("phone-cover"));
    // A point away from the thumbnail, since any place on the screen has to close the cover.
    driver->tap({ 160, 300 });
    EXPECT_FALSE(navigation->navigationBar().isUserInteractionEnabled()) << "not while the cover shrinks";
    driver->advance(0.5);
    // Only after the animation has ended are the cover and the invisible button hidden and the bar
    // turned on again.
    EXPECT_TRUE(shelf->imageView().isHidden());
    EXPECT_TRUE(shelf->invisibleButton().isHidden());
    EXPECT_TRUE(navigation->navigationBar().isUserInteractionEnabled());
}

TEST_F(TableShelfTest, ATapOpensTheBookOnceAndAnUnreadableBookIsReportedAndMarkedBroken)
{
    // Replaces the copy made by SetUp before the shelf is built: the file exists but cannot be
    // read as an archive, so the failure comes on opening and not from a missing file.
    test::writeFile(caches() + "/regime.epub", "not a zip at all");
    start();
    int announced = 0;
    // Covers both openings. The failed one must post nothing: the object is checked against book
    // 0, and the count must be 1 at the end. The check inside runs at the moment of posting, when
    // the stack still holds only the shelf.
    fnd::ScopedObserver seen(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(kBookInListUpdated, [&](const fnd::Notification& n) {
            EXPECT_EQ(n.object, library->topLevelElements()[0].book().get());
            EXPECT_EQ(navigation->viewControllers().size(), 1u) << "posted before the reading screen exists";
            ++announced;
        }));
    driver->tap(rowCentre(1));
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
    EXPECT_EQ(driver->visibleAlert()->buttonTitles, std::vector<std::string> { "Ok" });
    EXPECT_TRUE(library->topLevelElements()[1].book()->broken());
    // A failed opening leaves no half-built cache on the book, and the shelf is free to open
    // another one.
    EXPECT_EQ(library->topLevelElements()[1].book()->bookCache(), nullptr);
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_TRUE(driver->pressAlertButton("Ok"));
    // Saved at once, as the other shelves save it: no later save of the library is waited for.
    EXPECT_EQ(test::plistPython("print(plistlib.load(open(path, 'rb'))[1]['broken'])", libraryFile()), "True\n");

    driver->tap(rowCentre(0));
    // The second tap comes with no time passed in between, while the first opening is still under
    // way.
    driver->tap(rowCentre(0));
    driver->advance(1);
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u) << "two quick taps push one screen";
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(shelf->isOpeningOrReading());
    SettingsManager::manager().rememberBook("war"s);
    reader->close();
    driver->advance(1);
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // Closing the screen also gives up the book's cache, so a closed book does not keep it in
    // memory.
    EXPECT_EQ(library->topLevelElements()[0].book()->bookCache(), nullptr);
}

TEST_F(TableShelfTest, TheSegmentSwitchReplacesTheStackAndClosesAReadingScreenOnIt)
{
    start();
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_CATALOG")));
    driver->advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController()->title(), fnd::localizedString("STRING_CATALOG"));
    // The same segment again: the handler replaces the stack even though the index has not
    // changed, so the catalog screen goes.
    segments->indexDidChangeForSegmentedControl(*control);
    driver->runPending();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), shelf.get());

    driver->tap(rowCentre(0));
    driver->advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    // A bookmark made while reading, not yet saved.
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    // The page is needed below, so wait until no page switch is outstanding and the book view
    // exists.
    ASSERT_TRUE(driver->runUntil([&] { return reader->switchesOutstanding() == 0 && reader->bookView(); }));
    const DIZIdaPageRef& page = reader->bookView()->middlePage()->activeIPadPage();
    ASSERT_TRUE(page && page->chapter());
    reader->addMark(epubBookmark::initWithChapter(*page->chapter(), 5, fnd::Date::now()));
    // The path is copied while the reader is there, because the file is looked at after the reader
    // has gone.
    const std::string marksPath = reader->cache()->notes()->marksPath();
    ASSERT_TRUE(reader->cache()->notes()->dirty());
    // Gives up the test's own hold, so that the switch alone decides how long the reading screen
    // lives.
    reader.reset();
    segments->indexDidChangeForSegmentedControl(*control);
    driver->advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(shelf->isOpeningOrReading()) << "the reading screen told its owner";
    EXPECT_EQ(library->topLevelElements()[0].book()->bookCache(), nullptr);
    // Location 5 is the one passed to the bookmark above, and the single entry shows that it was
    // written once.
    EXPECT_EQ(
        test::plistPython("print([(m['type'], m['location']) for m in plistlib.load(open(path, 'rb'))])", marksPath),
        "[(1, 5)]\n")
        << "the marks are saved as the library button saves them";
}

TEST_F(TableShelfTest, TheBandFollowsTheOrientationInALayoutAnimation)
{
    // The expected field is for portrait: centred at (768 - 320) / 2 = 224 on the tablet, and
    // filling the whole width of 320 on the phone.
    struct Case {
        ui::DeviceProfile profile;
        const char* name;
        gfx::Rect field;
    };
    for (const Case& c : { Case { ui::DeviceProfile::phone(2), "phone", { 0, 3, 320, 44 } },
             Case { ui::DeviceProfile::pad(1), "tablet", { 224, 3, 320, 44 } } }) {
        SCOPED_TRACE(c.name);
        start(c.profile);
        EXPECT_EQ(shelf->searchBar().frame(), c.field);
        driver->snapshot(snapshotPath(std::string(c.name) + "-portrait"));
        ASSERT_TRUE(driver->rotate(ui::InterfaceOrientation::LandscapeLeft));
        driver->advance(0.2);
        // Measured 0.2 seconds in, when the band must not have its final width yet; 0.3 seconds
        // later it must. A jump without animation would fail the first check.
        const double midway = shelf->searchBarView().frame().width();
        const double landscapeWidth = c.profile.idiom == ui::UserInterfaceIdiom::Pad ? 1024 : 480;
        EXPECT_LT(midway, landscapeWidth) << "still moving";
        driver->advance(0.3);
        EXPECT_EQ(shelf->searchBarView().frame(), gfx::Rect(0, 0, landscapeWidth, 50));
        // The field keeps its 320 points and stays centred: x 80 at a width of 480, x 352 at 1024.
        EXPECT_EQ(shelf->searchBar().frame().x(), (landscapeWidth - 320) / 2);
        EXPECT_EQ(shelf->toolBar().frame().maxY(), shelf->view().bounds().height());
        driver->snapshot(snapshotPath(std::string(c.name) + "-landscape"));
        // start() replaces the driver and the library before the shelf, so the old screens have to
        // go first, or the old shelf would outlive the library it refers to.
        shelf.reset();
        segments.reset();
        navigation.reset();
        driver.reset();
    }
}

TEST_F(TableShelfTest, ANewBookSlidesInAsRowZeroAndIsNotOpenedBeforeItIsReady)
{
    start();
    // Nothing listens on port 9 of the loopback: the download stays pending or fails, the book never ready.
    std::shared_ptr<EMBook> added = library->createBookWithURL("http://127.0.0.1:9/new.epub");
    ASSERT_NE(added, nullptr);
    // The row is there as soon as the call returns, without waiting for the download.
    ASSERT_EQ(shelf->result().size(), 6u);
    EXPECT_EQ(shelf->result()[0].book(), added);
    ui::TableViewCell* arriving = shelf->tableView().cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(arriving, nullptr);
    // Checked before any time passes; after 0.4 seconds the same cell has to be at x 0.
    EXPECT_GT(arriving->frame().x(), 0) << "row 0 slides in from the right";
    driver->advance(0.4);
    EXPECT_EQ(arriving->frame().x(), 0);
    driver->tap(rowCentre(0));
    EXPECT_FALSE(shelf->isOpeningOrReading()) << "a book not ready is not opened";
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // A "bookAdded" that does not add exactly one row in front reloads instead of inserting, in catalog order.
    shelf->sortController().setSelectedSegmentIndex(1);
    shelf->indexDidChangeForSegmentedControl();
    // Posted with no new book, so the number of rows is unchanged. Inserting a row would make the
    // table's count disagree with the list, so the shelf has to reload.
    EXPECT_NO_THROW(fnd::NotificationCenter::defaultCenter().post(kBookAdded));
    EXPECT_EQ(shelf->sortController().selectedSegmentIndex(), 0);
    EXPECT_EQ(shelf->tableView().numberOfRowsInSection(0), int(shelf->result().size()));
}

TEST_F(TableShelfTest, AStaleListComesBackInTheSelectedOrderAndCellsKeepOneCoverButton)
{
    start();
    shelf->sortController().setSelectedSegmentIndex(2);
    shelf->indexDidChangeForSegmentedControl();
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("STRING_CATALOG")));
    driver->advance(1);
    library->deleteBook(library->topLevelElements()[4].book()); // Beta
    // Posted while the catalog screen covers the shelf: the list is only marked as stale, and the
    // reload waits until the shelf is shown again.
    fnd::NotificationCenter::defaultCenter().post(kUpdateReportTable);
    EXPECT_TRUE(shelf->needToUpdate());
    navigation->popViewControllerAnimated(false);
    driver->advance(0.5);
    EXPECT_FALSE(shelf->needToUpdate());
    EXPECT_EQ(shelf->sortController().selectedSegmentIndex(), 2);
    // Nobody, Servan-Schreiber, Zed, Толстой: the selected order survives this update, unlike an
    // added book or Cancel, which go back to catalog order.
    EXPECT_EQ(rowNames(), (std::vector<std::string> { "", kShelf[1].name, "alpha", kShelf[0].name }))
        << "authors order, without the deleted book";

    // Reloading again and again makes the table reuse its cells, which is when a second cover
    // button could pile up in one.
    for (int i = 0; i < 4; ++i) shelf->tableView().reloadData();
    // The list shrinks before the covers of the last reload are set: each goes only to a cell still showing
    // its book.
    type("alpha");
    driver->advance(0.1);
    ui::TableViewCell* cell = shelf->tableView().cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(cell, nullptr);
    int buttons = 0;
    for (const auto& subview : cell->contentView().subviews())
        buttons += dynamic_cast<ui::Button*>(subview.get()) != nullptr;
    // One and not zero as well: reuse must not add a button, but the row still needs the one that
    // grows its cover.
    EXPECT_EQ(buttons, 1);
}

TEST_F(TableShelfTest, ABookOfNoKnownFormatIsReportedAndAFolderRowOpensNothing)
{
    start();
    // The library keeps no such record; a book made from one still must not reach the reading screen.
    fnd::Value record = fnd::Value::dictionary();
    record.set("id", "notes");
    record.set("name", "Notes");
    record.set("filename", "notes.txt");
    record.set("format", "");
    test::writeFile(caches() + "/notes.txt", "text");
    std::shared_ptr<EMBook> plain = EMBook::initWithDictionary(record);
    ASSERT_EQ(plain->fileFormat(), BookFormatUnknown);
    // Calls the shelf directly, because a book that is not in the library has no row to tap.
    shelf->openBook(LibraryElement(plain));
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
    EXPECT_TRUE(driver->pressAlertButton("Ok"));
    // The book is marked broken as after a failed opening, so both failures end in the same state.
    EXPECT_TRUE(plain->broken());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(shelf->isOpeningOrReading());

    fnd::Error error;
    auto folder = library->createFolderWithName(
        "Classics", library->topLevelElements()[0].book(), library->topLevelElements()[1].book(), &error);
    ASSERT_NE(folder, nullptr);
    fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
    driver->runPending();
    // The folder made from the first two books takes the front row, which the lines below rely on.
    ASSERT_TRUE(shelf->result()[0].isFolder());
    ui::TableViewCell* row = shelf->tableView().cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel().text(), "Classics");
    EXPECT_NE(row->imageView().image(), nullptr) << "the placeholder cover";
    // Folder rows refuse editing, so the question about deleting a book cannot come up for one.
    EXPECT_FALSE(shelf->tableViewCanEditRowAtIndexPath(shelf->tableView(), { 0, 0 }));
    // The tap must do nothing at all: neither the opening state nor a failure alert.
    driver->tap(rowCentre(0));
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_FALSE(driver->visibleAlert());
    // Folders take part in the search by their own name, with case folded as for books.
    type("CLASS");
    ASSERT_EQ(shelf->result().size(), 1u);
    EXPECT_TRUE(shelf->result()[0].isFolder());
}

} // namespace
} // namespace lumentra
