/*
 * Gives every text node the same empty child list.
 */
#include "engine/chapter/epubTextNode.h"

namespace lumentra {

const epubNode::Children& epubTextNode::children() const
{
    // Static, because the caller receives a reference.
    static const Children none;
    return none;
}

} // namespace lumentra
