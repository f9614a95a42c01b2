#pragma once
// Drives the toolkit in a test, without a screen: sets a device profile, switches to the virtual clock, makes a
// window of that profile's screen, pumps the main run loop turn by turn, advances time, and reads the composed
// frame back (PNG snapshots and pixel probes). What a test sees here is what the host's window shows.
//
// One driver at a time, on the thread that runs the test; it makes that thread the main thread. Its destructor
// puts the previous device profile back and returns to the real clock.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "ui/core/Device.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

class PickerView;

using DeviceProfile = fnd::DeviceProfile;

class Button;

// The edit menu as the window shows it.
struct VisibleMenu {
    std::vector<std::string> titles;
    // The bar and the rectangle it points at, in window points.
    gfx::Rect frame;
    gfx::Rect targetRect;
};

// An alert as the window shows it.
struct VisibleAlert {
    std::string title;
    std::string message;
    // In the alert's index order (the cancel button first).
    std::vector<std::string> buttonTitles;
};

class TestDriver {
public:
    // Makes the profile the process's (the toolkit's device, the engine's scale and tablet flag and the bundle's
    // "@2x" resources all read it), starts the virtual clock at 0 and makes the window, the key window. Its status
    // bar shows a fixed time, "12:00". The general pasteboard starts empty.
    explicit TestDriver(const DeviceProfile& profile = DeviceProfile());
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    Window& window() { return *m_window; }
    const std::shared_ptr<Window>& windowRef() const { return m_window; }

