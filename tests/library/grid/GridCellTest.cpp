// The grid cell (delete button, content, editing, highlight, reuse, full size) and the grid's additions to
// recognizers and views (ending a gesture, the shake, the subview walk).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/BitmapContext.h"
#include "graphics/Image.h"
#include "library/grid/GVGridViewAdditions.h"
#include "library/grid/GVGridViewCell.h"
#include "ui/controls/Button.h"
#include "ui/core/Layer.h"
#include "ui/core/LayerAnimation.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::library;

namespace {

// A blank square image. The tests look only at whether the button has an icon and at what the
// icon's side does to the button's size.
gfx::ImageRef icon(int side)
{
    auto context = gfx::BitmapContext::create(side, side);
    return gfx::Image::withContext(*context);
}

// Reads the presentation transform because the shake lives in a layer animation and leaves the
// view's own transform alone. In a plain rotation a is the cosine and b the sine, so atan2 gives
// back the signed angle in radians.
double shownAngle(ui::View& view)
{
    const gfx::AffineTransform t = view.layer().presentationTransform();
    return std::atan2(t.b, t.a);
}

} // namespace

TEST(GridCell, TheDeleteButtonFollowsItsIconAndOffset)
{
    // The steps run in order on a fresh cell. The origin of `frame` is also the offset the cell
    // must report, and an empty title means that an icon is expected in its place.
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        gfx::Rect frame;
        std::string title;
    };
    // Setting an icon of side 30 makes the button 80 wide and moves its origin by -50 from
    // wherever it stands: -5 becomes -55, and after the offset {2, 3} a second icon gives {-48,
    // -47}. Taking the icon away restores the 35 by 35 size and the "X" but leaves the origin
    // where it was.
    const Case cases[] = {
        { "fresh", {}, { -5, -5, 35, 35 }, "X" },
        { "an icon", { "icon" }, { -55, -55, 80, 80 }, "" },
        { "an icon, then an offset", { "icon", "offset" }, { 2, 3, 80, 80 }, "" },
        { "the icon again shifts once more", { "icon", "offset", "icon" }, { -48, -47, 80, 80 }, "" },
        { "no icon after one", { "icon", "offset", "none" }, { 2, 3, 35, 35 }, "X" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver and cell for each case, since the icon's shift adds up on a cell that is
        // used again.
        ui::TestDriver driver;
        GVGridViewCell cell(gfx::Rect(0, 0, 100, 120));
        for (const std::string& step : c.steps) {
            if (step == "icon") cell.setDeleteButtonIcon(icon(30));
            if (step == "offset") cell.setDeleteButtonOffset({ 2, 3 });
            if (step == "none") cell.setDeleteButtonIcon(nullptr);
        }
        EXPECT_EQ(cell.deleteButton().frame(), c.frame);
        EXPECT_EQ(cell.deleteButtonOffset(), c.frame.origin);
        EXPECT_EQ(cell.deleteButton().titleForState(ui::ControlStateNormal), c.title);
        EXPECT_EQ(cell.deleteButtonIcon() != nullptr, c.title.empty());
        // The button stays transparent until editing starts, whatever its icon.
        EXPECT_EQ(cell.deleteButton().alpha(), 0);
    }
}

