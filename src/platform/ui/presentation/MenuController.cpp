/*
 * Keeps the edit menu's items and target, and puts a MenuView on the target's window or takes it
 * off. The menu counts as visible only while m_view sits in a window, so there is no separate flag
 * to keep in step. setMenuVisible() creates or drops the view, and place() lays it out again after
 * a change of items or target, hiding it when either no longer allows a menu.
 */
#include "ui/presentation/MenuController.h"

#include "ui/core/Animation.h"
#include "ui/presentation/MenuView.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

namespace {
constexpr double kFadeDuration = 0.15;
}

MenuController& MenuController::sharedMenuController()
{
    static MenuController* controller = new MenuController();
    return *controller;
}

Window* MenuController::shownOn() const
{
    return m_view ? m_view->window() : nullptr;
}

void MenuController::setMenuItems(std::vector<MenuItem> items)
{
    m_items = std::move(items);
    if (isMenuVisible()) place();
}

void MenuController::setTargetRect(const gfx::Rect& rect, View& view)
{
    m_targetRect = rect;
    m_targetView = view.weak_from_this();
    if (isMenuVisible()) place();
}

std::optional<gfx::Rect> MenuController::targetRectInWindow() const
{
    auto view = m_targetView.lock();
    if (!view || !view->window()) return std::nullopt;
    return view->convertRectToView(m_targetRect, nullptr);
}

void MenuController::place()
{
    // Callers make sure that m_view is set and in a window, as it is used here unchecked.
    Window* window = m_view->window();
    const auto target = targetRectInWindow();
    // A value in target proves the weak view alive, so the lock() after it yields a view. A target
    // that moved to another window hides the menu, because m_view still sits on the old one.
    if (!target || m_items.empty() || window != m_targetView.lock()->window()) {
        setMenuVisible(false, false);
        return;
    }
    gfx::Rect area = window->bounds();
    area.origin.y += Window::kStatusBarHeight;
    area.size.height -= Window::kStatusBarHeight;
    m_view->layoutForTarget(m_items, *target, area);
}

void MenuController::setMenuVisible(bool visible, bool animated)
{
    if (m_fade) {
        // A running fade is ended before anything else changes, and m_fade is emptied before
        // finish() runs.
        auto fade = std::move(m_fade);
        fade->finish();
    }
    if (!visible) {
        if (m_view) {
            // The window's menu is cleared only if it is still this view, so a different one set
            // since stays.
            if (Window* window = m_view->window(); window && window->menuView() == m_view) window->setMenuView(nullptr);
            m_view.reset();
        }
        return;
    }
    auto target = m_targetView.lock();
    Window* window = target ? target->window() : nullptr;
    if (!window || m_items.empty()) {
        setMenuVisible(false, false);
        return;
    }
    if (shownOn() != window) {
        setMenuVisible(false, false);
        m_view = std::make_shared<MenuView>();
        window->setMenuView(m_view);
        place();
        // place() hides the menu when the target or items don't allow it, which resets m_view.
        if (!m_view) return;
        if (animated) {
            // Held weakly, so the fade does not keep a hidden menu's view alive.
            std::weak_ptr<MenuView> weak = m_view;
            m_view->setAlpha(0);
            m_fade = Animation::start(
                kFadeDuration, AnimationCurve::EaseOut,
                [weak](double fraction) {
                    if (auto view = weak.lock()) view->setAlpha(fraction);
                },
                [weak](bool) {
                    if (auto view = weak.lock()) view->setAlpha(1);
                });
        }
    } else {
        place();
    }
}

std::optional<gfx::Rect> MenuController::menuFrame() const
{
    if (!isMenuVisible()) return std::nullopt;
    gfx::Rect bar = m_view->bar();
    bar.origin.x += m_view->frame().x();
    bar.origin.y += m_view->frame().y();
    return bar;
}

std::vector<gfx::Rect> MenuController::itemFrames() const
{
    std::vector<gfx::Rect> frames;
    if (!isMenuVisible()) return frames;
    for (gfx::Rect rect : m_view->itemRects()) {
        rect.origin.x += m_view->frame().x();
        rect.origin.y += m_view->frame().y();
        frames.push_back(rect);
    }
    return frames;
}

bool MenuController::performItem(size_t index)
{
    Window* window = shownOn();
    if (!window || index >= m_items.size()) return false;
    // The window and the action are taken before hiding: shownOn() is null afterwards, and the
    // responder may replace m_items while it acts.
    const std::string action = m_items[index].action;
    setMenuVisible(false, false);
    if (Responder* responder = window->firstResponder()) responder->performMenuAction(action);
    return true;
}

void MenuController::fingerDown(const Window& window, gfx::Point point)
{
    if (shownOn() != &window) return;
    // A touch inside the frame, the arrow's strip included, leaves the menu up for MenuView to
    // judge when the finger lifts.
    if (!m_view->frame().contains(point)) setMenuVisible(false, false);
}

} // namespace lumentra::ui
