#pragma once
// A fade of the shade between two brightness values over a span of time, in steps of 0.05 seconds on the main
// run loop's display link (monotonic time, or the tests' virtual clock). A step past the end paints the end value
// exactly and stops, however late it comes. Main thread only.
#include <memory>

#include "foundation/DisplayLink.h"

namespace lumentra {

class ShadingWindow;

class ShadeAnimation : public std::enable_shared_from_this<ShadeAnimation> {
public:
    static constexpr double kStepInterval = 0.05;

    // Starts at once; the window is not kept alive and must outlive the fade or stop it.
    static std::shared_ptr<ShadeAnimation> initWithInitialValue(
        ShadingWindow& window, float startValue, float endValue, double duration);
    ~ShadeAnimation();

    void timerStep();
    // Stops the steps for good.
    void stop();
    bool isRunning() const { return m_steps.isActive(); }
    float startValue() const { return m_startValue; }
    float endValue() const { return m_endValue; }

    struct Passkey { };
    ShadeAnimation(Passkey, ShadingWindow& window, float startValue, float endValue, double duration);

private:
    ShadingWindow* m_window;
    fnd::DisplayLink::Subscription m_steps;
    float m_startValue;
    float m_endValue;
    double m_startTime;
    double m_endTime;
};

} // namespace lumentra
