#pragma once
// One touch event: the moment it happened and every touch on the screen then, changed or not. Handed to the
// recognizers and responders with the touches that changed.
#include "ui/Forward.h"

namespace lumentra::ui {

class Event {
public:
    Event(double timestamp, TouchSet allTouches);

    // Clock seconds.
    double timestamp() const { return m_timestamp; }
    const TouchSet& allTouches() const { return m_allTouches; }
    // The touches that began in `view`.
    TouchSet touchesForView(const View* view) const;
    // The touches `recognizer` receives.
    TouchSet touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;

private:
    double m_timestamp;
    TouchSet m_allTouches;
};

} // namespace lumentra::ui
