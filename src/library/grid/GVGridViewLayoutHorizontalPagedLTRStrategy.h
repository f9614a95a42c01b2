#pragma once
// Type 2, the grid's default: pages filled row by row, left to right.
#include "library/grid/GVGridViewLayoutHorizontalPagedStrategy.h"

namespace lumentra::library {

class GVGridViewLayoutHorizontalPagedLTRStrategy : public GVGridViewLayoutHorizontalPagedStrategy {
public:
    GVGridViewLayoutHorizontalPagedLTRStrategy()
        : GVGridViewLayoutHorizontalPagedStrategy(2)
    {
    }

protected:
    Slot slotOfIndexInPage(int q) const override { return { q % m_numberOfItemsPerRow, q / m_numberOfItemsPerRow }; }
    long long positionOf(int column, int row, int page) const override
    {
        return (long long)column + (long long)row * m_numberOfItemsPerRow + (long long)page * m_numberOfItemsPerPage;
    }
};

} // namespace lumentra::library
