#pragma once
// A bar of items, usually at the bottom of a screen: titled items as bar buttons (a tap runs the item's
// action), items with their own views at those views' sizes, fixed spaces at their width, and flexible spaces
// sharing the room left over; without flexible spaces the items sit from the left, 6 points apart. Drawn in
// the bar style's colours. Main thread only.
#include <memory>
#include <vector>

#include "ui/controls/NavigationBar.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class BarButtonItem;

class Toolbar : public View {
public:
    explicit Toolbar(const gfx::Rect& frame = gfx::Rect());

    BarStyle barStyle() const { return m_style; }
    void setBarStyle(BarStyle style);

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    // Animated or not, the items change at once.
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    // The view showing the item at `index` (null for a space or an index out of range), for tests.
    View* viewForItemAtIndex(size_t index) const;

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    void rebuild();

    BarStyle m_style = BarStyle::Default;
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_views;
};

} // namespace lumentra::ui
