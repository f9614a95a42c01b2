/*
 * Holds the program's one current set of shell screens, and the plain makers that serve until a
 * shell installs its own. Shelves fetch the set through shared() and call the makers on it.
 * Nothing here is locked.
 */
#include "library/service/ShellScreens.h"

#include "library/service/SettingsHubController.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace {

std::shared_ptr<ShellScreens>& installedScreens()
{
    // Allocated once and never deleted, so code that runs during the program's exit can still
    // reach it.
    static auto* screens = new std::shared_ptr<ShellScreens>(std::make_shared<ShellScreens>());
    return *screens;
}

} // namespace

std::shared_ptr<SettingsHubController> ShellScreens::makeSettingsController(std::weak_ptr<BookPickingShelf>)
{
    return nullptr;
}

std::shared_ptr<ui::ViewController> ShellScreens::makeFeedbackController(
    std::shared_ptr<EMBook>, std::weak_ptr<BookPickingShelf>)
{
    return nullptr;
}

std::shared_ptr<ui::ViewController> ShellScreens::makeSettingsViewController()
{
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle(kSettingsViewControllerTitle);
    return screen;
}

std::shared_ptr<ShellScreens> ShellScreens::shared()
{
    return installedScreens();
}

void ShellScreens::install(std::shared_ptr<ShellScreens> screens)
{
    // Whoever fetched the earlier set keeps it alive through their own shared pointer.
    installedScreens() = screens ? std::move(screens) : std::make_shared<ShellScreens>();
}

} // namespace lumentra
