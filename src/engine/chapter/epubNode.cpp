/*
 * Finds neighbours in the tree through the virtual child list.
 */
#include "engine/chapter/epubNode.h"

namespace lumentra {

epubNode* epubNode::firstChild() const
{
    const Children& list = children();
    return list.empty() ? nullptr : list.front().get();
}

epubNode* epubNode::rightBrotherTo(const epubNode* child) const
{
    const Children& list = children();
    // Adding to `i` avoids `size() - 1`, which would wrap round on an empty list.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].get() == child) return list[i + 1].get();
    return nullptr;
}

} // namespace lumentra
