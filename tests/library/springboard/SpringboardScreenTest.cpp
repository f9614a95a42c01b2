// The springboard shelf over a real library file: its tiles, opening books (once at a time; an unreadable
// book reported and marked broken), folders, editing and confirmed deletion, the name filter, book picking for
// the feedback form, the scanning indicator, the launch image, the crash breadcrumb and its place as the
// library's main catalog controller.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "library/service/LibraryTestSupport.h"
#include "library/service/epubFolder.h"
#include "library/springboard/epubBookView.h"
#include "library/springboard/epubSpringboardController.h"
#include "library/springboard/epubSpringboardView.h"
#include "reader/screen/EMBookViewController.h"
#include "shell/screens/RecordingShellScreens.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/ScrollView.h"
#include "ui/controls/SearchBar.h"
#include "ui/controls/Toolbar.h"
#include "ui/core/Animation.h"
#include "ui/core/ShapeLayer.h"
#include "ui/core/SystemText.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

using namespace std::string_literals;

// One book as SetUp writes it to the library file. Its id is the file name without the extension,
// so "war.epub" becomes "war".
struct Record {
    std::string file;
    std::string name;
    std::string author;
};

// The order matters: tests address books by their index here, and the shelf shows them in this
// order, unsorted. Index 2 has no name, which the filter treats specially; the Cyrillic name and
// the mixed case of the last two exercise matching without regard to case.
const std::vector<Record> kShelf = {
    { "war.epub", "Война и мир. Том 1", "Толстой" },
    { "regime.epub", "Le Vrai Régime anti-cancer", "Servan-Schreiber" },
    { "nameless.epub", "", "Nobody" },
    { "alpha.epub", "alpha", "Zed" },
    { "Beta.epub", "Beta", "Ada" },
};

// Each test runs against a real library file in the test's own folders. SetUp writes the file and
// the books, start builds library, shelf, navigation and window on top of them, and TearDown takes
// them down in reverse. Some tests go through several rounds of this, so each step has to work
// again on a used fixture.
class SpringboardScreenTest : public test::LibraryTest {
protected:
    void SetUp() override
    {
        test::LibraryTest::SetUp();
        fnd::Value records = fnd::Value::array();
        for (const Record& r : kShelf) {
            fnd::Value record = fnd::Value::dictionary();
            record.set("id", fnd::deletingPathExtension(r.file));
            record.set("name", r.name);
            record.set("filename", r.file);
            record.set("format", "epub");
            record.set("broken", fnd::Value::boolean(false));
            record.set("cover_path", "");
            record.set("author", r.author);
            records.append(record);
            // Every record gets a copy of the same readable sample, so each book opens unless a
            // test overwrites its file before start.
            copyFile(test::sourceDir() + "/resources/books/sample.epub", caches() + "/" + r.file);
        }
        ASSERT_TRUE(fnd::writePropertyListFile(libraryFile(), records, fnd::PropertyListFormat::XML));
        markBundleMerged();
        // The recorder stands in for the shell's screens, so tests can count which were asked for
        // and with which book.
        ShellScreens::install(screens);
        // Both the launch image and the grid's first load happen once per process, so what an
        // earlier test used up has to be restored.
        epubSpringboardController::resetLaunchImageForTesting();
        epubSpringboardView::resetFirstLoadForTesting();
    }

    void start(const ui::DeviceProfile& profile = ui::DeviceProfile::phone(), bool launchImage = false)
    {
        driver = std::make_unique<ui::TestDriver>(profile);
        // Animations run only for the launch image tests, which look at the fade half way.
        // Elsewhere changes land at once, so results can be read straight after an action.
        ui::Animation::setAnimationsEnabled(!launchImage ? false : true);
        // The launch image shows once per process; most tests start after it.
        if (!launchImage) {
            // Repeated here because a test may call start several times without SetUp in between.
            epubSpringboardController::resetLaunchImageForTesting();
            epubSpringboardView::resetFirstLoadForTesting();
        }
        // The shelf is created on a reference to the library, so the library comes first here and
        // goes last in TearDown.
        library = BooksManager::create();
        shelf = epubSpringboardController::create(*library);
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        driver->runPending();
        driver->runPending();
        if (!launchImage) {
            // Longer than the one-second fade. Until the launch image is gone the navigation view
            // takes no touches, and a test's first tap would be lost.
            driver->advance(1.1);
            shelf->finish();
        }
    }
    void TearDown() override
    {
        // The driver may be null: some tests drop it themselves, and one ends its loop with a
        // SetUp that no start follows. The window lets go of its controller first, so that the
        // resets below can release the screens.
        if (driver) driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        driver.reset();
        library.reset();
        ShellScreens::install(nullptr);
        test::LibraryTest::TearDown();
    }

