// The application on its shelf, end to end on the test driver's virtual clock: a seeded home whose
// "Documents/" holds five real books, the start-up scan adding them, the shelf's orders and search against
// Python's reading of the library file, opening a book and coming back by the HUD's library button, a book
// that cannot be opened, and how the shelf looks on each device. Skipped without the real-book corpus.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/launch/LibraryStartup.h"
#include "engine/book/EMBook.h"
#include "engine/pager/epubPager.h"
#include "foundation/BackgroundWork.h"
#include "foundation/UserDefaults.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "library/shelf/SegmentsController.h"
#include "library/shelf/TableBookshelfController.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/support/RendererTestSupport.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/core/Animation.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/controls/TableViewCell.h"
#include "ui/testing/TestDriver.h"
#include "ui/textinput/TextField.h"
#include "ui/controls/Toolbar.h"

namespace lumentra {
namespace {

// A book's extension also names its folder in the corpus. The expected counts follow from the
// list's size, but three of the books are also looked for below by title or file name.
const std::vector<std::string> kBooks = { "war-and-peace-1.epub", "regime-anticancer-arabic.epub", "israelsailing.epub",
    "ru-features-test.fb2", "moby-dick.epub" };

// The root lumentra makes: the segment switch puts the table shelf at the bottom of the navigation stack.
struct Root {
    std::shared_ptr<TableBookshelfController> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<SegmentsController> segments;
    std::shared_ptr<ui::SegmentedControl> control;

