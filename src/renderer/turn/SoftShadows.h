#pragma once
// The soft shadows of a folded sheet: black strips that fade to transparency, two along the fold (over the flap near
// the fold and over the page that the fold uncovers) and one along each edge of the flap off the fold. The list is
// rebuilt for every fold position; its storage is fixed, so rebuilding allocates nothing.
//
// How the book view (EMEAGLBookView) uses it: it owns one SoftShadows made with its size in pixels
// (scaledFrameWidth, scaledFrameHeight) and its mode. Before every new fold position (each touch move of a drag,
// each pageTurnDidStep of an animation) it calls clear() and then, when the sheet's turn is bended(),
// addFold(turn.fold(), sheet's page origin); when it is released it calls clear(). drawShadows, after the sheets
// and before the slider, does nothing when count() is 0; otherwise, with face culling and 2D textures off and the
// colour array on, for each shadow of shadows(): glColorPointer(4, GL_FLOAT, 0, colors), glVertexPointer(3,
// GL_FLOAT, 0, vertices), glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount); then the colour array off and textures
// and culling on again.
#include <array>
#include <span>

#include "renderer/turn/Fold.h"

namespace lumentra {

// One shadow: a triangle strip of 4 or 5 black vertices in the view's GL coordinates (z = 1).
struct SoftShadow {
    static constexpr int kMaxVertices = 5;
    int vertexCount = 0;
    std::array<float, 3 * kMaxVertices> vertices {}; // x, y, z
    std::array<float, 4 * kMaxVertices> colors {}; // red, green, blue (0) and alpha
};

class SoftShadows {
public:
    // One fold casts at most 5; the slots beyond are spare.
    static constexpr int kCapacity = 7;

    // The view's size in pixels and its mode (0 one page, 1 two-page spread).
    SoftShadows(float viewWidth, float viewHeight, int mode);

    void clear() { m_count = 0; }
    // Stores a copy of `shadow` in the next slot; ignored once every slot is taken.
    void addShadow(const SoftShadow& shadow);
    // The shadows of one fold of a sheet whose page rectangle starts at `pageOrigin` (view pixels).
    void addFold(const Fold& fold, FoldPoint pageOrigin);

    int count() const { return m_count; }
    std::span<const SoftShadow> shadows() const { return { m_shadows.data(), size_t(m_count) }; }

private:
    struct Vertex {
        FoldPoint at; // view pixels, y down
        float alpha;
    };
    void addStrip(std::initializer_list<Vertex> vertices);
    void addFoldShadows(const Fold& fold, FoldPoint pageOrigin);
    void dropsSoftShadowsWithCorners(const Fold& fold, FoldPoint pageOrigin);
    FoldPoint toGL(FoldPoint viewPoint) const;

    float m_width;
    float m_height;
    int m_mode;
    int m_count = 0;
    std::array<SoftShadow, kCapacity> m_shadows {};
};

} // namespace lumentra
