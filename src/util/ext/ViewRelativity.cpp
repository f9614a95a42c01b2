/*
 * Places a view by computing its frame from the superview's bounds and the frames of sibling
 * views. Most of the placing functions work out an origin and leave the size to setup, which sets
 * the frame. The frame is computed once and not kept up to date, so the view must already be in
 * its superview, and the siblings must already be placed, when a call is made.
 */
#include "util/ext/ViewRelativity.h"

namespace lumentra {

namespace {

struct Box {
    float x = 0, y = 0, width = 0, height = 0;
};

Box box(const gfx::Rect& rect)
{
    return { static_cast<float>(rect.x()), static_cast<float>(rect.y()), static_cast<float>(rect.width()),
        static_cast<float>(rect.height()) };
}

// The superview's own coordinate space: its frame origin lies in the grand-parent's coordinates and has
// no business in a subview's frame, and a centre lies half the size from the bounds' origin.
Box superBox(const ui::View& view)
{
    return view.superview() ? box(view.superview()->bounds()) : Box();
}

// A null sibling counts as an empty box at 0, 0, so offsets are then measured from the origin.
Box siblingBox(const ui::View* sibling)
{
    return sibling ? box(sibling->frame()) : Box();
}

} // namespace

// A width or height of 0 means "fill": the superview's side less the two margins. With a superview
// 320 wide and margins of 10 and 10, width 0 becomes 300. Margins do not affect a size that is
// given, and the origin is used as passed.
void setup(ui::View& view, float originX, float originY, float width, float height, float leftMargin, float rightMargin,
    float topMargin, float bottomMargin)
{
    Box s = superBox(view);
    if (width == 0) width = s.width - leftMargin - rightMargin;
    if (height == 0) height = s.height - topMargin - bottomMargin;
    view.setFrame(gfx::Rect(originX, originY, width, height));
}

// Puts the view directly under the sibling, across the superview's width less the margins, with a
// fixed height of 25.
void setViewToLeftFrom(ui::View& view, const ui::View* sibling, float leftMargin, float rightMargin)
{
    Box s = superBox(view), v = siblingBox(sibling);
    view.setFrame(gfx::Rect(leftMargin, v.y + v.height, s.width - leftMargin - rightMargin, 25));
}

// Takes x from the right edge of sibling and y from the bottom edge of below. A sibling at x 10
// with width 50 and a left margin of 8 give x 68.
void setViewToLeftFrom(ui::View& view, const ui::View* sibling, const ui::View* below, float leftMargin,
    float rightMargin, float topMargin, float viewWidth, float viewHeight)
{
    Box v = siblingBox(sibling), u = siblingBox(below);
    setup(view, v.x + v.width + leftMargin, u.y + u.height + topMargin, viewWidth, viewHeight, leftMargin, rightMargin,
        topMargin, 0);
}

// The unnamed AlignTop parameter is never read; it only selects this overload, which measures y
// from the superview's top.
void setViewToLeftFrom(ui::View& view, const ui::View* sibling, AlignTop, float leftMargin, float rightMargin,
    float topMargin, float viewWidth, float viewHeight)
{
    Box s = superBox(view), v = siblingBox(sibling);
    setup(view, v.x + v.width + leftMargin, s.y + topMargin, viewWidth, viewHeight, leftMargin, rightMargin, topMargin,
        0);
}

// Starts at the sibling's right edge and centres vertically: a height of 40 in a superview of 200
// gives y 80.
void setViewToRightFrom(ui::View& view, const ui::View* sibling, VerticalAlign, float leftMargin, float rightMargin,
    float viewWidth, float viewHeight)
{
    Box s = superBox(view), v = siblingBox(sibling);
    setup(view, v.x + v.width + leftMargin, s.y + s.height / 2 - viewHeight / 2, viewWidth, viewHeight, leftMargin,
        rightMargin, 0, 0);
}

void setViewBelow(ui::View& view, const ui::View* sibling, float leftMargin, float rightMargin, float topMargin,
    float viewWidth, float viewHeight)
{
    Box s = superBox(view), v = siblingBox(sibling);
    setup(view, s.x + leftMargin, v.y + v.height + topMargin, viewWidth, viewHeight, leftMargin, rightMargin, topMargin,
        0);
}

// Centred across the superview: a width of 100 in 320 gives x 110.
void setViewBelow(
    ui::View& view, const ui::View* sibling, AlignCenter, float topMargin, float viewWidth, float viewHeight)
{
    Box s = superBox(view), v = siblingBox(sibling);
    setup(
        view, s.x + s.width / 2 - viewWidth / 2, v.y + v.height + topMargin, viewWidth, viewHeight, 0, 0, topMargin, 0);
}

void setViewAlignTopLeft(ui::View& view, AlignTopLeft, float leftMargin, float rightMargin, float topMargin,
    float viewWidth, float viewHeight)
{
    Box s = superBox(view);
    setup(view, s.x + leftMargin, s.y + topMargin, viewWidth, viewHeight, leftMargin, rightMargin, topMargin, 0);
}

// Measured back from the right edge: 320 less a width of 100 and a margin of 10 gives x 210.
void setViewAlignRight(ui::View& view, AlignRight, VerticalAlign, float rightMargin, float viewWidth, float viewHeight)
{
    Box s = superBox(view);
    setup(view, s.x + s.width - viewWidth - rightMargin, s.y + s.height / 2 - viewHeight / 2, viewWidth, viewHeight, 0,
        rightMargin, 0, 0);
}

} // namespace lumentra
