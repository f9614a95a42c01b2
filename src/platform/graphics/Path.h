#pragma once
// A path made of rectangles: what layout hands to the framesetter and what highlights fill. Immutable once
// shared (`PathRef`); build one with `addRect` and share it.
#include <memory>
#include <vector>

#include "graphics/Rect.h"

namespace lumentra::gfx {

class Path;
using PathRef = std::shared_ptr<const Path>;

class Path {
public:
    Path() = default;
    // A path of one rectangle (standardized). Never returns null.
    static PathRef createWithRect(const Rect& rect);

    void addRect(const Rect& rect);
    const std::vector<Rect>& rects() const { return m_rects; }
    bool isEmpty() const { return m_rects.empty(); }

    // True when the path is exactly one rectangle; `rect` then receives it.
    bool isRect(Rect* rect = nullptr) const;
    // The union of the rectangles; the null rectangle for an empty path.
    Rect boundingBox() const;

private:
    std::vector<Rect> m_rects;
};

} // namespace lumentra::gfx
