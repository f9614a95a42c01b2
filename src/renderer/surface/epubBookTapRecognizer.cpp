/*
 * Without a book view, or with its HUD hidden, touches go straight to the base recognizer;
 * otherwise the first touch's y is scaled to pixels and checked against both bands.
 */
#include "renderer/surface/epubBookTapRecognizer.h"

#include "engine/book/ScreenScale.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/core/Touch.h"

namespace lumentra {

void epubBookTapRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    if (m_bookView && !m_bookView->hudHidden() && view() && !touches.empty()) {
        const double s = screenScale();
        const double y = touches.front()->locationInView(view()).y * s;
        if (y > view()->frame().height() * s - m_bottomCap || y < m_topCap) return fail();
    }
    TapGestureRecognizer::touchesBegan(touches, event);
}

} // namespace lumentra
