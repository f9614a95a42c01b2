#pragma once
// A texture atlas of the bundle: a frame table "<name>.plist" ("<name>@2x.plist" when the screen scale is
// exactly 2) and its image "<name>.png" ("@2x" likewise). The table is a dictionary whose "frames" map each
// frame's name to a dictionary with "frame", its rectangle "{{x, y}, {w, h}}" in pixels from the image's
// top-left corner, and whose "metadata" hold "size", the image's size "{w, h}".
//
// An atlas is read once and then only read; the GL texture made from it belongs to its caller.
#include <GLES/gl.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "graphics/Rect.h"
#include "graphics/Size.h"

namespace lumentra {

class TextureAtlas {
public:
    // Reads the table for `scale`. A missing or broken table gives an atlas without frames and of size 0 × 0.
    static TextureAtlas read(const std::string& name, double scale);

    // The table's file for the atlas at `scale` in the main bundle as it is now.
    static std::string tablePath(const std::string& name, double scale);

    const std::string& name() const { return m_name; }
    double scale() const { return m_scale; }
    // The table's file it was read from.
    const std::string& path() const { return m_path; }
    // The image size from the table's metadata.
    gfx::Size size() const { return m_size; }
    // The frame of that name; none when the table lacks it.
    std::optional<gfx::Rect> frame(const std::string& frameName) const;

    // The image drawn into a cleared RGBA bitmap of the table's size (premultiplied, top row first); empty when
    // the size is not positive. A missing image leaves the bitmap clear.
    std::vector<uint8_t> pixels() const;
    // A new 2D texture of pixels() with both filters `filter`, left bound; 0 for an atlas of no size. The
    // caller's GL context must be current; the caller deletes the texture.
    GLuint makeTexture(GLint filter) const;

private:
    std::string m_name;
    double m_scale = 1;
    std::string m_path;
    gfx::Size m_size;
    fnd::Value m_frames;
};

} // namespace lumentra