TEST(GridCell, ContentEditingHighlightAndReuse)
{
    ui::TestDriver driver;
    auto cell = std::make_shared<GVGridViewCell>(gfx::Rect(10, 10, 100, 120));
    driver.window().addSubview(cell);
    auto first = std::make_shared<ui::View>();
    cell->setContentView(first);
    EXPECT_EQ(first->frame(), gfx::Rect(0, 0, 100, 120)) << "a fresh cell's bounds";
    // Moved off the cell's bounds, so that the next content view can be seen to take over this
    // frame and not the bounds.
    first->setFrame({ 5, 6, 50, 60 });
    auto content = std::make_shared<ui::View>();
    auto control = std::make_shared<ui::Button>(ui::ButtonType::Custom, gfx::Rect(0, 0, 10, 10));
    auto inner = std::make_shared<ui::View>(gfx::Rect(0, 0, 40, 40));
    // The control sits two levels below the cell's content, which a highlight passed only to
    // direct subviews would not reach.
    inner->addSubview(control);
    content->addSubview(inner);
    cell->setContentView(content);
    EXPECT_EQ(content->frame(), gfx::Rect(5, 6, 50, 60)) << "the earlier content's frame";
    EXPECT_EQ(first->superview(), nullptr);
    // The last subview is drawn on top and is hit first, so content added later must not end up
    // above the button.
    EXPECT_EQ(cell->subviews().back().get(), &cell->deleteButton()) << "the button stays in front";

    cell->setHighlighted(true);
    EXPECT_TRUE(control->isHighlighted()) << "controls at any depth";
    cell->setHighlighted(false);
    EXPECT_FALSE(control->isHighlighted());

    cell->setEditing(true, true);
    EXPECT_FALSE(content->isUserInteractionEnabled());
    EXPECT_NE(cell->layer().animationForKey(GVGridViewAdditions::kShakeAnimationKey), nullptr);
    // 0.1 s lands inside the fade, where the alpha is above 0 but not yet 1. The repeated call
    // must leave that value alone, and the fade is over after 0.3 s in all.
    driver.advance(0.1);
    const double halfway = cell->deleteButton().alpha();
    EXPECT_GT(halfway, 0);
    cell->setEditing(true, true);
    EXPECT_EQ(cell->deleteButton().alpha(), halfway) << "the same value twice starts nothing";
    driver.advance(0.2);
    EXPECT_EQ(cell->deleteButton().alpha(), 1);

    int deletes = 0;
    // The first tap comes before a block is set and must pass without effect. The point {20, 20}
    // of the button is {15, 15} in the cell, as the button starts at {-5, -5}, so it lies inside
    // both.
    driver.tap(cell->deleteButton().convertPointToView({ 20, 20 }, nullptr));
    // The lambda captures the shared pointer by reference, so the cell does not come to own itself
    // through its block.
    cell->setDeleteBlock([&](GVGridViewCell& pressed) {
        EXPECT_EQ(&pressed, cell.get());
        ++deletes;
    });
    driver.advance(1);
    driver.tap(cell->deleteButton().convertPointToView({ 20, 20 }, nullptr));
    EXPECT_EQ(deletes, 1) << "nothing without a block, the block with one";

    // The cell is still editing here and also gets a full size view, a size and an icon, so that
    // one prepareForReuse has something of each kind to clear or to keep.
    cell->setFullSizeView(std::make_shared<ui::View>());
    cell->setFullSize({ 300, 300 });
    cell->setDeleteButtonIcon(icon(20));
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isEditing());
    EXPECT_EQ(cell->deleteButton().alpha(), 0);
    EXPECT_TRUE(content->isUserInteractionEnabled());
    EXPECT_EQ(cell->layer().animationForKey(GVGridViewAdditions::kShakeAnimationKey), nullptr);
    EXPECT_EQ(cell->fullSizeView(), nullptr);
    EXPECT_EQ(cell->fullSize(), gfx::Size());
    EXPECT_FALSE(cell->deleteBlock());
    EXPECT_EQ(cell->contentView(), content) << "content and icon survive reuse";
    EXPECT_NE(cell->deleteButtonIcon(), nullptr);
}

TEST(GridCell, FullSizeCrossFadesBothWays)
{
    ui::TestDriver driver;
    auto cell = std::make_shared<GVGridViewCell>(gfx::Rect(100, 100, 100, 120));
    driver.window().addSubview(cell);
    cell->setContentView(std::make_shared<ui::View>());
    auto full = std::make_shared<ui::View>();
    // A mask of its own, to show that the cell notes it in the default mask before it overwrites
    // the view's.
    full->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    cell->setFullSizeView(full);
    EXPECT_EQ(full->alpha(), 0);
    EXPECT_EQ(full->frame(), gfx::Rect(0, 0, 100, 120));
    EXPECT_EQ(cell->defaultFullsizeViewResizingMask(), ui::ViewAutoresizingFlexibleWidth | 45u);
    EXPECT_EQ(full->autoresizingMask(), 0u) << "the mask of the view it replaced: none";
    cell->setFullSize({ 200, 240 });
    cell->switchToFullSizeMode(true);
    EXPECT_TRUE(cell->isInFullSizeMode());
    // Alphas are compared right after the call, with no time advanced, because the properties take
    // their target values at once while the change on screen is still running.
    EXPECT_EQ(full->alpha(), 1) << "the larger of its own and the content's";
    EXPECT_EQ(cell->contentView()->alpha(), 0);
    driver.advance(0.35);
    // The cell's middle is {50, 60} in its own coordinates. Half of 200 by 240 is {100, 120}, so
    // the origin becomes {-50, -60}.
    EXPECT_EQ(full->frame(), gfx::Rect(-50, -60, 200, 240)) << "centred on the cell";
    cell->switchToFullSizeMode(false);
    EXPECT_EQ(full->alpha(), 0);
    // On the way back the content is set to 0.6 first and reaches 1 only after the 0.35 s have
    // run.
    EXPECT_EQ(cell->contentView()->alpha(), 0.6);
    driver.advance(0.35);
    EXPECT_EQ(cell->contentView()->alpha(), 1);
    EXPECT_EQ(full->frame(), gfx::Rect(0, 0, 100, 120));
}

