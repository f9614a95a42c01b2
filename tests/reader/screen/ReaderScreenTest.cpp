// The reading screen opens a book at its saved place behind the busy overlay, with the page geometry of the
// device, saves the place on its timer and on leaving, and closes once, telling its owner.
#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/css/epubCSSManager.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/EMSettingsManager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "gl/Context.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/core/Animation.h"

namespace lumentra {
namespace {

using ui::InterfaceOrientation;
using ui::UserInterfaceIdiom;

class ReaderScreenTest : public test::ReaderTest { };

// One expected layout. pageFrame and viewSize are unscaled sizes; the test multiplies pageFrame by
// scale itself before comparing it with the pager's target frame.
struct GeometryRow {
    const char* name;
    UserInterfaceIdiom idiom;
    InterfaceOrientation orientation;
    bool singlePageLandscape;
    double scale;
    gfx::Size pageFrame;
    bool doublePages;
    int mode;
    gfx::Size viewSize;
};

// The last two rows share one view size, 1024 by 748, and differ in the single-page setting: with
// it on, one page is 934 wide; with it off, the pager shows double pages of 422 each and the
// surface takes mode 1.
const GeometryRow kGeometry[] = {
    { "phone portrait", UserInterfaceIdiom::Phone, InterfaceOrientation::Portrait, false, 1, { 280, 375 }, false, 0,
        { 320, 460 } },
    { "phone landscape @2x", UserInterfaceIdiom::Phone, InterfaceOrientation::LandscapeLeft, false, 2, { 440, 215 },
        false, 0, { 480, 300 } },
    { "tablet portrait", UserInterfaceIdiom::Pad, InterfaceOrientation::PortraitUpsideDown, false, 1, { 678, 889 },
        false, 0, { 768, 1004 } },
    { "tablet landscape, single page", UserInterfaceIdiom::Pad, InterfaceOrientation::LandscapeRight, true, 1,
        { 934, 633 }, false, 0, { 1024, 748 } },
    { "tablet landscape, spread @2x", UserInterfaceIdiom::Pad, InterfaceOrientation::LandscapeLeft, false, 2,
        { 422, 633 }, true, 1, { 1024, 748 } },
};

// A fresh driver, book and reader are made for each row, so a layout cannot carry over from the
// row before. What does carry over is the shared settings manager, which is why each row writes
// the single-page setting, false included, before its reader is pushed.
TEST_F(ReaderScreenTest, BuildsThePagerAndSurfaceOfTheDeviceAndOrientation)
{
    for (const GeometryRow& row : kGeometry) {
        SCOPED_TRACE(row.name);
        SettingsManager::manager().setSinglePageLandscape(row.singlePageLandscape);
        ui::TestDriver driver({ row.idiom, row.scale, row.orientation });
        test::OpenBook book = test::openBook(test::sampleBookPath());
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;
        ASSERT_TRUE(test::settle(driver, reader));
        const PageGeometry geometry = reader.geometryFor(row.orientation);
        EXPECT_EQ(geometry.pagerFrame.size, row.pageFrame);
        ASSERT_TRUE(reader.pager());
        EXPECT_EQ(reader.pager()->doublePageMode(), row.doublePages);
        // The pager's target is in device pixels: the landscape phone row, 440 by 215 at scale 2,
        // expects 880 by 430.
        EXPECT_EQ(reader.pager()->targetFrame().size,
            gfx::Size(row.pageFrame.width * row.scale, row.pageFrame.height * row.scale));
        ASSERT_TRUE(reader.bookView());
        EXPECT_EQ(reader.bookView()->mode(), row.mode);
        EXPECT_EQ(reader.bookView()->frame().size, row.viewSize);
        EXPECT_EQ(reader.view().bounds().size, row.viewSize);
        // Opening builds the pager of the current orientation alone, so the one for the other
        // orientation must still be null.
        EXPECT_EQ(ui::isLandscape(row.orientation) ? reader.portraitPager() : reader.landscapePager(), nullptr);
    }
}

// Checks the same opening at two moments: right after the push, while the first switch is
// outstanding, and after settle, when it has completed. Nothing may run the main loop between the
// push and the first group of checks, or the overlay could already be gone.
TEST_F(ReaderScreenTest, OpensAtTheSavedPlaceBehindTheOverlay)
{
    // Phone and tablet, each at scale 1 and 2. The names also go into the snapshot file names, so
    // they have to stay distinct or one row's picture would replace another's.
    const struct {
        const char* name;
        ui::DeviceProfile device;
    } rows[] = { { "phone-1", ui::DeviceProfile::phone(1) }, { "phone-2", ui::DeviceProfile::phone(2) },
        { "tablet-1", ui::DeviceProfile::pad(1) }, { "tablet-2", ui::DeviceProfile::pad(2) } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui::TestDriver driver(row.device);
        test::OpenBook book = test::openBook(test::sampleBookPath());
        // Chapters are named by read order, not by index in the contents. The second entry is
        // taken so that falling back to the first chapter would not pass for a restored place;
        // at() throws if the book has fewer than two entries.
        const int savedChapter = book.cache->contents().at(1)->readOrder();
        book.book->setChapterNumber(savedChapter);
        book.book->setSymbolOffset(300);
        test::Reading reading = test::pushReader(driver, book);
        EMBookViewController& reader = *reading.reader;

        // The switch has not come back to the main thread yet: the overlay covers the book.
        EXPECT_TRUE(reader.initialized());
        EXPECT_FALSE(reader.overlayingView()->isHidden());
        EXPECT_EQ(reader.overlayViewRequestCount(), 1);
        EXPECT_TRUE(reader.activityIndicator()->isAnimating());
        EXPECT_TRUE(reader.setChapterActive());
        driver.window().update();
        driver.snapshot(test::artifact(std::string("during-") + row.name));

        ASSERT_TRUE(test::settle(driver, reader));
        EXPECT_TRUE(reader.overlayingView()->isHidden());
        EXPECT_FALSE(reader.setChapterActive());
        // The check asks whether character 300 is on the page, not whether the page starts there,
        // because page breaks differ with the size of the device.
        EXPECT_TRUE(test::showsCharacter(reader, { savedChapter, 300 }));
        EXPECT_EQ(reader.chapter(), savedChapter);
        driver.snapshot(test::artifact(std::string("after-") + row.name));

        // A second appearance (back from a covering screen) builds nothing again.
        const std::shared_ptr<epubPager> pager = reader.pager();
        // Holding shared pointers keeps the first pager and surface alive, so a rebuilt object
        // could not land at the same address and compare equal.
        const std::shared_ptr<EMEAGLBookView> view = reader.bookView();
        reader.viewDidAppear(false);
        EXPECT_EQ(reader.pager(), pager);
        EXPECT_EQ(reader.bookView(), view);
        EXPECT_EQ(reader.overlayViewRequestCount(), 0);
    }
}

// The offset belongs to the missing chapter, so it is dropped with it: 9999 and 123 become the
// first entry's read order and 0, both on the screen and in the book.
TEST_F(ReaderScreenTest, ASavedChapterTheBookLacksOpensTheFirstChapterAndIsStored)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    book.book->setChapterNumber(9999);
    book.book->setSymbolOffset(123);
    test::Reading reading = test::pushReader(driver, book);
    ASSERT_TRUE(test::settle(driver, *reading.reader));
    const int first = book.cache->contents().front()->readOrder();
    EXPECT_EQ(test::shownPlace(*reading.reader).chapter, first);
    EXPECT_EQ(test::shownPlace(*reading.reader).offset, 0);
    EXPECT_EQ(book.book->chapterNumber(), first);
    EXPECT_EQ(book.book->symbolOffset(), 0);
    EXPECT_EQ(reading.reader->chapter(), first);
}

// Each switch takes one request on the overlay and gives it back on completion, so the overlay may
// hide only when the count returns to zero, not when the first switch ends.
TEST_F(ReaderScreenTest, SwitchesAskedTogetherKeepTheOverlayUntilTheLastCompletes)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    const auto& contents = book.cache->contents();
    const int last = contents.back()->readOrder();

