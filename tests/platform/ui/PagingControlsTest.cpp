// The controls under a paged shelf: the page control (pages, current page, a tap on either half, one page
// shown or hidden), the progress bar, the light info button, views that take one finger at a time and shape
// layers as masks.
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/controls/Button.h"
#include "ui/core/Layer.h"
#include "ui/controls/PageControl.h"
#include "ui/controls/ProgressView.h"
#include "ui/core/ShapeLayer.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/Window.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

using Rgba = std::array<uint8_t, 4>;

// A channel counts as white only above 240, which leaves a little room for blended edges; the
// alpha byte is not looked at.
bool isWhite(Rgba p)
{
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

// The control fills x 0 to 320 and y 400 to 420 of the window, so its halves meet at x = 160 and a
// point of the control is found in the window by adding 400 to y. The current page is left to the
// caller, who must set it after the count given here.
std::shared_ptr<PageControl> blackPageControl(TestDriver& driver, int pages)
{
    auto control = std::make_shared<PageControl>(gfx::Rect(0, 400, 320, 20));
    control->setBackgroundColor(gfx::Color::blackColor());
    control->setNumberOfPages(pages);
    driver.window().addSubview(control);
    driver.runPending();
    return control;
}

} // namespace

TEST(PageControl, KeepsItsPageWithinItsPages)
{
    struct Row {
        const char* name;
        int pages;
        int set;
        int expected;
    };
    // Pages count from 0, so 9 of 5 pages becomes 4, the last one. With no pages the result is 0,
    // not -1.
    for (const Row& row : std::vector<Row> {
             { "within", 5, 3, 3 },
             { "past the last", 5, 9, 4 },
             { "negative", 5, -2, 0 },
             { "no pages", 0, 2, 0 },
         }) {
        SCOPED_TRACE(row.name);
        PageControl control;
        // The count goes first because the page is limited against the count in force: a page set
        // while there are none becomes 0, as the last row shows.
        control.setNumberOfPages(row.pages);
        control.setCurrentPage(row.set);
        EXPECT_EQ(control.currentPage(), row.expected);
    }
    PageControl control;
    control.setNumberOfPages(6);
    control.setCurrentPage(5);
    // Page 5 no longer exists among pages 0 to 2, so lowering the count alone must move it to 2,
    // with no further call to set the page.
    control.setNumberOfPages(3);
    EXPECT_EQ(control.currentPage(), 2) << "fewer pages pull the current page in";
}

TEST(PageControl, ATapOnEitherHalfTurnsOnePageAndReportsIt)
{
    struct Row {
        const char* name;
        int pages;
        int start;
        double tapX;
        int expectedPage;
        int expectedReports;
    };
    // The last two rows tap towards a page that does not exist: the page stays, and because
    // nothing changed no report is due either.
    for (const Row& row : std::vector<Row> {
             { "right half: on", 3, 1, 250, 2, 1 },
             { "left half: back", 3, 1, 60, 0, 1 },
             { "right half on the last page", 3, 2, 250, 2, 0 },
             { "left half on the first page", 3, 0, 60, 0, 0 },
         }) {
        SCOPED_TRACE(row.name);
        TestDriver driver;
        auto control = blackPageControl(driver, row.pages);
        // The starting page is set before the target is added, so the count holds only what the
        // tap brings about.
        control->setCurrentPage(row.start);
        int reports = 0;
        control->addTarget(ControlEventValueChanged, [&](Control&) { ++reports; });
        // y = 410 is the middle of the control's height; 250 lies right of the dividing line at
        // 160 and 60 lies left of it.
        driver.tap({ row.tapX, 410 });
        EXPECT_EQ(control->currentPage(), row.expectedPage);
        EXPECT_EQ(reports, row.expectedReports);
    }
}

