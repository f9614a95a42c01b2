#pragma once
// The shell's screens until the real ones exist: each a plain stand-in titled with the screen's name, whose form
// has one button that starts book pick mode on its shelf and closes the form, as the real form's pick button does.
// The application installs them at its start (ShellScreens::install).
#include "library/service/ShellScreens.h"

namespace lumentra {

class StandInShellScreens : public ShellScreens {
public:
    std::shared_ptr<SettingsHubController> makeSettingsController(std::weak_ptr<BookPickingShelf> springboard) override;
    std::shared_ptr<ui::ViewController> makeFeedbackController(
        std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard) override;
};

} // namespace lumentra
