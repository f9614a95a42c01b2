/*
 * Sizes, places and draws the edit menu's bar and arrow, and turns a lifted finger into an item
 * index. layoutForTarget() works out the frame in the window's points and stores the bar, arrow
 * and item cells in the view's own coordinates; drawRect() and touchesEnded() both read those, so
 * what is drawn and what is hit agree.
 */
#include "ui/presentation/MenuView.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "graphics/Color.h"
#include "ui/presentation/MenuController.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

namespace {
constexpr gfx::Color kBarColor(0.09, 0.09, 0.1, 0.94);
constexpr gfx::Color kMenuSeparatorColor(1, 1, 1, 0.25);
constexpr gfx::Color kTitleColor(1, 1, 1, 1);
constexpr double kScreenMargin = 4;
// The arrow's half width at the bar.
constexpr double kArrowHalfWidth = 8;
} // namespace

MenuView::MenuView()
{
    // The cut corners and the space beside the arrow stay unpainted, so what lies behind must show
    // through.
    setOpaque(false);
}

void MenuView::layoutForTarget(const std::vector<MenuItem>& items, const gfx::Rect& target, const gfx::Rect& bounds)
{
    m_items = items;
    const auto font = boldSystemFontOfSize(kFontSize);
    std::vector<double> widths;
    double total = 0;
    for (const MenuItem& item : m_items) {
        const double width = sizeWithFont(item.title, font, gfx::Size(1e6, 1e6)).width + 2 * kItemPadding;
        widths.push_back(width);
        total += width;
    }
    total = std::min(total, bounds.width() - 2 * kScreenMargin);

    const double height = kBarHeight + kArrowHeight;
    double x = std::round(target.midX() - total / 2);
    // With bounds from 0 to 320, a total of 100 and a target centred at 300, x goes from 250 back
    // to 216. The arrow still points at the target, at 300 - 216 = 84 in the view.
    x = std::max(bounds.minX() + kScreenMargin, std::min(x, bounds.maxX() - kScreenMargin - total));
    // Above the target when the bar and its arrow fit there; below it otherwise, kept on the screen.
    double y = target.minY() - height;
    // With bounds starting at 20, a target at 50 would put the 44-point view at 6, so it goes
    // below instead.
    m_arrowUp = y < bounds.minY();
    if (m_arrowUp) y = std::min(target.maxY(), bounds.maxY() - height);
    y = std::max(y, bounds.minY());
    setFrame(gfx::Rect(x, y, total, height));

    m_bar = gfx::Rect(0, m_arrowUp ? kArrowHeight : 0, total, kBarHeight);
    m_arrowX = std::clamp(target.midX() - x, kArrowHalfWidth + 4, total - kArrowHalfWidth - 4);
    m_itemRects.clear();
    double left = 0;
    for (double width : widths) {
        // Once the total has been capped, later cells get what is left, down to zero: 200 and 150
        // in a total of 312 become 200 and 112.
        width = std::min(width, total - left);
        m_itemRects.emplace_back(left, m_bar.y(), width, kBarHeight);
        left += width;
    }
    setNeedsDisplay();
}

void MenuView::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const double pixel = 1 / contentScaleFactor();
    context.setFillColor(kBarColor);
    // The bar with its corners cut round, one pixel row at a time.
    const double radius = 6;
    for (double row = 0; row < kBarHeight; row += pixel) {
        const double fromEdge = std::min(row + pixel / 2, kBarHeight - row - pixel / 2);
        double inset = 0;
        // The distance from the side to a circle of radius 6 at this row. Half a point from the
        // edge it is 6 - sqrt(36 - 30.25), about 3.6; from 6 points on it is 0.
        if (fromEdge < radius) inset = radius - std::sqrt(radius * radius - (radius - fromEdge) * (radius - fromEdge));
        context.fillRect(gfx::Rect(m_bar.x() + inset, m_bar.y() + row, m_bar.width() - 2 * inset, pixel));
    }
    // The arrow, narrowing towards the target.
    for (double row = 0; row < kArrowHeight; row += pixel) {
        const double half = kArrowHalfWidth * (1 - (row + pixel / 2) / kArrowHeight);
        // Row 0 touches the bar in both directions: upwards the rows run from the bar to 0,
        // downwards from 36 on.
        const double y = m_arrowUp ? kArrowHeight - row - pixel : kBarHeight + row;
        context.fillRect(gfx::Rect(m_arrowX - half, y, 2 * half, pixel));
    }

    const auto font = boldSystemFontOfSize(kFontSize);
    for (size_t i = 0; i < m_items.size() && i < m_itemRects.size(); ++i) {
        const gfx::Rect& cell = m_itemRects[i];
        if (i > 0) {
            context.setFillColor(kMenuSeparatorColor);
            context.fillRect(gfx::Rect(cell.x(), cell.y() + 6, pixel, cell.height() - 12));
        }
        const double lineHeight = sizeWithFont(m_items[i].title, font, gfx::Size(1e6, 1e6)).height;
        // Only half the padding is kept on each side, which gives the title 12 points to spare
        // before it is truncated.
        const gfx::Rect text(cell.x() + kItemPadding / 2, cell.y() + std::round((cell.height() - lineHeight) / 2),
            cell.width() - kItemPadding, lineHeight);
        context.setFillColor(kTitleColor);
        drawInViewRect(context, m_items[i].title, text, font, TextAlignment::Center, 1, LineBreakMode::TailTruncation);
    }
}

// Nothing happens on touch down or while moving: the item is chosen by where the finger lifts, so
// sliding to another title picks that one.
void MenuView::touchesBegan(const TouchSet&, const Event&) { }

void MenuView::touchesMoved(const TouchSet&, const Event&) { }

void MenuView::touchesEnded(const TouchSet& touches, const Event&)
{
    if (touches.empty()) return;
    const gfx::Point point = touches.front()->locationInView(this);
    for (size_t i = 0; i < m_itemRects.size(); ++i) {
        if (m_itemRects[i].contains(point)) {
            // This hides the menu and drops the controller's hold on this view, so no member is
            // used afterwards.
            MenuController::sharedMenuController().performItem(i);
            return;
        }
    }
}

void MenuView::touchesCancelled(const TouchSet&, const Event&) { }

} // namespace lumentra::ui
