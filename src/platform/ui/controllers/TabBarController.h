#pragma once
// A tab bar controller reduced to what its delegate hears: the controllers of its tabs, the selected one, the
// user's choice of a tab (which the delegate may refuse) and the customizing of the tabs. It draws no bar and
// shows no tab's view: nothing in the application shows tabs. Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "ui/controllers/ViewController.h"

namespace lumentra::ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // Whether the user may select the tab; yes unless told otherwise.
    virtual bool tabBarControllerShouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void tabBarControllerDidSelectViewController(TabBarController&, ViewController&) { }
    virtual void tabBarControllerWillBeginCustomizingViewControllers(
        TabBarController&, const std::vector<std::shared_ptr<ViewController>>&)
    {
    }
    virtual void tabBarControllerWillEndCustomizingViewControllers(
        TabBarController&, const std::vector<std::shared_ptr<ViewController>>&, bool changed)
    {
        (void)changed;
    }
    virtual void tabBarControllerDidEndCustomizingViewControllers(
        TabBarController&, const std::vector<std::shared_ptr<ViewController>>&, bool changed)
    {
        (void)changed;
    }
};

class TabBarController : public ViewController {
public:
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_tabs; }
    // The first tab is selected.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    ViewController* selectedViewController() const;
    size_t selectedIndex() const { return m_selected; }

    // Not kept alive by the controller.
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The user touches a tab: the delegate is asked, and told when the tab is selected. False when the index is
    // outside the tabs or the delegate refused.
    bool userSelectTab(size_t index);
    // The user opens and closes the tabs' editor.
    void beginCustomizing();
    void endCustomizing(bool changed);

private:
    std::vector<std::shared_ptr<ViewController>> m_tabs;
    size_t m_selected = 0;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
};

} // namespace lumentra::ui
