#pragma once
// Clipping a rectangle by a line, for the sprites that a folded sheet carries: the part of a button or title on one
// side of the fold, as triangles with texture fractions of the rectangle. Coordinates here have y pointing up (the
// mesh's); "left" of the line is the side of smaller x.
#include <array>

#include "renderer/turn/FoldGeometry.h"

namespace lumentra {

struct FoldRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

enum class KeepSide : bool { Right = false, Left = true };

struct CrossRectResult {
    // false: the line leaves the kept side of the rectangle whole, so the rectangle is drawn as it is.
    // true: the kept part is the `vertexCount` vertices below (1, 2 or 3 triangles), or nothing when there are none.
    bool cut = false;
    int vertexCount = 0;
    std::array<float, 27> xyz {}; // x, y and z = 0 per vertex
    std::array<float, 18> st {}; // s and t, fractions of the rectangle's width and height
};

// The part of `rect` on the `keep` side of the line through a and b (the segment a-b decides the crossings, so it
// should span the rectangle). The results for the two sides together always make up the rectangle.
CrossRectResult crossRect(FoldRect rect, FoldPoint a, FoldPoint b, KeepSide keep);

} // namespace lumentra
