#pragma once
// Recognizes a swipe: numberOfTouchesRequired fingers that go at least kSwipeMinDistance one of the allowed
// ways (the mean of the fingers' moves) sooner than kSwipeMaxDuration after the first came down, straying less
// than kSwipeMaxDeviation across that way. Recognized at the move that gets there; fails when the time runs
// out, the fingers stray across every allowed way, lift first, one finger too many comes down, or a touch is
// cancelled.
#include <cstdint>

#include "ui/gestures/GestureRecognizer.h"

namespace lumentra::ui {

// The platform's numbers; ways combine with |.
enum class SwipeGestureRecognizerDirection : uint8_t { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };

constexpr SwipeGestureRecognizerDirection operator|(
    SwipeGestureRecognizerDirection a, SwipeGestureRecognizerDirection b)
{
    return SwipeGestureRecognizerDirection(uint8_t(a) | uint8_t(b));
}

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    // Right unless set.
    SwipeGestureRecognizerDirection direction() const { return m_direction; }
    void setDirection(SwipeGestureRecognizerDirection direction) { m_direction = direction; }
    // 1 unless set.
    int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = touches > 0 ? touches : 1; }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    SwipeGestureRecognizerDirection m_direction = SwipeGestureRecognizerDirection::Right;
    int m_touchesRequired = 1;
    int m_fingers = 0;
    // The allowed ways the fingers have not strayed from yet.
    uint8_t m_open = 0;
    double m_start = 0;
};

} // namespace lumentra::ui