    // After every turn of the loop the overlay shows exactly while switches are outstanding.
    int violations = 0;
    const uint64_t observer = fnd::RunLoop::main().addTurnObserver([&] {
        const bool busy = reader.switchesOutstanding() > 0;
        // Busy and hidden must always be opposites, so equality is the error: both true is a
        // switch running with no overlay, both false is an overlay left up after the work. The
        // request count must also match the number of switches.
        if (busy == reader.overlayingView()->isHidden()
            || reader.overlayViewRequestCount() != reader.switchesOutstanding())
            ++violations;
    });
    reader.setChapter(contents.at(1)->readOrder());
    reader.setChapter(contents.at(2)->readOrder(), 10);
    reader.setChapter(last, 0);
    // Still 3 because the loop has not turned since the calls: completions come back through the
    // main thread, so none can have been counted off yet.
    EXPECT_EQ(reader.overlayViewRequestCount(), 3);
    ASSERT_TRUE(test::settle(driver, reader));
    fnd::RunLoop::main().removeTurnObserver(observer);
    EXPECT_EQ(violations, 0);
    EXPECT_EQ(test::shownPlace(reader).chapter, last) << "the last switch asked for is the place shown";
    EXPECT_EQ(reader.chapter(), last);
}

TEST_F(ReaderScreenTest, SavesThePlaceEverySixtySecondsAndWritesTheBreadcrumbs)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    // Turns pages on the pager directly, stopping after 40 or at the first turn that does not
    // report done. This moves the shown place away from the stored one, which gives the timer
    // something to save.
    for (int i = 0; i < 40 && reader.pager()->nextPage() == epubPager::StatusDone; ++i) { }
    const test::Place place = test::shownPlace(reader);
    ASSERT_GT(place.chapter + place.offset, 0);

    // Steps of 59 and 1 seconds bracket the period: the place must still be unsaved just before
    // the minute and saved once it is reached.
    driver.advance(59);
    // Folds chapter and offset into one number for a single comparison; chapter 2 at offset 300,
    // for instance, becomes 2300.
    EXPECT_NE(book.book->symbolOffset() + 1000L * book.book->chapterNumber(), place.offset + 1000L * place.chapter);
    driver.advance(1);
    EXPECT_EQ(book.book->chapterNumber(), place.chapter);
    EXPECT_EQ(book.book->symbolOffset(), place.offset);

    // An independent reader of property lists finds the place and the breadcrumbs in the files.
    const std::string settings = caches() + "/" + EMSettingsManager::kSettingsFileName;
    // The script does not need to know the key the book is stored under: it takes the first
    // dictionary value that has a symbolOffset and prints that offset with the other integers
    // beside it.
    const std::string stored = test::plistPython(
        "d = plistlib.load(open(path, 'rb'))\n"
        "b = [v for v in d.values() if isinstance(v, dict) and 'symbolOffset' in v][0]\n"
        "print(b['symbolOffset'], [v for k, v in b.items() if k != 'symbolOffset' and isinstance(v, int)])",
        settings);
    EXPECT_NE(stored.find(std::to_string(place.offset)), std::string::npos) << stored;
    const std::string crumbs = test::plistPython(
        "d = plistlib.load(open(path, 'rb'))\nprint(d['lastRanBlock']); print(type(d['crashDate']).__name__)",
        fnd::UserDefaults::standard().path());
    // Each print ends its line, hence the two newlines. The date is compared by type name, since
    // its value changes from run to run.
    EXPECT_EQ(crumbs, "Reading book: " + book.book->bookName() + " id: " + book.book->bookId() + "\ndatetime\n");
}

