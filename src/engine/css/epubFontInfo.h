#pragma once
// A font description as the style cascade carries it from element to element: a font of the family list, its
// size in points, bold and italic. It makes the platform font for itself, through the shared font cache, so that
// every description with the same key shares one font.
#include <string>
#include <string_view>

#include "text/Forward.h"

namespace lumentra {

class epubCSSManager;
class epubTagInfo;

class epubFontInfo {
public:
    // Family-list numbers run from 0 ("CharterC") to 12 ("BodoniPosterC"); this one means "not in the list".
    static constexpr int kNotInFamilyList = 13;
    static constexpr int kCochin = 2;
    // Sizes are kept within these bounds (points), so that no book can make a font key overflow or a face huge.
    static constexpr float kMinimumSize = 1;
    static constexpr float kMaximumSize = 1000;

    // The number of the family whose name equals `familyName` exactly (case included); kNotInFamilyList otherwise.
    static int nameToEnum(std::string_view familyName);
    // The PostScript name for a family-list number in a style. "CharterC" and "BodoniPosterC" have one name for
    // every style.
    static std::string_view postScriptName(int name, bool bold, bool italic);

    // A number outside the family list stands for Cochin.
    epubFontInfo(int name, bool bold, bool italic, float size);
    // The reading font of the settings, neither bold nor italic; Cochin when the setting names no family of the list.
    static epubFontInfo defaultFontInfo();

    // Name, bold, italic and size; neither the custom name nor the font goes along.
    epubFontInfo copy() const;
    epubFontInfo(epubFontInfo&&) = default;
    epubFontInfo& operator=(epubFontInfo&&) = default;

    int name() const { return m_name; }
    const std::string& customName() const { return m_customName; }
    float size() const { return m_size; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }

    // Every setter drops the font made so far. A number outside the family list is ignored.
    void setName(int name);
    void setBold(bool bold);
    void setItalic(bool italic);
    // Clamped to kMinimumSize…kMaximumSize; a value that is not a number counts as the minimum.
    void setSize(float size);
    // Keeps the family name; only a name of the family list (exactly) changes the font.
    void setCustomName(std::string customName);

    // Applies the tag's modificator, if the tag has one: the size is multiplied, bold and italic may switch on.
    void modifyWith(const epubTagInfo& tag);

    // The font of this description: the one made before, else the shared cache's for hashInt(), else a new one at
    // size times the screen scale, which the cache then keeps. Never returns null.
    txt::FontRef getFont();
    txt::FontRef getFont(epubCSSManager& manager);
    const txt::FontRef& cachedFont() const { return m_cachedFont; }
    void clearCache();

    // The key of the shared font cache: name + 64 italic + 128 bold + 256 size rounded to a whole number.
    int hashInt() const;

private:
    epubFontInfo(const epubFontInfo&) = default;

    int m_name;
    std::string m_customName;
    float m_size;
    bool m_bold;
    bool m_italic;
    txt::FontRef m_cachedFont;
};

} // namespace lumentra
