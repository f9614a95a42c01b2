/*
 * Moves a shading window from one brightness to another in display link steps that each take their
 * value from the clock, so late or missed steps do not lengthen the fade.
 */
#include "reader/brightness/ShadeAnimation.h"

#include "foundation/Clock.h"
#include "reader/brightness/ShadingWindow.h"

namespace lumentra {

std::shared_ptr<ShadeAnimation> ShadeAnimation::initWithInitialValue(
    ShadingWindow& window, float startValue, float endValue, double duration)
{
    auto animation = std::make_shared<ShadeAnimation>(Passkey {}, window, startValue, endValue, duration);
    // The fade owns the subscription, so the callback holds it weakly; a strong pointer would keep
    // the fade alive.
    std::weak_ptr<ShadeAnimation> weak = animation;
    animation->m_steps = fnd::DisplayLink::main().add(
        [weak](double) {
            if (auto alive = weak.lock()) alive->timerStep();
        },
        kStepInterval);
    return animation;
}

ShadeAnimation::ShadeAnimation(Passkey, ShadingWindow& window, float startValue, float endValue, double duration)
    : m_window(&window)
    , m_startValue(startValue)
    , m_endValue(endValue)
    , m_startTime(fnd::Clock::now())
    , m_endTime(m_startTime + duration)
{
}

ShadeAnimation::~ShadeAnimation()
{
    stop();
}

void ShadeAnimation::timerStep()
{
    const double now = fnd::Clock::now();
    // Also keeps a zero duration from reaching the division below.
    if (now >= m_endTime) {
        m_window->repaintForBrightness(m_endValue);
        stop();
        return;
    }
    // From 1 to 0.4 over 0.3 s, 0.1 s in: done is 1/3 and the brightness 0.8.
    const double done = 1 - (m_endTime - now) / (m_endTime - m_startTime);
    m_window->repaintForBrightness(float(m_startValue + (m_endValue - m_startValue) * done));
}

void ShadeAnimation::stop()
{
    m_steps.reset();
}

} // namespace lumentra
