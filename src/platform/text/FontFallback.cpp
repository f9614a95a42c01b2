#include "text/FontFallback.h"

#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <string>
#include <string_view>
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

struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// Formats whose faces the shaper reads (OpenType with TrueType or CFF outlines): a Type 1 or bitmap face that
// fontconfig ranks first could not give a single glyph.
bool isShapeable(FcPattern* candidate)
{
    FcChar8* format = nullptr;
    if (FcPatternGetString(candidate, FC_FONTFORMAT, 0, &format) != FcResultMatch) return true;
    const std::string_view name = reinterpret_cast<const char*>(format);
    return name == "TrueType" || name == "CFF";
}

bool hasAll(FcPattern* candidate, const FcCharSet* characters)
{
    FcCharSet* has = nullptr;
    return FcPatternGetCharSet(candidate, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetIsSubset(characters, has);
}

struct Candidate {
    std::string file;
    std::string family;
    int index = 0;
};

// Fontconfig's faces for the characters in the style of `base`, best first (it ranks coverage above the family):
// the first that has them all and that the shaper can read is the answer, so that a face fontconfig prefers but
// the shaper cannot read (a Type 1 font) hides none behind it. Null when no installed face will do.
std::shared_ptr<const FontFace> askFontconfig(const FontFace& base, const std::vector<char32_t>& characters)
{
    std::vector<Candidate> candidates;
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
        std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
            FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
        if (!sorted) return nullptr;
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* candidate = sorted->fonts[i];
            FcChar8* value = nullptr;
            if (!hasAll(candidate, charset.get()) || !isShapeable(candidate)
                || FcPatternGetString(candidate, FC_FILE, 0, &value) != FcResultMatch)
                continue;
            Candidate& c = candidates.emplace_back();
            c.file = reinterpret_cast<const char*>(value);
            if (FcPatternGetString(candidate, FC_FAMILY, 0, &value) == FcResultMatch)
                c.family = reinterpret_cast<const char*>(value);
            FcPatternGetInteger(candidate, FC_INDEX, 0, &c.index);
        }
    }
    for (const Candidate& c : candidates) {
        std::shared_ptr<const FontFace> face = FontFace::get(c.file, c.index, c.family);
        if (face && covers(*face, characters)) return face;
    }
    return nullptr;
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
