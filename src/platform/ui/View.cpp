/*
 * Keeps a view's geometry and its place in the tree. A superview shares ownership of its subviews,
 * listed back to front, while each subview points back with a plain pointer; both sides are
 * changed together. The size is stored once, in the bounds, so frame and bounds cannot disagree on
 * it.
 */
#include "ui/View.h"

#include <algorithm>

#include "foundation/Assert.h"
#include "foundation/Exception.h"

namespace lumentra::ui {

View::View(const gfx::Rect& frame)
    : m_frameOrigin(frame.origin)
    , m_bounds(gfx::Point(), frame.size)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
}

View::~View()
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    // Subviews held elsewhere can outlive this view, so their back pointers are cleared.
    for (const auto& subview : m_subviews) subview->m_superview = nullptr;
}

void View::setFrame(const gfx::Rect& frame)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    m_frameOrigin = frame.origin;
    // The bounds' origin is kept, so a scrolled view stays scrolled.
    m_bounds.size = frame.size;
}

void View::setBounds(const gfx::Rect& bounds)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    // Keeps the centre fixed: going from 100 to 60 wide at x 10 moves the origin to 30.
    m_frameOrigin.x += (m_bounds.size.width - bounds.size.width) / 2;
    m_frameOrigin.y += (m_bounds.size.height - bounds.size.height) / 2;
    m_bounds = bounds;
}

bool View::isDescendantOfView(const View* view) const
{
    for (const View* ancestor = this; ancestor; ancestor = ancestor->m_superview) {
        if (ancestor == view) return true;
    }
    return false;
}

void View::addSubview(std::shared_ptr<View> view)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    if (!view) return;
    // Refuses the view itself and its ancestors, which would close a loop.
    if (isDescendantOfView(view.get()))
        throw fnd::Exception(fnd::NSInvalidArgumentException, "Can't add self as subview");
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        // Already a subview: it moves to the front and the others keep their order.
        std::rotate(it, it + 1, m_subviews.end());
        return;
    }
    view->removeFromSuperview();
    view->m_superview = this;
    m_subviews.push_back(std::move(view));
}

void View::removeFromSuperview()
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    if (!m_superview) return;
    auto& siblings = m_superview->m_subviews;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
    // Held until the end: the superview's reference may be the last one.
    std::shared_ptr<View> self = std::move(*it);
    siblings.erase(it);
    m_superview = nullptr;
}

} // namespace lumentra::ui
