#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "text/FontImpl.h"
#include "text/FontTable.h"
#include "text/GlyphRun.h"

namespace lumentra::txt {

namespace {

constexpr double kTabInterval = 28;

bool isInvisibleControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

} // namespace

// Runs of one script; common characters (spaces, punctuation, digits) and combining marks join the script
// around them.
std::vector<ShapingUnit> shapingUnits(const std::u16string& text, Range range)
{
    std::vector<ShapingUnit> out;
    if (range.length <= 0) return out;
    UScriptCode current = USCRIPT_COMMON;
    long start = range.location;
    long i = range.location;
    while (i < range.end()) {
        long at = i;
        UChar32 c;
        U16_NEXT(text.data(), i, range.end(), c);
        UErrorCode err = U_ZERO_ERROR;
        UScriptCode sc = uscript_getScript(c, &err);
        if (U_FAILURE(err) || sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED || sc == current) continue;
        if (current != USCRIPT_COMMON) {
            out.push_back({ { start, at - start },
                static_cast<uint32_t>(hb_script_from_string(uscript_getShortName(current), -1)) });
            start = at;
        }
        current = sc;
    }
    hb_script_t script
        = current == USCRIPT_COMMON ? HB_SCRIPT_COMMON : hb_script_from_string(uscript_getShortName(current), -1);
    out.push_back({ { start, range.end() - start }, static_cast<uint32_t>(script) });
    return out;
}

namespace {

struct Shaped {
    std::vector<Glyph> glyphs;
    std::vector<GlyphOffset> offsets;
};

Shaped shapeWith(const Font& font, const std::u16string& text, Range range, hb_script_t script)
{
    HbBufferPtr buffer(hb_buffer_create());
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
        static_cast<unsigned>(range.location), static_cast<int>(range.length));
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    if (script != HB_SCRIPT_COMMON) hb_buffer_set_script(buffer.get(), script);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font.impl().hbFont.get(), buffer.get(), nullptr, 0);

    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    Shaped shaped;
    std::vector<Glyph>& glyphs = shaped.glyphs;
    std::vector<GlyphOffset>& offsets = shaped.offsets;
    glyphs.resize(count);
    offsets.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Glyph& g = glyphs[i];
        // OpenType glyph ids are 16-bit.
        g.id = static_cast<uint16_t>(info[i].codepoint);
        g.cluster = static_cast<int32_t>(info[i].cluster);
        g.advance = pos[i].x_advance;
        offsets[i] = { pos[i].x_offset, pos[i].y_offset };
        if (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) g.flags |= GlyphUnsafeToBreak;
        char16_t c = text[static_cast<size_t>(g.cluster)];
        if (c == u'\t') {
            g.flags |= GlyphTab | GlyphInvisible;
            g.advance = 0;
        } else if (isInvisibleControl(c)) {
            g.flags |= GlyphInvisible;
            g.advance = 0;
            offsets[i] = {};
        } else if (u_charType(c) == U_SPACE_SEPARATOR) {
            g.flags |= GlyphSpace;
        }
    }
    return shaped;
}

// The character ranges whose glyphs the font lacks (glyph 0), joined where they touch.
std::vector<Range> missingRanges(const std::vector<Glyph>& glyphs, Range range)
{
    std::vector<Range> out;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        if (g.id != 0 || (g.flags & GlyphInvisible)) continue;
        size_t j = i;
        while (j < glyphs.size() && glyphs[j].cluster == g.cluster) ++j;
        long end = j < glyphs.size() ? glyphs[j].cluster : range.end();
        if (end <= g.cluster) continue;
        if (!out.empty() && out.back().end() >= g.cluster)
            out.back().length = std::max(out.back().end(), end) - out.back().location;
        else
            out.push_back({ g.cluster, end - g.cluster });
    }
    return out;
}