TEST(GridViewAdditions, EndingAGestureKeepsTheEnabledFlag)
{
    struct Case {
        bool enabled;
        std::vector<std::string> log;
    };
    // A disabled recognizer must report nothing, and ending its gesture must not switch it on.
    const Case cases[] = { { true, { "began", "cancelled" } }, { false, {} } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled);
        ui::TestDriver driver;
        auto view = std::make_shared<ui::View>(driver.window().bounds());
        driver.window().addSubview(view);
        std::vector<std::string> log;
        std::vector<bool> valid;
        auto press = std::make_shared<ui::LongPressGestureRecognizer>([&](ui::GestureRecognizer& r) {
            // Any state other than Began is logged as "cancelled", so an extra callback of any
            // kind makes the log too long and fails the comparison.
            log.push_back(r.state() == ui::GestureRecognizerState::Began ? "began" : "cancelled");
            valid.push_back(GVGridViewAdditions::hasRecognizedValidGesture(r));
        });
        view->addGestureRecognizer(press);
        press->setEnabled(c.enabled);
        EXPECT_FALSE(GVGridViewAdditions::hasRecognizedValidGesture(*press)) << "possible";
        driver.touchDown({ 100, 100 });
        // One second held is enough for the long press to begin. The gesture is then ended while
        // the finger is still down.
        driver.advance(1);
        GVGridViewAdditions::end(*press);
        EXPECT_EQ(press->isEnabled(), c.enabled);
        // Lifted before the log is compared, so that a callback caused by the lift would show up
        // too.
        driver.touchUp();
        EXPECT_EQ(log, c.log);
        if (c.enabled) {
            EXPECT_EQ(valid, (std::vector<bool> { true, false })) << "began yes, cancelled no";
        }
    }
}

TEST(GridViewAdditions, TheShakeSwingsAboutThePresentRotation)
{
    ui::TestDriver driver;
    auto view = std::make_shared<ui::View>(gfx::Rect(50, 50, 100, 100));
    driver.window().addSubview(view);
    view->setTransform(gfx::AffineTransform::makeRotation(0.5));
    GVGridViewAdditions::shakeStatus(*view, true);
    // The key is spelled out here, so a change to the text behind the constant makes this lookup
    // fail.
    const ui::LayerAnimation* shake = view->layer().animationForKey("shakeAnimation");
    ASSERT_NE(shake, nullptr);
    EXPECT_DOUBLE_EQ(shake->duration(), 0.13);
    EXPECT_TRUE(shake->autoreverses());
    EXPECT_FALSE(shake->isRemovedOnCompletion());
    // The swing is 0.03 to either side of the view's 0.5: it starts at 0.47, reaches 0.53 after
    // one duration of 0.13 s, and autoreverse brings it back after the next.
    EXPECT_NEAR(shownAngle(*view), 0.47, 1e-9);
    driver.advance(0.13);
    EXPECT_NEAR(shownAngle(*view), 0.53, 1e-9);
    driver.advance(0.13);
    EXPECT_NEAR(shownAngle(*view), 0.47, 1e-9);
    driver.advance(100);
    EXPECT_NE(view->layer().animationForKey("shakeAnimation"), nullptr) << "for good";
    GVGridViewAdditions::shakeStatus(*view, true);
    EXPECT_EQ(view->layer().animationKeys().size(), 1u) << "replaced, not added";
    GVGridViewAdditions::shakeStatus(*view, false);
    // Nothing has to be undone when the shake stops, because the view's own rotation was 0.5
    // throughout.
    EXPECT_NEAR(shownAngle(*view), 0.5, 1e-12);
}

TEST(GridViewAdditions, TheWalkVisitsDepthFirstAndAStopEndsItsLevel)
{
    ui::TestDriver driver;
    // root: a (a1, a2), b (b1), c
    auto root = std::make_shared<ui::View>();
    // The parent keeps the new view alive, so callers may drop the returned pointer.
    auto make = [](ui::View& parent, int tag) {
        auto v = std::make_shared<ui::View>();
        v->setTag(tag);
        parent.addSubview(v);
        return v;
    };
    auto a = make(*root, 1);
    make(*a, 11);
    make(*a, 12);
    auto b = make(*root, 2);
    make(*b, 21);
    make(*root, 3);
    struct Case {
        const char* name;
        // No view below the root has the tag 0, so 0 never stops the walk.
        int stopAt;
        std::vector<int> visited;
    };
    // A stop skips the children of the view it was set on as well as its later siblings: at 1,
    // neither 11 and 12 nor 2 and 3 follow. At 11 only 12 is lost, and the level above goes on
    // with 2.
    const Case cases[] = {
        { "all", 0, { 1, 11, 12, 2, 21, 3 } },
        { "stop at the first top-level view", 1, { 1 } },
        { "a stop below ends that level only", 11, { 1, 11, 2, 21, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> visited;
        GVGridViewAdditions::recursiveEnumerateSubviewsUsingBlock(*root, [&](ui::View& v, bool& stop) {
            visited.push_back(v.tag());
            if (v.tag() == c.stopAt) stop = true;
        });
        EXPECT_EQ(visited, c.visited);
    }
    int calls = 0;
    // The walk starts below the view it is given, so a view without subviews gives no calls. It is
    // added after the table has run, or the tag 4 would appear in the expected lists.
    GVGridViewAdditions::recursiveEnumerateSubviewsUsingBlock(*make(*root, 4), [&](ui::View&, bool&) { ++calls; });
    EXPECT_EQ(calls, 0);
}