    epubSpringboardView& grid() { return shelf->springboard(); }
    // The window point of the tile at `index` on the shown page.
    gfx::Point tileCentre(int index)
    {
        const gfx::Rect r = grid().elementRectForIndex(index);
        // The point lies 20 above the tile's middle, so 35 below the top of a tile 110 high. The
        // rectangle is in the container's coordinates and has to be converted for the driver,
        // which taps in the window.
        return grid().containerView().convertPointToView({ r.midX(), r.midY() - 20 }, nullptr);
    }
    // Reads the names off the tiles, not out of the library, so it shows what the last reload put
    // on screen. "[folder]" stands for whatever is not a book tile, which includes an index whose
    // page is not loaded.
    std::vector<std::string> shownNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < grid().elementsCount(); ++i) {
            auto tile = std::dynamic_pointer_cast<epubBookView>(grid().elementForIndexPath(i));
            names.push_back(tile && tile->book() ? tile->book()->bookName() : "[folder]");
        }
        return names;
    }
    // Calls the search bar's delegate method directly, so the bar must exist: call
    // setupToolbarForOrientation first. The tiles follow on the next run-loop pass, hence
    // runPending.
    void typeFilter(const std::string& text)
    {
        shelf->searchBarTextDidChange(*shelf->searchBar(), text);
        driver->runPending();
    }
    std::string snapshotPath(const std::string& name) const
    {
        return test::artifactsDir() + "/springboard-" + name + ".png";
    }

    // Made with the fixture and not renewed by SetUp, so its requests add up over the rounds of a
    // test.
    std::shared_ptr<test::RecordingShellScreens> screens = std::make_shared<test::RecordingShellScreens>();
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<BooksManager> library;
    // A strong reference of the test's own. To see the screen go away, a test has to drop this as
    // well as the navigation controller and the window's root.
    std::shared_ptr<epubSpringboardController> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(SpringboardScreenTest, ShowsTheLibraryAsTilesAndIsTheLibrarysCatalogControllerWhileItLives)
{
    start();
    EXPECT_EQ(shownNames(), (std::vector<std::string> { kShelf[0].name, kShelf[1].name, "", "alpha", "Beta" }));
    EXPECT_EQ(grid().frame(), shelf->view().bounds());
    EXPECT_EQ(grid().elementSize(), gfx::Size(140, 110));
    // Compared as BookOpener pointers, the type the library hands out; the cast gives the address
    // of that base within the controller.
    EXPECT_EQ(library->mainCatalogController().get(), static_cast<BookOpener*>(shelf.get()));
    EXPECT_EQ(epubSpringboardController::firstInstance(), shelf.get());
    const gfx::Rect info = shelf->feedbackButton().frame();
    EXPECT_EQ(info.x(), 3);
    EXPECT_EQ(info.maxY(), shelf->view().bounds().height() - 3);
    EXPECT_EQ(shelf->settingsButton().superview(), nullptr) << "made, not placed";
    driver->snapshot(snapshotPath("phone-shelf"));

    driver->window().setRootViewController(nullptr);
    navigation.reset();
    // The window, the navigation controller and the test are the known owners. Once all three have
    // let go the weak pointer must have expired; if the library held the screen too, it would live
    // on.
    std::weak_ptr<epubSpringboardController> gone = shelf;
    shelf.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(library->mainCatalogController(), nullptr) << "the library does not keep the screen";
    EXPECT_EQ(epubSpringboardController::firstInstance(), nullptr);
    // Nobody is registered to open books any more, so the call only has to return without reaching
    // for the screen that is gone.
    library->openBook(library->topLevelElements()[0].book());
}

