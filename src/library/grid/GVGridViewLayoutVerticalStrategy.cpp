/*
 * Lays items out in rows filled left to right. A rebase fixes the number of items per row from the
 * width between the minimum side insets, then derives the insets and content size. Position, hit
 * and range queries all build on that number, so they go stale if the set-up changes without a new
 * rebase.
 */
#include "library/grid/GVGridViewLayoutVerticalStrategy.h"

#include <algorithm>
#include <cmath>

namespace lumentra::library {

void GVGridViewLayoutVerticalStrategy::rebaseWithItemCount(int count, GridRect bounds)
{
    noteRebase(count, bounds);
    const float s = float(itemSpacing());
    const float available = bounds.width - minEdgeInsets().right - minEdgeInsets().left;
    m_numberOfItemsPerRow = itemsFitting(available, stepX(), s);
    const int rows = ceilDiv(count, m_numberOfItemsPerRow);
    // Fewer items than a full row make the grid only as wide as they are, and centring goes by
    // that width.
    const int columns = std::min(count, m_numberOfItemsPerRow);
    const float w = std::ceil(float(columns) * stepX()) - s;
    const float h = std::ceil(float(rows) * stepY()) - s;
    setEdgeAndContentSizeFromAbsoluteContentSize({ w, h });
}

GridPoint GVGridViewLayoutVerticalStrategy::originForItemAtPosition(int position) const
{
    const int n = m_numberOfItemsPerRow;
    if (n < 1 || position < 0) return {};
    const int column = position % n, row = position / n;
    return { float(column) * stepX() + m_edgeInsets.left, float(row) * stepY() + m_edgeInsets.top };
}

int GVGridViewLayoutVerticalStrategy::itemPositionFromLocation(GridPoint location) const
{
    if (stepX() == 0 || stepY() == 0) return kGridInvalidPosition;
    const float columnAt = (location.x - m_edgeInsets.left) / stepX();
    const float rowAt = (location.y - m_edgeInsets.top) / stepY();
    // Far outside the grid there is no slot; the integer parts would not fit an int.
    if (!(std::abs(columnAt) < 1e9f && std::abs(rowAt) < 1e9f)) return kGridInvalidPosition;
    const long long p = (long long)(int(columnAt)) + (long long)m_numberOfItemsPerRow * int(rowAt);
    if (p < 0 || p >= itemCount()) return kGridInvalidPosition;
    // A point in the spacing, or just before the insets where the cast gives 0, still yields a
    // position; only this test turns it away.
    if (!inSlot(location, originForItemAtPosition(int(p)))) return kGridInvalidPosition;
    return int(p);
}

GridRange GVGridViewLayoutVerticalStrategy::rangeOfPositionsInBoundsFromOffset(GridPoint offset) const
{
    const float step = stepY();
    if (step == 0) return {};
    const float y0 = std::max(offset.y, 0.0f);
    const int firstRow = std::max(int(std::min(y0 / step, 1e9f)) - 1, 0);
    const int lastRow = int(std::min(std::ceil((y0 + gridBounds().height) / step), 1e9f));
    const int n = m_numberOfItemsPerRow;
    const long long location = (long long)firstRow * n;
    const long long length = ((long long)lastRow + 1) * n - location;
    // With both at most 0x3fffffff, location plus length still fits an int; a larger range comes
    // back empty.
    if (location > 0x3fffffff || length > 0x3fffffff || length < 0) return {};
    return { int(location), int(length) };
}

} // namespace lumentra::library
