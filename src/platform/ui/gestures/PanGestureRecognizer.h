#pragma once
// Recognizes a drag: between minimumNumberOfTouches and maximumNumberOfTouches fingers that move, together,
// kPanHysteresis points from where they came down. It begins there, changes with every move after and ends
// when the last finger lifts (cancelled when the system takes the touches). The translation is how far the
// fingers' centroid has moved since the gesture began (or since setTranslation), fingers coming and going
// not counting as a move. The velocity is that of the centroid over the last tenth of a second of moves.
#include <deque>

#include "ui/gestures/GestureRecognizer.h"

namespace lumentra::ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kPanHysteresis = 10;

    using GestureRecognizer::GestureRecognizer;

    // 1 unless set.
    int minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(int touches) { m_minimumTouches = touches > 0 ? touches : 1; }
    // 2 (every finger the toolkit knows) unless set.
    int maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(int touches) { m_maximumTouches = touches > 0 ? touches : 1; }

    // In `view`'s coordinates (null: the window's); (0, 0) before the gesture.
    gfx::Point translationInView(const View* view) const;
    void setTranslation(gfx::Point translation, const View* view);
    // Points a second, in `view`'s coordinates; (0, 0) when the fingers rested for a tenth of a second.
    gfx::Point velocityInView(const View* view) const;

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    bool panning() const;
    // The centroid of the fingers down, in window points.
    gfx::Point centroid() const;
    void fingersChanged();
    void sample(gfx::Point location);

    struct Sample {
        double time;
        gfx::Point translation;
    };

    int m_minimumTouches = 1;
    int m_maximumTouches = 2;
    int m_fingers = 0;
    gfx::Point m_start;
    gfx::Point m_last;
    gfx::Point m_translation;
    // Where the gesture has gone since it began, over the last moves; translation changes by setTranslation
    // do not count.
    gfx::Point m_travel;
    std::deque<Sample> m_samples;
};

} // namespace lumentra::ui
