#include "library/shell/PlaceholderSettingsController.h"

#include "library/shell/ShellScreens.h"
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
    presentModalViewController(std::make_shared<ui::NavigationController>(std::move(form)), true);
}

} // namespace lumentra
