#pragma once
// What the grid view asks of a layout strategy. The grid calls setupItemSize… first, then rebaseWithItemCount…
// with the item count and its bounds, then any number of queries. Geometry is single precision; positions are
// ints, kGridInvalidPosition (−1) naming none.
#include "library/grid/GridGeometry.h"

namespace lumentra::library {

class GVGridViewLayoutStrategy {
public:
    virtual ~GVGridViewLayoutStrategy() = default;

    // 0 vertical, 1 horizontal, 2 paged left to right, 3 paged top to bottom.
    virtual int type() const = 0;
    // Whether the grid pages when it uses this strategy.
    virtual bool requiresEnablingPaging() const = 0;

    virtual void setupItemSize(GridSize itemSize, int itemSpacing, GridInsets minEdgeInsets, bool centeredGrid) = 0;
    virtual void rebaseWithItemCount(int count, GridRect bounds) = 0;

    virtual GridSize contentSize() const = 0;
    // The top-left corner of the position's slot.
    virtual GridPoint originForItemAtPosition(int position) const = 0;
    // The item whose slot holds `location`, or −1 (spacing, insets, empty slots, past the last item).
    virtual int itemPositionFromLocation(GridPoint location) const = 0;
    // The positions whose cells should exist at this content offset; it may reach past the item count.
    virtual GridRange rangeOfPositionsInBoundsFromOffset(GridPoint offset) const = 0;
};

} // namespace lumentra::library