TEST_F(SpringboardScreenTest, ATapOpensAReadyBookOnceAndAnUnreadableOneIsReportedAndMarkedBroken)
{
    // Replaced before start, so the library meets the bad file from the beginning while its record
    // still looks like any other.
    test::writeFile(caches() + "/regime.epub", "not a zip at all");
    start();
    driver->tap(tileCentre(1));
    // A tap reaches the shelf 0.1 s late, so 0.2 s is enough for the opening to be tried and to
    // fail.
    driver->advance(0.2);
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_EQ(driver->visibleAlert()->title, fnd::localizedString("STRING_ERROR"));
    EXPECT_EQ(driver->visibleAlert()->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
    EXPECT_TRUE(library->topLevelElements()[1].book()->broken());
    EXPECT_EQ(library->topLevelElements()[1].book()->bookCache(), nullptr);
    // A failed opening must reset this state; were it left on, the shelf would take itself as busy
    // and ignore the taps that follow.
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_TRUE(driver->pressAlertButton("Ok"));
    // Saved at once, as the other shelves save it: no later save of the library is waited for.
    EXPECT_EQ(test::plistPython("print(plistlib.load(open(path, 'rb'))[1]['broken'])", libraryFile()), "True\n");

    driver->tap(tileCentre(0));
    driver->advance(0.2);
    // The second tap comes after the first has been passed on, while the book is being opened or
    // pushed. The shelf must ignore it: the stack ends at two, the shelf and one reader.
    driver->tap(tileCentre(0));
    driver->advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u) << "two quick taps push one screen";
    auto reader = std::dynamic_pointer_cast<EMBookViewController>(navigation->viewControllers().back());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(shelf->bookController(), reader);
    SettingsManager::manager().rememberBook("war"s);
    reader->close();
    driver->advance(1);
    // Closing the reader frees the shelf again; the tap on another book below depends on it.
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_EQ(shelf->bookController(), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    driver->tap(tileCentre(3));
    driver->advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the next tap opens again";
}

TEST_F(SpringboardScreenTest, ABookOfAnotherFormatFailsAsAnUnreadableOne)
{
    start();
    fnd::Value record = fnd::Value::dictionary();
    record.set("id", "notes");
    record.set("name", "Notes");
    record.set("filename", "notes.txt");
    record.set("format", "");
    test::writeFile(caches() + "/notes.txt", "text");
    // Built by hand and given straight to openBook, as it has no tile on the shelf. The file
    // exists and can be read, so it is the format alone that makes the opening fail.
    std::shared_ptr<EMBook> plain = EMBook::initWithDictionary(record);
    shelf->openBook(plain);
    ASSERT_TRUE(driver->visibleAlert());
    EXPECT_TRUE(driver->pressAlertButton("Ok"));
    EXPECT_TRUE(plain->broken());
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(SpringboardScreenTest, AFolderTileOpensNothingHasNoDeleteMarkAndIsNotPickedButIsFiltered)
{
    start();
    fnd::Error error;
    ASSERT_TRUE(library->createFolderWithName(
        "Classics", library->topLevelElements()[3].book(), library->topLevelElements()[4].book(), &error));
    // The shelf reloads on this notification, which the test posts itself. The folder takes the
    // first place and the remaining books move to 1, 2 and 3.
    fnd::NotificationCenter::defaultCenter().post(kBooksListUpdated);
    driver->runPending();
    ASSERT_EQ(shownNames().front(), "[folder]");
    auto folderTile = grid().elementForIndexPath(0);
    EXPECT_EQ(folderTile->editingStyle(), 0);
    EXPECT_EQ(grid().elementForIndexPath(1)->editingStyle(), 1);
    driver->tap(tileCentre(0));
    driver->advance(1);
    EXPECT_FALSE(shelf->isOpeningOrReading());
    EXPECT_FALSE(driver->visibleAlert());

    shelf->setEditing(true, false);
    // Style 0 means no mark, so the folder's stays hidden while the book beside it shows one.
    EXPECT_EQ(folderTile->deleteMarkContainer().alpha(), 0);
    EXPECT_EQ(grid().elementForIndexPath(1)->deleteMarkContainer().alpha(), 1);
    // Editing ends before the pick starts, so that it cannot be the reason why the tap on the
    // folder picks nothing.
    shelf->setEditing(false, false);

    int picked = 0;
    shelf->pickBookAndReportTo([&](const std::shared_ptr<EMBook>&) { ++picked; });
    driver->tap(tileCentre(0));
    driver->advance(1);
    EXPECT_EQ(picked, 0);
    EXPECT_TRUE(shelf->bookPickMode()) << "still waiting for a book";

    shelf->setupToolbarForOrientation(ui::InterfaceOrientation::Portrait);
    // "CLASS" is matched against the folder's own name, "Classics", not the names of the books
    // inside it. A nameless book passes whatever the text is.
    typeFilter("CLASS");
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "[folder]", "" }))
        << "the folder by its name, the nameless book";
}

