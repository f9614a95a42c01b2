#pragma once
// A growable list of rectangles: one per line of a selection, a note highlight or a search hit, in the text
// coordinates of a page (y up). It starts with room for 8 and doubles its room whenever it is full.
//
// `CGRectPathRef` is a reference-counted handle: a list belongs to whoever holds it and goes with the last
// holder, so there is nothing to free by hand.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Rect.h"

namespace lumentra {

class CGRectPath {
public:
    uint32_t count() const { return uint32_t(m_rects.size()); }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_rects.empty(); }
    const std::vector<gfx::Rect>& rects() const { return m_rects; }
    const gfx::Rect& operator[](size_t index) const { return m_rects[index]; }

private:
    friend std::shared_ptr<CGRectPath> rectPathCreate();
    friend std::shared_ptr<CGRectPath> rectPathCopy(const CGRectPath& path);
    friend std::shared_ptr<CGRectPath> rectPathMerge(const CGRectPath& a, const CGRectPath& b);
    friend void rectPathAddRect(CGRectPath& path, double x, double y, double width, double height);

    uint32_t m_capacity = 0;
    std::vector<gfx::Rect> m_rects;
};

using CGRectPathRef = std::shared_ptr<CGRectPath>;

// A new empty list with room for 8 rectangles. Never returns null.
CGRectPathRef rectPathCreate();
// A new list with the same room and rectangles. Never returns null.
CGRectPathRef rectPathCopy(const CGRectPath& path);
// A new list holding both, its room their sum: the list whose first rectangle lies higher (greater y) first,
// `b` first when they lie level. When one list is empty the result is a copy of the other (of `a` when both
// are). Neither input changes. Never returns null.
CGRectPathRef rectPathMerge(const CGRectPath& a, const CGRectPath& b);
// Appends one rectangle, doubling the room when the list is full.
void rectPathAddRect(CGRectPath& path, double x, double y, double width, double height);

} // namespace lumentra
