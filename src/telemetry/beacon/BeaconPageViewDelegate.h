#pragma once
// Counts page views for an application that has no code of its own for it: put between a navigation or tab bar
// controller and that controller's delegate, it counts each shown screen and each selected tab in its session, and
// passes every call on to the delegate the controller had before (whose answers stand). Main thread.
#include <memory>

#include "telemetry/beacon/BeaconSession.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/TabBarController.h"

namespace lumentra {

class BeaconPageViewDelegate : public ui::NavigationControllerDelegate, public ui::TabBarControllerDelegate {
public:
    // For a navigation or tab bar controller: a delegate counting into the current session, wrapping the
    // controller's present delegate, installed as its delegate and kept for the life of the process. Null, and
    // nothing installed, for any other controller.
    static std::shared_ptr<BeaconPageViewDelegate> createDelegateOnTarget(ui::ViewController& controller);

    BeaconPageViewDelegate(std::shared_ptr<BeaconSession> session,
        std::shared_ptr<ui::NavigationControllerDelegate> navigationDelegate,
        std::shared_ptr<ui::TabBarControllerDelegate> tabBarDelegate);

    void navigationControllerWillShowViewController(
        ui::NavigationController& controller, ui::ViewController& shown, bool animated) override;
    void navigationControllerDidShowViewController(
        ui::NavigationController& controller, ui::ViewController& shown, bool animated) override;
    bool tabBarControllerShouldSelectViewController(ui::TabBarController& controller, ui::ViewController& tab) override;
    void tabBarControllerDidSelectViewController(ui::TabBarController& controller, ui::ViewController& tab) override;
    void tabBarControllerWillBeginCustomizingViewControllers(
        ui::TabBarController& controller, const std::vector<std::shared_ptr<ui::ViewController>>& tabs) override;
    void tabBarControllerWillEndCustomizingViewControllers(ui::TabBarController& controller,
        const std::vector<std::shared_ptr<ui::ViewController>>& tabs, bool changed) override;
    void tabBarControllerDidEndCustomizingViewControllers(ui::TabBarController& controller,
        const std::vector<std::shared_ptr<ui::ViewController>>& tabs, bool changed) override;

private:
    void countPageView();

    std::shared_ptr<BeaconSession> m_session;
    std::shared_ptr<ui::NavigationControllerDelegate> m_navigationDelegate;
    std::shared_ptr<ui::TabBarControllerDelegate> m_tabBarDelegate;
};

} // namespace lumentra
