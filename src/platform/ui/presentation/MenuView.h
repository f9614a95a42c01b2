#pragma once
// What the edit menu looks like: a dark bar with the items' titles side by side, thin separators between them,
// and a small arrow from the bar to the target. A touch that lifts over a title performs that item through the
// menu controller. Made and placed by MenuController. Main thread only.
#include <vector>

#include "ui/presentation/MenuItem.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class MenuView : public View {
public:
    static constexpr double kBarHeight = 36;
    static constexpr double kArrowHeight = 8;
    static constexpr double kItemPadding = 12;
    static constexpr double kFontSize = 14;

    MenuView();

    // Places the bar for `target` (window points) within `bounds` (the window's bounds, less the status bar):
    // centred over the target and above it when there is room, else below it.
    void layoutForTarget(const std::vector<MenuItem>& items, const gfx::Rect& target, const gfx::Rect& bounds);

    // The bar in the view's coordinates; the arrow points up (the bar is under the target) or down.
    const gfx::Rect& bar() const { return m_bar; }
    bool arrowUp() const { return m_arrowUp; }
    // Each item's place, in the view's coordinates.
    const std::vector<gfx::Rect>& itemRects() const { return m_itemRects; }

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

private:
    std::vector<MenuItem> m_items;
    gfx::Rect m_bar;
    double m_arrowX = 0;
    bool m_arrowUp = false;
    std::vector<gfx::Rect> m_itemRects;
};

} // namespace lumentra::ui
