#pragma once
// One finger on the screen, from the moment it comes down until it lifts or the system takes it away. The
// window's dispatcher makes it, hit-tests it to a view once, when it comes down, and keeps it up to date; the
// view it began in receives it however far it moves. Locations are kept in window points.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Point.h"
#include "ui/Forward.h"

namespace lumentra::ui {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    TouchPhase phase() const { return m_phase; }
    // Clock seconds of the touch's last change.
    double timestamp() const { return m_timestamp; }
    // 1 for a finger that comes down on its own; 2, 3 … when it comes down soon after a tap near the same place
    // (within kTapMaxInterval and kTapMaxDistanceBetweenTaps).
    int tapCount() const { return m_tapCount; }

    // The view the touch began in (null when it began on no view) and its window.
    View* view() const { return m_view; }
    Window* window() const { return m_window; }
    // Where the finger is (and was before its last move) in `view`'s coordinates; null: the window's.
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;

    // The recognizers that receive this touch: those of its view and of the view's ancestors, enabled when the
    // touch began, nearest view first.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

private:
    friend class TouchDispatcher;
    Touch() = default;

    // How far the touch has reached its view.
    enum class Delivery : uint8_t {
        Held, // touches-began waits for a recognizer that delays it
        Delivered, // the view has had touches-began
        EndHeld, // the touch ended; touches-ended waits for a recognizer that delays it
        Done, // the view has had the end (or never will have anything)
    };

    TouchPhase m_phase = TouchPhase::Began;
    double m_timestamp = 0;
    int m_tapCount = 1;
    int m_finger = 0;
    View* m_view = nullptr;
    // Keeps the view alive while the touch lasts (not for the window, which owns the dispatcher).
    std::shared_ptr<View> m_viewHold;
    Window* m_window = nullptr;
    gfx::Point m_location;
    gfx::Point m_previousLocation;
    gfx::Point m_downLocation;
    double m_downTime = 0;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    Delivery m_delivery = Delivery::Held;
    // Where the view last saw the touch.
    gfx::Point m_viewLocation;
    // A recognizer took the touch from the view: it gets touches-cancelled, or nothing if it never began.
    bool m_cancelForView = false;
};

} // namespace lumentra::ui