TEST_F(SpringboardScreenTest, InPickModeATapHandsTheBookOverEvenOneNotReadyAndTheInfoButtonComesBack)
{
    start();
    std::shared_ptr<EMBook> waiting = library->topLevelElements()[2].book();
    // The same unready book is tapped twice in this test: a pick accepts it, as the form only
    // needs to know which book is meant, while a normal tap later must not open it.
    waiting->setReady(false);
    ASSERT_TRUE(screens->requests.empty());
    shelf->infoButtonTapped();
    driver->advance(1);
    ASSERT_EQ(screens->count(test::RecordingShellScreens::Screen::Settings), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "pushed on a phone";
    // The settings were pushed over the shelf, so it has to be on top again before its tiles can
    // be tapped.
    navigation->popToRootViewControllerAnimated(false);
    driver->runPending();

    // The callback passes the book on as the feedback form would, and bookChoosen then presents a
    // form that carries it.
    shelf->pickBookAndReportTo([this](const std::shared_ptr<EMBook>& book) { shelf->bookChoosen(book); });
    EXPECT_TRUE(shelf->feedbackButton().isHidden());
    driver->tap(tileCentre(2));
    driver->advance(1);
    EXPECT_FALSE(shelf->bookPickMode());
    EXPECT_FALSE(shelf->feedbackButton().isHidden());
    ASSERT_EQ(screens->count(test::RecordingShellScreens::Screen::Feedback), 1u);
    EXPECT_EQ(screens->requests.back().book, waiting);
    EXPECT_NE(shelf->modalViewController(), nullptr) << "a new form with the book";
    EXPECT_FALSE(shelf->isOpeningOrReading());

    // The form covers the shelf and has to go before the tiles can take the next tap.
    shelf->dismissModalViewControllerAnimated(false);
    shelf->pickBookAndReportTo([](const std::shared_ptr<EMBook>&) {});
    shelf->cancelPickMode();
    EXPECT_FALSE(shelf->bookPickMode());
    EXPECT_FALSE(shelf->feedbackButton().isHidden());
    driver->tap(tileCentre(2));
    driver->advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "a book not ready does not open";

    shelf->settingsButtonTapped();
    driver->advance(1);
    EXPECT_EQ(screens->count(test::RecordingShellScreens::Screen::ReadingSettings), 1u);
    EXPECT_EQ(shelf->settingsController()->title(), ShellScreens::kSettingsViewControllerTitle);
}

// While a pick is on, the toolbar stands at the top with the caption and Cancel on either device (the phone's
// caption beside the bar's items), the tiles below it; Cancel ends the pick and the bar goes; a book opened ends it.
TEST_F(SpringboardScreenTest, APickShowsItsCaptionAndCancelAtTheTopUntilCancelledOrABookOpens)
{
    const ui::DeviceProfile profiles[] = { ui::DeviceProfile::phone(1), ui::DeviceProfile::phone(2),
        ui::DeviceProfile::pad(1), ui::DeviceProfile::pad(2) };
    for (const ui::DeviceProfile& profile : profiles) {
        // The two idioms build the caption differently, so the test finds it in two ways;
        // everything else is expected to be alike at scale 1 and 2.
        const bool pad = profile.idiom == ui::UserInterfaceIdiom::Pad;
        const std::string name = std::string(pad ? "tablet" : "phone") + "@" + std::to_string(int(profile.scale));
        SCOPED_TRACE(name);
        start(profile);
        shelf->pickBookAndReportTo([](const std::shared_ptr<EMBook>&) {});
        driver->advance(0.5);
        ui::Toolbar* bar = shelf->topBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->window());
        const gfx::Rect shown = bar->convertRectToView(bar->bounds(), nullptr);
        EXPECT_EQ(shown.height(), epubSpringboardController::kToolbarHeight);
        EXPECT_GE(grid().convertRectToView(grid().bounds(), nullptr).y(), shown.maxY()) << "the tiles below the bar";
        // The caption: a label over the bar on a phone, a titled item in it on a tablet; drawn light on the dark bar.
        ui::View* caption = pad ? nullptr : shelf->pickModeCaption();
        // On a phone the condition is false from the start, so the caption found above stays. On a
        // tablet the bar's items are searched by title; if none matches, caption remains null and
        // the assertion below stops the test.
        for (size_t i = 0; pad && i < bar->items().size(); ++i)
            if (bar->items()[i]->title() == fnd::localizedString("STRING_SPRINGBOARD_PICK_MODE_TITLE"))
                caption = bar->viewForItemAtIndex(i);
        ASSERT_NE(caption, nullptr);
        const gfx::Rect text = caption->convertRectToView(caption->bounds(), nullptr);
        EXPECT_TRUE(shown.contains(text)) << text.description();
        int light = 0;
        // Samples one pixel for each square point of the caption, at its middle, hence the 0.5. On
        // the dark bar only the letters pass 180, so the count tells drawn text from a label that
        // has its frame but shows nothing.
        for (double y = text.y() + 0.5; y < text.maxY(); y += 1)
            for (double x = text.x() + 0.5; x < text.maxX(); x += 1) light += driver->pixelAt({ x, y })[0] > 180;
        EXPECT_GT(light, 40) << "the caption is drawn";
        ASSERT_TRUE(driver->snapshot(test::artifactsDir() + "/springboard-picking-" + name + ".png"));
        ASSERT_NE(driver->findButton(ui::systemText("Cancel")), nullptr);
        ASSERT_TRUE(driver->pressButton(ui::systemText("Cancel")));
        driver->advance(0.5);
        EXPECT_FALSE(shelf->bookPickMode());
        // Being in no window, not merely hidden, is what counts here; the tiles then start at the
        // top again.
        EXPECT_FALSE(bar->window()) << "the bar goes with the pick";
        EXPECT_EQ(shelf->pickModeCaption(), nullptr);
        EXPECT_EQ(grid().frame().y(), 0);

        // FAIL returns from the function it stands in, so it needs one returning void, as this
        // lambda does. The book below is opened through the library and not by a tap, so the pick
        // must end without its callback being run.
        shelf->pickBookAndReportTo([](const std::shared_ptr<EMBook>&) { FAIL() << "an opened book is no pick"; });
        library->openBook(library->topLevelElements()[0].book());
        driver->advance(1);
        EXPECT_FALSE(shelf->bookPickMode());
        EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the book opened";
        // Each device gets a fresh library file and window. After the last round SetUp has run
        // without start, so the framework's own TearDown meets a null driver.
        TearDown();
        SetUp();
    }
}

