// Layout and display run once per turn of the main loop, for the views of a window that are shown, however
// often they were asked for; drawRect draws in the view's bounds coordinates, y down, at the window's scale.
#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/Colours.h"

#include "foundation/RunLoop.h"
#include "foundation/Timer.h"
#include "graphics/BitmapContext.h"
#include "ui/core/Layer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using ui::View;

namespace {

using namespace lumentra::test::colours;

// Counts its display and layout passes, so a test can tell one pass from several. Its drawing is a
// single blue mark whose place the test chooses, and its layout can move another view to show how
// the two passes follow each other.
class CountingView : public View {
public:
    using View::View;
    int draws = 0;
    int layouts = 0;
    // The rect passed to the latest drawRect, kept to check which coordinates it is given in.
    gfx::Rect lastRect;
    // Where drawRect paints blue, in bounds coordinates.
    gfx::Rect mark { 0, 0, 10, 5 };
    // The view that layoutSubviews moves; when null, layout only counts.
    std::shared_ptr<View> moved;

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override
    {
        ++draws;
        lastRect = rect;
        context.setFillColor(gfx::Color::blueColor());
        context.fillRect(mark);
    }
    void layoutSubviews() override
    {
        ++layouts;
        // The frame changes during the layout pass itself, so the result is seen only if drawing
        // comes after it.
        if (moved) moved->setFrame({ 30, 0, 10, 10 });
    }
};

} // namespace

TEST(DisplayCycle, AskingManyTimesDisplaysOnceInTheNextTurn)
{
    ui::TestDriver driver;
    auto view = std::make_shared<CountingView>(gfx::Rect { 10, 30, 40, 20 });
    driver.window().addSubview(view);
    EXPECT_EQ(view->draws, 0) << "nothing is drawn outside a turn";
    driver.runPending();
    EXPECT_EQ(view->draws, 1);
    EXPECT_EQ(view->layouts, 1);

    // Three requests of each kind in a row, with no turn between them, must cost one pass of each.
    for (int i = 0; i < 3; ++i) {
        view->setNeedsDisplay();
        view->setNeedsLayout();
    }
    // Still the old count: the requests only mark the view, and the work waits for the turn.
    EXPECT_EQ(view->draws, 1);
    driver.runPending();
    EXPECT_EQ(view->draws, 2);
    EXPECT_EQ(view->layouts, 2);
    driver.runPending();
    EXPECT_EQ(view->draws, 2) << "an unmarked view is not drawn again";

    // A new size lays out and draws again; a move alone does neither.
    view->setFrame({ 50, 30, 40, 20 });
    driver.runPending();
    // The position changed but the size stayed 40 by 20, so the existing drawing is reused at its
    // new place.
    EXPECT_EQ(view->draws, 2);
    // Only the width differs from before, 60 instead of 40, which is enough for both passes.
    view->setFrame({ 50, 30, 60, 20 });
    driver.runPending();
    EXPECT_EQ(view->draws, 3);
    EXPECT_EQ(view->layouts, 3);
}

TEST(DisplayCycle, OnlyShownViewsOfAWindowAreDisplayed)
{
    ui::TestDriver driver;
    auto loose = std::make_shared<CountingView>(gfx::Rect { 10, 30, 40, 20 });
    // Marked while outside a window; the mark must survive the two turns below that cannot serve
    // it.
    loose->setNeedsDisplay();
    driver.runPending();
    EXPECT_EQ(loose->draws, 0) << "a view outside any window";

    auto hiddenParent = std::make_shared<View>(gfx::Rect { 0, 20, 200, 200 });
    hiddenParent->setHidden(true);
    hiddenParent->addSubview(loose);
    // Now in a window, but under a hidden parent, so being attached is not enough for drawing.
    driver.window().addSubview(hiddenParent);
    driver.runPending();
    EXPECT_EQ(loose->draws, 0) << "a view under a hidden one";

    hiddenParent->setHidden(false);
    driver.runPending();
    EXPECT_EQ(loose->draws, 1) << "the mark waited for the view to show";
    // The parent's y of 20 and the view's 30 put its corner at (10, 50), so this point is one
    // inside the blue mark.
    EXPECT_EQ(driver.pixelAt({ 11, 51 }), kBlue);
}

