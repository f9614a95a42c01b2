#pragma once
// One position of a folded sheet, in sheet coordinates (pixels, y down from the upper page edge): the fold line's two
// points on the border, the outer corners it carries over, and the outline of the flap. A PageTurn makes one for
// every fold it lays out; SoftShadows casts the shadows of one.
#include <array>
#include <cstdint>

#include "renderer/turn/FoldGeometry.h"

namespace lumentra {

enum class FoldShape : uint8_t {
    // The fold runs from the upper to the lower page edge; both outer corners fold over.
    EdgeToEdge = 0,
    // Only the outer corner of the upper edge (y = 0) folds.
    UpperCorner = 1,
    // Only the outer corner of the lower edge (y = page height) folds.
    LowerCorner = 2,
};

struct Fold {
    FoldShape shape = FoldShape::EdgeToEdge;
    // The fold line's points on the border.
    FoldPoint x0;
    FoldPoint x1;
    // p: the folded outer corner of x0's edge (the only one for a corner fold); o: that of x1's edge (EdgeToEdge).
    FoldPoint p;
    FoldPoint o;
    // Width of the shadows along the fold, 25 to 75 pixels.
    float shadowWidth = 0;
    // The flap's outline from one fold point past the folded corners to the other: x0, p, [o,] x1.
    std::array<FoldPoint, 4> flapCorners {};
    int flapCornerCount = 0;
    // The sheet it was laid out on.
    SheetFrame sheet;

    bool hasTwoCorners() const { return shape == FoldShape::EdgeToEdge; }
};

} // namespace lumentra
