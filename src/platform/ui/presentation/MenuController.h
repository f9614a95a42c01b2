#pragma once
// The application's one edit menu: a row of commands shown next to a target rectangle in a view, drawn by the
// toolkit in front of the window's views as a dark bar of titles above the rectangle (below it when there is no
// room above). A touch on a title hides the menu and sends the item's action to the first responder of the
// target view's window; a finger that comes down anywhere else on that window hides it, and the touch goes on
// to whatever lies under it. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "graphics/Rect.h"
#include "ui/presentation/MenuItem.h"

namespace lumentra::ui {

class MenuView;
class View;
class Window;

class MenuController {
public:
    // Made on first use; never destroyed.
    static MenuController& sharedMenuController();

    const std::vector<MenuItem>& menuItems() const { return m_items; }
    // A visible menu shows the new items at once.
    void setMenuItems(std::vector<MenuItem> items);

    // The rectangle (in `view`'s coordinates) the menu points at; the menu keeps the view weakly. A visible
    // menu moves at once.
    void setTargetRect(const gfx::Rect& rect, View& view);
    // The view the menu points into; null when none (or it is gone).
    View* targetView() const { return m_targetView.lock().get(); }
    // The target rectangle in the window's points; none without a target view in a window.
    std::optional<gfx::Rect> targetRectInWindow() const;

    bool isMenuVisible() const { return shownOn() != nullptr; }
    // Shows the menu (fading in when animated) on the target view's window, or hides it. Showing without a
    // target view in a window, or without items, leaves it hidden.
    void setMenuVisible(bool visible, bool animated);
    // The menu's bar as shown, in window points; none while hidden.
    std::optional<gfx::Rect> menuFrame() const;
    // Each item's place on the bar, in window points, in item order; empty while hidden.
    std::vector<gfx::Rect> itemFrames() const;

    // Hides the menu and sends the item's action to the first responder of the target's window. False when the
    // menu is hidden or has no such item.
    bool performItem(size_t index);

    // From the window's touch delivery: a finger came down at `point` (window points) on `window`.
    void fingerDown(const Window& window, gfx::Point point);

private:
    MenuController() = default;
    void place();
    // The window the menu shows on; null while hidden (or when that window is gone).
    Window* shownOn() const;

    std::vector<MenuItem> m_items;
    gfx::Rect m_targetRect;
    std::weak_ptr<View> m_targetView;
    std::shared_ptr<MenuView> m_view;
    std::shared_ptr<class Animation> m_fade;
};

} // namespace lumentra::ui
