#pragma once
// Horizontal scrolling in pages of one bounds width each: every page holds the same rows and columns of items,
// centred on the page as a full page would be. How positions fill a page is the subclasses' (left to right,
// top to bottom). The range for an offset covers the previous, the current and the next page.
#include "library/grid/GVGridViewLayoutHorizontalStrategy.h"

namespace lumentra::library {

class GVGridViewLayoutHorizontalPagedStrategy : public GVGridViewLayoutHorizontalStrategy {
public:
    bool requiresEnablingPaging() const override { return true; }
    void rebaseWithItemCount(int count, GridRect bounds) override;
    GridPoint originForItemAtPosition(int position) const override;
    int itemPositionFromLocation(GridPoint location) const override;
    GridRange rangeOfPositionsInBoundsFromOffset(GridPoint offset) const override;

    int numberOfItemsPerRow() const { return m_numberOfItemsPerRow; }
    int numberOfItemsPerPage() const { return m_numberOfItemsPerPage; }
    int numberOfPages() const { return m_numberOfPages; }

protected:
    using GVGridViewLayoutHorizontalStrategy::GVGridViewLayoutHorizontalStrategy;

    struct Slot {
        int column;
        int row;
    };
    // Where the page's q-th item (0 … items per page − 1) stands, and which position stands at a slot of a page.
    virtual Slot slotOfIndexInPage(int q) const = 0;
    virtual long long positionOf(int column, int row, int page) const = 0;

    GridPoint originOf(int column, int row, int page) const;

    int m_numberOfItemsPerRow = 1;
    int m_numberOfItemsPerPage = 1;
    int m_numberOfPages = 0;
};

} // namespace lumentra::library
