/*
 * Holds the touches given at construction and picks out those of one view or one recognizer, in
 * their original order. When none match, the answer is an empty set.
 */
#include "ui/core/Event.h"

#include <algorithm>

#include "ui/core/Touch.h"

namespace lumentra::ui {

Event::Event(double timestamp, TouchSet allTouches)
    : m_timestamp(timestamp)
    , m_allTouches(std::move(allTouches))
{
}

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet touches;
    for (const auto& touch : m_allTouches)
        if (touch->view() == view) touches.push_back(touch);
    return touches;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* recognizer) const
{
    TouchSet touches;
    for (const auto& touch : m_allTouches) {
        const auto& recognizers = touch->gestureRecognizers();
        // Compares by address, and adds a touch once however many recognizers it has.
        if (std::any_of(recognizers.begin(), recognizers.end(), [&](const auto& r) { return r.get() == recognizer; }))
            touches.push_back(touch);
    }
    return touches;
}

} // namespace lumentra::ui
