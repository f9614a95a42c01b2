/*
 * Turns the items into a row of views and places them along the bar. A change of items or style
 * goes through rebuild, which fills m_views with one entry per item, null for a space, and asks
 * for layout. Layout then walks m_items and m_views by the same index, so the two lists must stay
 * the same length and order.
 */
#include "ui/controls/Toolbar.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContext.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/core/TextDrawing.h"

namespace lumentra::ui {

namespace {
constexpr double kEdgeMargin = 6;
constexpr double kGap = 6;
constexpr double kButtonPadding = 10;
} // namespace

Toolbar::Toolbar(const gfx::Rect& frame)
    : View(frame)
{
}

void Toolbar::setBarStyle(BarStyle style)
{
    // The buttons are made for a given style, so a change has to remake them as well as redraw the
    // bar.
    if (style == m_style) return;
    m_style = style;
    rebuild();
    setNeedsDisplay();
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool)
{
    m_items = std::move(items);
    rebuild();
}

View* Toolbar::viewForItemAtIndex(size_t index) const
{
    return index < m_views.size() ? m_views[index].get() : nullptr;
}

void Toolbar::rebuild()
{
    // A custom view that has since been given another parent is left where it is.
    for (const auto& view : m_views)
        if (view && view->superview() == this) view->removeFromSuperview();
    m_views.clear();
    for (const auto& item : m_items) {
        std::shared_ptr<View> view;
        if (item->customView()) {
            view = item->customView();
        } else if (!item->isFlexibleSpace() && !item->isFixedSpace()) {
            auto button = NavigationBar::makeItemButton(*item, m_style);
            // Held weakly, so the button doesn't keep the item alive; a tap after the item is gone
            // does nothing.
            std::weak_ptr<BarButtonItem> weak = item;
            button->addTarget(ControlEventTouchUpInside, [weak](Control&) {
                if (auto held = weak.lock()) held->perform();
            });
            view = button;
        }
        if (view) addSubview(view);
        m_views.push_back(std::move(view));
    }
    setNeedsLayout();
}

void Toolbar::layoutSubviews()
{
    const gfx::Rect b = bounds();
    std::vector<double> widths;
    double used = 0;
    int flexible = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const BarButtonItem& item = *m_items[i];
        double width = 0;
        if (item.isFlexibleSpace()) {
            ++flexible;
        } else if (item.isFixedSpace()) {
            width = item.width();
        } else if (item.customView()) {
            width = m_views[i]->frame().width();
        } else {
            const auto& button = static_cast<const Button&>(*m_views[i]);
            // At least 44 wide: a title measuring 20 gives 20 + 2 × 10 = 40 and becomes 44, one
            // measuring 50 gives 70.
            width = std::max(44.0,
                std::ceil(sizeWithFont(item.title(), button.titleFont(), { b.width(), 30 }).width)
                    + 2 * kButtonPadding);
        }
        widths.push_back(width);
        used += width;
    }
    // With a width of 320, 100 used and two flexible spaces, each gets (320 - 12 - 100) / 2 = 104.
    // Items too wide for the bar leave a share of 0, never a negative one.
    const double share = flexible ? std::max(0.0, b.width() - 2 * kEdgeMargin - used) / flexible : 0;
    double x = kEdgeMargin;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isFlexibleSpace()) {
            x += share;
            continue;
        }
        if (View* view = m_views[i].get()) {
            const double height = m_items[i]->customView() ? view->frame().height() : 30;
            view->setFrame({ std::round(x), std::round((b.height() - height) / 2), widths[i], height });
        }
        x += widths[i] + (flexible ? 0 : kGap);
    }
}

void Toolbar::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    const bool dark = m_style != BarStyle::Default;
    context.setFillColor(dark ? gfx::Color::withWhite(0.1, m_style == BarStyle::BlackTranslucent ? 0.7 : 1)
                              : gfx::Color(0.42, 0.52, 0.65));
    context.fillRect(b);
    context.setFillColor(dark ? gfx::Color::withWhite(0.3) : gfx::Color(0.18, 0.22, 0.28));
    context.fillRect({ b.x(), b.y(), b.width(), 1 });
}

} // namespace lumentra::ui
