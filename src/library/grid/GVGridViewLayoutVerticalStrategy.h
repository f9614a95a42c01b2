#pragma once
// Type 0: rows of items, scrolling vertically. As many items per row as fit between the minimum side insets
// (at least one); the range for an offset covers the visible rows and one more above and below.
#include "library/grid/GVGridViewLayoutStrategyBase.h"

namespace lumentra::library {

class GVGridViewLayoutVerticalStrategy : public GVGridViewLayoutStrategyBase {
public:
    GVGridViewLayoutVerticalStrategy()
        : GVGridViewLayoutStrategyBase(0)
    {
    }

    bool requiresEnablingPaging() const override { return false; }
    void rebaseWithItemCount(int count, GridRect bounds) override;
    GridPoint originForItemAtPosition(int position) const override;
    int itemPositionFromLocation(GridPoint location) const override;
    GridRange rangeOfPositionsInBoundsFromOffset(GridPoint offset) const override;

    int numberOfItemsPerRow() const { return m_numberOfItemsPerRow; }

private:
    int m_numberOfItemsPerRow = 1;
};

} // namespace lumentra::library
