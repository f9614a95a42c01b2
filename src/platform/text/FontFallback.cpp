#include "text/FontFallback.h"

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <string>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "text/FontImpl.h"

namespace lumentra::txt {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

// The characters of a cluster that need a glyph of their own.
std::vector<char32_t> inkCharacters(std::u16string_view cluster)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < cluster.size();) {
        UChar32 c;
        U16_NEXT(cluster.data(), i, cluster.size(), c);
        if (u_iscntrl(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
        if (std::find(out.begin(), out.end(), char32_t(c)) == out.end()) out.push_back(char32_t(c));
    }
    return out;
}

bool covers(const FontFace& face, const std::vector<char32_t>& characters)
{
    return std::all_of(characters.begin(), characters.end(), [&](char32_t c) { return face.hasCharacter(c); });
}

// Fontconfig's best face for the characters in the style of `base`: it ranks coverage above the family, so the
// answer has them all whenever an installed face has. Null when fontconfig finds nothing.
std::shared_ptr<const FontFace> askFontconfig(const FontFace& base, const std::vector<char32_t>& characters)
{
    std::string file, family;
    int index = 0;
    {
        std::lock_guard lock(fontconfigMutex());
        std::unique_ptr<FcCharSet, CharSetDeleter> charset(FcCharSetCreate());
        for (char32_t c : characters) FcCharSetAddChar(charset.get(), c);
        std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
        if (!base.family().empty())
            FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(base.family().c_str()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, int(FcWeightFromOpenTypeDouble(base.weight())));
        FcPatternAddInteger(pattern.get(), FC_SLANT, base.isItalic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, charset.get());
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
        if (!match) return nullptr;
        FcChar8* value = nullptr;
        if (FcPatternGetString(match.get(), FC_FILE, 0, &value) != FcResultMatch) return nullptr;
        file = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(match.get(), FC_FAMILY, 0, &value) == FcResultMatch)
            family = reinterpret_cast<const char*>(value);
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    }
    return FontFace::get(file, index, family);
}

} // namespace

FontFallback& FontFallback::shared()
{
    static FontFallback* fallback = new FontFallback;
    return *fallback;
}

std::shared_ptr<const FontFace> FontFallback::faceFor(
    const FontFace& base, uint32_t script, std::u16string_view cluster)
{
    const std::vector<char32_t> characters = inkCharacters(cluster);
    if (characters.empty()) return nullptr;
    std::lock_guard lock(m_mutex);
    Substitutes& known = m_substitutes[{ &base, script }];
    for (const auto& face : known.faces)
        if (covers(*face, characters)) return face;
    if (std::any_of(characters.begin(), characters.end(), [&](char32_t c) { return known.unmatched.count(c) > 0; }))
        return nullptr;

    std::shared_ptr<const FontFace> found = askFontconfig(base, characters);
    if (found && covers(*found, characters)) {
        if (found.get() != &base) {
            known.faces.push_back(found);
            return found;
        }
        // The font's own face has the characters but shaped them as nothing: no other face will be asked.
        known.unmatched.insert(characters.begin(), characters.end());
        return nullptr;
    }
    for (char32_t c : characters)
        if (!found || !found->hasCharacter(c)) known.unmatched.insert(c);
    return nullptr;
}

FontRef FontFallback::fontFor(const std::shared_ptr<const FontFace>& face, double size)
{
    std::lock_guard lock(m_mutex);
    // Sizes come from style sheets and may be many: the store is emptied rather than let grow without end.
    constexpr size_t kMaxFonts = 256;
    if (m_fonts.size() >= kMaxFonts) m_fonts.clear();
    FontRef& font = m_fonts[{ face.get(), size }];
    if (!font) font = makeFont(face->family(), size, face, true);
    return font;
}

} // namespace lumentra::txt
