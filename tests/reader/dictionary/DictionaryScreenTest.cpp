// The dictionary screen over the loopback service, in a navigation controller on the window: the message while
// it looks up and when it fails or finds nothing, the paging control over three entries, the address opened by
// a tap (a web address only), the Done button, the entry drawn at (width × scale) × h pixels with no height limit, and
// a screen that goes away mid-lookup cancelling its request. PNGs at scales 1 and 2.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DictionarySupport.h"
#include "foundation/Text.h"
#include "reader/dictionary/epubWiktionaryController.h"
#include "reader/dictionary/epubWiktionaryPage.h"
#include "reader/dictionary/epubWiktionaryView.h"
#include "support/TestSupport.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/core/Animation.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/ScrollView.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Drives the dictionary screen from its first message to its teardown, with replies coming from
// the service whose address the base fixture puts in the environment before a test body runs. A
// test makes a driver, shows the screen with open(), turns the loop until settled() holds, and
// runs pending work before it reads the view. The cancelling test waits on the service's record of
// requests instead, because its lookup must still be open when the screen goes. Each test takes
// the root controller off the window while the driver still exists.
class DictionaryScreenTest : public test::DictionaryTest {
protected:
    // Both pointers are strong, so clearing the window's root is not enough to end the controller:
    // the Screen has to leave scope too.
    struct Screen {
        std::shared_ptr<epubWiktionaryController> controller;
        std::shared_ptr<NavigationController> navigation;
    };
    Screen open(TestDriver& driver, const std::u16string& text)
    {
        Animation::setAnimationsEnabled(false);
        Screen screen;
        // The controller gets a plain pointer to the fixture's host. The fixture outlives the test
        // body, and with it the local Screen.
        screen.controller = std::make_shared<epubWiktionaryController>(text, &host);
        screen.navigation = std::make_shared<NavigationController>(screen.controller);
        // Shown (its view loaded and the lookup started) without a turn of the loop, so no reply is in yet.
        driver.window().setRootViewController(screen.navigation);
        return screen;
    }
    static bool settled(const epubWiktionaryController& controller)
    {
        // The null check comes first because there may be no request to ask. The failure rows wait
        // here too, so requestComplete() has to turn true for a failed lookup as well.
        return controller.request() && controller.request()->requestComplete();
    }
    // Taps segment `index` of the paging control where the window shows it.
    static void tapSegment(TestDriver& driver, SegmentedControl& control, int index)
    {
        // A null target converts to window coordinates, which is what the tap needs. The touch
        // goes through the window like a user's, so a disabled segment can refuse it.
        const gfx::Rect r = control.convertRectToView(control.rectForSegment(index), nullptr);
        driver.tap({ r.midX(), r.midY() });
    }
    test::RecordingDictionaryHost host;
};

} // namespace