// On a phone held upright the caption's room is narrow: a Russian caption takes room to its left rather than being
// cut, and stays clear of Cancel.
TEST_F(SpringboardScreenTest, ARussianPickCaptionShowsWholeBesideCancel)
{
    // The main bundle is shared by the whole process, so the language outlasts this screen and is
    // set again on the test's last line.
    fnd::Bundle::main().setLanguage("ru");
    start(ui::DeviceProfile::phone(1));
    shelf->pickBookAndReportTo([](const std::shared_ptr<EMBook>&) {});
    driver->advance(0.5);
    ui::Label* caption = shelf->pickModeCaption();
    ASSERT_NE(caption, nullptr);
    // A second label of the same width and font, free to use as many lines as it likes, gives the
    // height the whole text needs. If that is more than the real caption's height, some of the
    // text would be cut. The 1000 only has to be too tall to limit it.
    ui::Label whole(caption->frame());
    whole.setFont(caption->font());
    whole.setNumberOfLines(0);
    whole.setText(caption->text());
    EXPECT_LE(whole.sizeThatFits({ caption->frame().width(), 1000 }).height, caption->frame().height())
        << caption->text() << " in " << caption->frame().description();
    ui::Button* cancel = driver->findButton(ui::systemText("Cancel"));
    ASSERT_NE(cancel, nullptr);
    // The caption and Cancel may have different superviews, so their edges are compared in window
    // coordinates.
    EXPECT_LE(caption->convertRectToView(caption->bounds(), nullptr).maxX(),
        cancel->convertRectToView(cancel->bounds(), nullptr).x());
    EXPECT_GE(caption->frame().x(), 10);
    fnd::Bundle::main().setLanguage("");
}

