#pragma once
// The application shell's screens that the shelves open: the settings hub (behind the grid shelf's gear) and
// the feedback form (with a book attached or none). The shell installs its screens when it starts; until then,
// and in a program without the shell, there are none: the makers answer null and the shelves open nothing.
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

    // A new settings hub for `springboard`, the shelf that picks books for the forms the hub opens; null without
    // a shell. Main thread.
    virtual std::shared_ptr<SettingsHubController> makeSettingsController(std::weak_ptr<BookPickingShelf> springboard);
    // A new feedback form with `book` attached (or none), picking through `springboard`; null without a shell.
    // Main thread.
    virtual std::shared_ptr<ui::ViewController> makeFeedbackController(
        std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard);

    // A new reading settings screen (`SettingsViewController initDefault`); here an empty screen titled
    // kSettingsViewControllerTitle. Main thread.
    virtual std::shared_ptr<ui::ViewController> makeSettingsViewController();
    static constexpr const char* kSettingsViewControllerTitle = "SettingsViewController";

    // The screens the shelves open; never null. Main thread.
    static std::shared_ptr<ShellScreens> shared();
    // Installs the shell's screens; null puts back the ones of a program without a shell. Main thread.
    static void install(std::shared_ptr<ShellScreens> screens);
};

} // namespace lumentra