// Two sources write the same stored place here: an arbitrary pager handed to
// setDefaultChapterPositionUsingPager, and the screen's own pager through saveBookState. The last
// writer wins.
TEST_F(ReaderScreenTest, AnyPagersPlaceCanBeStoredAndTheScreenTellsWhetherTheBookIsLaidOut)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    // This controller is a temporary that is never pushed, so it has no surface and must report
    // the book as not loaded.
    EXPECT_FALSE(EMBookViewController::initWithCache(book.cache)->bookIsLoad()) << "no surface yet";
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    // Settling does not by itself promise that the whole book is laid out, so the pager's loading
    // is waited for separately before bookIsLoad is expected to be true.
    ASSERT_TRUE(test::pumpUntil([&] { return reader.pager()->loadingComplete(); }));
    EXPECT_TRUE(reader.bookIsLoad());
    const test::Place shown = test::shownPlace(reader);

    // A pager beside the screen's, some pages further on.
    epubPagerRef other = test::makePager(book, test::currentGeometry());
    for (int i = 0; i < 6; ++i) other->nextPage();
    std::shared_ptr<epubContentsElement> entry;
    long offset = 0;
    ASSERT_TRUE(other->getCurrentChapterDescription(entry, offset));
    // Makes sure the six page turns really led elsewhere; if both pagers stood at one place, the
    // checks below could not tell which of them was stored.
    ASSERT_NE(entry->readOrder() * 100000L + offset, shown.chapter * 100000L + shown.offset);
    reader.setDefaultChapterPositionUsingPager(*other);
    EXPECT_EQ(book.book->chapterNumber(), entry->readOrder());
    EXPECT_EQ(book.book->symbolOffset(), offset);

    // A pager at no chapter yet stores nothing.
    epubPagerRef fresh = epubPager::initWithBook(
        book.book, book.cache->contents(), txt::Font::create("CharterC", 16), test::currentGeometry().pagerFrame);
    // The expected values are still those of the other pager: a pager without a chapter must leave
    // the stored place alone, not reset it to zero.
    reader.setDefaultChapterPositionUsingPager(*fresh);
    EXPECT_EQ(book.book->chapterNumber(), entry->readOrder());
    EXPECT_EQ(book.book->symbolOffset(), offset);
    // Saving goes by the screen's own pager, so it replaces the other pager's place with the one
    // shown.
    reader.saveBookState();
    EXPECT_EQ(book.book->chapterNumber(), shown.chapter);
    EXPECT_EQ(book.book->symbolOffset(), shown.offset);
    test::finishPager(fresh);
    test::finishPager(other);
}

