/*
 * Checks view geometry, the ownership rules of the view tree, and the functions that place a view
 * relative to its superview and siblings. The geometry and tree tests cover what placement rests
 * on: how frame and bounds move together and how a view finds its superview. Placement is driven
 * by a table whose rows run against one small tree, and a last test covers a view that has no
 * superview.
 */
#include "util/ext/ViewRelativity.h"

#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "foundation/Exception.h"

namespace lumentra::gfx {
// GoogleTest finds this through the namespace of Rect, so it has to stay in lumentra::gfx; a
// failed comparison then prints the description of the rectangle.
void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << rect.description();
}
} // namespace lumentra::gfx

using namespace lumentra;
using lumentra::gfx::Rect;
using lumentra::ui::View;

namespace {

TEST(ViewGeometry, FrameAndBoundsShareTheSizeAndBoundsKeepTheCentre)
{
    View view(Rect(10, 20, 100, 50));
    EXPECT_EQ(view.bounds(), Rect(0, 0, 100, 50));
    view.setFrame(Rect(5, 6, 40, 30));
    EXPECT_EQ(view.bounds(), Rect(0, 0, 40, 30));
    // Resizing through the bounds holds the centre: the frame (5, 6, 40, 30) has its centre at
    // (25, 21), so a size of 20 by 10 puts the origin at (15, 16).
    view.setBounds(Rect(0, 0, 20, 10));
    EXPECT_EQ(view.frame(), Rect(15, 16, 20, 10));
    view.setBounds(Rect(7, 8, 20, 10)); // a new origin moves the content, not the frame
    EXPECT_EQ(view.frame(), Rect(15, 16, 20, 10));
}

TEST(ViewTree, SubviewsAreOwnedAndLinkBackWithoutOwning)
{
    auto root = std::make_shared<View>();
    auto other = std::make_shared<View>();
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    EXPECT_EQ(a->superview(), root.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> { a, b }));

    root->addSubview(a); // again: to the front
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> { b, a }));

    other->addSubview(a); // moves
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>> { b }));
    EXPECT_EQ(a->superview(), other.get());

    std::weak_ptr<View> watched = b;
    b.reset();
    root->subviews().front()->removeFromSuperview(); // the superview held the last reference
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(root->subviews().empty());

    // The child outlives its superview here, so the link back has to be cleared or superview()
    // would return a dangling pointer.
    other.reset();
    EXPECT_EQ(a->superview(), nullptr);

    auto child = std::make_shared<View>();
    root->addSubview(child);
    // Superviews own their subviews, so a view placed under itself or its own descendant would
    // form a ring of owners that is never released.
    EXPECT_THROW(child->addSubview(root), fnd::Exception);
    EXPECT_THROW(root->addSubview(root), fnd::Exception);
    EXPECT_TRUE(child->isDescendantOfView(root.get()));
}

// One row of the table: place receives the view to move, then V and U, and expected is the
// resulting frame in the superview's coordinates. For the row with both siblings, x is 20 + 100 +
// 5 = 125 from V and y is 100 + 20 + 7 = 127 from U.
struct Placement {
    const char* name;
    std::function<void(View& view, const View* v, const View* u)> place;
    Rect expected;
};

// In a 320 by 480 superview, with the sibling V at (20, 10, 100, 30) and U at (0, 100, 50, 20).
const Placement kPlacements[] = {
    { "base operation fills a zero size from all four margins",
        [](View& view, const View*, const View*) { setup(view, 1, 2, 0, 0, 10, 20, 30, 40); }, Rect(1, 2, 290, 410) },
    { "left from V: below it, across, 25 high",
        [](View& view, const View* v, const View*) { setViewToLeftFrom(view, v, 10, 20); }, Rect(10, 40, 290, 25) },
    { "left from V, below U",
        [](View& view, const View* v, const View* u) { setViewToLeftFrom(view, v, u, 5, 6, 7, 80, 30); },
        Rect(125, 127, 80, 30) },
    { "left from V, aligned to the top",
        [](View& view, const View* v, const View*) { setViewToLeftFrom(view, v, AlignTop::Yes, 5, 6, 7, 80, 30); },
        Rect(125, 7, 80, 30) },
    { "right from V, centred vertically",
        [](View& view, const View* v, const View*) { setViewToRightFrom(view, v, VerticalAlign::No, 5, 6, 80, 30); },
        Rect(125, 225, 80, 30) },
    { "below V, zero width fills between the margins",
        [](View& view, const View* v, const View*) { setViewBelow(view, v, 10, 20, 5, 0, 40); },
        Rect(10, 45, 290, 40) },
    { "below V, centred",
        [](View& view, const View* v, const View*) { setViewBelow(view, v, AlignCenter::Yes, 5, 100, 40); },
        Rect(110, 45, 100, 40) },
    { "below an absent sibling",
        [](View& view, const View*, const View*) { setViewBelow(view, nullptr, 10, 20, 5, 100, 40); },
        Rect(10, 5, 100, 40) },
    { "top left, zero size fills",
        [](View& view, const View*, const View*) { setViewAlignTopLeft(view, AlignTopLeft::Yes, 10, 20, 5, 0, 0); },
        Rect(10, 5, 290, 475) },
    { "right edge, centred on the requested height before a zero height fills",
        [](View& view, const View*, const View*) {
            // x is 320 - 15 - 60 = 245. y is centred with the height still 0, giving 480 / 2 =
            // 240, and only then does the height grow to 480.
            setViewAlignRight(view, AlignRight::Yes, VerticalAlign::Yes, 15, 60, 0);
        },
        Rect(245, 240, 60, 480) },
};

TEST(ViewRelativityPlacement, FollowsTheTableWhereverTheSuperviewSits)
{
    // The superview's own position in its parent never enters its subviews' frames.
    for (Rect superFrame : { Rect(0, 0, 320, 480), Rect(50, 60, 320, 480) }) {
        SCOPED_TRACE(superFrame.description());
        auto root = std::make_shared<View>(superFrame);
        auto v = std::make_shared<View>(Rect(20, 10, 100, 30));
        auto u = std::make_shared<View>(Rect(0, 100, 50, 20));
        // The rows share this view, which starts far from the expected frames, so a placement that
        // left a coordinate unset would carry over a stale value.
        auto view = std::make_shared<View>(Rect(999, 999, 1, 1));
        root->addSubview(v);
        root->addSubview(u);
        root->addSubview(view);
        for (const Placement& row : kPlacements) {
            SCOPED_TRACE(row.name);
            row.place(*view, v.get(), u.get());
            EXPECT_EQ(view->frame(), row.expected);
        }
    }
}

TEST(ViewRelativityPlacement, WithoutASuperviewItCountsAsZeros)
{
    View alone;
    setup(alone, 1, 2, 0, 0, 10, 20, 30, 40);
    // With a superview size of zero the margins alone remain: 0 - 10 - 20 = -30 wide and 0 - 30 -
    // 40 = -70 high.
    EXPECT_EQ(alone.frame(), Rect(1, 2, -30, -70));
    setViewBelow(alone, nullptr, AlignCenter::Yes, 5, 100, 40);
    // Centring 100 in a width of 0 gives (0 - 100) / 2 = -50.
    EXPECT_EQ(alone.frame(), Rect(-50, 5, 100, 40));
}

} // namespace
