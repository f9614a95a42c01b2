/*
 * Maps between an index and its slot on pages filled one column at a time; within a page the two
 * mappings undo each other.
 */
#pragma once
// Type 3: pages filled column by column, top to bottom.
#include "library/grid/GVGridViewLayoutHorizontalPagedStrategy.h"

namespace lumentra::library {

class GVGridViewLayoutHorizontalPagedTTBStrategy : public GVGridViewLayoutHorizontalPagedStrategy {
public:
    GVGridViewLayoutHorizontalPagedTTBStrategy()
        : GVGridViewLayoutHorizontalPagedStrategy(3)
    {
    }

protected:
    Slot slotOfIndexInPage(int q) const override
    {
        return { q / m_numberOfItemsPerColumn, q % m_numberOfItemsPerColumn };
    }
    long long positionOf(int column, int row, int page) const override
    {
        // With 3 items per column and 12 per page, column 1, row 2 of page 1 is 2 + 3 + 12 = 17.
        return (long long)row + (long long)column * m_numberOfItemsPerColumn + (long long)page * m_numberOfItemsPerPage;
    }
};

} // namespace lumentra::library
