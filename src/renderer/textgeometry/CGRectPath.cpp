/*
 * Creates, copies, merges and extends rectangle lists, keeping the room in `m_capacity` apart from
 * the vector's own capacity, so that growth follows this code's doubling and not the library's.
 */
#include "renderer/textgeometry/CGRectPath.h"

namespace lumentra {

namespace {
constexpr uint32_t kInitialCapacity = 8;
}

CGRectPathRef rectPathCreate()
{
    auto path = std::make_shared<CGRectPath>();
    path->m_capacity = kInitialCapacity;
    path->m_rects.reserve(kInitialCapacity);
    return path;
}

CGRectPathRef rectPathCopy(const CGRectPath& path)
{
    auto copy = std::make_shared<CGRectPath>();
    copy->m_capacity = path.m_capacity;
    copy->m_rects.reserve(path.m_capacity);
    copy->m_rects = path.m_rects;
    return copy;
}

CGRectPathRef rectPathMerge(const CGRectPath& a, const CGRectPath& b)
{
    // Ordering looks at both first rectangles, so an empty side can only be left out.
    if (b.empty()) return rectPathCopy(a);
    if (a.empty()) return rectPathCopy(b);
    // The comparison is strict, so level lists put `b` first. Only the front rectangles are
    // compared; the rectangles inside each list keep their order.
    const bool aFirst = a.m_rects.front().y() > b.m_rects.front().y();
    const CGRectPath& first = aFirst ? a : b;
    const CGRectPath& second = aFirst ? b : a;
    auto merged = std::make_shared<CGRectPath>();
    merged->m_capacity = first.count() + second.count();
    merged->m_rects.reserve(merged->m_capacity);
    merged->m_rects = first.m_rects;
    merged->m_rects.insert(merged->m_rects.end(), second.m_rects.begin(), second.m_rects.end());
    return merged;
}

void rectPathAddRect(CGRectPath& path, double x, double y, double width, double height)
{
    if (path.count() >= path.m_capacity) {
        // A merge of 3 and 2 rectangles has room for 5, so the next append raises it to 10. Zero
        // room cannot be doubled and starts at 8.
        path.m_capacity = path.m_capacity ? path.m_capacity * 2 : kInitialCapacity;
        path.m_rects.reserve(path.m_capacity);
    }
    path.m_rects.push_back(gfx::Rect(x, y, width, height));
}

} // namespace lumentra
