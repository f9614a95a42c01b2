/*
 * Scales the first touch's x to pixels to match the caps, and fails before the base recognizer
 * sees the touch; a touch exactly on a cap's limit still passes.
 */
#include "renderer/surface/epubBookSwipeRecognizer.h"

#include "engine/book/ScreenScale.h"
#include "ui/core/Touch.h"
#include "ui/core/View.h"

namespace lumentra {

void epubBookSwipeRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    if (view() && !touches.empty()) {
        const double s = screenScale();
        const double x = touches.front()->locationInView(view()).x * s;
        if (x < m_leftCap || x > view()->frame().width() * s - m_rightCap) return fail();
    }
    SwipeGestureRecognizer::touchesBegan(touches, event);
}

} // namespace lumentra
