#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "foundation/Text.h"
#include "text/FontFallback.h"
#include "text/FontImpl.h"
#include "text/GlyphRun.h"

namespace lumentra::txt {

namespace {

constexpr double kTabInterval = 28;
// The longest piece shaped in a thread's own buffer (UTF-16 units).
constexpr long kReusedBufferLength = 2048;

bool isInvisibleControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// General category Zs.
bool isSpaceSeparator(char16_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// The script of the characters most books are made of, without asking ICU; USCRIPT_INVALID_CODE for the others.
UScriptCode quickScript(UChar32 c)
{
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? USCRIPT_LATIN : USCRIPT_COMMON;
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return USCRIPT_LATIN;
    if ((c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x4FF)) return USCRIPT_CYRILLIC;
    // General punctuation: common, but for the joiners, which are inherited, and one unassigned point.
    if (c >= 0x2000 && c <= 0x206F && c != 0x2065)
        return c == 0x200C || c == 0x200D ? USCRIPT_INHERITED : USCRIPT_COMMON;
    return USCRIPT_INVALID_CODE;
}

// Scripts that HarfBuzz shapes with its default rules, where nothing hangs on the mark positioning features
// but their own lookups.
bool mayLeaveOutMarkPositioning(hb_script_t script)
{
    return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_CYRILLIC || script == HB_SCRIPT_GREEK
        || script == HB_SCRIPT_COMMON;
}

const hb_feature_t kWithoutMarkPositioning[] = {
    { HB_TAG('m', 'a', 'r', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
    { HB_TAG('m', 'k', 'm', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
};

// A long run of one script is also cut after a line end once it is this long: no glyph is formed across a
// line's end, so the glyphs are the same, and a chapter in one style is shaped in pieces that several threads
// can share.
constexpr long kUnitLengthCutAtLineEnd = 1024;

} // namespace

// Runs of one script; common characters (spaces, punctuation, digits) and combining marks join the script
// around them. With levels, a run also ends where the level changes.
std::vector<ShapingUnit> shapingUnits(const std::u16string& text, Range range, const uint8_t* levels)
{
    std::vector<ShapingUnit> out;
    if (range.length <= 0) return out;
    auto hbScript = [](UScriptCode sc) {
        return sc == USCRIPT_COMMON ? uint32_t(HB_SCRIPT_COMMON)
                                    : static_cast<uint32_t>(hb_script_from_string(uscript_getShortName(sc), -1));
    };
    UScriptCode current = USCRIPT_COMMON;
    long start = range.location;
    long i = range.location;
    while (i < range.end()) {
        long at = i;
        UChar32 c;
        U16_NEXT(text.data(), i, range.end(), c);
        if (levels && at > start && levels[at] != levels[start]) {
            out.push_back({ { start, at - start }, hbScript(current), levels[start] });
            start = at;
            // The script of a piece cut by a level change goes on: a number inside Arabic text is shaped as
            // Arabic's neighbour, not as a script of its own.
        }
        // "\r\n" stays whole.
        const bool lineEnd = c <= 0xFFFF && fnd::isNewline(char16_t(c))
            && !(c == u'\r' && i < range.end() && text[size_t(i)] == u'\n');
        if (lineEnd && i - start >= kUnitLengthCutAtLineEnd && i < range.end()) {
            out.push_back({ { start, i - start }, hbScript(current), levels ? levels[start] : uint8_t(0) });
            start = i;
            continue;
        }
        UScriptCode sc = quickScript(c);
        if (sc == USCRIPT_INVALID_CODE) {
            UErrorCode err = U_ZERO_ERROR;
            sc = uscript_getScript(c, &err);
            if (U_FAILURE(err)) continue;
        }
        if (sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED || sc == current) continue;
        if (current != USCRIPT_COMMON && at > start) {
            out.push_back({ { start, at - start }, hbScript(current), levels ? levels[start] : uint8_t(0) });
            start = at;
        }
        current = sc;
    }
    out.push_back({ { start, range.end() - start }, hbScript(current), levels ? levels[start] : uint8_t(0) });
    return out;
}

namespace {

struct Shaped {
    std::vector<Glyph> glyphs;
    std::vector<GlyphOffset> offsets; // empty when every offset is 0
};

Shaped shapeWith(const Font& font, const std::u16string& text, Range range, hb_script_t script, bool rightToLeft)
{
    // Pieces of text are mostly short: one buffer per thread, cleared for each, serves them. A long piece gets a
    // buffer of its own, so that no thread keeps the room of the longest piece it ever shaped.
    thread_local HbBufferPtr reused(hb_buffer_create());
    HbBufferPtr own;
    hb_buffer_t* buffer = reused.get();
    if (range.length > kReusedBufferLength) {
        own.reset(hb_buffer_create());
        buffer = own.get();
    }
    auto fill = [&] {
        hb_buffer_clear_contents(buffer);
        // Room for the whole piece at once: grown character by character, the buffer is copied again at every
        // step.
        hb_buffer_pre_allocate(buffer, static_cast<unsigned>(range.length));
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
            static_cast<unsigned>(range.location), static_cast<int>(range.length));
        hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (script != HB_SCRIPT_COMMON) hb_buffer_set_script(buffer, script);
        hb_buffer_guess_segment_properties(buffer);
    };
    fill();
    // Mark positioning costs faces with many marks (Charis SIL) half of all shaping, on text that mostly has no
    // mark at all. It is left out first; where the glyphs hold one it might have moved, the piece is shaped
    // again with it.
    const std::vector<bool>* marks
        = !rightToLeft && mayLeaveOutMarkPositioning(script) ? font.impl().face->markPositioningStarts() : nullptr;
    if (marks) {
        hb_shape(font.impl().hbFont.get(), buffer, kWithoutMarkPositioning, std::size(kWithoutMarkPositioning));
        unsigned shapedCount = 0;
        const hb_glyph_info_t* shapedInfo = hb_buffer_get_glyph_infos(buffer, &shapedCount);
        const bool moved = std::any_of(shapedInfo, shapedInfo + shapedCount, [marks](const hb_glyph_info_t& g) {
            return g.codepoint >= marks->size() || (*marks)[g.codepoint];
        });
        if (moved) {
            fill();
            hb_shape(font.impl().hbFont.get(), buffer, nullptr, 0);
        }
    } else {
        hb_shape(font.impl().hbFont.get(), buffer, nullptr, 0);
    }

    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    Shaped shaped;
    std::vector<Glyph>& glyphs = shaped.glyphs;
    std::vector<GlyphOffset>& offsets = shaped.offsets;
    glyphs.resize(count);
    // Most text has no offsets at all: the table is made at the first glyph that has one.
    for (unsigned i = 0; i < count; ++i) {
        Glyph& g = glyphs[i];
        // OpenType glyph ids are 16-bit.
        g.id = static_cast<uint16_t>(info[i].codepoint);
        g.cluster = static_cast<int32_t>(info[i].cluster);
        g.advance = pos[i].x_advance;
        if (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) g.flags |= GlyphUnsafeToBreak;
        if (rightToLeft) g.flags |= GlyphRightToLeft;
        char16_t c = text[static_cast<size_t>(g.cluster)];
        if (c == u'\t') {
            g.flags |= GlyphTab | GlyphInvisible;
            g.advance = 0;
        } else if (isInvisibleControl(c)) {
            g.flags |= GlyphInvisible;
            g.advance = 0;
            continue; // drawn as nothing: no offset
        } else if (isSpaceSeparator(c)) {
            g.flags |= GlyphSpace;
        }
        if (pos[i].x_offset != 0 || pos[i].y_offset != 0) {
            if (offsets.empty()) offsets.resize(count);
            offsets[i] = { pos[i].x_offset, pos[i].y_offset };
        }
    }
    return shaped;
}

// The clusters whose glyphs the font lacks (glyph 0), in text order. Glyphs of a right-to-left run come with
// their clusters descending.
std::vector<Range> missingClusters(const std::vector<Glyph>& glyphs, Range range)
{
    std::vector<Range> out;
    const size_t n = glyphs.size();
    for (size_t i = 0; i < n;) {
        const int32_t cluster = glyphs[i].cluster;
        size_t j = i;
        bool missing = false;
        while (j < n && glyphs[j].cluster == cluster) {
            missing |= glyphs[j].id == 0 && !(glyphs[j].flags & GlyphInvisible);
            ++j;
        }
        if (missing) out.push_back({ cluster, 0 });
        i = j;
    }
    std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.location < b.location; });
    // A cluster ends where the next one in text order starts.
    std::vector<int32_t> starts;
    starts.reserve(n);
    for (const Glyph& g : glyphs) starts.push_back(g.cluster);
    std::sort(starts.begin(), starts.end());
    for (Range& r : out) {
        auto next = std::upper_bound(starts.begin(), starts.end(), int32_t(r.location));
        r.length = (next == starts.end() ? range.end() : long(*next)) - r.location;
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

double nextTabStop(double x)
{
    // A pen a hair short of a stop counts as on it, so that rounding never makes a zero-width tab.
    return (std::floor((x + 1e-6) / kTabInterval) + 1) * kTabInterval;
}

void shapeRange(const std::u16string& text, Range range, const AttributesRef& attributes, std::vector<GlyphRun>& out,
    const uint8_t* levels)
{
    for (const ShapingUnit& unit : shapingUnits(text, range, levels)) shapeUnit(text, unit, attributes, out);
}

void shapeRangeAtLevel(
    const std::u16string& text, Range range, const AttributesRef& attributes, uint8_t level, std::vector<GlyphRun>& out)
{
    for (ShapingUnit unit : shapingUnits(text, range)) {
        unit.level = level;
        shapeUnit(text, unit, attributes, out);
    }
}

void shapeUnit(
    const std::u16string& text, const ShapingUnit& unit, const AttributesRef& attributes, std::vector<GlyphRun>& out)
{
    const Range range = unit.range;
    const hb_script_t script = static_cast<hb_script_t>(unit.script);
    const bool rightToLeft = unit.level & 1;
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

    // A stand-in face's run gives its line that face's metrics at the base size: the line is as tall as its
    // tallest run. A superscript does not make the line taller, whatever its face.
    auto emit = [&](const FontRef& f, Range r, Shaped shaped) {
        GlyphRun run;
        run.font = f;
        run.attributes = attributes;
        run.range = r;
        run.baselineShift = shift;
        run.ascent = superscript == 0 ? f->ascent() : base->ascent();
        run.descent = superscript == 0 ? f->descent() : base->descent();
        run.leading = superscript == 0 ? f->leading() : base->leading();
        run.glyphs = GlyphSlice(std::move(shaped.glyphs), std::move(shaped.offsets));
        out.push_back(std::move(run));
    };

    Shaped shaped = shapeWith(*font, text, range, script, rightToLeft);
    if (!hasMissing(shaped.glyphs)) {
        emit(font, range, std::move(shaped));
        return;
    }
    // Clusters the font lacks take a stand-in face that has them (neighbours with the same face together);
    // the pieces between keep the font. A cluster no installed face has stays with the font.
    struct Piece {
        Range range;
        FontRef font;
    };
    std::vector<Piece> pieces;
    FontFallback& fallback = FontFallback::shared();
    for (const Range& cluster : missingClusters(shaped.glyphs, range)) {
        std::shared_ptr<const FontFace> face = fallback.faceFor(*font->impl().face, unit.script,
            std::u16string_view(text).substr(size_t(cluster.location), size_t(cluster.length)));
        if (!face) continue;
        FontRef standIn = fallback.fontFor(face, font->size());
        if (!pieces.empty() && pieces.back().range.end() == cluster.location && pieces.back().font == standIn)
            pieces.back().range.length += cluster.length;
        else
            pieces.push_back({ cluster, standIn });
    }
    if (pieces.empty()) {
        emit(font, range, std::move(shaped));
        return;
    }
    long at = range.location;
    for (const Piece& piece : pieces) {
        if (piece.range.location > at) {
            Range before { at, piece.range.location - at };
            emit(font, before, shapeWith(*font, text, before, script, rightToLeft));
        }
        emit(piece.font, piece.range, shapeWith(*piece.font, text, piece.range, script, rightToLeft));
        at = piece.range.end();
    }
    if (at < range.end())
        emit(font, { at, range.end() - at }, shapeWith(*font, text, { at, range.end() - at }, script, rightToLeft));
}

} // namespace lumentra::txt
