#pragma once
// What the grid tells its sorting delegate while a cell is dragged: each move (push style) or exchange (swap
// style), which the delegate makes in its own data, and the drag's start and end.
namespace lumentra::library {

class GVGridView;
class GVGridViewCell;

class GVGridViewSortingDelegate {
public:
    virtual ~GVGridViewSortingDelegate() = default;
    // Push style: the item at `from` now stands at `to`; the items between shift by one.
    virtual void moveItemAtIndex(GVGridView& grid, int from, int to) = 0;
    // Swap style: the two items trade places.
    virtual void exchangeItemAtIndex(GVGridView& grid, int a, int b) = 0;
    virtual void didStartMovingCell(GVGridView& /*grid*/, GVGridViewCell& /*cell*/) { }
    // The cell has settled in its slot.
    virtual void didEndMovingCell(GVGridView& /*grid*/, GVGridViewCell& /*cell*/) { }
    // Whether the lifted cell shakes; yes unless answered.
    virtual bool shouldAllowShakingBehaviorWhenMovingCell(GVGridView& /*grid*/, GVGridViewCell& /*cell*/, int /*index*/)
    {
        return true;
    }
};

} // namespace lumentra::library
