#pragma once
// Where a HUD sprite (a button, or the title band) of one side of a sheet lands in the sheet's mesh space: placed
// and oriented for the side that faces the reader, and while the sheet is folded, cut at the fold, with the part on
// the side that faces away carried over onto the flap.
//
// How the sheet uses it: drawSpriteWithBaseRect:onSide:uvStart:uvEnd: calls spriteTriangles with its PageTurn and the
// book view's mode and appends the result to its display list (addSpriteToDisplayList:tex:vertexesCount: with xyz,
// uv and vertexCount).
#include <array>

#include "renderer/turn/CrossRect.h"
#include "renderer/turn/PageTurn.h"

namespace lumentra {

struct SpriteTriangles {
    // 0 (nothing to draw), 3, 6 or 9: independent triangles.
    int vertexCount = 0;
    std::array<float, 27> xyz {}; // mesh coordinates, z = 0
    std::array<float, 18> uv {}; // atlas coordinates
};

// `rect`: the sprite in page pixels, y up from the lower page edge; `side`: the side it belongs to; uvStart and uvEnd:
// its atlas corners; `mode`: the book view's mode (0 one page, 1 two-page spread).
SpriteTriangles spriteTriangles(
    const PageTurn& turn, FoldRect rect, int side, FoldPoint uvStart, FoldPoint uvEnd, int mode);

} // namespace lumentra