    // Members are built in the order they are declared, whatever the order written here. shelf and
    // navigation must stay declared ahead of segments and control, which use them.
    explicit Root(ui::Window& window)
        : shelf(std::make_shared<TableBookshelfController>(BooksManager::manager()))
        , navigation(std::make_shared<ui::NavigationController>())
        , segments(std::make_shared<SegmentsController>(
              navigation, std::vector<std::shared_ptr<ui::ViewController>> { shelf }))
        , control(std::make_shared<ui::SegmentedControl>(
              std::vector<std::string> { shelf->title() }, gfx::Rect(0, 0, 150, 30)))
    {
        control->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
        control->setSelectedSegmentIndex(0);
        // The handler is called by hand once the index is set, and this call puts the shelf on the
        // navigation stack. The sort control is worked the same way in the test below: index
        // first, then handler.
        segments->indexDidChangeForSegmentedControl(*control);
        window.setRootViewController(navigation);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        // An element without a book gives an empty string, so the list keeps the shelf's length
        // and order.
        for (const LibraryElement& e : shelf->result()) names.push_back(e.book() ? e.book()->bookName() : "");
        return names;
    }
    // Compares the last part of each book's path and gives -1 when none matches, so callers check
    // the result before tapping. A row number holds only for the order and filter in force at the
    // time.
    int rowOf(const std::string& file) const
    {
        for (size_t i = 0; i < shelf->result().size(); ++i)
            if (const auto& book = shelf->result()[i].book();
                book && std::filesystem::path(book->filePath()).filename() == file)
                return int(i);
        return -1;
    }
    gfx::Point rowCentre(int row) const
    {
        ui::TableView& table = shelf->tableView();
        // Scrolls without animation, so the rectangle read next is already in its final place; a
        // row outside the table's visible part could not be tapped. Although the method is const,
        // it does move the table.
        table.scrollRectToVisible(table.rectForRowAtIndexPath({ 0, row }), false);
        const gfx::Rect rect = table.rectForRowAtIndexPath({ 0, row });
        return table.convertPointToView({ rect.midX() + 60, rect.midY() }, nullptr);
    }
};

class ShelfHarnessTest : public test::RendererTest {
protected:
    void SetUp() override
    {
        test::RendererTest::SetUp();
        // Comes after the base set-up so that this setting is the one that stands when the test
        // begins.
        ui::Animation::setAnimationsEnabled(true);
    }
    void TearDown() override
    {
        // Start-up work is ended first, while what the base fixture set up is still in place. This
        // also runs when an ASSERT has cut the test short.
        app::LibraryStartup::finish(30);
        test::RendererTest::TearDown();
    }
    std::string libraryFile() const { return caches() + "/.Books.plist"; }
    std::string plistNames() const
    {
        // Prints the names in the file's own order, one to a line, the same form that lines gives.
        return test::plistPython("for r in plistlib.load(open(path, 'rb')): print(r['name'])", libraryFile());
    }
};

// Ends every name with a newline, as Python's print does, so the two sides compare as whole
// strings.
std::string lines(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
}

// Probes of Part of the shelf's look: the band's grey, the search field's place, the 45-point bottom bar and a
// thumbnail in every row shown.
void probeShelf(ui::TestDriver& driver, Root& root, const std::string& what)
{
    SCOPED_TRACE(what);
    // Gives animations a second of virtual time to end before pixels and frames are read.
    driver.advance(1);
    TableBookshelfController& shelf = *root.shelf;
    const gfx::Point band = shelf.searchBarView().convertPointToView({ 2, 2 }, nullptr);
    EXPECT_EQ(driver.pixelAt(band)[0], 248) << "the band's grey";
    EXPECT_EQ(shelf.searchBar().frame().height(), 44);
    EXPECT_EQ(shelf.toolBar().frame().height(), 45);
    EXPECT_EQ(shelf.toolBar().frame().maxY(), shelf.view().bounds().height());
    for (int row = 0; row < int(shelf.result().size()); ++row) {
        ui::TableViewCell* cell = shelf.tableView().cellForRowAtIndexPath({ 0, row });
        // A row without a cell at the moment is passed over, so the thumbnail check covers just
        // the rows the table has built.
        if (!cell) continue;
        EXPECT_NE(cell->imageView().image(), nullptr) << "a thumbnail in row " << row;
    }
    EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/harness-shelf-" + what + ".png"));
}

TEST_F(ShelfHarnessTest, TheShelfOverFiveRealBooks)
{
    LUMENTRA_REQUIRE_CORPUS();
    // The books must be in place before LibraryStartup is made, because its scan is what finds
    // them.
    std::filesystem::create_directories(fnd::AppHome::documentsPath());
    for (const std::string& name : kBooks) {
        // "moby-dick.epub" has the extension ".epub"; without the dot it names the folder, giving
        // "/epub/moby-dick.epub" under the corpus.
        const std::string format = std::filesystem::path(name).extension().string().substr(1);
        const std::string from = test::corpusDir() + "/" + format + "/" + name;
        if (!std::filesystem::exists(from)) GTEST_SKIP() << name << " of the real-book corpus is absent";
        std::filesystem::copy_file(from, fnd::AppHome::documentsPath() + "/" + name);
    }

    {
        // The block ends this driver, its shelf and the start-up before the other devices get
        // theirs. The library they leave behind is what the loop at the end shows.
        ui::TestDriver driver(ui::DeviceProfile::phone(1));
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        // Declared ahead of the observer that captures it by reference, so it outlives the
        // observer when the block ends.
        size_t scansEnded = 0;
        fnd::ScopedObserver ended(
            center, center.addObserver(kManagerScanningCompite, [&](const fnd::Notification&) { ++scansEnded; }));
        app::LibraryStartup startup;
        Root root(driver.window());
        // Settling is not the end of the scan here: an alert must be waiting, and its button has
        // to be pressed before the found books can be counted.
        ASSERT_TRUE(driver.runUntil([&] { return startup.settled(); }, 120));
        ASSERT_TRUE(driver.visibleAlert());
        ASSERT_TRUE(driver.pressAlertButton("Добавить"));
        // Asks for exactly one ended scan, so a second notification would let the wait run out
        // instead of passing. Background work must be over too, as it could still change the rows.
        ASSERT_TRUE(driver.runUntil([&] { return scansEnded == 1 && fnd::BackgroundWork::runningCount() == 0; }, 300));
        driver.advance(1);
        ASSERT_EQ(root.shelf->result().size(), kBooks.size() + 2) << "the two seed books and the five found";

        // Catalog order is the library file's order.
        EXPECT_EQ(lines(root.names()), plistNames());
        probeShelf(driver, root, "phone-catalog");

        // Titles and authors: Python's sorted by UTF-16 code units.
        root.shelf->sortController().setSelectedSegmentIndex(1);
        root.shelf->indexDidChangeForSegmentedControl();
        // Big-endian bytes sort just as the code units do. "Z" is 00 5A and the Cyrillic "В" is 04
        // 12, so the Latin title comes first; in little-endian, 5A against 12 would reverse them.
        EXPECT_EQ(lines(root.names()),
            test::plistPython("names = [r['name'] for r in plistlib.load(open(path, 'rb'))]\n"
                              "for n in sorted(names, key=lambda s: s.encode('utf-16-be')): print(n)",
                libraryFile()));
        probeShelf(driver, root, "phone-titles");
        root.shelf->sortController().setSelectedSegmentIndex(2);
        root.shelf->indexDidChangeForSegmentedControl();
        std::vector<std::string> authors;
        for (const LibraryElement& e : root.shelf->result()) authors.push_back(e.book()->authorName());
        // Compares the authors alone, so books by the same author may stand in either order. A
        // book without an author must give an empty string on both sides.
        EXPECT_EQ(lines(authors),
            test::plistPython("authors = [r.get('author', '') for r in plistlib.load(open(path, 'rb'))]\n"
                              "for a in sorted(authors, key=lambda s: s.encode('utf-16-be')): print(a)",
                libraryFile()));
        root.shelf->sortController().setSelectedSegmentIndex(0);
        root.shelf->indexDidChangeForSegmentedControl();

        // The search folds case and diacritics, under any order; cancel keeps the order chosen.
        root.shelf->sortController().setSelectedSegmentIndex(1);
        root.shelf->indexDidChangeForSegmentedControl();
        ui::TextField& field = root.shelf->searchBar().textField();
        // Measured once and used again for the tap after cancel, which relies on the field being
        // back in the same place by then.
        const gfx::Rect fieldRect = field.convertRectToView(field.bounds(), nullptr);
        driver.tap({ fieldRect.midX(), fieldRect.midY() });
        ASSERT_TRUE(driver.typeText("REGIME"));
        // Typed in capitals and without the accent, it must still find "Régime" and nothing else.
        EXPECT_EQ(root.names(), std::vector<std::string> { "Le Vrai Régime anti-cancer" });
        // One backspace for each letter of "REGIME"; the five further down do the same for
        // "ВОЙНА". Changing a search word means changing its count.
        for (int i = 0; i < 6; ++i) driver.pressBackspace();
        ASSERT_TRUE(driver.typeText("ВОЙНА"));
        EXPECT_EQ(root.names(), std::vector<std::string> { "Война и мир. Том 1" });
        ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(0.5);
        // All seven books are back although the search field still holds its text.
        EXPECT_EQ(root.names().size(), kBooks.size() + 2);
        // The text stays after cancel; emptied, it filters nothing when the shelf comes back.
        driver.tap({ fieldRect.midX(), fieldRect.midY() });
        for (int i = 0; i < 5; ++i) driver.pressBackspace();
        ASSERT_TRUE(driver.pressButton("Cancel"));
        driver.advance(0.5);
        root.shelf->sortController().setSelectedSegmentIndex(0);
        root.shelf->indexDidChangeForSegmentedControl();

        // Edit mode, then out of it.
        root.shelf->setEditing(true, false);
        probeShelf(driver, root, "phone-edit");
        root.shelf->setEditing(false, false);

        // War and Peace opens after the shelf announces it, and the HUD's library button comes back.
        const int war = root.rowOf("war-and-peace-1.epub");
        ASSERT_GE(war, 0);
        int announced = 0;
        // The check runs inside the notification, while the stack must still hold the shelf alone.
        // The observer lives to the end of the block, so it also watches the later openings.
        fnd::ScopedObserver seen(center, center.addObserver(kBookInListUpdated, [&](const fnd::Notification&) {
            EXPECT_EQ(root.navigation->viewControllers().size(), 1u) << "posted before the reading screen exists";
            ++announced;
        }));
        driver.tap(root.rowCentre(war));
        driver.advance(1);
        // Without this count the check in the observer would pass by never being run.
        EXPECT_EQ(announced, 1);
        ASSERT_EQ(root.navigation->viewControllers().size(), 2u);
        auto reader = std::dynamic_pointer_cast<EMBookViewController>(root.navigation->viewControllers().back());
        ASSERT_TRUE(reader);
        // The controller is on the stack before its book is ready, and the lines below dereference
        // bookView, so both conditions are waited for.
        ASSERT_TRUE(driver.runUntil([&] { return reader->switchesOutstanding() == 0 && reader->bookView(); }, 120));
        driver.advance(1);
        EXPECT_TRUE(root.navigation->isNavigationBarHidden()) << "the reading screen hides the bar";
        EXPECT_TRUE(root.shelf->isOpeningOrReading());
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/harness-reading-war-and-peace.png"));
        EMEAGLPageView& sheet = *reader->bookView()->middlePage();
        ASSERT_TRUE(sheet.libraryButton());
        // Performs the button's action directly with its sheet, so no tap position has to be
        // worked out.
        sheet.libraryButton()->perform(sheet);
        // Releases the test's reference before the clock moves, so that it does not keep the
        // reading screen alive. sheet must not be used after this.
        reader.reset();
        driver.advance(1);
        EXPECT_FALSE(root.shelf->isOpeningOrReading()) << "closeBook reached the shelf";
        EXPECT_EQ(root.navigation->viewControllers().size(), 1u);
        // Python reads the defaults from disk, so they are written out first. With the book
        // closed, the RememberBook key must be gone.
        ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());
        EXPECT_EQ(test::plistPython(
                      "print('RememberBook' in plistlib.load(open(path, 'rb')))", fnd::UserDefaults::standard().path()),
            "False\n");

        // Moby-Dick cannot be opened: reported, broken once saved, and the next row still opens.
        const int moby = root.rowOf("moby-dick.epub");
        ASSERT_GE(moby, 0);
        driver.tap(root.rowCentre(moby));
        // Lets the opening run its course; the failure must end in an alert, with the stack still
        // holding just the shelf.
        driver.advance(1);
        ASSERT_TRUE(driver.visibleAlert());
        EXPECT_EQ(driver.visibleAlert()->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
        ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/harness-moby-dick-failure.png"));
        EXPECT_TRUE(driver.pressAlertButton(driver.visibleAlert()->buttonTitles.front()));
        EXPECT_EQ(root.navigation->viewControllers().size(), 1u);
        // The broken mark is read from the library file, so the state has to be saved before
        // Python looks.
        BooksManager::manager().saveState();
        EXPECT_EQ(test::plistPython("print([r['broken'] for r in plistlib.load(open(path, 'rb')) "
                                    "if r['filename'] == 'moby-dick.epub'])",
                      libraryFile()),
            "[True]\n");
        // Takes the row after the broken book, or the one before it when that book is last: with
        // seven rows and the book at 6, the row is 5.
        const int next = moby + 1 < int(root.shelf->result().size()) ? moby + 1 : moby - 1;
        driver.tap(root.rowCentre(next));
        driver.advance(1);
        ASSERT_EQ(root.navigation->viewControllers().size(), 2u) << "the next row opens";
        reader = std::dynamic_pointer_cast<EMBookViewController>(root.navigation->viewControllers().back());
        ASSERT_TRUE(reader);
        ASSERT_TRUE(driver.runUntil([&] { return reader->switchesOutstanding() == 0; }, 120));
        // Closes through the controller this time, not through the HUD's button, and then lets go
        // of it before the clock moves.
        reader->close();
        reader.reset();
        driver.advance(1);

        // Landscape.
        ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
        probeShelf(driver, root, "phone-landscape");
    }
    // The same shelf on the other devices, both orientations, in catalog order and in titles order under edit.
    struct Row {
        ui::DeviceProfile profile;
        const char* name;
    };
    for (const Row& row : { Row { ui::DeviceProfile::phone(2), "phone@2x" },
             Row { ui::DeviceProfile::phone(2, ui::InterfaceOrientation::LandscapeLeft), "phone-landscape@2x" },
             Row { ui::DeviceProfile::pad(1), "pad" },
             Row { ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft), "pad-landscape" },
             Row { ui::DeviceProfile::pad(2), "pad@2x" },
             Row { ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeLeft), "pad-landscape@2x" } }) {
        // A new driver and shelf for each device, but no start-up: the books come from the shared
        // manager, which already holds the seven from the block above.
        ui::TestDriver driver(row.profile);
        Root root(driver.window());
        driver.advance(1);
        ASSERT_EQ(root.shelf->result().size(), kBooks.size() + 2);
        probeShelf(driver, root, row.name);
        root.shelf->sortController().setSelectedSegmentIndex(1);
        root.shelf->indexDidChangeForSegmentedControl();
        root.shelf->setEditing(true, false);
        // The suffix keeps this snapshot from replacing the one taken a few steps earlier for the
        // same device.
        probeShelf(driver, root, std::string(row.name) + "-titles-edit");
    }
}

} // namespace
} // namespace lumentra
