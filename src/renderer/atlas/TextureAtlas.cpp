/*
 * Reads an atlas's frame table and makes pixels or a GL texture from the image beside it. read()
 * parses the table once and frame() answers from the stored dictionary, while pixels() loads and
 * draws the image anew on each call and makeTexture() uploads the result. Broken input shows as
 * missing frames, a zero size or an empty result, not as an error.
 */
#include "renderer/atlas/TextureAtlas.h"

#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "graphics/BitmapContext.h"
#include "graphics/GeometryStrings.h"
#include "graphics/Image.h"

namespace lumentra {

namespace {

// The resource name for the scale: the "@2x" twin exactly at scale 2.
std::string scaledName(const std::string& name, double scale)
{
    return scale == 2 ? name + "@2x" : name;
}

std::string resourceFile(const std::string& file)
{
    return fnd::appendingPathComponent(fnd::Bundle::main().resourcePath(), file);
}

} // namespace

// The "@2x" goes in before the extension. EMEAGLButtonsCache compares this path with path() to
// learn whether its table is out of date, and pixels() relies on the ".plist" ending.
std::string TextureAtlas::tablePath(const std::string& name, double scale)
{
    return resourceFile(scaledName(name, scale) + ".plist");
}

TextureAtlas TextureAtlas::read(const std::string& name, double scale)
{
    TextureAtlas atlas;
    atlas.m_name = name;
    atlas.m_scale = scale;
    atlas.m_path = tablePath(name, scale);
    std::optional<fnd::Value> table = fnd::readPropertyListFile(atlas.m_path);
    // Name, scale and path are already set, so an atlas that failed to load can still be
    // recognised by its path and need not be read again at each use.
    if (!table || !table->isDictionary()) return atlas;
    if (const fnd::Value* frames = table->find("frames"); frames && frames->isDictionary()) atlas.m_frames = *frames;
    if (const fnd::Value* metadata = table->find("metadata"); metadata && metadata->isDictionary())
        if (const fnd::Value* size = metadata->find("size"); size && size->isString())
            atlas.m_size = gfx::sizeFromString(size->asString());
    return atlas;
}

std::optional<gfx::Rect> TextureAtlas::frame(const std::string& frameName) const
{
    if (!m_frames.isDictionary()) return std::nullopt;
    const fnd::Value* entry = m_frames.find(frameName);
    if (!entry || !entry->isDictionary()) return std::nullopt;
    const fnd::Value* rect = entry->find("frame");
    // An entry without a usable rectangle gives a zero one instead of none, so a caller that tries
    // other names on a missing frame, such as uvCoordsForButtonNamed, stops here.
    if (!rect || !rect->isString()) return gfx::Rect(0, 0, 0, 0);
    return gfx::rectFromString(rect->asString());
}

std::vector<uint8_t> TextureAtlas::pixels() const
{
    std::unique_ptr<gfx::BitmapContext> context = gfx::BitmapContext::create(int(m_size.width), int(m_size.height));
    if (!context) return {};
    // The image lies beside its table.
    const std::string image = m_path.substr(0, m_path.size() - std::string(".plist").size()) + ".png";
    // Drawn to the size the table states, whatever the image's own, because the frame rectangles
    // are counted in that size.
    if (gfx::ImageRef picture = gfx::Image::contentsOfFile(image))
        picture->drawInRect(*context, { 0, 0, m_size.width, m_size.height });
    return context->rgbaBytes();
}

GLuint TextureAtlas::makeTexture(GLint filter) const
{
    const std::vector<uint8_t> bytes = pixels();
    // Returns before any GL call, so the texture binding stays as it was.
    if (bytes.empty()) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(m_size.width), GLsizei(m_size.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
        bytes.data());
    // Both filters must be set: GL's default minification filter needs mipmaps, and only level 0
    // is uploaded. For the same reason `filter` must be one without mipmaps, such as GL_LINEAR.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return texture;
}

} // namespace lumentra