TEST_F(DictionaryScreenTest, ThreeEntriesPageWithBackAndForward)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        TestDriver driver(DeviceProfile::phone(scale));
        // The spaces, capital and full stop belong to the text passed in; the address checked
        // below still has to be the one ending in "three".
        Screen screen = open(driver, u" Three. ");
        epubWiktionaryView& view = *screen.controller->wiktionaryView();
        // The loading state can be read only before the loop turns, since a reply may replace it
        // from then on.
        EXPECT_EQ(view.message().text(), fnd::localizedString("STRING_DICTIONARY_LOADING"));
        EXPECT_TRUE(view.activityIndicator().isAnimating());
        ASSERT_TRUE(driver.runUntil([&] { return settled(*screen.controller); }));
        // settled() speaks for the request alone. This lets work still queued for the view run
        // before text and frames are read.
        driver.runPending();
        EXPECT_FALSE(view.container().isHidden());
        EXPECT_TRUE(view.message().isHidden());
        EXPECT_EQ(view.wikiURL().text(), "https://en.wiktionary.org/wiki/three");

        SegmentedControl* control = screen.controller->pagesSwitch();
        ASSERT_TRUE(control);
        EXPECT_EQ(screen.controller->navigationItem().rightBarButtonItem()->customView().get(), control);
        // The segments act as back and forward buttons, so none stays selected, neither now nor
        // after a tap.
        EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
        EXPECT_FALSE(control->isEnabledForSegmentAtIndex(0));
        EXPECT_TRUE(control->isEnabledForSegmentAtIndex(1));
        EXPECT_TRUE(control->imageForSegmentAtIndex(0) && control->imageForSegmentAtIndex(1));
        EXPECT_TRUE(
            driver.snapshot(test::artifactsDir() + "/dictionary-entry-" + std::to_string(int(scale)) + "x.png"));

        // The entry is drawn at its pixel size and shown at its point size.
        const gfx::ImageRef image = screen.controller->cachedImage();
        ASSERT_TRUE(image);
        const double width = view.bounds().width();
        EXPECT_EQ(image->pixelWidth(), int(width * scale));
        EXPECT_EQ(image->scale(), scale);
        EXPECT_DOUBLE_EQ(image->size().height, screen.controller->cachedImageSize().height);
        EXPECT_DOUBLE_EQ(view.textView().frame().height(), image->size().height);
        // The address starts 60 points below the text.
        EXPECT_DOUBLE_EQ(view.wikiURL().frame().y(), image->size().height + 60);
        EXPECT_EQ(view.container().contentSize(), screen.controller->contentSize());
        EXPECT_TRUE(view.container().bounces());
        // This entry is short, so the content height is exactly 320; the long entry's is its own
        // height plus 90.
        EXPECT_EQ(screen.controller->contentSize(), gfx::Size(std::max(width, 320.0), 320));

        // The taps below take the index from 0 to 1 to 2, leave it at 2 when forward is disabled,
        // then bring it back to 1.
        tapSegment(driver, *control, 1);
        EXPECT_EQ(screen.controller->currentPageIndex(), 1);
        EXPECT_TRUE(control->isEnabledForSegmentAtIndex(0));
        EXPECT_TRUE(control->isEnabledForSegmentAtIndex(1));
        EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
        tapSegment(driver, *control, 1);
        EXPECT_EQ(screen.controller->currentPageIndex(), 2);
        EXPECT_FALSE(control->isEnabledForSegmentAtIndex(1));
        EXPECT_TRUE(control->isEnabledForSegmentAtIndex(0));
        // A disabled segment does nothing.
        tapSegment(driver, *control, 1);
        EXPECT_EQ(screen.controller->currentPageIndex(), 2);
        // The label's text keeps the whole address; any cutting to fit is a matter of drawing.
        EXPECT_EQ(view.wikiURL().text(),
            "https://en.wiktionary.org/wiki/three_(verb)_with_a_long_address_that_needs_cutting");
        EXPECT_TRUE(
            driver.snapshot(test::artifactsDir() + "/dictionary-third-entry-" + std::to_string(int(scale)) + "x.png"));
        tapSegment(driver, *control, 0);
        EXPECT_EQ(screen.controller->currentPageIndex(), 1);
        EXPECT_TRUE(control->isEnabledForSegmentAtIndex(1));

        // The address opens in the browser; Done goes to the host.
        const gfx::Rect link = view.wikiURL().convertRectToView(view.wikiURL().bounds(), nullptr);
        // Page 1 is current again, so the address opened is the second entry's, not the one read
        // at the start.
        driver.tap({ link.minX() + 20, link.midY() });
        ASSERT_EQ(driver.openedURLs().size(), 1u);
        EXPECT_EQ(driver.openedURLs()[0], "https://en.wiktionary.org/wiki/three#Noun");
        // The host is shared by both passes of the scale loop, so its count carries over and only
        // the difference is checked.
        const int hides = host.hideCalls;
        ASSERT_TRUE(driver.pressButton("Done"));
        EXPECT_EQ(host.hideCalls, hides + 1);
        driver.window().setRootViewController(nullptr);
    }
}

TEST_F(DictionaryScreenTest, OneEntryNoEntryAndFailureEachShowTheirState)
{
    struct Row {
        const char16_t* word;
        const char* message; // null: the entry shows
    };
    // A lookup that succeeds with nothing to show has its own message, while the two failing rows
    // share one.
    const Row rows[] = {
        { u"bad400", nullptr },
        { u"empty", "STRING_DICTIONARY_NORESULTS" },
        { u"missing", "STRING_DICTIONARY_FAILED" },
        { u"notjson", "STRING_DICTIONARY_FAILED" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fnd::toUtf8(row.word));
        TestDriver driver(DeviceProfile::phone());
        Screen screen = open(driver, row.word);
        ASSERT_TRUE(driver.runUntil([&] { return settled(*screen.controller); }));
        driver.runPending();
        epubWiktionaryView& view = *screen.controller->wiktionaryView();
        // The spinner has to stop in all four outcomes, not just when an entry arrives.
        EXPECT_FALSE(view.activityIndicator().isAnimating());
        // One entry: no paging control.
        EXPECT_FALSE(screen.controller->pagesSwitch());
        if (row.message) {
            EXPECT_EQ(view.message().text(), fnd::localizedString(row.message));
            EXPECT_FALSE(view.message().isHidden());
            EXPECT_TRUE(view.container().isHidden());
        } else {
            EXPECT_TRUE(view.message().isHidden());
            EXPECT_FALSE(view.container().isHidden());
        }
        // Comparing the bare pointers would compare addresses, hence the string built around the
        // word.
        if (std::u16string(row.word) == u"empty") {
            EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/dictionary-no-results.png"));
        }
        driver.window().setRootViewController(nullptr);
    }
}

