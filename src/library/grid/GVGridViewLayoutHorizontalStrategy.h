#pragma once
// Type 1: columns of items filled top to bottom, scrolling horizontally. As many items per column as fit
// between the minimum top and bottom insets (at least one); the range for an offset covers the visible columns
// and one more on each side.
#include "library/grid/GVGridViewLayoutStrategyBase.h"

namespace lumentra::library {

class GVGridViewLayoutHorizontalStrategy : public GVGridViewLayoutStrategyBase {
public:
    GVGridViewLayoutHorizontalStrategy()
        : GVGridViewLayoutStrategyBase(1)
    {
    }

    bool requiresEnablingPaging() const override { return false; }
    void rebaseWithItemCount(int count, GridRect bounds) override;
    GridPoint originForItemAtPosition(int position) const override;
    int itemPositionFromLocation(GridPoint location) const override;
    GridRange rangeOfPositionsInBoundsFromOffset(GridPoint offset) const override;

    int numberOfItemsPerColumn() const { return m_numberOfItemsPerColumn; }

protected:
    explicit GVGridViewLayoutHorizontalStrategy(int type)
        : GVGridViewLayoutStrategyBase(type)
    {
    }

    int m_numberOfItemsPerColumn = 1;
};

} // namespace lumentra::library
