/*
 * Maps positions to points and back for a grid that scrolls sideways in pages as wide as its
 * bounds. A rebase has to come first, since it sets the per-page counts and edges the other
 * methods read. Subclasses choose the fill order through slotOfIndexInPage and positionOf, which
 * must be inverses of each other: the hit test finds a position with one and checks it with the
 * other.
 */
#include "library/grid/GVGridViewLayoutHorizontalPagedStrategy.h"

#include <algorithm>
#include <cmath>

namespace lumentra::library {

void GVGridViewLayoutHorizontalPagedStrategy::rebaseWithItemCount(int count, GridRect bounds)
{
    GVGridViewLayoutHorizontalStrategy::rebaseWithItemCount(count, bounds);
    const float s = float(itemSpacing());
    // A whole number of points.
    const float available = float(int(bounds.width - minEdgeInsets().right - minEdgeInsets().left));
    m_numberOfItemsPerRow = itemsFitting(available, stepX(), s);
    m_numberOfItemsPerPage = m_numberOfItemsPerRow * m_numberOfItemsPerColumn;
    // Rounded up: 10 items at 4 a page take 3 pages, and the content is 3 full bounds wide
    // although the last page is part empty.
    m_numberOfPages = ceilDiv(count, m_numberOfItemsPerPage);
    // Measured on a full page, whatever the count.
    setEdgesAround({ float(m_numberOfItemsPerRow) * stepX() - s, float(m_numberOfItemsPerColumn) * stepY() - s });
    m_contentSize = { bounds.width * float(m_numberOfPages), bounds.height };
}

GridPoint GVGridViewLayoutHorizontalPagedStrategy::originOf(int column, int row, int page) const
{
    return { float(column) * stepX() + m_edgeInsets.left + float(page) * gridBounds().width,
        float(row) * stepY() + m_edgeInsets.top };
}

GridPoint GVGridViewLayoutHorizontalPagedStrategy::originForItemAtPosition(int position) const
{
    // The second test also keeps the division below from dividing by zero before a page has room
    // for anything.
    if (position < 0 || m_numberOfItemsPerPage < 1) return {};
    const int page = position / m_numberOfItemsPerPage;
    // With 3 columns and 2 rows filled left to right, position 7 is index 1 of page 1: column 1,
    // row 0.
    const Slot slot = slotOfIndexInPage(position % m_numberOfItemsPerPage);
    return originOf(slot.column, slot.row, page);
}

int GVGridViewLayoutHorizontalPagedStrategy::itemPositionFromLocation(GridPoint location) const
{
    const float width = gridBounds().width;
    if (!(width > 0) || stepX() == 0 || stepY() == 0) return kGridInvalidPosition;
    // The smallest page whose right edge lies at or after the point.
    const float estimate = std::ceil(location.x / width) - 1;
    // Written as a negation so that NaN fails too; such values must not reach the cast to int.
    if (!(estimate < 1e9f)) return kGridInvalidPosition;
    // The loops below correct rounding in the estimate. At a width of 320, x = 320 still belongs
    // to page 0 and x = 321 to page 1.
    int page = std::max(0, int(estimate));
    while (page > 0 && float(page) * width >= location.x) --page;
    while (float(page + 1) * width < location.x) ++page;
    const GridPoint start = originOf(0, 0, page);
    const float columnAt = (location.x - start.x) / stepX();
    const float rowAt = (location.y - start.y) / stepY();
    if (!(std::abs(columnAt) < 1e6f && std::abs(rowAt) < 1e6f)) return kGridInvalidPosition;
    const long long p = positionOf(int(columnAt), int(rowAt), page);
    if (p < 0 || p >= itemCount()) return kGridInvalidPosition;
    // Needed because the cast rounds toward zero and a column past the row's end runs into another
    // row: with 3 per row, column 3 of row 0 gives position 3, which lies in row 1. Points in the
    // gaps are turned away here as well.
    if (!inSlot(location, originForItemAtPosition(int(p)))) return kGridInvalidPosition;
    return int(p);
}

GridRange GVGridViewLayoutHorizontalPagedStrategy::rangeOfPositionsInBoundsFromOffset(GridPoint offset) const
{
    const float width = gridBounds().width;
    if (!(width > 0)) return {};
    const float x0 = std::max(offset.x, 0.0f);
    const int page = int(std::min(std::floor(x0 / width), 1e6f));
    const long long perPage = m_numberOfItemsPerPage;
    // The range starts one page before the visible one and spans three. On page 2 with 6 per page
    // and 20 items it runs from 6 up to 20, 14 positions; on page 0 it starts at 0 and covers
    // pages 0 to 2.
    const long long location = std::max(0LL, (page - 1) * perPage);
    const long long end = std::min(location + 3 * perPage, (long long)itemCount());
    // Past the last page nothing is left to load.
    if (end <= location) return { int(std::min(location, (long long)itemCount())), 0 };
    return { int(location), int(end - location) };
}

} // namespace lumentra::library
