#pragma once
// A split view: two controllers side by side, the master in a pane kMasterWidth points wide at the left, a
// divider, and the detail filling the rest. Only a tablet held sideways shows both panes; upright (and on a
// phone) the detail fills the view, the master leaves it, and the delegate is handed a bar button item that
// shows the master in a popover (the item's title is the master's). The master's pane comes back when the
// device turns sideways again, and the delegate hears that too. Both panes' controllers get their appearance
// and rotation calls while they are on screen. Main thread only.
#include <memory>
#include <vector>

#include "ui/controllers/ViewController.h"

namespace lumentra::ui {

class BarButtonItem;
class PopoverController;
class SplitViewControllerDelegate;

class SplitViewController : public ViewController {
public:
    static constexpr double kMasterWidth = 320;
    static constexpr double kDividerWidth = 1;

    SplitViewController();
    ~SplitViewController() override;

    // The master, then the detail.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_controllers; }
    // Takes exactly two controllers that no other container holds; anything else is refused (logged).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    ViewController* master() const { return m_controllers.empty() ? nullptr : m_controllers[0].get(); }
    ViewController* detail() const { return m_controllers.empty() ? nullptr : m_controllers[1].get(); }

    // Not kept alive.
    void setDelegate(std::weak_ptr<SplitViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // Whether the master has its pane now (its view is in this view).
    bool isMasterShown() const { return m_masterShown; }
    // The button handed to the delegate while the master is hidden; null while it shows.
    const std::shared_ptr<BarButtonItem>& barButtonItem() const { return m_barButtonItem; }
    // Where the hidden master shows when its button is tapped; made on first use.
    PopoverController& popoverController();

    void loadView() override;
    ViewController* visibleChildViewController() const override { return detail(); }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Both panes must agree.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;

private:
    friend class SplitContainerView;
    // Whether the device as it is now shows both panes.
    static bool showsBothPanes();
    // Places the panes for the present device, moving the master in or out (and telling the delegate) when
    // that changed.
    void layoutPanes();
    void hideMaster();
    void showMaster();
    void showMasterInPopover();
    // The master's view lies in this view and the master takes part in appearance and rotation.
    bool masterOnScreen() const;

    std::vector<std::shared_ptr<ViewController>> m_controllers;
    std::weak_ptr<SplitViewControllerDelegate> m_delegate;
    std::shared_ptr<BarButtonItem> m_barButtonItem;
    std::shared_ptr<PopoverController> m_popover;
    bool m_masterShown = false;
    // The panes were placed once: the first placement that hides the master still tells the delegate.
    bool m_placed = false;
};

} // namespace lumentra::ui
