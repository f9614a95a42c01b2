// Views beyond frames: autoresizing when a superview's size changes, the z-order of subviews and what the
// window composites for it, tags, and rounded corners and borders as the window draws them.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/core/Layer.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

using Rgba = std::array<uint8_t, 4>;
// Exercises views in two settings: bare trees made by box(), whose frames and subview order are
// compared straight after a call, and trees in a TestDriver's window, whose pixels are read after
// runPending(). Tables run the same steps over many cases, and SCOPED_TRACE names the row that
// failed. In the z-order table a view's tag stands for its letter, so that an order can be
// compared as a short string.
constexpr Rgba kWhite { 255, 255, 255, 255 };
constexpr Rgba kRed { 255, 0, 0, 255 };
constexpr Rgba kBlue { 0, 0, 255, 255 };

// Without a colour the view paints no background, and what lies behind it shows through. The
// default tag 0 reads as A in tags().
std::shared_ptr<View> box(const gfx::Rect& frame, std::optional<gfx::Color> color = std::nullopt, int tag = 0)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(color);
    view->setTag(tag);
    return view;
}

// Spells the subviews from back to front, tag 0 as A up to tag 3 as D. Tags must lie between 0 and
// 25 to give letters.
std::string tags(const View& view)
{
    std::string out;
    for (const auto& subview : view.subviews()) out += char('A' + subview->tag());
    return out;
}

} // namespace

