#pragma once
// An alert delegate that logs its calls as short lines ("clicked Title 1", "dismissed Title 1"), and may act
// when an alert is dismissed.
#include <functional>
#include <string>
#include <vector>

#include "ui/presentation/AlertView.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra::ui::testing {

class AlertRecorder : public AlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override
    {
        calls.push_back("clicked " + alert.title() + " " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) override
    {
        calls.push_back("dismissed " + alert.title() + " " + std::to_string(index));
        if (onDismiss) onDismiss();
    }
    std::vector<std::string> calls;
    std::function<void()> onDismiss;
};

} // namespace lumentra::ui::testing
