#pragma once
// The application shell's screens that the shelves open: the settings hub (behind the grid shelf's gear) and
// the feedback form (with a book attached or none). The shell installs its own screens when it starts; until
// then, and in a program without the shell, each is a plain stand-in titled with the screen's name, whose form
// has one button that starts book pick mode on its shelf and closes the form, as the real form's pick button does.
#include <memory>

namespace lumentra {

namespace ui {
class ViewController;
}

class BookPickingShelf;
class EMBook;
class SettingsHubController;

class ShellScreens {
public:
    virtual ~ShellScreens() = default;

    // A new settings hub for `springboard`, the shelf that picks books for the forms the hub opens. Main thread.
    virtual std::shared_ptr<SettingsHubController> makeSettingsController(std::weak_ptr<BookPickingShelf> springboard);
    // A new feedback form with `book` attached (or none), picking through `springboard`. Main thread.
    virtual std::shared_ptr<ui::ViewController> makeFeedbackController(
        std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard);

    // A new reading settings screen (`SettingsViewController initDefault`); the stand-in is an empty screen
    // titled kSettingsViewControllerTitle. Main thread.
    virtual std::shared_ptr<ui::ViewController> makeSettingsViewController();
    static constexpr const char* kSettingsViewControllerTitle = "SettingsViewController";

    // The screens the shelves open; never null. Main thread.
    static std::shared_ptr<ShellScreens> shared();
    // Installs the shell's screens; null puts back the stand-ins. Main thread.
    static void setShared(std::shared_ptr<ShellScreens> screens);
};

} // namespace lumentra
