#include "library/shell/ShellScreens.h"

#include "library/shell/PlaceholderFeedbackController.h"
#include "library/shell/PlaceholderSettingsController.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace {

std::shared_ptr<ShellScreens>& installed()
{
    // Allocated once and not deleted, so the factory can still be reached while other static
    // objects are destroyed at exit.
    static auto* screens = new std::shared_ptr<ShellScreens>(std::make_shared<ShellScreens>());
    return *screens;
}

} // namespace

std::shared_ptr<SettingsHubController> ShellScreens::makeSettingsController(std::weak_ptr<BookPickingShelf> springboard)
{
    return std::make_shared<PlaceholderSettingsController>(std::move(springboard));
}

std::shared_ptr<ui::ViewController> ShellScreens::makeFeedbackController(
    std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard)
{
    return std::make_shared<PlaceholderFeedbackController>(std::move(book), std::move(springboard));
}

std::shared_ptr<ui::ViewController> ShellScreens::makeSettingsViewController()
{
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle(kSettingsViewControllerTitle);
    return screen;
}

std::shared_ptr<ShellScreens> ShellScreens::shared()
{
    return installed();
}

void ShellScreens::setShared(std::shared_ptr<ShellScreens> screens)
{
    installed() = screens ? std::move(screens) : std::make_shared<ShellScreens>();
}

} // namespace lumentra
