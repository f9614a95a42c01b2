#pragma once
// What every layout strategy keeps: the set-up values, the last rebase's count and bounds, and the insets and
// content size it derived. The vertical and horizontal strategies share how the insets and content size follow
// from the grid's own size (setEdgeAndContentSizeFromAbsoluteContentSize).
#include "library/grid/GVGridViewLayoutStrategy.h"

namespace lumentra::library {

class GVGridViewLayoutStrategyBase : public GVGridViewLayoutStrategy {
public:
    int type() const override { return m_type; }
    void setupItemSize(GridSize itemSize, int itemSpacing, GridInsets minEdgeInsets, bool centeredGrid) override;
    GridSize contentSize() const override { return m_contentSize; }

    GridSize itemSize() const { return m_itemSize; }
    int itemSpacing() const { return m_itemSpacing; }
    GridInsets minEdgeInsets() const { return m_minEdgeInsets; }
    bool centeredGrid() const { return m_centeredGrid; }
    int itemCount() const { return m_itemCount; }
    // The insets in use.
    GridInsets edgeInsets() const { return m_edgeInsets; }
    GridRect gridBounds() const { return m_gridBounds; }

protected:
    explicit GVGridViewLayoutStrategyBase(int type)
        : m_type(type)
    {
    }

    // Stores the count and bounds of a rebase.
    void noteRebase(int count, GridRect bounds);
    // With centring: insets of half the spare room (whole points), at least the minimum insets; without: the
    // minimum insets. The content size is the grid's size with the insets.
    void setEdgeAndContentSizeFromAbsoluteContentSize(GridSize size);
    // Insets of half the spare room around `used` (whole points), at least the minimum insets, when centring.
    void setEdgesAround(GridSize used);

    // W + s and H + s: a slot with its spacing.
    float stepX() const { return m_itemSize.width + float(m_itemSpacing); }
    float stepY() const { return m_itemSize.height + float(m_itemSpacing); }
    // The items of `step` (with spacing `spacing` between them) that fit in `available`, at least 1.
    static int itemsFitting(float available, float step, float spacing);
    // Ceiling of count / per, 0 for per < 1.
    static int ceilDiv(int count, int per);
    // Whether `point` lies in the slot at `origin`.
    bool inSlot(GridPoint point, GridPoint origin) const;

    GridInsets m_edgeInsets;
    GridSize m_contentSize;

private:
    int m_type;
    GridSize m_itemSize;
    int m_itemSpacing = 0;
    GridInsets m_minEdgeInsets;
    bool m_centeredGrid = false;
    int m_itemCount = 0;
    GridRect m_gridBounds;
};

} // namespace lumentra::library