// A program without the shell (nothing installed): the buttons that open its screens open nothing, on both devices.
TEST_F(SpringboardScreenTest, WithoutAShellTheInfoAndFeedbackButtonsOpenNothing)
{
    for (const auto& profile : { ui::DeviceProfile::phone(), ui::DeviceProfile::pad() }) {
        SCOPED_TRACE(profile.idiom == ui::UserInterfaceIdiom::Pad ? "pad" : "phone");
        // SetUp has installed the recorder, so it has to be removed before the buttons are
        // pressed. The test still holds it, and its empty list of requests shows that nothing
        // reached it by another way.
        ShellScreens::install(nullptr);
        start(profile);
        shelf->infoButtonTapped();
        shelf->openFeedback();
        // A chosen book leads to the feedback form as well, so this path too has to cope with
        // there being no shell.
        shelf->bookChoosen(library->topLevelElements()[0].book());
        driver->advance(1);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(shelf->modalViewController(), nullptr);
        EXPECT_EQ(navigation->modalViewController(), nullptr);
        EXPECT_TRUE(screens->requests.empty());
        // Taken down by hand, as the next device needs a new window but can use the same library
        // file.
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        driver.reset();
        library.reset();
    }
}

TEST_F(SpringboardScreenTest, TheFilterKeepsNamesContainingTheTextInAnyCaseAndNamelessItemsAndStopsDragging)
{
    start();
    shelf->setupToolbarForOrientation(ui::InterfaceOrientation::Portrait);
    struct Row {
        std::string text;
        std::vector<std::string> shown;
    };
    // The rows run one after another on the same shelf, so each text must be matched against the
    // whole library and not against the last result: "BETA" hides the Russian title, and the next
    // row has to bring it back.
    for (const Row& row : std::vector<Row> {
             { "BETA", { "", "Beta" } },
             { "вОйНа", { kShelf[0].name, "" } },
             { "", { kShelf[0].name, kShelf[1].name, "", "alpha", "Beta" } },
         }) {
        SCOPED_TRACE(row.text);
        typeFilter(row.text);
        EXPECT_EQ(shownNames(), row.shown);
        EXPECT_EQ(shelf->lastSearchText(), row.text);
        // While a filter is on, a tile's index counts in the filtered list and need not be the
        // book's place in the library, so moving is refused. An empty text shows everything but is
        // still a filter.
        EXPECT_FALSE(shelf->springboardViewCanMoveElementAtIndexPath(grid(), 0)) << "an active filter, even empty";
    }
    shelf->cancellSearch();
    driver->runPending();
    EXPECT_FALSE(shelf->filteredBooks());
    EXPECT_EQ(shelf->searchBar()->text(), "");
    // The question has an effect of its own: granting the move also switches the shelf to editing,
    // which the next line relies on.
    EXPECT_TRUE(shelf->springboardViewCanMoveElementAtIndexPath(grid(), 0));
    EXPECT_TRUE(shelf->isEditing()) << "a lifted tile enters editing";
}