TEST(Autoresizing, FlexiblePartsShareTheChangeInProportion)
{
    // A 100 × 100 superview grows to 200 × 160; the subview has margins 25 | 50 | 25 across and 10 | 40 | 50
    // down.
    struct Row {
        const char* name;
        uint32_t mask;
        gfx::Rect expected;
    };
    // A flexible part takes the change times its share of the flexible sizes. With all three
    // across, the extra 100 is split 25 : 50 : 25, giving x 25 + 25 = 50 and width 50 + 50 = 100.
    // Down, the extra 60 over margins 10 and 50 moves y by 10 to 20. A flexible right margin gives
    // the same frame as no mask, since it takes up the change without moving the view.
    const Row rows[] = {
        { "none", ViewAutoresizingNone, { 25, 10, 50, 40 } },
        { "width", ViewAutoresizingFlexibleWidth, { 25, 10, 150, 40 } },
        { "left margin", ViewAutoresizingFlexibleLeftMargin, { 125, 10, 50, 40 } },
        { "right margin", ViewAutoresizingFlexibleRightMargin, { 25, 10, 50, 40 } },
        { "both margins keep it centred", ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
            { 75, 10, 50, 40 } },
        { "all three across",
            ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleRightMargin,
            { 50, 10, 100, 40 } },
        { "height", ViewAutoresizingFlexibleHeight, { 25, 10, 50, 100 } },
        { "top and bottom margins", ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin,
            { 25, 20, 50, 40 } },
        { "width and height", ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight, { 25, 10, 150, 100 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto superview = box({ 0, 0, 100, 100 });
        auto subview = box({ 25, 10, 50, 40 });
        subview->setAutoresizingMask(row.mask);
        superview->addSubview(subview);
        superview->setFrame({ 0, 0, 200, 160 });
        EXPECT_EQ(subview->frame(), row.expected);
        // And back: the change reverses exactly.
        superview->setFrame({ 0, 0, 100, 100 });
        // The shares are worked out from the present sizes, which kept their proportions. Parts of
        // 50, 100 and 50 give back 25, 50 and 25 when the width shrinks by 100.
        EXPECT_EQ(subview->frame(), gfx::Rect(25, 10, 50, 40));
    }
}

TEST(Autoresizing, EdgeCases)
{
    // Flexible parts that are all 0 share the change equally.
    auto superview = box({ 0, 0, 100, 100 });
    auto filling = box({ 0, 0, 100, 100 });
    filling->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin);
    superview->addSubview(filling);
    superview->setFrame({ 0, 0, 300, 100 });
    // Both margins are 0, so there is no proportion to go by. The extra 200 is halved, and x
    // becomes 100.
    EXPECT_EQ(filling->frame(), gfx::Rect(100, 0, 100, 100));

    // A shrinking width never goes below 0.
    auto narrow = box({ 0, 0, 100, 100 });
    auto wide = box({ 10, 0, 80, 10 });
    wide->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    narrow->addSubview(wide);
    narrow->setFrame({ 0, 0, 10, 100 });
    // The superview loses 90 but the subview is only 80 wide, so the plain sum would give -10.
    EXPECT_EQ(wide->frame().width(), 0);

    // A view that does not autoresize its subviews leaves them; a resized subview passes it on to its own.
    auto still = box({ 0, 0, 100, 100 });
    still->setAutoresizesSubviews(false);
    auto child = box({ 0, 0, 100, 100 });
    child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    still->addSubview(child);
    still->setFrame({ 0, 0, 200, 100 });
    // The child's mask would have made it 200 wide; the superview's setting overrides it.
    EXPECT_EQ(child->frame().width(), 100);

    auto outer = box({ 0, 0, 100, 100 });
    auto middle = box({ 0, 0, 100, 100 });
    auto inner = box({ 90, 0, 10, 10 });
    middle->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    inner->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    outer->addSubview(middle);
    middle->addSubview(inner);
    // Changing the bounds resizes subviews just as changing the frame does. The extra 50 widens
    // middle to 150, and that change in turn pushes inner from 90 to 140.
    outer->setBounds({ 0, 0, 150, 100 });
    EXPECT_EQ(middle->frame().width(), 150);
    EXPECT_EQ(inner->frame().x(), 140);
}

TEST(ZOrder, SubviewsMoveAsAsked)
{
    struct Row {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture. They get the
        // parent, its three subviews A, B and C, and D, which has no superview yet.
        void (*change)(View& parent, const std::vector<std::shared_ptr<View>>& abc, const std::shared_ptr<View>& d);
        const char* expected;
    };
    // Index 0 is the back, and an index past the end means the front. A view that is already a
    // subview moves instead of appearing twice. The parent has no superview, so p.superview() is
    // null, and inserting below it puts D at the back. An exchange with a bad index, or raising a
    // view that is not a subview, leaves the order as it was.
    const Row rows[] = {
        { "bring A to front", [](View& p, auto& v, auto&) { p.bringSubviewToFront(v[0].get()); }, "BCA" },
        { "send C to back", [](View& p, auto& v, auto&) { p.sendSubviewToBack(v[2].get()); }, "CAB" },
        { "insert D at 1", [](View& p, auto&, auto& d) { p.insertSubview(d, 1); }, "ADBC" },
        { "insert D past the end", [](View& p, auto&, auto& d) { p.insertSubview(d, 99); }, "ABCD" },
        { "insert D above A", [](View& p, auto& v, auto& d) { p.insertSubviewAbove(d, v[0].get()); }, "ADBC" },
        { "insert D below A", [](View& p, auto& v, auto& d) { p.insertSubviewBelow(d, v[0].get()); }, "DABC" },
        { "move C above A", [](View& p, auto& v, auto&) { p.insertSubviewAbove(v[2], v[0].get()); }, "ACB" },
        { "move A below C", [](View& p, auto& v, auto&) { p.insertSubviewBelow(v[0], v[2].get()); }, "BAC" },
        { "insert D below a view that is not a subview",
            [](View& p, auto&, auto& d) { p.insertSubviewBelow(d, p.superview()); }, "DABC" },
        { "exchange 0 and 2", [](View& p, auto&, auto&) { p.exchangeSubviewAtIndex(0, 2); }, "CBA" },
        { "exchange out of range", [](View& p, auto&, auto&) { p.exchangeSubviewAtIndex(0, 5); }, "ABC" },
        { "bring a stranger to front", [](View& p, auto&, auto& d) { p.bringSubviewToFront(d.get()); }, "ABC" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto parent = box({ 0, 0, 10, 10 });
        std::vector<std::shared_ptr<View>> abc { box({}, {}, 0), box({}, {}, 1), box({}, {}, 2) };
        for (const auto& view : abc) parent->addSubview(view);
        // D is a temporary: after this statement it lives on only if the parent has taken
        // ownership of it.
        row.change(*parent, abc, box({}, {}, 3));
        EXPECT_EQ(tags(*parent), row.expected);
        for (const auto& subview : parent->subviews()) EXPECT_EQ(subview->superview(), parent.get());
    }
}

TEST(ZOrder, TheWindowCompositesTheNewOrder)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto red = box({ 10, 30, 50, 50 }, gfx::Color::redColor());
    // Red covers x 10 to 60 and y 30 to 80, blue x 30 to 80 and y 50 to 100. The probe at (40, 60)
    // lies in both, so its colour tells which one is in front.
    auto blue = box({ 30, 50, 50, 50 }, gfx::Color::blueColor());
    driver.window().addSubview(red);
    driver.window().addSubview(blue);
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 40, 60 }), kBlue);
    driver.window().bringSubviewToFront(red.get());
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 40, 60 }), kRed);
    driver.window().sendSubviewToBack(red.get());
    driver.runPending();
    EXPECT_EQ(driver.pixelAt({ 40, 60 }), kBlue);
}

