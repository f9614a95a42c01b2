#pragma once
// The shell's screens as the shelves open them: the settings hub, the feedback form and the reader settings. The
// application installs them at its start (ShellScreens::install).
#include "library/service/ShellScreens.h"

namespace lumentra {

class AppShellScreens : public ShellScreens {
public:
    std::shared_ptr<SettingsHubController> makeSettingsController(std::weak_ptr<BookPickingShelf> springboard) override;
    std::shared_ptr<ui::ViewController> makeFeedbackController(
        std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard) override;
    std::shared_ptr<ui::ViewController> makeSettingsViewController() override;
};

} // namespace lumentra
