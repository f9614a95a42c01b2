/*
 * Covers the window while a popover shows, places the frame beside the anchor and decides what
 * becomes of touches. Layout asks the controller for the content size, anchor and permitted
 * directions, lets place choose a box, direction and arrow tip, and hands these to the frame view
 * before sizing the content to its container. A touch that lands on this view itself either passes
 * through to a view below or starts a dismissal through the controller.
 */
#include "ui/presentation/PopoverView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/presentation/PopoverController.h"
#include "ui/presentation/PopoverFrameView.h"
#include "ui/controllers/ViewController.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

namespace {

// How close the arrow's tip may come to a corner of the box.
constexpr double kArrowInset = 13 + 8;

// The box excludes the arrow, and the tip is a position along the arrow's side: x for up and down,
// y for left and right.
struct Placement {
    gfx::Rect box;
    uint32_t direction = PopoverArrowDirectionUp;
    double tip = 0;
};

bool isVertical(uint32_t direction)
{
    return direction == PopoverArrowDirectionUp || direction == PopoverArrowDirectionDown;
}

// The room beside `anchor` within `area` on the side the popover takes for `direction`.
double roomFor(uint32_t direction, const gfx::Rect& anchor, const gfx::Rect& area)
{
    // The arrow points back at the anchor, so an upward arrow means the room below it. The result
    // is negative when the anchor reaches past the area's edge.
    switch (direction) {
    case PopoverArrowDirectionUp:
        return area.maxY() - anchor.maxY();
    case PopoverArrowDirectionDown:
        return anchor.minY() - area.minY();
    case PopoverArrowDirectionLeft:
        return area.maxX() - anchor.maxX();
    default:
        return anchor.minX() - area.minX();
    }
}

double clampTo(double value, double low, double high)
{
    // std::clamp is undefined when the bounds cross, as they do for a box too small for the range;
    // the low bound then wins.
    return high < low ? low : std::clamp(value, low, high);
}

// Takes the first direction that fits, else the one offering the largest share of what it needs. A
// box of 332 × 492 needs 492 + 13 = 505 vertically: with 418 below the anchor and 534 above, up
// fails and down is chosen.
Placement place(gfx::Size box, const gfx::Rect& anchor, const gfx::Rect& area, uint32_t permitted)
{
    constexpr std::array<uint32_t, 4> kOrder { PopoverArrowDirectionUp, PopoverArrowDirectionDown,
        PopoverArrowDirectionLeft, PopoverArrowDirectionRight };
    const double arrow = PopoverController::kArrowLength;
    if ((permitted & PopoverArrowDirectionAny) == 0) permitted = PopoverArrowDirectionAny;
    uint32_t chosen = 0;
    uint32_t roomiest = 0;
    double bestShare = -1e9;
    for (uint32_t direction : kOrder) {
        if (!(permitted & direction)) continue;
        const double need = (isVertical(direction) ? box.height : box.width) + arrow;
        // The box must also fit along the other axis, where it can slide but has no arrow.
        const double across = isVertical(direction) ? box.width <= area.width() : box.height <= area.height();
        const double room = roomFor(direction, anchor, area);
        if (room >= need && across) {
            chosen = direction;
            break;
        }
        // A share rather than points, since the vertical and horizontal needs differ: 418 of 505
        // (0.83) beats 200 of 345 (0.58).
        const double share = room / need;
        if (share > bestShare) {
            bestShare = share;
            roomiest = direction;
        }
    }
    if (!chosen) chosen = roomiest;

    Placement placement;
    placement.direction = chosen;
    // Shrunk to the room there is.
    const double room = std::max(0.0, roomFor(chosen, anchor, area) - arrow);
    // Both sides are first limited to the area, then the one along the arrow to the room left
    // after the arrow. That side's floor of 2 × 6 + 1 = 13 leaves one point of content inside the
    // border, even if the room is less.
    double width = std::min(box.width, area.width());
    double height = std::min(box.height, area.height());
    if (isVertical(chosen))
        height = std::min(height, std::max(room, 2 * PopoverController::kBorder + 1));
    else
        width = std::min(width, std::max(room, 2 * PopoverController::kBorder + 1));

    double x = 0;
    double y = 0;
    switch (chosen) {
    case PopoverArrowDirectionUp:
        y = anchor.maxY() + arrow;
        break;
    case PopoverArrowDirectionDown:
        y = anchor.minY() - arrow - height;
        break;
    case PopoverArrowDirectionLeft:
        x = anchor.maxX() + arrow;
        break;
    default:
        x = anchor.minX() - arrow - width;
        break;
    }
    if (isVertical(chosen)) {
        // Centred on the anchor, then pushed back into the area. For an anchor centred at x 15, a
        // width of 332 and an area starting at 6, -151 becomes 6.
        x = clampTo(std::round(anchor.midX() - width / 2), area.minX(), area.maxX() - width);
        // The bounds leave space for the arrow too, which lies outside the box.
        y = clampTo(std::round(y), area.minY() + (chosen == PopoverArrowDirectionUp ? arrow : 0),
            area.maxY() - height - (chosen == PopoverArrowDirectionDown ? arrow : 0));
        // The tip follows the anchor but stays clear of the round corners: a box from 6 to 338
        // allows 27 to 317, so an anchor at 15 gets 27.
        placement.tip = clampTo(anchor.midX(), x + kArrowInset, x + width - kArrowInset);
    } else {
        y = clampTo(std::round(anchor.midY() - height / 2), area.minY(), area.maxY() - height);
        x = clampTo(std::round(x), area.minX() + (chosen == PopoverArrowDirectionLeft ? arrow : 0),
            area.maxX() - width - (chosen == PopoverArrowDirectionRight ? arrow : 0));
        placement.tip = clampTo(anchor.midY(), y + kArrowInset, y + height - kArrowInset);
    }
    placement.box = gfx::Rect(x, y, width, height);
    return placement;
}

} // namespace

