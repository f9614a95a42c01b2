/*
 * Supplies the placeholder controllers through the same interface as the real screens, so code
 * that asks the installed ShellScreens works with either set. Each call makes a new controller and
 * moves its arguments into it.
 */
#include "shell/screens/StandInShellScreens.h"

#include "shell/screens/PlaceholderFeedbackController.h"
#include "shell/screens/PlaceholderSettingsController.h"

namespace lumentra {

std::shared_ptr<SettingsHubController> StandInShellScreens::makeSettingsController(
    std::weak_ptr<BookPickingShelf> springboard)
{
    return std::make_shared<PlaceholderSettingsController>(std::move(springboard));
}

std::shared_ptr<ui::ViewController> StandInShellScreens::makeFeedbackController(
    std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard)
{
    return std::make_shared<PlaceholderFeedbackController>(std::move(book), std::move(springboard));
}

} // namespace lumentra
