/*
 * Keeps a page count and a current page, draws a row of dots and turns a finished tap into a step
 * of one page. The current page is clamped against the count, so the count has to be set first.
 */
#include "ui/controls/PageControl.h"

#include <algorithm>
#include <cmath>

#include "graphics/BitmapContextAccess.h"
#include "ui/core/Touch.h"

namespace lumentra::ui {

PageControl::PageControl(const gfx::Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

void PageControl::setNumberOfPages(int pages)
{
    pages = std::max(0, pages);
    if (pages == m_numberOfPages) return;
    m_numberOfPages = pages;
    // Going from 5 pages to 2 moves current page 4 to 1. The inner max keeps the upper bound at 0
    // when there are no pages, as clamp needs.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(0, pages - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(0, m_numberOfPages - 1));
    if (page == m_currentPage) return;
    m_currentPage = page;
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    setNeedsDisplay();
}

gfx::Rect PageControl::dotRect(int page) const
{
    const gfx::Rect b = bounds();
    // Three pages take 3 * 6 + 2 * 10 = 38 points; in bounds 100 wide from 0 the dots start at 31,
    // 47 and 63. Only the row's start is rounded, so the spacing stays exact.
    const double rowWidth = m_numberOfPages * kDotSize + std::max(0, m_numberOfPages - 1) * kDotSpacing;
    const double x = std::round(b.x() + (b.width() - rowWidth) / 2) + page * (kDotSize + kDotSpacing);
    const double y = std::round(b.y() + (b.height() - kDotSize) / 2);
    return { x, y, kDotSize, kDotSize };
}

void PageControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    Control::touchesEnded(touches, event);
    if (touches.empty() || !isEnabled()) return;
    const gfx::Point at = (*touches.begin())->locationInView(this);
    if (!pointInside(at, &event)) return;
    const int page = at.x < bounds().midX() ? m_currentPage - 1 : m_currentPage + 1;
    // Tested before setting: setCurrentPage would clamp the page, and a tap past either end would
    // then send an event for no change.
    if (page < 0 || page >= m_numberOfPages) return;
    setCurrentPage(page);
    sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    if (m_numberOfPages == 0 || (m_hidesForSinglePage && m_numberOfPages == 1)) return;
    for (int page = 0; page < m_numberOfPages; ++page) {
        const gfx::Rect dot = dotRect(page);
        cairo_t* cr = gfx::BitmapContextAccess::cairo(context);
        cairo_new_path(cr);
        cairo_arc(cr, dot.midX(), dot.midY(), dot.width() / 2, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, page == m_currentPage ? 1 : 0.3);
        cairo_fill(cr);
    }
}

} // namespace lumentra::ui
