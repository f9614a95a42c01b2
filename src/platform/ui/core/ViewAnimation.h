#pragma once
// Animated changes of views, as the platform's view animations make them: inside an animation block (the
// block form, or between beginAnimations and commitAnimations) a change of a view's frame, bounds, centre,
// alpha, background colour or transform is recorded; when the block ends each changed property is put back to where it
// was and moves to its new value on the main loop's clock (through ui::Animation), so the views show every
// step between. A later animation of the same property of the same view takes it over from where it is.
// Outside a block the setters change the view at once, and a running animation of what they changed lets it go
// (see didSet). Main thread only.
//
// The begin/commit form keeps the settings of the innermost open block: duration (0.2 s unless set), delay,
// curve and the did-stop handler, called with the block's identifier when the last of its properties has
// arrived (finished true) or when an animation was taken over or cancelled (false).
#include <cstdint>
#include <functional>
#include <string>

#include "ui/core/Animation.h"

namespace lumentra::ui {

class View;

// The platform's option bits of the block form with options.
enum ViewAnimationOptions : uint32_t {
    ViewAnimationOptionNone = 0,
    // The animated views take touches while they move; without it they take none until the animation ends.
    ViewAnimationOptionAllowUserInteraction = 1 << 1,
    // A property another animation is moving starts from where it is now; without it, from where that other
    // animation was taking it.
    ViewAnimationOptionBeginFromCurrentState = 1 << 2,
};

class ViewAnimation {
public:
    using Block = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    using DidStop = std::function<void(const std::string& identifier, bool finished)>;

    static constexpr double kDefaultDuration = 0.2;

    // The block form: `animations` runs now, recorded; `completion` runs when the changes have arrived (at
    // once, with true, when the block changed nothing animatable or animations are off).
    static void animate(double duration, const Block& animations, Completion completion = {}, double delay = 0,
        AnimationCurve curve = AnimationCurve::EaseInOut);

    // The block form with a delay and options. The forms above act as with both options set.
    static void animate(
        double duration, double delay, uint32_t options, const Block& animations, Completion completion = {});

    // The begin/commit form.
    static void beginAnimations(std::string identifier = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationDidStop(DidStop handler);
    // Ignored without an open block.
    static void commitAnimations();

    // True between the start and the end of a block: the view setters record.
    static bool isRecording();
    // Called by View's setters before a change while recording.
    enum class Property { Frame, Bounds, Alpha, BackgroundColor, Transform };
    static void willChange(View& view, Property property);
    // Called by View's setters after a change made at once (outside a block, or with actions off). A property
    // put somewhere other than where its running animation takes it stays where it was put: that animation moves
    // it no further, though its block still ends when it would have and reports as it would have. A property put
    // where its animation is going keeps moving there from where it was.
    static void didSet(View& view, Property property);
    // Keeps a view from touches while an animation without user interaction moves it (counted).
    static void blockTouches(View& view, bool block);
};

} // namespace lumentra::ui