    // One turn of the main loop: runs the work due now, then lays out, displays and composites.
    void runPending();
    // Moves the virtual clock on by `seconds`, stopping at each moment work falls due (so a repeating timer
    // fires at each of its times) and running it, then takes one more turn.
    void advance(double seconds);
    // Pumps the main loop (waiting for work that other threads perform on it) until `done` answers true; false
    // when `realTimeoutSeconds` of real time pass first. The virtual clock does not move.
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds = 10);
    // Turns the interface as the device would: the window's top controller is asked, and when it agrees (or
    // there is no controller) the controllers hear of it and the window takes the new screen size. False
    // when refused.
    bool rotate(InterfaceOrientation orientation);
    // Posts the memory warning that every view controller observes.
    void simulateMemoryWarning();

    // The alert on the window, as drawn (a turn runs first); none when no alert is up.
    std::optional<VisibleAlert> visibleAlert();
    // Taps the visible alert's button with that title; false when no alert is up or it has none.
    bool pressAlertButton(const std::string& title);
    // Taps the frontmost visible, enabled ui::Button with that title (an alert's, a navigation bar's or any
    // other): finger 0 comes down on its centre and lifts there, at the present time, through the window's
    // touch road. While an alert is up only its buttons can be tapped. False when there is none or something
    // in front of its centre takes the touch. A turn runs first, so that what was just pushed or presented is
    // laid out.
    bool pressButton(const std::string& title);
    // The button pressButton would tap; null when there is none.
    Button* findButton(const std::string& title);

    // The edit menu on the window, after a turn; none when it is hidden.
    std::optional<VisibleMenu> visibleMenu();
    // Taps the visible menu's item with that title through the window's touch road, 0.2 s on (once the menu
    // has faded in); false when the menu is hidden or has no such item.
    bool pressMenuItem(const std::string& title);
    // The general pasteboard's string and image (none / null when it holds none); clearPasteboard empties it.
    std::optional<std::string> pasteboardString() const;
    gfx::ImageRef pasteboardImage() const;
    void clearPasteboard();
    // The saved-photos album's files, by name.
    std::vector<std::string> savedPhotos() const;

    // The application's life cycle as the host drives it (ui::Application): the window minimised, restored,
    // or closed (Escape and the end signals do the same); each ends with a turn. The driver's end puts the
    // application back to a fresh launch.
    void minimizeWindow();
    void restoreWindow();
    void closeWindow();

    // The addresses handed to Application::openURL while the driver lives, in order; nothing is opened.
    const std::vector<std::string>& openedURLs() const { return *m_openedURLs; }

    // The action sheet on the window (after a turn); none when no sheet shows.
    std::optional<VisibleAlert> visibleActionSheet();
    // Taps the visible sheet's button with that title through the window's touch road; false when no sheet
    // shows or it has no such button.
    bool pressActionSheetButton(const std::string& title);

    // Fingers on the window, in window points, at the virtual clock's present time; fingers are numbered 0
    // and 1. Each call is one event and ends with a turn of the main loop (runPending). A finger that is
    // already down does not come down again; one that is not down does not move, lift or get cancelled.
    void touchDown(gfx::Point point, int finger = 0);
    void touchDown(gfx::Point first, gfx::Point second);
    void touchMove(gfx::Point point, int finger = 0);
    void touchMove(gfx::Point first, gfx::Point second);
    // Lifts the finger where it is.
    void touchUp(int finger = 0);
    // Lifts every finger down, together.
    void touchesUp();
    // The system takes every finger down away.
    void touchesCancel();

    // Gestures on the virtual clock. Each leaves its fingers lifted and the clock at its last event.
    // `taps` taps of one finger, each down for 0.05 s, 0.1 s apart.
    void tap(gfx::Point point, int taps = 1);
    // Two fingers down together and lifted 0.05 s later.
    void twoFingerTap(gfx::Point first, gfx::Point second);
    // Down at `from`, `steps` even moves over `seconds` to `to`, lifted there.
    void drag(gfx::Point from, gfx::Point to, double seconds = 0.5, int steps = 10);
    // A drag of 0.1 s in 5 moves: fast enough for a swipe recognizer.
    void swipe(gfx::Point from, gfx::Point to);
    // Down for `seconds` without moving.
    void longPress(gfx::Point point, double seconds = 1);
    // Down at `from`, held still for `holdSeconds`, then `steps` even moves over `seconds` to `to`; lifted
    // there unless `lift` is false (the finger then stays down at `to`).
    void pressAndDrag(
        gfx::Point from, double holdSeconds, gfx::Point to, double seconds = 0.5, int steps = 10, bool lift = true);
    // Two fingers on a line through `centre`, `fromDistance` apart, moving apart or together to `toDistance`
    // in `steps` even moves over `seconds`, then lifted. The line lies at `angle` radians (0: level).
    void pinch(gfx::Point centre, double fromDistance, double toDistance, double seconds = 0.5, int steps = 10,
        double angle = 0);
    // Two fingers `distance` apart about `centre`, the line through them turning from `fromAngle` to `toAngle`
    // radians (positive: clockwise on the screen) in `steps` even moves over `seconds`, then lifted.
    void twoFingerRotation(
        gfx::Point centre, double distance, double fromAngle, double toAngle, double seconds = 0.5, int steps = 10);
    // Drags wheel `component` of `picker` by `rows` rows (positive: to later rows, the finger moving up) from
    // the wheel's middle, and lifts; false when the picker is not in the window or has no such wheel.
    bool dragPickerWheel(PickerView& picker, int component, int rows);

    // Types `text` (UTF-8) on the keyboard, one character at a time, to the window's first responder ("\n" is
    // the return key); false, and nothing typed, when the first responder takes no text. A turn runs after.
    bool typeText(const std::string& text);
    // The keyboard's delete key.
    bool pressBackspace();
    // The keyboard's Escape key, as the host hands it to the window (Window::deliverCancel): false when no first
    // responder takes text (the host would then end the program).
    bool pressEscape();

    // The composed frame's pixel under window point `point` (points, y down), or at pixel (x, y) from the
    // top-left. RGBA.
    std::array<uint8_t, 4> pixelAt(gfx::Point point) const;
    std::array<uint8_t, 4> pixel(int x, int y) const;
    // Writes the composed frame as a PNG; false when the file cannot be written.
    bool snapshot(const std::string& path) const;
    // Moves the clock on by `seconds` (as advance) and writes the frame of that moment: a snapshot in the
    // middle of an animation.
    bool snapshotAfter(double seconds, const std::string& path);

private:
    DeviceProfile m_previous;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<std::vector<std::string>> m_openedURLs = std::make_shared<std::vector<std::string>>();
    std::function<bool(const std::string&)> m_previousURLOpener;
};

} // namespace lumentra::ui