PopoverView::PopoverView(std::shared_ptr<PopoverController> controller, const gfx::Rect& frame)
    : View(frame)
    , m_controller(std::move(controller))
    , m_frameView(std::make_shared<PopoverFrameView>())
{
    setOpaque(false);
    setBackgroundColor(std::nullopt);
    // Follows the window's size, so a rotation leads to a new layout and placement.
    setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    addSubview(m_frameView);
}

void PopoverView::layoutSubviews()
{
    // The controller reference is dropped when the popover goes, and a layout may still come after
    // that.
    if (!m_controller) return;
    Window* window = this->window();
    gfx::Rect area = window ? window->applicationFrame() : bounds();
    area = area.insetBy(PopoverController::kScreenMargin, PopoverController::kScreenMargin);
    const double border = 2 * PopoverController::kBorder;
    const gfx::Size content = m_controller->popoverContentSize();
    // The anchor comes in window points, while the frame view is placed in this view's
    // coordinates.
    const gfx::Rect anchor = convertRectFromView(m_controller->anchorInWindow(), nullptr);
    const Placement placement
        = place(gfx::Size(content.width + border, content.height + border), anchor, area, m_controller->m_permitted);
    m_frameView->setGeometry(placement.box, placement.direction, placement.tip);
    if (const auto& shown = m_controller->contentViewController())
        shown->view().setFrame(m_frameView->container().bounds());
}

View* PopoverView::hitTest(gfx::Point point, const Event* event)
{
    View* hit = View::hitTest(point, event);
    // Being hit itself means that neither the frame nor the content took the point. Returning null
    // there lets the search go on to the views below; elsewhere this view keeps the touch and
    // dismisses.
    if (hit == this && m_controller && m_controller->isPassthroughPoint(convertPointToView(point, nullptr)))
        return nullptr;
    return hit;
}

void PopoverView::touchesBegan(const TouchSet&, const Event&)
{
    // Held for the call: the dismissal lets go of it.
    if (std::shared_ptr<PopoverController> controller = m_controller) controller->dismissByTouchOutside();
}

} // namespace lumentra::ui