TEST_F(ReaderScreenTest, ASheetAskingTheScreenToHideOrShowTheButtonsChangesNothing)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));
    EMEAGLBookView& view = *reader.bookView();
    for (const bool hidden : { false, true }) {
        SCOPED_TRACE(hidden);
        view.setHUDHidden(hidden);
        // Always asks for the opposite of the present state, in both directions: with the buttons
        // visible it asks to hide them, with them hidden it asks to show them, and the view must
        // keep what it had.
        reader.setHUDHidden(!hidden, *view.middlePage());
        EXPECT_EQ(view.hudHidden(), hidden);
    }
}

TEST_F(ReaderScreenTest, TheLibraryButtonSavesTheMarksAndClosesOnce)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    // Taken before the strong reference is dropped, so the end of the test can see whether
    // anything else still owns the screen.
    std::weak_ptr<EMBookViewController> weak = reading.reader;
    ASSERT_TRUE(test::settle(driver, *reading.reader));
    for (int i = 0; i < 3; ++i) reading.reader->pager()->nextPage();
    // The pages were turned on the pager, not through the surface, so the surface is repainted and
    // pending work run before the sheet's page is picked up for the bookmark checks.
    reading.reader->bookView()->repaint();
    driver.runPending();
    const test::Place place = test::shownPlace(*reading.reader);

    EMEAGLPageView& sheet = *reading.reader->bookView()->middlePage();
    const DIZIdaPageRef page = sheet.page(0);
    sheet.bookmarkButton()->perform(sheet);
    EXPECT_EQ(book.cache->notes()->allMarks().size(), 1u);
    EXPECT_EQ(page->bookmarks().size(), 1u);
    EXPECT_TRUE(sheet.bookmarkButton()->toggled());
    // Tapped again, the bookmark leaves the notes, the page and the button.
    sheet.bookmarkButton()->perform(sheet);
    EXPECT_TRUE(book.cache->notes()->allMarks().empty());
    EXPECT_TRUE(page->bookmarks().empty());
    EXPECT_FALSE(sheet.bookmarkButton()->toggled());
    sheet.bookmarkButton()->perform(sheet);
    EXPECT_EQ(page->bookmarks().size(), 1u);

    // Plants a font in the shared manager as a marker: if it is gone when the owner is called, the
    // cleaning ran before the owner was told.
    epubCSSManager::sharedManager().setCachedFont(txt::Font::create("CharterC", 16), 424242);
    bool cacheDroppedFirst = false, cleanedFirst = false, stillOnStack = false;
    // Records the state at the very moment of the call, since afterwards the order of the steps
    // can no longer be seen. The flags start false, so a callback that never comes fails the
    // checks too.
    reading.owner->onClose = [&] {
        cacheDroppedFirst = book.book->bookCache() == nullptr;
        cleanedFirst = epubCSSManager::sharedManager().cachedFontWithHash(424242) == nullptr;
        // The owner hears of the close while the screen is still on top of the stack; the pop
        // comes afterwards, leaving the one controller checked below.
        stillOnStack = reading.navigation->topViewController() == reading.reader.get();
    };
    sheet.libraryButton()->perform(sheet);
    driver.advance(1);
    EXPECT_EQ(reading.owner->closeBookCalls, 1);
    EXPECT_TRUE(cacheDroppedFirst);
    EXPECT_TRUE(cleanedFirst);
    EXPECT_TRUE(stillOnStack);
    EXPECT_EQ(reading.navigation->viewControllers().size(), 1u);
    EXPECT_EQ(book.book->chapterNumber(), place.chapter);
    EXPECT_EQ(book.book->symbolOffset(), place.offset);
    // The bookmark was set, removed and set again, so exactly one mark should have reached the
    // file.
    const std::string marks
        = test::plistPython("print(len(plistlib.load(open(path, 'rb'))))", book.book->bookFolder() + "/marks.plist");
    EXPECT_EQ(marks, "1\n");

    // Closing again (or the screen's going) tells the owner nothing more.
    reading.reader->close();
    // The test's own reference has to go before the weak pointer can expire. The 61 seconds that
    // follow run past the sixty-second save timer, which would show up if it still held the
    // screen.
    reading.reader.reset();
    driver.advance(61);
    EXPECT_TRUE(weak.expired()) << "neither the timer nor a switch keeps the screen alive";
    EXPECT_EQ(reading.owner->closeBookCalls, 1);

    // Another screen over the same book opens at the saved character.
    test::OpenBook again = test::openBook(test::sampleBookPath());
    test::Reading second = test::pushReader(driver, again);
    ASSERT_TRUE(test::settle(driver, *second.reader));
    EXPECT_TRUE(test::showsCharacter(*second.reader, place));
    // The mark is read through a newly opened book, so it must have come back from storage, not
    // from the first book's notes in memory.
    EXPECT_EQ(again.cache->notes()->allMarks().size(), 1u);
}

