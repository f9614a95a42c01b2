#pragma once
// What a font holds under its public face. Platform-internal: include it only from .cpp files of the text
// module.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "text/Font.h"
#include "text/HarfBuzzHandle.h"

namespace lumentra::txt {

// HarfBuzz positions are integers; fonts are scaled so that one pixel is this many units, which keeps
// fractional sizes and advances exact enough for layout.
inline constexpr double kHbUnitsPerPixel = 1024.0;

// One face file, shared by every font made from it. HarfBuzz faces and fonts are immutable once made and safe
// for shaping from several threads; Cairo guards its own FreeType faces.
class FontFace {
public:
    // From the process-wide cache; null when the file cannot be read as a font.
    static std::shared_ptr<const FontFace> get(const std::string& file, int index, const std::string& family);
    // A face without glyphs, for a machine with no font at all.
    static std::shared_ptr<const FontFace> empty();

    FontFace(HbFacePtr face, std::string file, int index, std::string family);
    hb_face_t* hbFace() const { return m_face.get(); }
    // What drawing makes of the face, by `make` when first asked for, then kept with the face; null for the empty
    // face. Only drawing knows its type: laying text out never needs it, and a process that only measures text
    // does not load the drawing library.
    template <typename Make> void* drawingFace(Make make) const
    {
        std::call_once(m_drawingFaceMade, [&] {
            if (!m_file.empty()) m_drawingFace = make(m_file, m_index);
        });
        return m_drawingFace.get();
    }
    const std::string& file() const { return m_file; }
    int index() const { return m_index; }
    const std::string& family() const { return m_family; }
    // Whether the face maps the character to a glyph.
    bool hasCharacter(char32_t c) const;
    // Its weight (OpenType, 100 to 900) and whether it is italic, as the face itself says.
    double weight() const;
    bool isItalic() const;
    // By glyph id, the glyphs at which the face's mark positioning ('mark' and 'mkmk') may act; null when the
    // face has none or it cannot be told. Shaping that meets none of them may leave those features out: they
    // would have moved nothing. Found when first asked for.
    const std::vector<bool>* markPositioningStarts() const;

private:
    HbFacePtr m_face;
    HbFontPtr m_unscaled; // for character look-ups
    mutable std::once_flag m_drawingFaceMade;
    mutable std::shared_ptr<void> m_drawingFace;
    mutable std::once_flag m_markPositioningRead;
    mutable std::optional<std::vector<bool>> m_markPositioningStarts;
    std::string m_file;
    int m_index = 0;
    std::string m_family;
};

struct Font::Impl {
    std::string name;
    double size = 12;
    std::shared_ptr<const FontFace> face;
    bool fallback = false;
    HbFontPtr hbFont;

    double ascent = 0, descent = 0, leading = 0, capHeight = 0, xHeight = 0;
    double underlinePosition = 0, underlineThickness = 0;
    // Superscript and subscript: the size factor and the baseline shifts in pixels (up for superscript,
    // down for subscript, both positive).
    double superscriptScale = 0.65, superscriptShift = 0, subscriptScale = 0.65, subscriptShift = 0;

    static double toPixels(hb_position_t v) { return v / kHbUnitsPerPixel; }
};

// The glyphs at which the face's 'mark' and 'mkmk' lookups may begin to act (see
// FontFace::markPositioningStarts); nothing when the face has no such lookups or its tables cannot be read.
std::optional<std::vector<bool>> markPositioningStarts(hb_face_t* face);

// Fontconfig's configuration is process-wide; every use of it goes through this lock.
std::mutex& fontconfigMutex();

// A font of `face` at `size`; `name` is kept as asked.
FontRef makeFont(std::string name, double size, std::shared_ptr<const FontFace> face, bool fallback);

} // namespace lumentra::txt
