#pragma once
// The application's entry: the delegate hears of the launch, the application becomes active, and the main
// loop runs until the program ends (a host's run, a test's pumping). The end itself (resign active, then
// terminate) is the host's to tell, as the window closes or a signal asks the program to stop.
#include <functional>
#include <memory>

#include "foundation/Value.h"
#include "ui/core/ApplicationDelegate.h"

namespace lumentra::ui {

// Main thread. Answers what `runMainLoop` answers.
int ApplicationMain(std::shared_ptr<ApplicationDelegate> delegate, const fnd::Value& launchOptions,
    const std::function<int()>& runMainLoop);

} // namespace lumentra::ui
