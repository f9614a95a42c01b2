#pragma once
// What the grid tells its action delegate: taps, deletions and edit changes. Only didTapOnItemAtIndex must be
// answered; the grid has an edit mode only when the delegate takes deletions (implementsProcessDeleteAction).
namespace lumentra::library {

class GVGridView;

class GVGridViewActionDelegate {
public:
    virtual ~GVGridViewActionDelegate() = default;
    // A tap on an item outside edit mode.
    virtual void didTapOnItemAtIndex(GVGridView& grid, int index) = 0;
    // A tap that hit no item.
    virtual void didTapOnEmptySpace(GVGridView& /*grid*/) { }
    // Whether processDeleteActionForItemAtIndex is answered: no by default.
    virtual bool implementsProcessDeleteAction() const { return false; }
    // The delete button of a deletable item was pressed; the grid removes nothing itself.
    virtual void processDeleteActionForItemAtIndex(GVGridView& /*grid*/, int /*index*/) { }
    // After every setEditing, with the value asked for.
    virtual void changedEdit(GVGridView& /*grid*/, bool /*editing*/) { }
};

} // namespace lumentra::library