TEST_F(DictionaryScreenTest, TheAddressOpensEscapedOnceWithItsOwnEscapesKept)
{
    TestDriver driver(DeviceProfile::phone());
    Screen screen = open(driver, u"escaped");
    ASSERT_TRUE(driver.runUntil([&] { return settled(*screen.controller); }));
    driver.runPending();
    screen.controller->goWiki();
    ASSERT_EQ(driver.openedURLs().size(), 1u);
    // Escaping a second time would turn each % into %25, so that %20 became %2520.
    EXPECT_EQ(driver.openedURLs()[0], "https://ru.wiktionary.org/wiki/%D1%81%D0%BB%D0%BE%D0%B2%D0%BE%C3%A9%20x");
    driver.window().setRootViewController(nullptr);
}

TEST_F(DictionaryScreenTest, OnlyWebAddressesReachTheBrowser)
{
    TestDriver driver(DeviceProfile::phone());
    Screen screen = open(driver, u"links");
    ASSERT_TRUE(driver.runUntil([&] { return settled(*screen.controller); }));
    driver.runPending();
    const size_t count = screen.controller->request()->pages().size();
    // A fixed count keeps a shorter reply from passing with fewer addresses tried.
    ASSERT_EQ(count, 9u);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(screen.controller->currentPage()->sourceLink());
        // Shows that the last segmentAction(1) moved on by one page; otherwise the same address
        // would be tried twice.
        EXPECT_EQ(screen.controller->currentPageIndex(), int(i));
        screen.controller->goWiki();
        screen.controller->segmentAction(1);
    }
    // Two of the nine addresses get through, in page order. The scheme is matched whatever its
    // case, and the address is handed on with its capitals as they were.
    EXPECT_EQ(driver.openedURLs(),
        (std::vector<std::string> { "HTTPS://en.wiktionary.org/wiki/link", "http://example.org/link" }));
    driver.window().setRootViewController(nullptr);
}

TEST_F(DictionaryScreenTest, ALongEntryIsLaidOutWholeAtEitherScale)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        TestDriver driver(DeviceProfile::phone(scale));
        Screen screen = open(driver, u"long");
        ASSERT_TRUE(driver.runUntil([&] { return settled(*screen.controller); }));
        driver.runPending();
        const gfx::ImageRef image = screen.controller->cachedImage();
        ASSERT_TRUE(image);
        // Sixty senses take far more than 1000 pixels; all of them are drawn, the last near the bottom.
        EXPECT_GT(image->pixelHeight(), 3000);
        // The height in points may be fractional, so the pixel height is the nearest whole number:
        // 1500.4 points at scale 2 is 3000.8, drawn as 3001 pixels.
        EXPECT_EQ(image->pixelHeight(), int(std::lround(screen.controller->cachedImageSize().height * scale)));
        // Of the 90 points, 60 are the gap above the link, which leaves 30 for the link and what
        // lies under it.
        EXPECT_EQ(screen.controller->contentSize().height, screen.controller->cachedImageSize().height + 90);
        // Scrolled to the end, the link shows under the text.
        ScrollView& container = screen.controller->wiktionaryView()->container();
        container.setContentOffset(container.maximumContentOffset());
        driver.runPending();
        EXPECT_TRUE(
            driver.snapshot(test::artifactsDir() + "/dictionary-long-end-" + std::to_string(int(scale)) + "x.png"));
        // Narrower than 100 points: nothing.
        EXPECT_EQ(screen.controller->heightForWidth(99), 0);
        driver.window().setRootViewController(nullptr);
    }
}

TEST_F(DictionaryScreenTest, AScreenThatGoesAwayCancelsItsLookup)
{
    // The driver is declared outside the block so that the loop can still turn after the screen
    // has gone.
    TestDriver driver(DeviceProfile::phone());
    {
        Screen screen = open(driver, u"hold");
        // Waits until the service has recorded the request; dropping the screen earlier could end
        // the lookup before there was a held connection to close.
        ASSERT_TRUE(driver.runUntil([&] { return !dictionaryQueries().empty(); }));
        // Lets go of the window's hold on the screen; the closing brace drops the test's own
        // pointers, and the lookup has to be cancelled by then.
        driver.window().setRootViewController(nullptr);
    }
    // The connection closes, so the service sees its client go.
    EXPECT_TRUE(driver.runUntil([&] { return closedHolds() == "[\"hold\"]"; }));
}
