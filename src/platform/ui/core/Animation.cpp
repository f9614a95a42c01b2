/*
 * Runs an animation from a repeating timer. Each tick works out the fraction from the time elapsed
 * on the clock, not from a count of ticks, so a late tick jumps ahead instead of lengthening the
 * animation. Running out, finishing and cancelling all lead to end(), and m_running makes sure
 * that it does its work once.
 */
#include "ui/core/Animation.h"

#include <algorithm>
#include <utility>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"

namespace lumentra::ui {

namespace {

constexpr double kFrameInterval = 1.0 / 60;

bool g_animationsEnabled = true;

// Each curve keeps 0 at 0 and 1 at 1. At t = 0.25, EaseInOut gives 0.15625, EaseOut 0.4375 and
// Linear 0.25.
double eased(AnimationCurve curve, double t)
{
    switch (curve) {
    case AnimationCurve::EaseInOut:
        return t * t * (3 - 2 * t);
    case AnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case AnimationCurve::Linear:
        break;
    }
    return t;
}

} // namespace

Animation::Animation(double duration, AnimationCurve curve, Step step, Completion completion)
    : m_duration(duration)
    , m_curve(curve)
    , m_step(std::move(step))
    , m_completion(std::move(completion))
{
}

Animation::~Animation()
{
    if (m_timer) m_timer->invalidate();
}

std::shared_ptr<Animation> Animation::start(double duration, AnimationCurve curve, Step step, Completion completion)
{
    std::shared_ptr<Animation> animation(new Animation(duration, curve, std::move(step), std::move(completion)));
    animation->m_running = true;
    // Written as a negation so that a NaN duration ends at once too.
    if (!(duration > 0) || !g_animationsEnabled) {
        animation->end(true);
        return animation;
    }
    animation->m_startTime = fnd::Clock::now();
    if (animation->m_step) animation->m_step(0);
    // A timer added after the end would never be invalidated and would hold the animation for
    // good.
    if (!animation->m_running) return animation;
    // The timer holds the animation until it ends; the animation holds the timer to stop it.
    std::shared_ptr<Animation> held = animation;
    animation->m_timer
        = fnd::RunLoop::main().addTimer(kFrameInterval, fnd::Repeats::Yes, [held](fnd::Timer&) { held->tick(); });
    return animation;
}

void Animation::tick()
{
    if (!m_running) return;
    const double t = (fnd::Clock::now() - m_startTime) / m_duration;
    // The tolerance lets a time that rounding left just short of the duration count as the end.
    if (t >= 1 - 1e-9) {
        end(true);
        return;
    }
    if (m_step) m_step(eased(m_curve, std::max(0.0, t)));
}

void Animation::finish()
{
    if (m_running) end(true);
}

void Animation::cancel()
{
    if (m_running) end(false);
}

void Animation::end(bool finished)
{
    // Held: the timer's reference, dropped below, may be the last one.
    std::shared_ptr<Animation> self = shared_from_this();
    // Cleared before any callback runs, so a step or completion that calls finish() or cancel()
    // changes nothing.
    m_running = false;
    if (auto timer = std::exchange(m_timer, nullptr)) timer->invalidate();
    if (finished && m_step) m_step(1);
    // Moved out so that whatever the callbacks captured is released on return, even if a caller
    // keeps the animation.
    Step step = std::move(m_step);
    Completion completion = std::move(m_completion);
    if (completion) completion(finished);
}

void Animation::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool Animation::areAnimationsEnabled()
{
    return g_animationsEnabled;
}

} // namespace lumentra::ui