// Pops the screen without its library button. The close steps must still run, with the owner told
// and the book's cache dropped, and the two further minutes must not bring a second call.
TEST_F(ReaderScreenTest, LeavingTheStackByAnotherRoadRunsTheCloseStepsOnce)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    test::Reading reading = test::pushReader(driver, book);
    std::weak_ptr<EMBookViewController> weak = reading.reader;
    ASSERT_TRUE(test::settle(driver, *reading.reader));
    // Released first, so that the pop is what ends the screen rather than a reference held by the
    // test.
    reading.reader.reset();
    reading.navigation->popToRootViewControllerAnimated(false);
    driver.advance(1);
    EXPECT_EQ(reading.owner->closeBookCalls, 1);
    EXPECT_EQ(book.book->bookCache(), nullptr);
    driver.advance(120);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(reading.owner->closeBookCalls, 1);
}

TEST_F(ReaderScreenTest, WithoutARenderingContextTheScreenSaysTheBookCannotOpenAndCloses)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    // Set before the push because the surface is made during it; the null check right after the
    // push relies on that.
    gles::Context::setRefusalForTesting(gles::Refusal::Creation);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    EXPECT_EQ(reader.bookView(), nullptr);
    ASSERT_TRUE(test::settle(driver, reader));
    std::optional<ui::VisibleAlert> alert = driver.visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, fnd::localizedString("STRING_ERROR"));
    EXPECT_EQ(alert->message, fnd::localizedString("STRING_FAILED_TO_OPEN_BOOK"));
    EXPECT_EQ(alert->buttonTitles, std::vector<std::string> { "Ok" });
    // Rebuilds while the alert is up find no surface to call on.
    reader.fontChangedToFont(txt::Font::create("CharterC", 20), "CharterC");
    reader.willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, 0);
    reader.didRotateFromInterfaceOrientation(InterfaceOrientation::LandscapeLeft);
    // Contexts can be created again from here, yet the screen is expected to stay without a
    // surface and keep its alert: a failed opening is not retried.
    gles::Context::setRefusalForTesting(gles::Refusal::None);
    ASSERT_TRUE(test::settle(driver, reader));
    EXPECT_EQ(reader.bookView(), nullptr);
    EXPECT_EQ(driver.visibleAlert()->message, alert->message) << "one alert";
    // Pressing the button is what closes the screen; the owner is told once and the stack returns
    // to its root.
    ASSERT_TRUE(driver.pressAlertButton("Ok"));
    driver.runPending();
    EXPECT_EQ(reading.owner->closeBookCalls, 1);
    EXPECT_EQ(reading.navigation->viewControllers().size(), 1u);
}

} // namespace
} // namespace lumentra
