/*
 * Opens the feedback form from an otherwise empty hub. It asks the installed ShellScreens for the
 * form, so the hub does not depend on the form's class, and a null form leaves the hub as it is.
 */
#include "shell/screens/PlaceholderSettingsController.h"

#include "library/service/ShellScreens.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra {

PlaceholderSettingsController::PlaceholderSettingsController(std::weak_ptr<BookPickingShelf> springboard)
    : m_springBoard(std::move(springboard))
{
    setTitle(kTitle);
}

void PlaceholderSettingsController::showFeedback()
{
    auto form = ShellScreens::shared()->makeFeedbackController(nullptr, m_springBoard);
    if (!form) return;
    presentModalViewController(std::make_shared<ui::NavigationController>(std::move(form)), true);
}

} // namespace lumentra