TEST(PageControl, DrawsADotPerPageTheCurrentOneWhiteAndHidesASinglePageOnlyWhenTold)
{
    TestDriver driver;
    auto control = blackPageControl(driver, 3);
    control->setCurrentPage(1);
    driver.runPending();
    for (int page = 0; page < 3; ++page) {
        // dotRect answers in the control's own coordinates. Only y needs shifting for the pixel,
        // since the control starts at x = 0.
        const gfx::Rect dot = control->dotRect(page);
        const Rgba p = driver.pixelAt({ dot.midX(), 400 + dot.midY() });
        // Comparing the two truth values checks both ways: the current dot must be white and the
        // other dots must not be.
        EXPECT_EQ(isWhite(p), page == 1) << "page " << page;
        EXPECT_GT(p[0], 40) << "every page has its dot, page " << page;
    }
    // With three dots the middle one stands at the centre of the row, which has to be 320 / 2 =
    // 160.
    EXPECT_NEAR(control->dotRect(1).midX(), 160, 1) << "the row is centred";

    // The current page was 1, so dropping to one page also pulls it to 0; the dot left over is
    // therefore the current one and drawn white.
    control->setNumberOfPages(1);
    driver.runPending();
    // The place is noted while the dot is showing, so that the same pixel can be looked at again
    // once it is hidden.
    const gfx::Rect only = control->dotRect(0);
    EXPECT_TRUE(isWhite(driver.pixelAt({ only.midX(), 400 + only.midY() }))) << "one page is shown by default";
    control->setHidesForSinglePage(true);
    driver.runPending();
    EXPECT_LT(driver.pixelAt({ only.midX(), 400 + only.midY() })[0], 20) << "hidden for a single page when told";
}

TEST(ProgressView, FillsFromTheLeftToItsProgress)
{
    struct Row {
        double set;
        double expected;
    };
    ProgressView bar;
    EXPECT_EQ(bar.frame().height(), ProgressView::kDefaultHeight);
    bar.setFrame({ 0, 0, 110, ProgressView::kDefaultHeight });
    // NaN needs its own row: it compares false with every number, so a plain limit to 0 and 1
    // could let it through. It has to count as 0.
    for (const Row& row : std::vector<Row> { { 0.5, 0.5 }, { -1, 0 }, { 2, 1 }, { std::nan(""), 0 } }) {
        bar.setProgress(row.set);
        EXPECT_EQ(bar.progress(), row.expected) << row.set;
        // On a bar 110 wide the rows give 55, 0, 110 and 0 points, so the fill follows the limited
        // progress and not the number passed in.
        EXPECT_EQ(bar.filledRect().width(), std::round(110 * row.expected)) << row.set;
    }

    TestDriver driver(DeviceProfile::phone(2));
    auto shown = std::make_shared<ProgressView>();
    shown->setFrame({ 10, 100, 110, ProgressView::kDefaultHeight });
    // A quarter of 110 is 27.5, so the fill ends near x = 37.5 in the window. The pixel at x = 20
    // lies in it and the one at x = 100 in the bare track, which runs to 120.
    shown->setProgress(0.25);
    driver.window().addSubview(shown);
    driver.runPending();
    const Rgba filled = driver.pixelAt({ 20, 104.5 });
    const Rgba empty = driver.pixelAt({ 100, 104.5 });
    EXPECT_GT(filled[2], filled[0] + 80) << "blue up to a quarter";
    // Red and blue less than 20 apart means no blue tint, whatever the shade of the track. The
    // bytes are widened to int before the subtraction, so a negative difference is fine.
    EXPECT_TRUE(isWhite(empty) || std::abs(empty[0] - empty[2]) < 20) << "a grey track after it";
}

TEST(InfoButton, IsALightRingedMarkOfItsOwnSizeThatRunsItsAction)
{
    TestDriver driver;
    // The size asked for is deliberately not the button's own: the origin is kept, while 50 by 50
    // gives way to kInfoButtonSize.
    auto info = std::make_shared<Button>(ButtonType::InfoLight, gfx::Rect(100, 100, 50, 50));
    EXPECT_EQ(info->frame(), gfx::Rect(100, 100, kInfoButtonSize.width, kInfoButtonSize.height));
    auto backdrop = std::make_shared<View>(gfx::Rect(80, 80, 60, 60));
    backdrop->setBackgroundColor(gfx::Color::blackColor());
    // The black backdrop goes in first so that it lies under the button; without it white pixels
    // could not be put down to the button.
    driver.window().addSubview(backdrop);
    driver.window().addSubview(info);
    int taps = 0;
    info->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    driver.runPending();
    int light = 0;
    // The loop visits 18 by 19 pixels, 342 in all, and more than 20 of them must be white. That
    // asks for a visible mark without fixing its exact shape.
    for (int y = 100; y < 119; ++y)
        for (int x = 100; x < 118; ++x) light += isWhite(driver.pixel(x, y));
    EXPECT_GT(light, 20) << "a white ring and its mark on black";
    driver.tap(info->center());
    EXPECT_EQ(taps, 1);
}

