// Shaping's short cuts against HarfBuzz shaping the same pieces with every feature the face has.
#include <gtest/gtest.h>
#include <hb.h>

#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/FontImpl.h"
#include "text/GlyphRun.h"

using namespace lumentra;
using namespace lumentra::txt;

namespace {

// One glyph reduced to the values both sides can give, so that a run and HarfBuzz's own output
// compare as plain lists.
struct ShapedGlyph {
    uint16_t id;
    int32_t cluster, advance, x, y;
    bool unsafeToBreak;

    // Compares all six fields, so two glyphs that look the same but differ in whether a break
    // before them is safe still count as different.
    bool operator==(const ShapedGlyph&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the fields with it when two lists
// differ.
std::ostream& operator<<(std::ostream& out, const ShapedGlyph& g)
{
    return out << "{glyph " << g.id << " at " << g.cluster << " advance " << g.advance << " offset " << g.x << ","
               << g.y << (g.unsafeToBreak ? " unsafe" : "") << "}";
}

std::vector<ShapedGlyph> shapedGlyphs(const GlyphRun& run)
{
    std::vector<ShapedGlyph> out;
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const Glyph& g = run.glyphs[i];
        // Offsets are asked for by index from the glyph list, as they are not read from the glyph
        // itself.
        const GlyphOffset o = run.glyphs.offset(i);
        out.push_back({ g.id, g.cluster, g.advance, o.x, o.y, (g.flags & GlyphUnsafeToBreak) != 0 });
    }
    return out;
}

// What HarfBuzz makes of the run's characters in the run's font, with nothing left out.
std::vector<ShapedGlyph> wholeShaping(const std::u16string& text, const GlyphRun& run, hb_script_t script)
{
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text goes in, with the run as the item to shape: HarfBuzz sees the characters
    // around the run as context, and clusters count from the start of the text, not of the run. A
    // run at 5 gets clusters from 5 on, which is what lets `text[info[i].cluster]` below find the
    // character.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
        unsigned(run.range.location), int(run.range.length));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    // A common script is left unset for the guess below, which fills in only what is still missing
    // and takes the script from the characters. The direction set above therefore stands too.
    if (script != HB_SCRIPT_COMMON) hb_buffer_set_script(buffer, script);
    hb_buffer_guess_segment_properties(buffer);
    // No feature list is given, which leaves HarfBuzz's default features in force.
    hb_shape(run.font->impl().hbFont.get(), buffer, nullptr, 0);
    unsigned count = 0;
    // Both arrays belong to the buffer, so their values are copied out before it is destroyed.
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ShapedGlyph> out;
    for (unsigned i = 0; i < count; ++i) {
        const char16_t c = text[info[i].cluster];
        // Controls are drawn as nothing and tabs take their width from the line, whatever the face says.
        const bool zeroed = c < 0x20;
        out.push_back({ uint16_t(info[i].codepoint), int32_t(info[i].cluster), zeroed ? 0 : pos[i].x_advance,
            zeroed ? 0 : pos[i].x_offset, zeroed ? 0 : pos[i].y_offset,
            (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0 });
    }
    hb_buffer_destroy(buffer);
    return out;
}

// Shapes the text in one font and tells whether some resulting glyph is marked in the face's
// `markPositioningStarts()`. A face that returns null there gives false for every text.
bool meetsMarkPositioning(const FontRef& font, const std::u16string& text)
{
    const std::vector<bool>* starts = font->impl().face->markPositioningStarts();
    if (!starts) return false;
    Attributes attributes;
    attributes.set(AttributeKey::Font, font);
    std::vector<GlyphRun> runs;
    shapeRange(text, { 0, long(text.size()) }, std::make_shared<const Attributes>(attributes), runs);
    // The table is indexed by the glyph ids of this face, so runs set in another font are passed
    // over before the lookup.
    for (const GlyphRun& run : runs)
        for (const Glyph& g : run.glyphs)
            if (run.font == font && (*starts)[g.id]) return true;
    return false;
}

// The first two entries are also used by index in the short-cut test below, which expects no mark
// positioning in them; keep them in front.
const char16_t* const kTexts[] = {
    u"\u201cWell, Prince, so Genoa and Lucca are now just family estates\u2014of the Buonapartes.\u201d",
    u"Pierre Bez\u00fakhov, caf\u00e9, na\u00efve, \u00c9tienne; fi, fl, ffi",
    // Combining marks, one and stacked, on letters with and without a dot.
    u"cafe\u0301 and re\u0301sume\u0301; a\u0301\u0323 o\u0302\u0303 i\u0308\u0301 j\u030c",
    u"Ti\u1ebfng Vi\u1ec7t, Nguy\u1ec5n",
    // Cyrillic with stress marks.
    u"\u043a\u043d\u0438\u0301\u0433\u0430 \u0432\u043e\u0439\u043d\u0430\u0301 \u0438 \u043c\u0438\u0440",
    // Polytonic Greek, decomposed.
    u"\u03b1\u0313\u0301\u03bd\u03b8\u03c1\u03c9\u0342\u03c0\u03bf\u03c2 \u1f00\u03bd\u03b8\u03c1\u03ce\u03c0\u03bf\u03c5",
    // Tone letters, modifier letters, and a rhotic hook, which Charis SIL joins cursively.
    u"\u02e5\u02e9\u02e6 \ua712\ua716 p\u02b0a t\u0361\u0283 \u0259\u02de \u0254\u02de x\u0301 q\u0323",
    u"1812, 1.5% \u00a7 42\t\u2026",
};

} // namespace

TEST(Shaping, RunsComeOutAsWithEveryFeatureOn)
{
    const char* const names[] = { "CharterC", "Cochin", "Georgia", "Helvetica", "TimesNewRomanPSMT",
        "CourierNewPSMT", "Verdana" };
    for (const char* name : names) {
        const FontRef font = Font::create(name, 16);
        for (const char16_t* characters : kTexts) {
            const std::u16string text(characters);
            SCOPED_TRACE(std::string(name) + ": " + fnd::toUtf8(text));
            Attributes attributes;
            attributes.set(AttributeKey::Font, font);
            const AttributesRef shared = std::make_shared<const Attributes>(attributes);
            // Each unit is shaped by itself into a fresh list, and its script is handed to the
            // reference, so both sides work with the same script.
            for (const ShapingUnit& unit : shapingUnits(text, { 0, long(text.size()) })) {
                std::vector<GlyphRun> runs;
                shapeUnit(text, unit, shared, runs);
                // With no runs the loop below would compare nothing and the test would pass.
                ASSERT_FALSE(runs.empty());
                for (const GlyphRun& run : runs)
                    EXPECT_EQ(shapedGlyphs(run), wholeShaping(text, run, hb_script_t(unit.script)));
            }
        }
    }
}

TEST(Shaping, TheShortCutIsTakenOnlyWhereMarkPositioningWouldNotAct)
{
    // Charis SIL (what CharterC opens) positions its marks by attachment, and a few modifier letters cursively.
    const FontRef font = Font::create("CharterC", 16);
    // With a null table `meetsMarkPositioning` answers false throughout, and the rows that expect
    // false would hold without testing anything.
    ASSERT_NE(font->impl().face->markPositioningStarts(), nullptr);
    struct Row {
        const char16_t* text;
        bool meets;
    } rows[] = {
        { kTexts[0], false },
        { kTexts[1], false },
        { u"x\u0301", true },
        { u"\u043a\u043d\u0438\u0301\u0433\u0430", true },
        { u"\u0259\u02de", true },
        { u"p\u02b0a", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(fnd::toUtf8(row.text));
        EXPECT_EQ(meetsMarkPositioning(font, row.text), row.meets);
    }
}
