/*
 * Draws the magnifier as two layered quads. The rectangles come from MagnifierGeometry; the source
 * pixels of the current framebuffer are copied into m_texture, which is drawn first, with the
 * loupe image over it. The texture is made by the first draw and kept until cleanGLContext, after
 * which draw returns at once.
 */
#include "renderer/magnifier/MagnifyingGlass.h"

#include <vector>

#include "engine/book/ScreenScale.h"
#include "engine/settings/SettingsManager.h"
#include "renderer/magnifier/EMEAGLMagnifyingGlassTexture.h"

namespace lumentra {

namespace {

// The pointers are to local arrays, which glDrawArrays reads before it returns; the caller must
// have the vertex and texture coordinate arrays enabled.
void drawQuad(const gfx::Rect& rect, float u0, float v0, float u1, float v1)
{
    const float x0 = float(rect.minX()), x1 = float(rect.maxX());
    const float y0 = float(rect.minY()), y1 = float(rect.maxY());
    const GLfloat vertices[] = { x0, y0, 10, x1, y0, 10, x0, y1, 10, x1, y1, 10 };
    const GLfloat tex[] = { u0, v0, u1, v0, u0, v1, u1, v1 };
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, tex);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace

void MagnifyingGlass::draw(
    const gfx::Rect& magnifyingRect, const MagnifierPlacement& placement, int framebufferWidth, int framebufferHeight)
{
    if (m_openGLFinalized) return;
    glDisable(GL_CULL_FACE);
    const MagnifierGeometry g = MagnifierGeometry::make(magnifyingRect, placement);
    const double s = screenScale();
    const GLsizei textureWidth = GLsizei(256 * s);
    const GLsizei textureHeight = GLsizei(64 * s);

    if (m_texture == 0) {
        // Defined clear, then filled by the copies.
        const std::vector<uint8_t> clear(size_t(textureWidth) * size_t(textureHeight) * 4, 0);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(
            GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
        // Read once, when the texture is made. Neither filter uses mipmaps, and only level 0 is
        // supplied.
        const GLint filter = SettingsManager::manager().blurIsEnable() ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glBindTexture(GL_TEXTURE_2D, m_texture);
    const ClampedCopy copy = clampCopyToFramebuffer(g.source, framebufferWidth, framebufferHeight);
    if (copy.area.width() > 0 && copy.offset.x < textureWidth && copy.offset.y < textureHeight) {
        // The surface's y counts from the bottom and the texture's rows too, but the framebuffer holds the top
        // row first: row by row, each source row lands on the texture row of its own y.
        const GLsizei width = std::min(GLsizei(copy.area.width()), GLsizei(textureWidth - copy.offset.x));
        const GLsizei rows = std::min(GLsizei(copy.area.height()), GLsizei(textureHeight - copy.offset.y));
        // In a framebuffer of 800 rows, an area from y = 100 with no offset fills texture row 0
        // from framebuffer row 699 and row 1 from 698.
        for (GLsizei row = 0; row < rows; ++row)
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, GLint(copy.offset.x), GLint(copy.offset.y) + row,
                GLint(copy.area.x()), framebufferHeight - 1 - (GLint(copy.area.y()) + row), width, 1);
    }

    // Unblended, the copy replaces what lies beneath it whatever its alpha; blending is on again
    // for the loupe image.
    glDisable(GL_BLEND);
    // The quad shows ratio / 2 of the texture each way: a quarter at 0.5, all of it at 2. That
    // fits the copied area when contentSize is half the texture's size.
    const float extent = float(g.ratio / 2);
    drawQuad(g.content, 0, 0, extent, extent);
    glEnable(GL_BLEND);

    auto& loupe = EMEAGLMagnifyingGlassTexture::sharedTexture();
    loupe.setTexture();
    const gfx::Point a = loupe.uvStart();
    const gfx::Point b = loupe.uvEnd();
    drawQuad(gfx::Rect(g.loupe, placement.preferedSize), float(a.x), float(a.y), float(b.x), float(b.y));
    glEnable(GL_CULL_FACE);
}

// Sets the flag even when no texture was made, so that a later draw cannot create one.
void MagnifyingGlass::cleanGLContext()
{
    if (m_texture != 0) glDeleteTextures(1, &m_texture);
    m_texture = 0;
    m_openGLFinalized = true;
}

} // namespace lumentra
