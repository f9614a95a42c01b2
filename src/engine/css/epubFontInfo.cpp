/*
 * Maps font descriptions to fonts of a fixed family table and shares the results through the
 * style-sheet manager's cache. The constructor and the setters keep the family number inside the
 * table and the size inside its bounds, and both the font key and the table lookup rely on that. A
 * description is adjusted tag by tag, then asked for its font: it answers with the one it holds,
 * else the manager's, else a new one. Every change of family, style or size drops the held font,
 * so the next request looks it up again.
 */
#include "engine/css/epubFontInfo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/book/ScreenScale.h"
#include "engine/chapter/epubTagInfo.h"
#include "engine/css/FontModificator.h"
#include "engine/css/epubCSSManager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Log.h"
#include "text/Font.h"

namespace lumentra {

namespace {

// One row of the table: `name` is what a setting or custom name is compared with, the other four
// are picked by style. A row's position is its family number, so reordering rows would break
// kCochin and change the font keys.
struct Family {
    std::string_view name;
    std::string_view regular;
    std::string_view bold;
    std::string_view italic;
    std::string_view boldItalic;
};

// Constant data: nothing to build, so nothing to guard.
constexpr std::array<Family, epubFontInfo::kNotInFamilyList> kFamilies { {
    { "CharterC", "CharterC", "CharterC", "CharterC", "CharterC" },
    { "ArialMT", "ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT" },
    { "Cochin", "Cochin", "Cochin-Bold", "Cochin-Italic", "Cochin-BoldItalic" },
    { "TimesNewRomanPSMT", "TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT",
        "TimesNewRomanPS-BoldItalicMT" },
    { "Verdana", "Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic" },
    { "CourierNewPSMT", "CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT" },
    { "Georgia", "Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic" },
    { "GillSans", "GillSans", "GillSans-Bold", "GillSans-Italic", "GillSans-BoldItalic" },
    { "Helvetica", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique" },
    { "HelveticaNeue", "HelveticaNeue", "HelveticaNeue-Bold", "HelveticaNeue-Italic", "HelveticaNeue-BoldItalic" },
    { "HoeflerText-Regular", "HoeflerText-Regular", "HoeflerText-Black", "HoeflerText-Italic",
        "HoeflerText-BlackItalic" },
    { "TrebuchetMS", "TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic" },
    { "BodoniPosterC", "BodoniPosterC", "BodoniPosterC", "BodoniPosterC", "BodoniPosterC" },
} };

// Must hold before a number indexes the table: a negative one cast to size_t would become a huge
// index.
bool inFamilyList(int name)
{
    return name >= 0 && name < epubFontInfo::kNotInFamilyList;
}

float clampedSize(float size)
{
    // std::clamp would hand a NaN back unchanged, and rounding it for the key would have no
    // defined result.
    if (std::isnan(size)) return epubFontInfo::kMinimumSize;
    return std::clamp(size, epubFontInfo::kMinimumSize, epubFontInfo::kMaximumSize);
}

} // namespace

int epubFontInfo::nameToEnum(std::string_view familyName)
{
    for (size_t i = 0; i < kFamilies.size(); ++i) {
        if (kFamilies[i].name == familyName) return static_cast<int>(i);
    }
    return kNotInFamilyList;
}

std::string_view epubFontInfo::postScriptName(int name, bool bold, bool italic)
{
    if (!inFamilyList(name)) return {};
    const Family& family = kFamilies[static_cast<size_t>(name)];
    if (bold) return italic ? family.boldItalic : family.bold;
    return italic ? family.italic : family.regular;
}

epubFontInfo::epubFontInfo(int name, bool bold, bool italic, float size)
    : m_name(inFamilyList(name) ? name : kCochin)
    , m_size(clampedSize(size))
    , m_bold(bold)
    , m_italic(italic)
{
}

epubFontInfo epubFontInfo::defaultFontInfo()
{
    SettingsManager& settings = SettingsManager::manager();
    const std::string fontName = settings.fontName();
    int name = nameToEnum(fontName);
    // The constructor would fall back to Cochin by itself; the test here is what puts the warning
    // in the log.
    if (name == kNotInFamilyList) {
        fnd::logf(fnd::LogLevel::Warning, "reading font %s is not in the family list; using Cochin", fontName.c_str());
        name = kCochin;
    }
    return epubFontInfo(name, false, false, static_cast<float>(settings.fontSize()));
}

epubFontInfo epubFontInfo::copy() const
{
    // Goes through the public constructor, so the copy starts without a font and can be changed
    // without touching this description.
    return epubFontInfo(m_name, m_bold, m_italic, m_size);
}

void epubFontInfo::setName(int name)
{
    if (!inFamilyList(name)) return;
    m_name = name;
    clearCache();
}

void epubFontInfo::setBold(bool bold)
{
    m_bold = bold;
    clearCache();
}

void epubFontInfo::setItalic(bool italic)
{
    m_italic = italic;
    clearCache();
}

void epubFontInfo::setSize(float size)
{
    m_size = clampedSize(size);
    clearCache();
}

void epubFontInfo::setCustomName(std::string customName)
{
    // Looked up before the move below, which leaves `customName` unspecified. An unknown name
    // keeps both the current family and the font already made.
    const int name = nameToEnum(customName);
    m_customName = std::move(customName);
    if (name != kNotInFamilyList) setName(name);
}

void epubFontInfo::modifyWith(const epubTagInfo& tag)
{
    if (!tag.tagName()) return;
    const FontModificator* modificator = FontModificator::forTag(*tag.tagName());
    if (!modificator) return;
    // Multiplies the current size, so nested tags compound. Bold and italic are or-ed in: an inner
    // tag can add a style but not take one away.
    m_size = clampedSize(m_size * modificator->sizeMultiplicator);
    m_bold = m_bold || modificator->bold;
    m_italic = m_italic || modificator->italic;
    clearCache();
}

txt::FontRef epubFontInfo::getFont()
{
    return getFont(epubCSSManager::sharedManager());
}

txt::FontRef epubFontInfo::getFont(epubCSSManager& manager)
{
    // Returned without comparing it to the fields, so code that changes a field must call
    // clearCache().
    if (m_cachedFont) return m_cachedFont;
    const int key = hashInt();
    const double pixelSize = m_size * screenScale();
    // The key leaves the screen scale out: a font cached at another scale is made again, not reused at the wrong
    // size.
    if (txt::FontRef shared = manager.cachedFontWithHash(key);
        shared && std::lround(shared->size() / screenScale()) == std::lround(m_size)) {
        m_cachedFont = std::move(shared);
        return m_cachedFont;
    }
    m_cachedFont = txt::Font::create(postScriptName(m_name, m_bold, m_italic), pixelSize);
    manager.setCachedFont(m_cachedFont, key);
    return m_cachedFont;
}

void epubFontInfo::clearCache()
{
    // Releases only this description's reference; the manager keeps its own.
    m_cachedFont.reset();
}

int epubFontInfo::hashInt() const
{
    // The parts cannot overlap: the family stays below 64 and the size counts in steps of 256.
    // Georgia (6), bold, at 18 points gives 6 + 128 + 4608 = 4742; 17.6 points rounds to the same
    // key.
    return m_name + 64 * (m_italic ? 1 : 0) + 128 * (m_bold ? 1 : 0) + 256 * static_cast<int>(std::lround(m_size));
}

} // namespace lumentra