TEST(SingleTouchView, IgnoresASecondFingerWhileOneIsDownOnIt)
{
    struct Row {
        const char* name;
        bool multipleTouch;
        bool secondOnChild;
        int expectedTaps;
    };
    // The first row shows that this gesture does fire when both fingers are let in, so the zeros
    // below it come from the refused second finger.
    for (const Row& row : std::vector<Row> {
             { "multiple touch: both fingers reach the recognizer", true, false, 1 },
             { "single touch: the second finger is ignored", false, false, 0 },
             { "single touch: also on a subview", false, true, 0 },
         }) {
        SCOPED_TRACE(row.name);
        TestDriver driver;
        auto view = std::make_shared<View>(gfx::Rect(0, 0, 320, 400));
        view->setMultipleTouchEnabled(row.multipleTouch);
        // The child covers 150 to 250 both ways, so a second finger at (200, 200) lands on it
        // while (100, 50) lands on the view itself.
        auto child = std::make_shared<View>(gfx::Rect(150, 150, 100, 100));
        view->addSubview(child);
        driver.window().addSubview(view);
        auto twoFingers = std::make_shared<TapGestureRecognizer>();
        // Two touches are required, so a finger that is kept from the view leaves the recognizer
        // one short and the tap cannot be recognized.
        twoFingers->setNumberOfTouchesRequired(2);
        int taps = 0;
        twoFingers->addTarget([&](GestureRecognizer& r) {
            if (r.state() == GestureRecognizerState::Recognized) ++taps;
        });
        view->addGestureRecognizer(twoFingers);
        driver.twoFingerTap({ 50, 50 }, row.secondOnChild ? gfx::Point(200, 200) : gfx::Point(100, 50));
        driver.advance(1);
        EXPECT_EQ(taps, row.expectedTaps);
    }
}

TEST(ShapeLayerMask, ShowsTheViewOnlyInsideTheFilledArcsAtTheirPositionAndScale)
{
    // A capsule: half circles of radius 15 about (22, 22) and (98, 22), as a search field's mask.
    const std::vector<ShapeArc> capsule = {
        { { 22, 22 }, 15, M_PI / 2, 3 * M_PI / 2 },
        { { 98, 22 }, 15, -M_PI / 2, -3 * M_PI / 2 },
    };
    struct Row {
        const char* name;
        gfx::Point position;
        double scale;
        gfx::Point inside;
        std::vector<gfx::Point> outside;
    };
    // The filled band spans y 7 to 37, that is 22 less and plus 15. (9, 9) is about 18.4 from the
    // left centre and so falls outside the rounded end. In the last row (60, 22) lands on (0.8 *
    // 60, 9 + 0.8 * 22) = (48, 26.6).
    for (const Row& row : std::vector<Row> {
             { "at the origin", { 0, 0 }, 1, { 60, 22 }, { { 9, 9 }, { 60, 4 }, { 117, 22 }, { 60, 40 } } },
             { "rounded ends, straight sides", { 0, 0 }, 1, { 10, 22 }, { { 9, 9 }, { 111, 35 } } },
             { "moved down", { 0, 9 }, 1, { 60, 40 }, { { 60, 10 } } },
             { "scaled to 0.8 about its position", { 0, 9 }, 0.8, { 48, 26.6 }, { { 100, 26.6 }, { 48, 7 } } },
         }) {
        SCOPED_TRACE(row.name);
        TestDriver driver;
        auto view = std::make_shared<View>(gfx::Rect(0, 100, 120, 44));
        view->setBackgroundColor(gfx::Color::whiteColor());
        // The child is as large as the view and just as white, so the mask has to clip subviews
        // too, or the outside points would still be white.
        auto child = std::make_shared<View>(gfx::Rect(0, 0, 120, 44));
        child->setBackgroundColor(gfx::Color::whiteColor());
        view->addSubview(child);
        auto mask = std::make_shared<ShapeLayer>();
        mask->setPath(capsule);
        mask->setPosition(row.position);
        // The matrix only scales. Moving is left to the position, which is applied after the
        // scale: the 9 of the last row is not itself scaled.
        mask->setAffineTransform({ row.scale, 0, 0, row.scale, 0, 0 });
        view->layer().setMask(mask);
        driver.window().addSubview(view);
        driver.runPending();
        // Each point is asked of the mask and of the screen, so hit testing and drawing must agree
        // on the same shape. The view starts at y = 100, hence the shift for the pixel.
        EXPECT_TRUE(mask->containsPoint(row.inside));
        EXPECT_TRUE(isWhite(driver.pixelAt({ row.inside.x, 100 + row.inside.y })));
        for (gfx::Point p : row.outside) {
            EXPECT_FALSE(mask->containsPoint(p)) << p.x << ", " << p.y;
            EXPECT_FALSE(isWhite(driver.pixelAt({ p.x, 100 + p.y }))) << p.x << ", " << p.y;
        }
    }
}