TEST(Tags, TheFirstViewWithTheTagDepthFirst)
{
    auto root = box({}, {}, 1);
    auto first = box({}, {}, 2);
    // Two views share tag 7. A search level by level would meet second first, as it is a direct
    // subview of root, so finding nested proves that the search goes depth first.
    auto nested = box({}, {}, 7);
    auto second = box({}, {}, 7);
    root->addSubview(first);
    first->addSubview(nested);
    root->addSubview(second);
    EXPECT_EQ(root->viewWithTag(1), root.get()) << "the view itself first";
    EXPECT_EQ(root->viewWithTag(7), nested.get()) << "depth first, back to front";
    EXPECT_EQ(second->viewWithTag(7), second.get());
    EXPECT_EQ(root->viewWithTag(8), nullptr);
}

TEST(Corners, RoundedBackgroundsBordersAndClipping)
{
    TestDriver driver(DeviceProfile::phone(2));
    // A white ground makes a cut-off corner readable as a definite colour.
    driver.window().addSubview(box(driver.window().bounds(), gfx::Color::whiteColor()));
    // A rounded red square with a blue border.
    auto rounded = box({ 20, 40, 100, 100 }, gfx::Color::redColor());
    rounded->layer().setCornerRadius(20);
    rounded->layer().setBorderWidth(4);
    rounded->layer().setBorderColor(gfx::Color::blueColor());
    driver.window().addSubview(rounded);
    // Two squares with a red subview filling them, one clipping it to its rounded bounds.
    auto clipping = box({ 140, 40, 60, 60 });
    auto loose = box({ 220, 40, 60, 60 });
    // The holders have no background of their own, so any red comes from the subview. They differ
    // only in clipping, as a corner radius alone does not cut subviews.
    for (const auto& holder : { clipping, loose }) {
        holder->layer().setCornerRadius(20);
        holder->addSubview(box({ 0, 0, 60, 60 }, gfx::Color::redColor()));
    }
    clipping->setClipsToBounds(true);
    driver.window().addSubview(clipping);
    driver.window().addSubview(loose);
    driver.runPending();
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-corners.png"));

    // The corner's arc has its centre 20 in from both edges, at (40, 60). The point (21, 41) is
    // about 27 away from it, beyond the radius of 20, and so outside. The border covers y 40 to 44
    // at the top, so 41 is blue and 50 is red.
    const struct {
        const char* name;
        gfx::Point point;
        Rgba expected;
    } probes[] = {
        { "outside the rounded corner", { 21, 41 }, kWhite },
        { "the border at the top edge", { 70, 41 }, kBlue },
        { "the border at the left edge", { 21, 90 }, kBlue },
        { "inside the border", { 70, 50 }, kRed },
        { "the centre", { 70, 90 }, kRed },
        { "a clipped subview's corner", { 141, 41 }, kWhite },
        { "a clipped subview's middle", { 170, 70 }, kRed },
        { "an unclipped subview's corner", { 221, 41 }, kRed },
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        // The comparison is exact, so a probe must stay clear of curved edges, where colours
        // blend.
        EXPECT_EQ(driver.pixelAt(probe.point), probe.expected);
    }
}

TEST(Center, MovesTheFrameAboutItsCentre)
{
    auto view = box({ 10, 20, 40, 60 });
    // Half the size is added to the origin: 10 + 20 = 30 and 20 + 30 = 50. Setting the centre does
    // the reverse and keeps the size, so x is 100 - 20 = 80 and y is 100 - 30 = 70.
    EXPECT_EQ(view->center(), gfx::Point(30, 50));
    view->setCenter({ 100, 100 });
    EXPECT_EQ(view->frame(), gfx::Rect(80, 70, 40, 60));
}
