#pragma once
// The alerts of the application: the one on screen and those waiting their turn, in the order they were
// shown. A press of a button dismisses the alert on screen, tells its delegate, and then brings up the next.
// The visible alert is drawn over the key window (an AlertOverlayView as the window's modal overlay), and
// comes to a window made key while it is up. Main thread only.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace lumentra::ui {

class AlertOverlayView;
class AlertView;

class AlertCenter {
public:
    // Created on first use; never destroyed.
    static AlertCenter& defaultCenter();

    // The alert on screen; null when none is.
    std::shared_ptr<AlertView> visibleAlert() const { return m_visible; }
    // Alerts shown and not yet on screen.
    size_t waitingCount() const { return m_waiting.size(); }

    // Presses the visible alert's button with that title (the first, when two share it). False, and nothing
    // happens, when no alert is up or it has no such button.
    bool pressButton(const std::string& title);
    bool pressButtonAtIndex(int index);

    // Moves the visible alert to the new key window (Window::makeKeyAndVisible tells).
    void keyWindowChanged();

private:
    friend class AlertView;
    AlertCenter() = default;
    void enqueue(std::shared_ptr<AlertView> alert);
    void bringUpNext();
    // Puts the visible alert's overlay on the key window, or takes it away.
    void updatePresentation();

    std::shared_ptr<AlertView> m_visible;
    std::deque<std::shared_ptr<AlertView>> m_waiting;
    std::shared_ptr<AlertOverlayView> m_overlay;
    // The alert the overlay shows.
    const AlertView* m_overlayAlert = nullptr;
    // True while a delegate hears of a press: an alert shown meanwhile waits behind those already waiting.
    bool m_dismissing = false;
};

} // namespace lumentra::ui
