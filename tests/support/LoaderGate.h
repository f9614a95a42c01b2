#pragma once
// A gate on the pagers' loaders, for tests that must look while a layout is surely under way, however fast the
// build lays books out. Header only: the test programs that use it link the pager already.
#include <chrono>
#include <memory>
#include <mutex>

#include "engine/pager/epubPager.h"
#include "foundation/NotificationCenter.h"
#include "support/ThreadGate.h"

namespace lumentra::test {

// Holds every pager's loader at its progress reports, from the `holdFrom`-th report on, until opened (or gone).
// An aborted pager's loader, once let go, stops.
class LoaderGate {
public:
    explicit LoaderGate(int holdFrom = 1)
    {
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        m_observer = fnd::ScopedObserver(center,
            center.addObserver(PagerNotification::Loading, [state = m_state, holdFrom](const fnd::Notification&) {
                {
                    std::lock_guard lock(state->mutex);
                    if (++state->seen < holdFrom) return;
                }
                state->gate.holdHere();
            }));
    }
    ~LoaderGate() { open(); }
    LoaderGate(const LoaderGate&) = delete;
    LoaderGate& operator=(const LoaderGate&) = delete;

    // Waits (on a loader thread's progress, not on a clock) until a loader is held; false if none came.
    bool waitUntilHeld() { return m_state->gate.waitUntilHeld(std::chrono::seconds(600)); }
    void open() { m_state->gate.open(); }

private:
    struct State {
        std::mutex mutex;
        int seen = 0;
        ThreadGate gate;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Declared last, so gone first: the gate is open by then, and no report waits at it.
    fnd::ScopedObserver m_observer;
};

} // namespace lumentra::test
