#include "library/grid/GVGridViewLayoutStrategyBase.h"

#include <algorithm>
#include <cmath>

namespace lumentra::library {

void GVGridViewLayoutStrategyBase::setupItemSize(
    GridSize itemSize, int itemSpacing, GridInsets minEdgeInsets, bool centeredGrid)
{
    m_itemSize = itemSize;
    m_itemSpacing = itemSpacing;
    m_minEdgeInsets = minEdgeInsets;
    m_centeredGrid = centeredGrid;
}

void GVGridViewLayoutStrategyBase::noteRebase(int count, GridRect bounds)
{
    m_itemCount = count;
    m_gridBounds = bounds;
}

void GVGridViewLayoutStrategyBase::setEdgesAround(GridSize used)
{
    if (!m_centeredGrid) {
        m_edgeInsets = m_minEdgeInsets;
        return;
    }
    const int ex = int(std::floor((m_gridBounds.width - used.width) * 0.5f));
    const int ey = int(std::floor((m_gridBounds.height - used.height) * 0.5f));
    // Whole points: a fraction of a minimum inset is cut off.
    auto side = [](int half, float minimum) { return float(int(std::max(float(half), minimum))); };
    m_edgeInsets = { side(ey, m_minEdgeInsets.top), side(ex, m_minEdgeInsets.left), side(ey, m_minEdgeInsets.bottom),
        side(ex, m_minEdgeInsets.right) };
}

void GVGridViewLayoutStrategyBase::setEdgeAndContentSizeFromAbsoluteContentSize(GridSize size)
{
    setEdgesAround(size);
    m_contentSize
        = { size.width + m_edgeInsets.left + m_edgeInsets.right, size.height + m_edgeInsets.top + m_edgeInsets.bottom };
}

int GVGridViewLayoutStrategyBase::itemsFitting(float available, float step, float spacing)
{
    // No room is taken by a slot of no size: one item, as for a grid narrower than an item.
    if (!(step > 0)) return 1;
    int n = 1;
    // Starts near the answer; the test below is monotonic in n, so stepping from there gives the count the
    // one-by-one growth gives.
    const float estimate = (available + spacing) / step;
    if (estimate > 3) {
        n = int(std::min(estimate, 1e9f)) - 1;
        while (n > 1 && !(available >= float(n) * step - spacing)) --n;
    }
    while (available >= float(n + 1) * step - spacing) ++n;
    return n;
}

int GVGridViewLayoutStrategyBase::ceilDiv(int count, int per)
{
    if (per < 1 || count <= 0) return 0;
    return count / per + (count % per ? 1 : 0);
}

bool GVGridViewLayoutStrategyBase::inSlot(GridPoint point, GridPoint origin) const
{
    return point.x >= origin.x && point.x < origin.x + m_itemSize.width && point.y >= origin.y
        && point.y < origin.y + m_itemSize.height;
}

} // namespace lumentra::library
