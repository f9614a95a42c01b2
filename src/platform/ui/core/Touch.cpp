/*
 * Converts a touch's stored window points into a view's coordinates, handing them back unchanged
 * when no view is given.
 */
#include "ui/core/Touch.h"

#include "ui/core/View.h"

namespace lumentra::ui {

gfx::Point Touch::locationInView(const View* view) const
{
    return view ? view->convertPointFromView(m_location, nullptr) : m_location;
}

gfx::Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFromView(m_previousLocation, nullptr) : m_previousLocation;
}

} // namespace lumentra::ui