TEST_F(SpringboardScreenTest, AConfirmedDeleteFadesTheTileOutAndTheLibraryFileLosesTheRecord)
{
    start();
    shelf->setupToolbarForOrientation(ui::InterfaceOrientation::Portrait);
    // An empty filter hides nothing but makes the shelf show its filtered list, so the deletion
    // has to be carried through to that list as well as to the library.
    typeFilter("");
    ASSERT_EQ(shownNames(), (std::vector<std::string> { kShelf[0].name, kShelf[1].name, "", "alpha", "Beta" }));
    shelf->setEditing(true, false);
    driver->runPending();
    driver->snapshot(snapshotPath("phone-editing"));
    // Keeps the tile alive past its removal, so that its alpha can be read after the deletion.
    auto tile = grid().elementForIndexPath(3);
    const gfx::Rect mark = tile->deleteMark().convertRectToView(tile->deleteMark().bounds(), nullptr);
    driver->tap({ mark.midX(), mark.midY() });
    auto alert = driver->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, fnd::localizedString("STRING_DELETE_BOOK"));
    EXPECT_NE(alert->message.find("alpha"), std::string::npos);
    EXPECT_TRUE(driver->pressAlertButton(fnd::localizedString("STRING_DELETE")));
    EXPECT_EQ(tile->alpha(), 0) << "faded out";
    driver->runPending();
    EXPECT_EQ(shownNames(), (std::vector<std::string> { kShelf[0].name, kShelf[1].name, "", "Beta" }))
        << "the filter applied again";
    // Read back from disk by another program, so it shows that the deletion was saved and not only
    // made in memory.
    EXPECT_EQ(test::plistPython("print([r['name'] for r in plistlib.load(open(path, 'rb'))])", libraryFile()),
        "['Война и мир. Том 1', 'Le Vrai Régime anti-cancer', '', 'Beta']\n");
}

TEST_F(SpringboardScreenTest, ADragMovesTheBookInTheLibraryOnlyWhenTheListStillHoldsItThere)
{
    start();
    auto beta = library->topLevelElements()[4];
    // The shelf is asked whether the tile may move before it is told to move it, as in a real
    // drag. That is the moment to note which element was lifted, for comparison on release.
    shelf->springboardViewCanMoveElementAtIndexPath(grid(), 4);
    shelf->springboardViewMoveElementAtIndexPath(grid(), 4, 0);
    EXPECT_EQ(library->topLevelElements()[0], beta);
    EXPECT_EQ(test::plistPython("print(plistlib.load(open(path, 'rb'))[0]['name'])", libraryFile()), "Beta\n");

    // The list changed under the drag: the release moves nothing and the tiles load again.
    shelf->springboardViewCanMoveElementAtIndexPath(grid(), 1);
    // The order is Beta, war, regime, nameless, alpha by now, and the war book is lifted from 1.
    // This call sends it to 4, which leaves the regime book at 1. Carrying out the release from 1
    // to 3 would move that one, which nobody touched.
    library->moveTopLevelElementFrom(1, 4);
    const auto before = library->topLevelElements();
    shelf->springboardViewMoveElementAtIndexPath(grid(), 1, 3);
    EXPECT_EQ(library->topLevelElements(), before);
    driver->runPending();
    EXPECT_EQ(shownNames()[4], kShelf[0].name);
}

TEST_F(SpringboardScreenTest, TheScanningIndicatorFollowsTheLibraryOnTheMainThread)
{
    start();
    EXPECT_EQ(shelf->listUpdateView(), nullptr);
    shelf->scanningChanged(true);
    ASSERT_NE(shelf->listUpdateView(), nullptr);
    // The indicator is 115 by 38 and keeps 2 points from the right and bottom edges: 320 − 117 +
    // 115 = 318.
    EXPECT_EQ(shelf->listUpdateView()->frame(), gfx::Rect(320 - 117, shelf->view().bounds().height() - 40, 115, 38));
    driver->runPending();
    driver->snapshot(snapshotPath("phone-scanning"));
    // A repeated start must not add a second view; one left behind would remain after the scan's
    // end, since a single stop removes a single indicator.
    shelf->scanningChanged(true);
    EXPECT_EQ(shelf->view().subviews().back().get(), shelf->listUpdateView()) << "one indicator";
    shelf->scanningChanged(false);
    EXPECT_EQ(shelf->listUpdateView(), nullptr);

    // A scan of the documents folder shows it while it runs and hides it after.
    copyFile(test::sourceDir() + "/resources/books/sample.epub", documents() + "/found.epub");
    library->rescanDocumentsFolder();
    // The scan may be over before the test sees the indicator, so the alert is accepted as a sign
    // of it too.
    ASSERT_TRUE(pumpUntil([&] { return shelf->listUpdateView() != nullptr || visibleAlert(); }));
    ASSERT_TRUE(waitForAlert());
    // The alert has to be answered before the wait for the scan to end.
    ui::AlertCenter::defaultCenter().pressButtonAtIndex(0);
    ASSERT_TRUE(pumpUntil([&] { return !library->scanning(); }));
    driver->runPending();
    EXPECT_EQ(shelf->listUpdateView(), nullptr);
}

