/*
 * Makes the GL texture of the "magnifying" image and the measures for drawing it. loadTexture pads
 * the image to power-of-two sides, records the padded size, the size in screen pixels and the
 * corners of the part in use, then uploads the bitmap. setTexture binds the texture and
 * unloadTexture deletes it, after which it can be loaded again.
 */
#include "renderer/magnifier/EMEAGLMagnifyingGlassTexture.h"

#include "engine/book/ScreenScale.h"
#include "foundation/Assert.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "graphics/BitmapContext.h"
#include "graphics/Image.h"

namespace lumentra {

namespace {

// The smallest power of two not below `length`: 100 gives 128, 128 stays 128, and 0 gives 1.
unsigned powerOfTwo(double length)
{
    unsigned p = 1;
    while (p < length) p *= 2;
    return p;
}

} // namespace

EMEAGLMagnifyingGlassTexture& EMEAGLMagnifyingGlassTexture::sharedTexture()
{
    static auto* texture = new EMEAGLMagnifyingGlassTexture();
    return *texture;
}

gfx::Size EMEAGLMagnifyingGlassTexture::contentSize()
{
    // Taken from the screen scale at each call, without need of a loaded texture: at scale 2 the
    // content is 256 × 64 pixels.
    const double s = screenScale();
    return { 128 * s, 32 * s };
}

gfx::Point EMEAGLMagnifyingGlassTexture::contentOffset()
{
    const double s = screenScale();
    return { 6 * s, 15 * s };
}

void EMEAGLMagnifyingGlassTexture::loadTexture()
{
    fnd::log(fnd::LogLevel::Debug, "loadTexture");
    // The name must be 0 here: glGenTextures below overwrites it, and the earlier texture could
    // then no longer be deleted.
    if (m_textureId != 0) fnd::handleFailureInFunction(__func__, __FILE__, __LINE__, "textureId == 0");
    const double s = screenScale();
    const gfx::ImageRef image = gfx::Image::contentsOfFile(fnd::Bundle::main().pathForResource("magnifying", "png"));
    // Without an image a size of 1 × 1 stands in, so that the measures below stay defined.
    const gfx::Size points = image ? image->size() : gfx::Size(1, 1);
    const double w = points.width;
    const double h = points.height;
    // The bitmap holds the image at its pixel size; its power-of-two room is counted in points, as the
    // texture coordinates are.
    const unsigned W = powerOfTwo(w);
    const unsigned H = powerOfTwo(h);
    m_textureSize = gfx::Size(W, H);
    m_preferedSize = gfx::Size(w * s, h * s);
    m_uvStart = gfx::Point(0, 1);
    // An image of 100 × 60 points gets room of 128 × 64, so uvEnd is (100 / 128, 1 - 60 / 64) =
    // (0.78125, 0.0625).
    m_uvEnd = gfx::Point(w / W, 1 - h / H);

    // The image's own scale, which need not be the screen's: it sets the bitmap's resolution,
    // while `s` sets the drawn size.
    const double pixels = image ? image->scale() : 1;
    auto bitmap = gfx::BitmapContext::create(int(W * pixels), int(H * pixels));
    if (image && bitmap) image->drawInRect(*bitmap, gfx::Rect(0, 0, w * pixels, h * pixels));
    const std::vector<uint8_t> bytes = bitmap ? bitmap->rgbaBytes() : std::vector<uint8_t>();
    glGenTextures(1, &m_textureId);
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    // A null pointer still reserves the texture's storage, only without defined content.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(W * pixels), GLsizei(H * pixels), 0, GL_RGBA, GL_UNSIGNED_BYTE,
        bytes.empty() ? nullptr : bytes.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void EMEAGLMagnifyingGlassTexture::setTexture()
{
    glBindTexture(GL_TEXTURE_2D, m_textureId);
}

void EMEAGLMagnifyingGlassTexture::unloadTexture()
{
    if (m_textureId == 0) return;
    glDeleteTextures(1, &m_textureId);
    // Back to 0, as loadTexture requires before it makes another.
    m_textureId = 0;
}

} // namespace lumentra
