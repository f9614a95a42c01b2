#pragma once
// The reading surface's swipes: a swipe recognizer that fails at once for a touch coming down within `leftCap`
// of the view's left edge or `rightCap` of its right edge (pixels), leaving those edge zones to page drags.
#include "ui/gestures/SwipeGestureRecognizer.h"

namespace lumentra {

class epubBookSwipeRecognizer : public ui::SwipeGestureRecognizer {
public:
    using SwipeGestureRecognizer::SwipeGestureRecognizer;

    double leftCap() const { return m_leftCap; }
    void setLeftCap(double cap) { m_leftCap = cap; }
    double rightCap() const { return m_rightCap; }
    void setRightCap(double cap) { m_rightCap = cap; }

protected:
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    double m_leftCap = 0;
    double m_rightCap = 0;
};

} // namespace lumentra
