#pragma once
// The alerts of the application: the one on screen and those waiting their turn, in the order they were
// shown. A press of a button dismisses the alert on screen, tells its delegate, and then brings up the next.
// Main thread only; the window draws the visible alert and the test driver presses its buttons through here.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace lumentra::ui {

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

private:
    friend class AlertView;
    AlertCenter() = default;
    void enqueue(std::shared_ptr<AlertView> alert);
    void bringUpNext();

    std::shared_ptr<AlertView> m_visible;
    std::deque<std::shared_ptr<AlertView>> m_waiting;
    // True while a delegate hears of a press: an alert shown meanwhile waits behind those already waiting.
    bool m_dismissing = false;
};

} // namespace lumentra::ui
