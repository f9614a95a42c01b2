#pragma once
// What a gesture recognizer asks its delegate. Every call has a default: the recognizer may begin, and it
// recognizes alone.
namespace lumentra::ui {

class GestureRecognizer;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // When the recognizer would begin or recognize; false fails it instead.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    // Whether `recognizer` and `other`, at work on the same touches, may both recognize: when either's delegate
    // answers true, neither fails the other.
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(
        GestureRecognizer& /*recognizer*/, GestureRecognizer& /*other*/)
    {
        return false;
    }
};

} // namespace lumentra::ui
