/*
 * Builds the shell's real screens behind the ShellScreens interface, a new controller for each
 * call. The shelf is handed on as a weak reference, so a screen need not keep it alive, while the
 * book is shared and may be null.
 */
#include "shell/screens/AppShellScreens.h"

#include "shell/feedback/FeedbackController.h"
#include "shell/settings/SettingsController.h"
#include "shell/settings/SettingsViewController.h"

namespace lumentra {

std::shared_ptr<SettingsHubController> AppShellScreens::makeSettingsController(
    std::weak_ptr<BookPickingShelf> springboard)
{
    return std::make_shared<SettingsController>(std::move(springboard));
}

std::shared_ptr<ui::ViewController> AppShellScreens::makeFeedbackController(
    std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard)
{
    return std::make_shared<FeedbackController>(std::move(book), std::move(springboard));
}

std::shared_ptr<ui::ViewController> AppShellScreens::makeSettingsViewController()
{
    return std::make_shared<SettingsViewController>();
}

} // namespace lumentra