bool hasMissing(const std::vector<Glyph>& glyphs)
{
    for (const Glyph& g : glyphs)
        if (g.id == 0 && !(g.flags & GlyphInvisible)) return true;
    return false;
}

} // namespace

static_assert(kHbUnitsPerPixel == 1024.0, "Glyph::shapedAdvance divides by the units per pixel");

GlyphSlice::GlyphSlice(std::vector<Glyph> glyphs, std::vector<GlyphOffset> offsets)
    : m_count(static_cast<uint32_t>(glyphs.size()))
{
    auto store = std::make_shared<Store>();
    store->glyphs = std::move(glyphs);
    if (std::any_of(offsets.begin(), offsets.end(), [](const GlyphOffset& o) { return o.x != 0 || o.y != 0; }))
        store->offsets = std::move(offsets);
    m_store = std::move(store);
}

double GlyphSlice::x(size_t i) const
{
    return Font::Impl::toPixels(offset(i).x);
}

double GlyphSlice::y(size_t i) const
{
    return Font::Impl::toPixels(offset(i).y);
}

FontRef defaultFont()
{
    static const FontRef font = Font::create("Helvetica", 12);
    return font;
}

bool isWhitespaceOrNewline(char16_t c)
{
    if (c == u'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isLineSeparator(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

double nextTabStop(double x)
{
    // A pen a hair short of a stop counts as on it, so that rounding never makes a zero-width tab.
    return (std::floor((x + 1e-6) / kTabInterval) + 1) * kTabInterval;
}

void shapeRange(const std::u16string& text, Range range, const AttributesRef& attributes, std::vector<GlyphRun>& out)
{
    for (const ShapingUnit& unit : shapingUnits(text, range)) shapeUnit(text, unit, attributes, out);
}

void shapeUnit(
    const std::u16string& text, const ShapingUnit& unit, const AttributesRef& attributes, std::vector<GlyphRun>& out)
{
    const Range range = unit.range;
    const hb_script_t script = static_cast<hb_script_t>(unit.script);
    FontRef base = attributes->font();
    if (!base) base = defaultFont();
    FontRef font = base;
    double shift = 0;
    int32_t superscript = attributes->superscript().value_or(0);
    const Font::Impl& bi = base->impl();
    if (superscript > 0) {
        font = base->withSize(base->size() * bi.superscriptScale);
        shift = bi.superscriptShift;
    } else if (superscript < 0) {
        font = base->withSize(base->size() * bi.subscriptScale);
        shift = -bi.subscriptShift;
    }

    auto emit = [&](FontRef f, Range r, Shaped shaped) {
        GlyphRun run;
        run.font = std::move(f);
        run.attributes = attributes;
        run.range = r;
        run.baselineShift = shift;
        run.ascent = base->ascent();
        run.descent = base->descent();
        run.leading = base->leading();
        run.glyphs = GlyphSlice(std::move(shaped.glyphs), std::move(shaped.offsets));
        out.push_back(std::move(run));
    };

    Shaped shaped = shapeWith(*font, text, range, script);
    std::vector<Range> missing = font->isFallback() ? std::vector<Range>() : missingRanges(shaped.glyphs, range);
    if (missing.empty()) {
        emit(font, range, std::move(shaped));
        return;
    }
    // Pieces the font has keep it; pieces it lacks take the fallback face when that face has them.
    FontRef fallback = FontTable::shared().fallbackFont(font->size());
    long at = range.location;
    for (size_t k = 0; k <= missing.size(); ++k) {
        long end = k < missing.size() ? missing[k].location : range.end();
        if (end > at) emit(font, { at, end - at }, shapeWith(*font, text, { at, end - at }, script));
        if (k == missing.size()) break;
        Range m = missing[k];
        Shaped alt = shapeWith(*fallback, text, m, script);
        if (hasMissing(alt.glyphs))
            emit(font, m, shapeWith(*font, text, m, script));
        else
            emit(fallback, m, std::move(alt));
        at = m.end();
    }
}

} // namespace lumentra::txt
