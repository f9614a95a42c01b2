/*
 * Keeps a hit's rectangle paths and character ranges in two parallel vectors, where one index
 * names one entry, and merges the paths that overlap a queried range.
 */
#include "renderer/selection/EMEAGLTextSelection.h"

namespace lumentra {

EMEAGLTextSelection::EMEAGLTextSelection(const gfx::Color& color)
    : m_color(color)
{
    m_paths.reserve(m_pathsMaxCount);
    m_ranges.reserve(m_pathsMaxCount);
}

void EMEAGLTextSelection::addRectPath(const CGRectPath& path, txt::Range range)
{
    if (m_paths.size() == m_pathsMaxCount) {
        m_pathsMaxCount *= 2;
        m_paths.reserve(m_pathsMaxCount);
        m_ranges.reserve(m_pathsMaxCount);
    }
    m_paths.push_back(rectPathCopy(path));
    m_ranges.push_back(range);
}

CGRectPathRef EMEAGLTextSelection::createRectInsideRange(txt::Range range) const
{
    CGRectPathRef result;
    for (size_t i = 0; i < m_paths.size(); ++i) {
        const txt::Range entry = m_ranges[i];
        // An entry {10, 5} matches a query {12, 20} because it contains 12, and a query {5, 8}
        // because that contains 10.
        if (!range.contains(entry.location) && !entry.contains(range.location)) continue;
        // The first match is copied, so the caller does not receive the stored path itself.
        result = result ? rectPathMerge(*result, *m_paths[i]) : rectPathCopy(*m_paths[i]);
    }
    return result;
}

} // namespace lumentra
