#pragma once
// The part of a folded sheet that still lies flat, as a grid of cells over the page: cells wholly on the flat side
// of the fold are the same two triangles from one fold to the next, and only cells the fold crosses are cut. A
// frame that draws the flat part this way changes only along the fold and under the flap, where a single strip
// would change every triangle from the spine to the fold.
//
// Cells wholly under the flap are left out: the flap is drawn over them. The sheet draws the flat part (front
// faces, the active side's texture) in place of its mesh's while it is folded, and then the flap; lying flat, the
// mesh is the page.
#include <vector>

#include "renderer/turn/PageTurn.h"

namespace lumentra {

struct FlatPart {
    // A cell cut by a line is a polygon of at most five corners.
    static constexpr int kTrianglesPerCell = 3;
    // Independent triangles, kTrianglesPerCell for each cell, column by column from the spine and row by row
    // upwards, those a cell does not need made of one point: x, y, z per vertex in mesh space (z = 0), wound as
    // the flat mesh's front faces.
    std::vector<float> xyz;
    // s, t per vertex, as the flat mesh maps the page.
    std::vector<float> st;

    int vertexCount() const { return int(xyz.size() / 3); }
};

// The flat part of `turn`'s sheet in `columns` x `rows` cells; the whole page in them when it is not folded.
FlatPart flatPart(const PageTurn& turn, int columns, int rows);

} // namespace lumentra
