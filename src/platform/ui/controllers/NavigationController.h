#pragma once
// A navigation controller: a stack of controllers whose top one's view fills this controller's view under a
// navigation bar. Pushing slides the new view in from the right edge, popping slides the top one out to the
// right, both on the clock (0.35 s); the bar shows the top controller's navigation item with a back button to
// the one below, and can be hidden (sliding up when animated). The controllers that come and go get their
// appearance calls while this controller is on screen. A push or pop asked for while one moves first
// finishes the moving one. Main thread only.
#include <memory>
#include <vector>

#include "graphics/Rect.h"
#include "ui/controllers/ViewController.h"

namespace lumentra::ui {

class Animation;
class NavigationBar;
class NavigationController;

// Hears which controller the navigation controller shows: will-show before a push, pop or new stack moves a
// controller to the top, did-show once it is there. Main thread.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController&, ViewController&, bool animated)
    {
        (void)animated;
    }
    virtual void navigationControllerDidShowViewController(NavigationController&, ViewController&, bool animated)
    {
        (void)animated;
    }
};

class NavigationController : public ViewController {
public:
    // With `root` (when given) at the bottom of the stack.
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    // Replaces the stack at once (no animation).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    // Null for an empty stack.
    ViewController* topViewController() const;
    // What the user sees: the top controller's modal controller when it presents one, else the top one.
    ViewController* visibleViewController() const;

    // Ignored for a controller that is in the stack or held by another container.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Null, and nothing happens, when the root is the top.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers popped, bottom first; none when `controller` is not in the stack or is the top.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller, bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // True while a push, a pop or the bar's hiding moves.
    bool isTransitioning() const;

    // Not kept alive by the controller.
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);

    void loadView() override;
    ViewController* visibleChildViewController() const override { return topViewController(); }
    // The top controller's answer.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

private:
    friend class NavigationContainerView;
    enum class Direction { Push, Pop };
    // Sets the bar's and the top view's frames (the bar's height follows the orientation).
    void layoutContent();
    gfx::Rect contentFrame() const;
    void updateBar();
    void finishTransitions();
    // Moves from the view of `from` to the view of `to`; `released` leave the stack when it ends.
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
        Direction direction, bool animated, std::vector<std::shared_ptr<ViewController>> released);
    void adopt(const std::shared_ptr<ViewController>& controller);

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<Animation> m_transition;
    std::shared_ptr<Animation> m_barAnimation;
    bool m_barHidden = false;
};

} // namespace lumentra::ui
