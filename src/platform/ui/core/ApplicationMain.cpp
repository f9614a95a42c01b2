/*
 * Sets the delegate before the launch so that it hears of it, then runs the loop; without a loop
 * it answers 0.
 */
#include "ui/core/ApplicationMain.h"

#include "ui/core/Application.h"

namespace lumentra::ui {

int ApplicationMain(std::shared_ptr<ApplicationDelegate> delegate, const fnd::Value& launchOptions,
    const std::function<int()>& runMainLoop)
{
    Application& application = Application::sharedApplication();
    application.setDelegate(delegate);
    application.finishLaunching(launchOptions);
    return runMainLoop ? runMainLoop() : 0;
}

} // namespace lumentra::ui
