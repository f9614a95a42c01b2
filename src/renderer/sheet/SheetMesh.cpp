/*
 * Fills a sheet's vertex and texture arrays from one table of flat positions, mirrored in x for
 * side 1.
 */
#include "renderer/sheet/SheetMesh.h"

#include <cmath>

namespace lumentra {

void SheetMesh::initCoordsForActiveSide(int side, double width, double height, double maxS, double maxT)
{
    activeSide = side;
    bended = false;
    const double m = side == 0 ? width / 2 : -width / 2;
    const double e = side == 0 ? width : -width;
    const double h = height;
    const std::array<std::array<double, 2>, kVertexCount> positions { {
        { 0, 0 },
        { m, 0 },
        { 0, h / 2 },
        { m, h / 2 },
        { 0, h },
        { m, h },
        { m, h },
        { m, 0 },
        { m, 0 },
        { e, 0 },
        { m, 0 },
        { e, h / 2 },
        { m, h / 2 },
        { e, h / 2 },
        { m, h },
        { e, h },
    } };
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [px, py] = positions[i];
        vertexCoordinates[i * 3] = float(px);
        vertexCoordinates[i * 3 + 1] = float(py);
        vertexCoordinates[i * 3 + 2] = 0;
        // The absolute value makes both sides sample from s = 0 at the spine: x = -300 on a page
        // 600 wide gives half of maxS. Width and height must not be zero. The page's lower edge
        // gets t = 1, its upper edge 1 - maxT.
        textureCoordinates[i * 2] = float(std::abs(px) / width * maxS);
        textureCoordinates[i * 2 + 1] = float(1 - py / height * maxT);
    }
}

} // namespace lumentra
