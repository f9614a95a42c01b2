#pragma once
// The highlight of a search hit on one side of a sheet: a colour and a list of (rectangles, character range)
// entries, one per text frame the hit touches. It starts with room for 4 entries and doubles its room when full.
#include <cstddef>
#include <vector>

#include "graphics/Color.h"
#include "renderer/textgeometry/CGRectPath.h"
#include "text/Range.h"

namespace lumentra {

class EMEAGLTextSelection {
public:
    explicit EMEAGLTextSelection(const gfx::Color& color);

    const gfx::Color& color() const { return m_color; }
    void setColor(const gfx::Color& color) { m_color = color; }

    // Appends a copy of `path` with the characters it covers.
    void addRectPath(const CGRectPath& path, txt::Range range);
    size_t pathsCount() const { return m_paths.size(); }
    size_t pathsMaxCount() const { return m_pathsMaxCount; }
    const CGRectPathRef& path(size_t index) const { return m_paths[index]; }
    txt::Range range(size_t index) const { return m_ranges[index]; }

    // The rectangles of every entry whose range overlaps `range` (an entry starting inside it, or `range`
    // starting inside the entry), merged in order; null when none does.
    CGRectPathRef createRectInsideRange(txt::Range range) const;

private:
    gfx::Color m_color;
    std::vector<CGRectPathRef> m_paths;
    std::vector<txt::Range> m_ranges;
    size_t m_pathsMaxCount = 4;
};

} // namespace lumentra