TEST(DisplayCycle, TimersThatAskForDisplayDrawOncePerFiring)
{
    ui::TestDriver driver;
    auto view = std::make_shared<CountingView>(gfx::Rect { 10, 30, 40, 20 });
    driver.window().addSubview(view);
    driver.runPending();
    int firings = 0;
    // Asks twice per firing, so a draw per request would give twice the count expected below.
    auto timer = fnd::RunLoop::main().addTimer(0.03, fnd::Repeats::Yes, [&](fnd::Timer&) {
        ++firings;
        view->setNeedsDisplay();
        view->setNeedsDisplay();
    });
    // Ten firings of 0.03 make 0.3 seconds; the tiny addition keeps rounding from leaving the
    // tenth just beyond the end.
    driver.advance(0.3 + 1e-9);
    // The callback refers to locals of this test, so the timer must be stopped before they go out
    // of scope.
    timer->invalidate();
    EXPECT_EQ(firings, 10) << "the driver stops the clock at each due time";
    // The extra 1 is the draw of the first turn, before the timer was added.
    EXPECT_EQ(view->draws, 1 + firings);
}

TEST(DisplayCycle, LayoutDoneInATurnShowsInThatTurn)
{
    ui::TestDriver driver;
    auto view = std::make_shared<CountingView>(gfx::Rect { 0, 20, 100, 100 });
    auto child = std::make_shared<View>(gfx::Rect { 0, 0, 10, 10 });
    child->setBackgroundColor(gfx::Color::redColor());
    view->addSubview(child);
    view->moved = child;
    // An empty mark, since the blue one would cover the child's old place and spoil the check for
    // black there.
    view->mark = {};
    driver.window().addSubview(view);
    driver.runPending();
    // Layout moves the child to x 30 to 40, and the parent's y of 20 puts it at 20 to 30 in the
    // window. The new place is red and the old one black after a single turn.
    EXPECT_EQ(driver.pixelAt({ 35, 25 }), kRed);
    EXPECT_EQ(driver.pixelAt({ 5, 25 }), kBlack);
}

TEST(DisplayCycle, DrawRectWorksInBoundsCoordinatesFromTheTopLeft)
{
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        ui::TestDriver driver(ui::DeviceProfile::phone(scale));
        auto view = std::make_shared<CountingView>(gfx::Rect { 10, 30, 40, 20 });
        auto scrolled = std::make_shared<CountingView>(gfx::Rect { 100, 30, 40, 20 });
        // The bounds start at (5, 7), so that point appears at the view's top-left corner. The
        // mark moved by the same amount must therefore land just where the plain view's does.
        scrolled->setBounds({ 5, 7, 40, 20 });
        scrolled->mark = { 5, 7, 10, 5 };
        driver.window().addSubview(view);
        driver.window().addSubview(scrolled);
        driver.runPending();
        EXPECT_EQ(scrolled->lastRect, gfx::Rect(5, 7, 40, 20));
        // The bitmap is measured in pixels, not points: 40 wide at scale 1 and 80 at scale 2.
        ASSERT_EQ(view->layer().contents()->width(), int(40 * scale));
        for (double left : { 10.0, 100.0 }) {
            // The mark covers exactly 10 × 5 points at the view's top-left corner.
            const int x0 = int(left * scale), y0 = int(30 * scale);
            // Checks the mark's first and last pixels and the ones just past its right and bottom
            // edges. At scale 2 with left at 10, the mark spans columns 20 to 39 and rows 60 to
            // 69, so column 40 and row 70 must be black.
            EXPECT_EQ(driver.pixel(x0, y0), kBlue);
            EXPECT_EQ(driver.pixel(x0 + int(10 * scale) - 1, y0 + int(5 * scale) - 1), kBlue);
            EXPECT_EQ(driver.pixel(x0 + int(10 * scale), y0), kBlack);
            EXPECT_EQ(driver.pixel(x0, y0 + int(5 * scale)), kBlack);
        }
    }
}

