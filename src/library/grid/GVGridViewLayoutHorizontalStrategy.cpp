/*
 * Lays items out in columns filled top to bottom. A rebase settles how many items a column holds
 * and, from that, the insets and content size. The queries work from that count, the insets and
 * the step, so they need a set-up and a rebase first.
 */
#include "library/grid/GVGridViewLayoutHorizontalStrategy.h"

#include <algorithm>
#include <cmath>

namespace lumentra::library {

void GVGridViewLayoutHorizontalStrategy::rebaseWithItemCount(int count, GridRect bounds)
{
    noteRebase(count, bounds);
    const float s = float(itemSpacing());
    const float available = bounds.height - minEdgeInsets().top - minEdgeInsets().bottom;
    m_numberOfItemsPerColumn = itemsFitting(available, stepY(), s);
    const int columns = ceilDiv(count, m_numberOfItemsPerColumn);
    const int rows = std::min(count, m_numberOfItemsPerColumn);
    // Each column brings its spacing, so the last one's is taken off: 3 columns at step 110,
    // spacing 10, give 320.
    const float w = std::ceil(float(columns) * stepX()) - s;
    const float h = std::ceil(float(rows) * stepY()) - s;
    setEdgeAndContentSizeFromAbsoluteContentSize({ w, h });
}

GridPoint GVGridViewLayoutHorizontalStrategy::originForItemAtPosition(int position) const
{
    const int n = m_numberOfItemsPerColumn;
    if (n < 1 || position < 0) return {};
    const int column = position / n, row = position % n;
    return { float(column) * stepX() + m_edgeInsets.left, float(row) * stepY() + m_edgeInsets.top };
}

int GVGridViewLayoutHorizontalStrategy::itemPositionFromLocation(GridPoint location) const
{
    if (stepX() == 0 || stepY() == 0) return kGridInvalidPosition;
    const float columnAt = (location.x - m_edgeInsets.left) / stepX();
    const float rowAt = (location.y - m_edgeInsets.top) / stepY();
    if (!(std::abs(columnAt) < 1e9f && std::abs(rowAt) < 1e9f)) return kGridInvalidPosition;
    // The casts cut towards zero, and a row past the column's end runs into the next column; the
    // slot test below rejects both.
    const long long p = (long long)(int(rowAt)) + (long long)m_numberOfItemsPerColumn * int(columnAt);
    if (p < 0 || p >= itemCount()) return kGridInvalidPosition;
    if (!inSlot(location, originForItemAtPosition(int(p)))) return kGridInvalidPosition;
    return int(p);
}

GridRange GVGridViewLayoutHorizontalStrategy::rangeOfPositionsInBoundsFromOffset(GridPoint offset) const
{
    const float step = stepX();
    if (step == 0) return {};
    const float x0 = std::max(offset.x, 0.0f);
    // Step 100, offset 250, width 300 give columns 1 to 6; with 3 per column, location 3 and
    // length 18.
    const int firstColumn = std::max(int(std::min(x0 / step, 1e9f)) - 1, 0);
    const int lastColumn = int(std::min(std::ceil((x0 + gridBounds().width) / step), 1e9f));
    const int n = m_numberOfItemsPerColumn;
    const long long location = (long long)firstColumn * n;
    const long long length = ((long long)lastColumn + 1) * n - location;
    if (location > 0x3fffffff || length > 0x3fffffff || length < 0) return {};
    return { int(location), int(length) };
}

} // namespace lumentra::library
