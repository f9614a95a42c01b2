#pragma once
// The application object: process-wide state that the screens and services share, and the end of the
// responder chain (touches that reach it stop there).
#include <atomic>

#include "ui/Responder.h"

namespace lumentra::ui {

class Application : public Responder {
public:
    // Created on first use; never destroyed.
    static Application& sharedApplication();

    // The status bar's network activity indicator. Safe to read and set from any thread.
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible.load(); }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible.store(visible); }

private:
    Application() = default;
    std::atomic<bool> m_networkActivityIndicatorVisible { false };
};

} // namespace lumentra::ui
