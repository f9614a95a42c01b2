#pragma once
// The application object: process-wide state that the screens and services share.
#include <atomic>

namespace lumentra::ui {

class Application {
public:
    // Created on first use; never destroyed.
    static Application& sharedApplication();

    // The status bar's network activity indicator. Safe to read and set from any thread; a change wakes the
    // main loop, so that the windows show it in their next frame.
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible.load(); }
    void setNetworkActivityIndicatorVisible(bool visible);

    // Posts the memory-warning notification on the main thread (at once when called there), as the system
    // does when memory runs short. Any thread.
    void simulateMemoryWarning();

private:
    Application() = default;
    std::atomic<bool> m_networkActivityIndicatorVisible { false };
};

} // namespace lumentra::ui
