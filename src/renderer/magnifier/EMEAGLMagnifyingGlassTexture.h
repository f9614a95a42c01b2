#pragma once
// The loupe shown while a selection marker is dragged: the bundle's "magnifying.png" ("@2x" at scale 2) as a GL
// texture, with the loupe's size on the screen and where the enlarged copy of the page sits inside it. One for
// the process; its texture lives between the reading surface's loadTexture and unloadTexture, with the
// surface's context current. Main thread only.
#include <GLES/gl.h>

#include "graphics/Point.h"
#include "graphics/Size.h"

namespace lumentra {

class EMEAGLMagnifyingGlassTexture {
public:
    // Made on first use; never destroyed.
    static EMEAGLMagnifyingGlassTexture& sharedTexture();
    EMEAGLMagnifyingGlassTexture(const EMEAGLMagnifyingGlassTexture&) = delete;
    EMEAGLMagnifyingGlassTexture& operator=(const EMEAGLMagnifyingGlassTexture&) = delete;

    // Makes the texture (power-of-two sides, linear filtering). Loading while a texture is held is a fault of
    // the caller (asserted).
    void loadTexture();
    void setTexture();
    // Deletes the texture when there is one.
    void unloadTexture();
    GLuint textureId() const { return m_textureId; }
    gfx::Size textureSize() const { return m_textureSize; }

    // The loupe's size in pixels, and its image's texture corners (bottom-left, top-right): valid once loaded.
    gfx::Size preferedSize() const { return m_preferedSize; }
    gfx::Point uvStart() const { return m_uvStart; }
    void setUvStart(gfx::Point uv) { m_uvStart = uv; }
    gfx::Point uvEnd() const { return m_uvEnd; }
    void setUvEnd(gfx::Point uv) { m_uvEnd = uv; }

    // The enlarged area's size inside the loupe, and its offset from the loupe's lower-left corner (pixels at
    // the screen scale in force).
    static gfx::Size contentSize();
    static gfx::Point contentOffset();

private:
    EMEAGLMagnifyingGlassTexture() = default;

    GLuint m_textureId = 0;
    gfx::Size m_textureSize;
    gfx::Size m_preferedSize;
    gfx::Point m_uvStart;
    gfx::Point m_uvEnd;
};

} // namespace lumentra
