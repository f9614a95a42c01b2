#pragma once
// What an action sheet tells the object that asked: the button pressed, on the main thread. A sheet on a
// tablet closed by a tap outside it reports its cancel button's index (-1 when it has none).
namespace lumentra::ui {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) = 0;
};

} // namespace lumentra::ui
