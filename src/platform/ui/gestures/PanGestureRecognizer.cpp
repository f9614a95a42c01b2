/*
 * Follows the centroid of the fingers and adds up its steps from one move to the next. The steps
 * feed two sums: the translation, which callers may overwrite, and the travel, which is sampled
 * with its time to give the velocity. Whenever fingers come or go without ending the gesture, the
 * point the next step is measured from is taken anew.
 */
#include "ui/gestures/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/Clock.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

using State = GestureRecognizerState;

namespace {
// The moves a velocity is measured over.
constexpr double kVelocityWindow = 0.1;
} // namespace

gfx::Point PanGestureRecognizer::translationInView(const View*) const
{
    // Views here are not scaled or turned: a distance is the same in every view's coordinates.
    return m_translation;
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const View*)
{
    // The travel is left alone, so resetting the translation during a drag causes no jump in the
    // velocity.
    m_translation = translation;
}

// Divides the travel between the oldest and newest samples by the time between them: 30 points in
// 0.1 seconds give 300 points a second. Fewer than two samples, or two at the same instant, give
// zero.
gfx::Point PanGestureRecognizer::velocityInView(const View*) const
{
    if (m_samples.size() < 2) return {};
    const double now = fnd::Clock::now();
    const Sample& last = m_samples.back();
    if (now - last.time > kVelocityWindow) return {};
    const Sample& first = m_samples.front();
    const double span = last.time - first.time;
    if (span <= 0) return {};
    return { (last.translation.x - first.translation.x) / span, (last.translation.y - first.translation.y) / span };
}

// With samples at 0, 0.05 and 0.1 seconds, one at 0.16 drops the first, as the second is already
// 0.11 old; 0.05 then stays as the oldest.
void PanGestureRecognizer::sample(gfx::Point travel)
{
    const double now = fnd::Clock::now();
    m_samples.push_back({ now, travel });
    // Keeps one sample at or before the window's start, so that the span covers the whole window.
    while (m_samples.size() > 2 && now - m_samples[1].time >= kVelocityWindow - 1e-9) m_samples.pop_front();
}

gfx::Point PanGestureRecognizer::centroid() const
{
    gfx::Point sum;
    int count = 0;
    for (int i = 0; i < numberOfTouches(); ++i) {
        sum = sum + locationOfTouch(i, nullptr);
        ++count;
    }
    return count ? gfx::Point(sum.x / count, sum.y / count) : gfx::Point();
}

void PanGestureRecognizer::fingersChanged()
{
    // A finger coming or going moves the centroid without the hand moving.
    m_last = centroid();
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    m_fingers += int(touches.size());
    if (m_fingers > m_maximumTouches) {
        if (panning()) return setState(State::Ended);
        return fail();
    }
    // True when no finger was down before these, so a new gesture starts here; later fingers leave
    // the start and samples as they are.
    if (m_fingers == int(touches.size())) {
        m_start = centroid();
        m_travel = {};
        m_samples.clear();
        sample(m_travel);
    }
    fingersChanged();
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    const gfx::Point now = centroid();
    // Summed before the gesture begins too, so a velocity can be had as soon as it does.
    m_travel = m_travel + (now - m_last);
    sample(m_travel);
    if (panning()) {
        m_translation = m_translation + (now - m_last);
        m_last = now;
        return setState(State::Changed);
    }
    m_last = now;
    if (state() != State::Possible || m_fingers < m_minimumTouches) return;
    if (std::hypot(now.x - m_start.x, now.y - m_start.y) < kPanHysteresis) return;
    // Counts from the start point, hysteresis included: a centroid gone from (100, 100) to (100,
    // 112) begins with (0, 12).
    m_translation = now - m_start;
    setState(State::Began);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    m_fingers = std::max(0, m_fingers - int(touches.size()));
    // The minimum is checked only for beginning; a pan under way goes on with fewer fingers.
    if (m_fingers > 0) return fingersChanged();
    if (panning()) return setState(State::Ended);
    if (state() == State::Possible) fail();
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (panning()) return setState(State::Cancelled);
    if (state() == State::Possible) fail();
}

void PanGestureRecognizer::reset()
{
    m_fingers = 0;
    m_translation = {};
    m_travel = {};
    m_samples.clear();
}

bool PanGestureRecognizer::panning() const
{
    return state() == State::Began || state() == State::Changed;
}

} // namespace lumentra::ui
