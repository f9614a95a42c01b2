#pragma once
// What an alert tells the object that asked the question. Both calls come on the main thread, for the button
// pressed: first the press, then the dismissal.
namespace lumentra::ui {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) { }
    virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, int buttonIndex) { }
};

} // namespace lumentra::ui
