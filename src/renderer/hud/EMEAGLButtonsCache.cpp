/*
 * Holds the button atlas's frame table and the GL texture made from it. Sizes, corners and the
 * texture all get the table through atlas(), which reads it again when its path changes. The
 * texture does not follow by itself: it is made anew only by loadTexture, and unloadTexture must
 * come first if the old one is to be deleted.
 */
#include "renderer/hud/EMEAGLButtonsCache.h"

#include "engine/book/ScreenScale.h"
#include "foundation/Text.h"

namespace lumentra {

EMEAGLButtonsCache& EMEAGLButtonsCache::sharedCache()
{
    static EMEAGLButtonsCache* cache = new EMEAGLButtonsCache;
    return *cache;
}

// The reference points into m_atlas, whose content a later call may replace, so it is for use at
// once and not for keeping.
const TextureAtlas& EMEAGLButtonsCache::atlas()
{
    std::lock_guard lock(m_mutex);
    const double scale = screenScale();
    // The path reflects both bundle and scale, so one comparison covers both. Going from scale 1
    // to 3 keeps the path, and rightly the table, as both use the plain file.
    if (!m_atlas || m_atlas->path() != TextureAtlas::tablePath("EMEAGLButtons", scale))
        m_atlas = TextureAtlas::read("EMEAGLButtons", scale);
    return *m_atlas;
}

gfx::Size EMEAGLButtonsCache::textureSize()
{
    return atlas().size();
}

void EMEAGLButtonsCache::loadTexture()
{
    m_textureId = 0;
    m_textureId = atlas().makeTexture(GL_LINEAR);
}

void EMEAGLButtonsCache::setTexture()
{
    glBindTexture(GL_TEXTURE_2D, m_textureId);
}

void EMEAGLButtonsCache::unloadTexture()
{
    if (m_textureId) glDeleteTextures(1, &m_textureId);
    m_textureId = 0;
}

void EMEAGLButtonsCache::uvCoordsForButtonNamed(
    const std::string& name, bool toggled, bool inverted, gfx::Point& uvStart, gfx::Point& uvEnd)
{
    const TextureAtlas& table = atlas();
    // "library", toggled and not inverted, gives "library10.png".
    auto key = [&](bool t, bool i) { return fnd::format("%s%d%d.png", name.c_str(), int(t), int(i)); };
    std::optional<gfx::Rect> frame = table.frame(key(toggled, inverted));
    // A sprite without a toggled variant keeps its inversion: light art stays light on a dark page.
    if (!frame) frame = table.frame(key(false, inverted));
    if (!frame) frame = table.frame(key(false, false));
    const gfx::Rect f = frame.value_or(gfx::Rect(0, 0, 0, 0));
    const gfx::Size size = table.size();
    // An atlas of no size is divided by 1, which keeps the corners finite.
    const double w = size.width > 0 ? size.width : 1, h = size.height > 0 ? size.height : 1;
    // A frame (64, 0, 32, 32) in a 128 × 64 atlas gives uvStart (0.75, 0) and uvEnd (0.5, 0.5).
    uvStart = { (f.x() + f.width()) / w, f.y() / h };
    uvEnd = { f.x() / w, (f.y() + f.height()) / h };
}

} // namespace lumentra
