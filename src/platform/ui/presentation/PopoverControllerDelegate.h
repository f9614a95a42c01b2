#pragma once
// What a popover tells the object that showed it. The call comes on the main thread once the popover has gone,
// only when the user dismissed it by touching outside it; a dismissal the application asks for says nothing.
namespace lumentra::ui {

class PopoverController;

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(PopoverController& popoverController) { }
};

} // namespace lumentra::ui
