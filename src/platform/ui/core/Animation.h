#pragma once
// A change over time on the main run loop's clock: a step function called with the eased fraction (0 to 1) of
// the way done, about sixty times a second and once at 1 on the end, then a completion. Navigation pushes and
// pops, modal presentations and the navigation bar's hiding run through it, so under the virtual clock they
// move only as a test advances time. Main thread only.
//
// With animations turned off (tests may do so) every animation runs its last step and its completion at once,
// before start() returns.
#include <functional>
#include <memory>

namespace lumentra::fnd {
class Timer;
}

namespace lumentra::ui {

enum class AnimationCurve { EaseInOut, EaseOut, Linear };

class Animation : public std::enable_shared_from_this<Animation> {
public:
    using Step = std::function<void(double fraction)>;
    // `finished` is false when the animation was cancelled.
    using Completion = std::function<void(bool finished)>;

    // Starts at once: the first step (fraction 0) runs before this returns, unless the duration is not positive
    // or animations are off, in which case the animation runs to its end instead. The run loop keeps a running
    // animation alive; the answer is for finishing or cancelling it early.
    static std::shared_ptr<Animation> start(double duration, AnimationCurve curve, Step step, Completion completion);

    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    bool isRunning() const { return m_running; }
    // Jumps to the end: the last step and the completion, now. Does nothing once ended.
    void finish();
    // Stops where it is and calls the completion with false. Does nothing once ended.
    void cancel();

    // On by default; process-wide.
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

private:
    Animation(double duration, AnimationCurve curve, Step step, Completion completion);
    void tick();
    void end(bool finished);

    double m_duration;
    double m_startTime = 0;
    AnimationCurve m_curve;
    Step m_step;
    Completion m_completion;
    std::shared_ptr<fnd::Timer> m_timer;
    bool m_running = false;
};

} // namespace lumentra::ui
