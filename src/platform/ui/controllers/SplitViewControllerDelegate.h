#pragma once
// What a split view tells its delegate as its master pane leaves the screen or comes back to it. Both calls
// have defaults that do nothing. Main thread.
#include <memory>

namespace lumentra::ui {

class BarButtonItem;
class PopoverController;
class SplitViewController;
class ViewController;

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    // The master pane hides (a tablet held upright, or a phone): `item` is the button that shows the master in
    // `popover`; the delegate puts it where the user finds it (usually a navigation bar).
    virtual void splitViewControllerWillHideViewController(SplitViewController&, ViewController& /*master*/,
        const std::shared_ptr<BarButtonItem>& /*item*/, PopoverController& /*popover*/)
    {
    }
    // The master pane shows again: the button handed over when it hid is no longer wanted.
    virtual void splitViewControllerWillShowViewController(
        SplitViewController&, ViewController& /*master*/, const std::shared_ptr<BarButtonItem>& /*item*/)
    {
    }
};

} // namespace lumentra::ui
