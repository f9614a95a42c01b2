// Characters that a font's face lacks are drawn from an installed face that has them, in the font's weight and
// slant, and such a line is as tall as its tallest run.
#include <gtest/gtest.h>
#include <thread>

#include "foundation/Text.h"
#include "platform/text/TextTestSupport.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/FontImpl.h"
#include "text/Line.h"
#include "text/LineImpl.h"
#include "text/Typesetter.h"

using namespace lumentra;
using namespace lumentra::txt;

namespace {

using test::textInFont;

// Latin, Cyrillic, Greek, Hebrew, Arabic, CJK (kana, kanji, full-width punctuation) and symbols in one
// paragraph. (No installed face has Hangul.)
const char16_t* const kManyScripts = u"Hello, \u041C\u0438\u0440 \u03B1\u03B2\u03B3 \u05E9\u05DC\u05D5\u05DD "
                                     u"\u0645\u0631\u062D\u0628\u0627 \u3053\u3093\u306B\u3061\u306F\u3001"
                                     u"\u6F22\u5B57\u3002 \u2200x \u2192 \u20AC5";

} // namespace

TEST(FontFallback, NoGlyphIsMissingWhereAnInstalledFaceHasIt)
{
    for (const char* name : { "CharterC", "Georgia-Bold", "TimesNewRomanPS-ItalicMT", "ArialMT", "CourierNewPSMT" }) {
        FontRef font = Font::create(name, 16);
        SCOPED_TRACE(name);
        Typesetter t(textInFont(kManyScripts, font));
        for (long start = 0; start < t.attributedString().length();) {
            long n = t.suggestLineBreak(start, 120);
            LineRef line = t.createLine({ start, n });
            for (const GlyphRun& run : line->impl().runs)
                for (const Glyph& g : run.glyphs)
                    EXPECT_NE(g.id, 0u) << "cluster " << g.cluster << " in " << run.font->familyName();
            start += n;
        }
        // Kana and kanji come from the one installed face that has them, in runs of their own.
        LineRef whole = t.createLine({ 0, 0 });
        bool cjk = false;
        for (const GlyphRun& run : whole->impl().runs) {
            if (t.attributedString().string()[size_t(run.range.location)] != u'\u3053') continue;
            cjk = true;
            EXPECT_TRUE(run.font->isFallback());
            EXPECT_EQ(run.font->familyName(), "Droid Sans Fallback");
            EXPECT_EQ(run.font->size(), 16);
        }
        EXPECT_TRUE(cjk);
    }
}

TEST(FontFallback, TheStandInFaceKeepsTheWeightAndSlant)
{
    struct Row {
        const char* font;
        bool bold;
        bool italic;
    } rows[] = { { "CharterC", false, false }, { "Georgia-Bold", true, false },
        { "TimesNewRomanPS-ItalicMT", false, true }, { "Arial-BoldItalicMT", true, true } };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.font);
        // Charis SIL and Liberation have no Hebrew.
        LineRef line = Line::create(*textInFont(u"a\u05E9\u05DC\u05D5\u05DD", Font::create(r.font, 16)));
        const std::vector<GlyphRun>& runs = line->impl().runs;
        ASSERT_EQ(runs.size(), 2u);
        const GlyphRun& hebrew = runs[0].range.location == 1 ? runs[0] : runs[1];
        ASSERT_TRUE(hebrew.font->isFallback());
        const FontFace& face = *hebrew.font->impl().face;
        EXPECT_EQ(face.weight() >= 600, r.bold) << face.file();
        EXPECT_EQ(face.isItalic(), r.italic) << face.file();
    }
}

TEST(FontFallback, ALineIsAsTallAsItsTallestRun)
{
    FontRef font = Font::create("TimesNewRomanPSMT", 20);
    LineRef latin = Line::create(*textInFont(u"Kanji", font));
    LineRef mixed = Line::create(*textInFont(u"Kanji \u6F22\u5B57", font));
    LineRef cjkOnly = Line::create(*textInFont(u"\u6F22\u5B57", font));
    const FontRef standIn = cjkOnly->impl().runs[0].font;
    ASSERT_TRUE(standIn->isFallback());
    TypographicBounds l = latin->typographicBounds(), m = mixed->typographicBounds(), c = cjkOnly->typographicBounds();
    EXPECT_DOUBLE_EQ(l.ascent, font->ascent());
    EXPECT_DOUBLE_EQ(c.ascent, standIn->ascent());
    EXPECT_DOUBLE_EQ(c.descent, standIn->descent());
    EXPECT_DOUBLE_EQ(m.ascent, std::max(font->ascent(), standIn->ascent()));
    EXPECT_DOUBLE_EQ(m.descent, std::max(font->descent(), standIn->descent()));
    EXPECT_DOUBLE_EQ(m.leading, std::max(font->leading(), standIn->leading()));
    // Different faces: the stand-in's metrics are its own.
    EXPECT_NE(standIn->ascent() + standIn->descent(), font->ascent() + font->descent());
}

// Fontconfig may rank first a face the shaper cannot read (a Type 1 font of the URW set, beside Liberation Sans
// Narrow); the stand-in is the best face that can give the glyph.
TEST(FontFallback, AFaceTheShaperCannotReadHidesNoOther)
{
    for (const char* name : { "GillSans", "GillSans-Bold", "GillSans-Italic" }) {
        SCOPED_TRACE(name);
        LineRef line = Line::create(*textInFont(u"\u2200x \u2192 \u2202", Font::create(name, 14)));
        for (const GlyphRun& run : line->impl().runs)
            for (const Glyph& g : run.glyphs)
                EXPECT_NE(g.id, 0u) << "cluster " << g.cluster << " in " << run.font->familyName();
    }
}

TEST(FontFallback, ACharacterNoFaceHasStaysWithTheFont)
{
    // A private-use character: no installed face draws it, the second time as the first.
    FontRef font = Font::create("CharterC", 16);
    for (int i = 0; i < 2; ++i) {
        LineRef line = Line::create(*textInFont(u"a\uE000b", font));
        for (const GlyphRun& run : line->impl().runs) EXPECT_EQ(run.font->familyName(), font->familyName());
        EXPECT_EQ(line->stringRange(), Range(0, 3));
    }
}

TEST(FontFallback, StandInsAreFoundFromSeveralThreadsAtOnce)
{
    // Each thread asks for other faces and sizes; the long text is also shaped by the typesetter's own workers.
    std::u16string longText;
    while (longText.size() < 40000) longText += kManyScripts;
    std::vector<std::thread> threads;
    std::vector<size_t> missing(4);
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            const char* names[] = { "Georgia-Italic", "Verdana-Bold", "GillSans", "HoeflerText-Black" };
            Typesetter t(textInFont(k == 0 ? longText : std::u16string(kManyScripts), Font::create(names[k], 12 + k)));
            LineRef line = t.createLine({ 0, std::min(t.attributedString().length(), 400L) });
            for (const GlyphRun& run : line->impl().runs)
                for (const Glyph& g : run.glyphs) missing[size_t(k)] += g.id == 0 && !(g.flags & GlyphInvisible);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(missing, std::vector<size_t>(4, 0));
}
