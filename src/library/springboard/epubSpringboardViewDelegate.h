#pragma once
// What the springboard grid tells and asks the screen that shows it. Indexes are places in the shown list.
#include <string>

namespace lumentra {

class epubSpringboardView;

class epubSpringboardViewDelegate {
public:
    virtual ~epubSpringboardViewDelegate() = default;

    // Whether the grid asks each loaded tile's editing style (otherwise tiles keep theirs, 0 when made).
    virtual bool implementsEditingStyle() const { return false; }
    // 0 none, 1 delete.
    virtual int springboardViewEditingStyleForElementAtIndexPath(epubSpringboardView&, int) { return 0; }
    // Whether a tap on a delete mark is confirmed in an alert with this title and message first.
    virtual bool implementsDeleteConfirmation() const { return false; }
    virtual std::string springboardViewTitleForDeleteConfirmationMessageForElementAtIndexPath(epubSpringboardView&, int)
    {
        return {};
    }
    virtual std::string springboardViewMessageForDeleteonfirmationMessageForElementAtIndexPath(
        epubSpringboardView&, int)
    {
        return {};
    }
    // A selecting tap on the tile at `index`.
    virtual void springboardViewDidSelectElementAtIndexPath(epubSpringboardView& view, int index) = 0;
};

} // namespace lumentra
