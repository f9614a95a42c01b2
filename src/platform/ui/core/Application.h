#pragma once
// The application object: process-wide state that the screens and services share, and the end of the
// responder chain (touches that reach it stop there).
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/Mutex.h"
#include "foundation/NotificationCenter.h"

#include "ui/core/Responder.h"

namespace lumentra::ui {

class Application : public Responder {
public:
    // Created on first use; never destroyed.
    static Application& sharedApplication();

    // The status bar's network activity indicator. Safe to read and set from any thread; a change wakes the
    // main loop, so that the windows show it in their next frame.
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible.load(); }
    void setNetworkActivityIndicatorVisible(bool visible);

    // Called with the new state each time the indicator turns on or off (not when it is set to what it is), one
    // change at a time and in the order of the changes, on the thread that set it or, while another thread is
    // telling an earlier change, on that one (before its setter returns); no lock is held while it runs. The
    // status bar redraws from it. Any thread.
    fnd::ObserverToken addNetworkActivityIndicatorObserver(std::function<void(bool visible)> callback);
    void removeNetworkActivityIndicatorObserver(fnd::ObserverToken token);

    // Posts the memory-warning notification on the main thread (at once when called there), as the system
    // does when memory runs short. Any thread.
    void simulateMemoryWarning();

    // Hands `url` to the system's opener (a browser for web addresses); false when it cannot be handed on. The
    // opener runs `xdg-open` without waiting for it; tests put a recording opener in its place (TestDriver
    // does). Main thread.
    using URLOpener = std::function<bool(const std::string& url)>;
    bool openURL(const std::string& url);
    // Sets the opener; an empty one puts `xdg-open` back. Answers the opener it replaces.
    URLOpener setURLOpener(URLOpener opener);

private:
    Application() = default;
    std::atomic<bool> m_networkActivityIndicatorVisible { false };
    fnd::Mutex m_indicatorMutex; // guards the changes still to tell and who tells them
    std::deque<bool> m_indicatorChanges;
    bool m_indicatorTelling = false;
    fnd::NotificationCenter m_indicatorObservers;
    URLOpener m_urlOpener;
};

} // namespace lumentra::ui
