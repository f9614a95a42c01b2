#pragma once
// What the springboard grid asks of the list it shows. Indexes are places in that list, from 0.
#include <memory>

namespace lumentra {

class epubSpringboardElement;
class epubSpringboardView;

class epubSpringboardViewDataSource {
public:
    virtual ~epubSpringboardViewDataSource() = default;

    // The tile for `index`, taken from the grid's reuse list of its kind or made; null loads nothing there.
    virtual std::shared_ptr<epubSpringboardElement> springboardViewElementForIndexPath(
        epubSpringboardView& view, int index)
        = 0;
    virtual unsigned numberOfElementsInSpringboardView(epubSpringboardView& view) = 0;
    // The user confirmed (or needed not confirm) the deletion of the item at `index`; `editingStyle` is its tile's.
    virtual void springboardViewCommitEditingStyle(epubSpringboardView& view, int editingStyle, int index) = 0;
    // Whether the grid asks springboardViewCanMoveElementAtIndexPath; without it no tile is dragged.
    virtual bool implementsCanMoveElement() const { return false; }
    virtual bool springboardViewCanMoveElementAtIndexPath(epubSpringboardView&, int) { return false; }
    // A drag ended: the item at `from` now stands at `to` (equal when the tile came back to its place).
    virtual void springboardViewMoveElementAtIndexPath(epubSpringboardView& view, int from, int to) = 0;
};

} // namespace lumentra