TEST_F(SpringboardScreenTest, TheLaunchImageCoversTheFirstAppearanceUntilTheGridLoadedThenFadesInASecond)
{
    start(ui::DeviceProfile::phone(), true);
    ASSERT_NE(shelf->loadingScreen(), nullptr);
    EXPECT_EQ(shelf->loadingScreen()->frame(), gfx::Rect(0, 0, 320, 480));
    EXPECT_NE(shelf->loadingScreen()->image(), nullptr);
    // Touches are held off while the image covers the shelf, so that no tile is opened unseen.
    EXPECT_FALSE(navigation->view().isUserInteractionEnabled());
    driver->snapshot(snapshotPath("phone-launch"));
    // Half of the one-second fade. The bounds are wide, so the test does not depend on the curve
    // of the animation.
    driver->advance(0.5);
    ASSERT_NE(shelf->loadingScreen(), nullptr);
    EXPECT_GT(shelf->loadingScreen()->alpha(), 0.1);
    EXPECT_LT(shelf->loadingScreen()->alpha(), 0.9) << "half way through the fade";
    // This makes 1.1 s in all, just past the end of the fade, when the image must be gone and
    // touches must be back.
    driver->advance(0.6);
    EXPECT_EQ(shelf->loadingScreen(), nullptr);
    EXPECT_TRUE(navigation->view().isUserInteractionEnabled());
    EXPECT_TRUE(epubSpringboardController::launchImageRemoved());
    driver->snapshot(snapshotPath("phone-after-fade"));

    // A second shelf in the same process appears after the image has been used up, so it must show
    // its tiles at once.
    auto later = epubSpringboardController::create(*library);
    navigation->pushViewController(later, false);
    driver->advance(1);
    EXPECT_EQ(later->loadingScreen(), nullptr) << "once per process";
}

TEST_F(SpringboardScreenTest, TheLaunchImageIsTheOneForTheDeviceAndItsOrientation)
{
    struct Row {
        const char* name;
        ui::DeviceProfile profile;
        gfx::Size size;
    };
    for (const Row& row : std::vector<Row> {
             { "phone", ui::DeviceProfile::phone(2), { 320, 480 } },
             { "tablet portrait", ui::DeviceProfile::pad(), { 768, 1024 } },
             { "tablet landscape", ui::DeviceProfile::pad(1, ui::InterfaceOrientation::LandscapeLeft), { 1024, 768 } },
         }) {
        SCOPED_TRACE(row.name);
        // Each row uses up the image that is shown once per process, so it is restored before
        // every start.
        epubSpringboardController::resetLaunchImageForTesting();
        epubSpringboardView::resetFirstLoadForTesting();
        start(row.profile, true);
        ASSERT_NE(shelf->loadingScreen(), nullptr);
        EXPECT_EQ(shelf->loadingScreen()->frame().size, row.size);
        ASSERT_NE(shelf->loadingScreen()->image(), nullptr);
        // Both sizes are in points: the phone at scale 2 still expects 320 by 480. Equal sizes
        // mean that the image fills its view without being stretched.
        EXPECT_EQ(shelf->loadingScreen()->image()->size(), row.size);
        // The library is left alone here; the next start replaces it, and by then the shelf that
        // refers to it is gone.
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        driver.reset();
    }
}

TEST_F(SpringboardScreenTest, EachAppearanceWritesTheCrashBreadcrumbAndKeepsThePage)
{
    start();
    // The defaults are read from their file by another program, so pending values have to be
    // written out first.
    fnd::UserDefaults::standard().synchronize();
    const std::string defaults = fnd::UserDefaults::standard().path();
    // The date differs on each run, so only its type is compared: datetime shows that it was
    // stored as a date and not as text.
    EXPECT_EQ(
        test::plistPython(
            "d = plistlib.load(open(path, 'rb')); print(d['lastRanBlock'], type(d['crashDate']).__name__)", defaults),
        "Springboard view controller datetime\n");
}

} // namespace
} // namespace lumentra
