/*
 * Gives a touch's current and previous locations in a view's coordinates, or as stored when the
 * view is null.
 */
#include "ui/Touch.h"

#include "ui/View.h"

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
