#pragma once
// A sheet's magnifier: each frame it copies the area of the frame being rendered under the dragged marker into
// a texture of its own and draws it, enlarged, inside the loupe (EMEAGLMagnifyingGlassTexture). The copy is
// clamped to the framebuffer: what lies outside it stays clear. Needs the surface's context current; its
// texture goes at cleanGLContext. Main thread only.
#include <GLES/gl.h>

#include "renderer/magnifier/MagnifierGeometry.h"

namespace lumentra {

class MagnifyingGlass {
public:
    MagnifyingGlass() = default;
    MagnifyingGlass(const MagnifyingGlass&) = delete;
    MagnifyingGlass& operator=(const MagnifyingGlass&) = delete;

    // Draws the loupe for the sheet's `magnifyingRect` (text coordinates) over the framebuffer of
    // `framebufferWidth` × `framebufferHeight` pixels, which holds the surface's top row first. Nothing after
    // cleanGLContext.
    void draw(const gfx::Rect& magnifyingRect, const MagnifierPlacement& placement, int framebufferWidth,
        int framebufferHeight);
    void cleanGLContext();
    GLuint texture() const { return m_texture; }

private:
    GLuint m_texture = 0;
    bool m_openGLFinalized = false;
};

} // namespace lumentra
