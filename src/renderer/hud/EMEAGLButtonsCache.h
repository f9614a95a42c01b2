#pragma once
// The button atlas, shared by every sheet: the frame table of the bundle's "EMEAGLButtons" atlas and, between
// loadTexture and unloadTexture, its GL texture. Sprites are keyed "<name><toggled><inverted>.png"
// ("library01.png": the library button, not toggled, inverted). The sprite "marker" is the selection handle.
//
// The table is that of the screen scale in force ("@2x" exactly at scale 2) in the main bundle: it is read on
// first use and again whenever the scale or the bundle has changed since. The texture calls need the current GL context
// of the reading surface; everything here runs on the main thread.
#include <GLES/gl.h>

#include <mutex>
#include <optional>
#include <string>

#include "graphics/Point.h"
#include "graphics/Size.h"
#include "renderer/atlas/TextureAtlas.h"

namespace lumentra {

class EMEAGLButtonsCache {
public:
    // The one cache; made on first use, never destroyed.
    static EMEAGLButtonsCache& sharedCache();
    EMEAGLButtonsCache(const EMEAGLButtonsCache&) = delete;
    EMEAGLButtonsCache& operator=(const EMEAGLButtonsCache&) = delete;

    // Makes the atlas texture (linear filtering), replacing any name it held without deleting it.
    void loadTexture();
    // Binds the atlas texture.
    void setTexture();
    // Deletes the texture when there is one.
    void unloadTexture();
    GLuint textureId() const { return m_textureId; }
    // The atlas image's size in pixels.
    gfx::Size textureSize();

    // The sprite's texture corners: uvStart = ((x + w) / W, y / H) and uvEnd = (x / W, (y + h) / H) for its
    // frame (x, y, w, h) in a W × H atlas. A state the atlas lacks falls back to the untoggled sprite of the same
    // inversion, then to the plain one; a sprite missing altogether gives a zero frame.
    void uvCoordsForButtonNamed(
        const std::string& name, bool toggled, bool inverted, gfx::Point& uvStart, gfx::Point& uvEnd);

private:
    EMEAGLButtonsCache() = default;
    const TextureAtlas& atlas();

    std::mutex m_mutex;
    std::optional<TextureAtlas> m_atlas;
    GLuint m_textureId = 0;
};

} // namespace lumentra
