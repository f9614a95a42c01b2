#pragma once
// A sheet's mesh: 16 vertices drawn as one triangle strip, a 2 × 2 grid of quads over the page whose repeated
// vertices join its two columns and keep the winding. Positions are pixels, x measured from the spine (negative
// on side 1, so that side's triangles wind the other way) and y upwards; texture coordinates map the page onto
// the used share of its power-of-two bitmap (maxS, maxT), the bitmap's top row at t = 0.
#include <array>
#include <cstddef>

namespace lumentra {

struct SheetMesh {
    static constexpr int kVertexCount = 16;

    std::array<float, kVertexCount * 3> vertexCoordinates {};
    std::array<float, kVertexCount * 2> textureCoordinates {};
    int activeSide = 0;
    // The mesh is folded (a page turn under way).
    bool bended = false;

    // Lays the mesh flat over a page of `width` × `height`, facing the reader with `side`.
    void initCoordsForActiveSide(int side, double width, double height, double maxS, double maxT);

    float x(int vertex) const { return vertexCoordinates[size_t(vertex) * 3]; }
    float y(int vertex) const { return vertexCoordinates[size_t(vertex) * 3 + 1]; }
    float s(int vertex) const { return textureCoordinates[size_t(vertex) * 2]; }
    float t(int vertex) const { return textureCoordinates[size_t(vertex) * 2 + 1]; }
};

} // namespace lumentra
