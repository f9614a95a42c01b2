#pragma once
// The reading surface's single tap: a tap recognizer that fails at once for a touch coming down in the bands the
// surface keeps for its HUD while the HUD is shown: within `topCap` of the top or `bottomCap` of the bottom of
// the view (pixels), where the slider and the buttons take their own touches.
#include "ui/gestures/TapGestureRecognizer.h"

namespace lumentra {

class EMEAGLBookView;

class epubBookTapRecognizer : public ui::TapGestureRecognizer {
public:
    using TapGestureRecognizer::TapGestureRecognizer;

    // The surface whose HUD decides; not owned.
    EMEAGLBookView* bookView() const { return m_bookView; }
    void setBookView(EMEAGLBookView* view) { m_bookView = view; }
    double topCap() const { return m_topCap; }
    void setTopCap(double cap) { m_topCap = cap; }
    double bottomCap() const { return m_bottomCap; }
    void setBottomCap(double cap) { m_bottomCap = cap; }

protected:
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    EMEAGLBookView* m_bookView = nullptr;
    double m_topCap = 0;
    double m_bottomCap = 0;
};

} // namespace lumentra