TEST(DisplayCycle, AViewThatDrawsNothingKeepsNoBitmap)
{
    ui::TestDriver driver;
    auto plain = std::make_shared<View>(gfx::Rect { 10, 30, 40, 20 });
    auto drawing = std::make_shared<CountingView>(gfx::Rect { 10, 60, 40, 20 });
    driver.window().addSubview(plain);
    driver.window().addSubview(drawing);
    driver.runPending();
    EXPECT_EQ(plain->layer().contents(), nullptr);
    ASSERT_NE(drawing->layer().contents(), nullptr);
    // drawRect still runs with an empty mark but paints nothing, and the bitmap of the earlier
    // drawing is then given up.
    drawing->mark = {};
    drawing->setNeedsDisplay();
    driver.runPending();
    EXPECT_EQ(drawing->layer().contents(), nullptr);
    EXPECT_EQ(driver.pixelAt({ 11, 61 }), kBlack) << "the old drawing is gone from the frame";
}

namespace {

// Paints its whole bounds red on odd draws and a blue square at its corner on even ones, leaving behind what a
// careless drawRect may: a saved state never restored, a shifted transform, a changed fill colour.
class UntidyView : public View {
public:
    using View::View;
    int draws = 0;
    // The transform and fill colour found at the start of each draw, recorded before the view
    // changes them, so a later draw can be compared with the first.
    std::vector<gfx::AffineTransform> startTransforms;
    std::vector<gfx::Color> startFills;

    void drawRect(gfx::BitmapContext& context, const gfx::Rect&) override
    {
        startTransforms.push_back(context.ctm());
        startFills.push_back(context.fillColor());
        // The counter is raised first, so the first draw is number 1 and paints red.
        const bool odd = ++draws % 2;
        context.saveGState();
        context.setFillColor(odd ? gfx::Color::redColor() : gfx::Color::blueColor());
        context.fillRect(odd ? bounds() : gfx::Rect { 0, 0, 5, 5 });
        // Comes after the fill, so it cannot affect this drawing; only a later draw that inherited
        // the state would be shifted.
        context.translateCTM(15, 10);
    }
};

} // namespace

TEST(DisplayCycle, AViewDrawnAgainStartsFromAClearBitmapAndState)
{
    ui::TestDriver driver;
    auto view = std::make_shared<UntidyView>(gfx::Rect { 10, 30, 40, 20 });
    driver.window().addSubview(view);
    driver.runPending();
    // The view covers (10, 30) to (50, 50), so this point is inside the red fill but far from the
    // 5-point blue square.
    EXPECT_EQ(driver.pixelAt({ 45, 45 }), kRed);
    // Kept only to compare addresses; the layer still owns the bitmap.
    const gfx::BitmapContext* first = view->layer().contents();

    // Runs draws 2 and 3, so both a blue and a red one start from what the view left behind.
    for (int draw = 2; draw <= 3; ++draw) {
        view->setNeedsDisplay();
        driver.runPending();
        ASSERT_EQ(view->draws, draw);
        EXPECT_EQ(view->layer().contents(), first) << "a bitmap of the same size is drawn again in place";
        EXPECT_EQ(view->startTransforms.back(), view->startTransforms.front());
        EXPECT_EQ(view->startFills.back(), view->startFills.front());
    }
    // The fourth draw is an even one: it paints only the blue square, over a bitmap that the third
    // had filled with red.
    view->setNeedsDisplay();
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 11, 31 }), kBlue);
    EXPECT_EQ(driver.pixelAt({ 45, 45 }), kBlack) << "nothing left of the red";
    // A leftover shift of (15, 10) would put the square's corner at (25, 40), making this point
    // blue.
    EXPECT_EQ(driver.pixelAt({ 26, 41 }), kBlack) << "the square is not shifted by the last transform";
}
