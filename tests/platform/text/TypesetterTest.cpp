#include "text/Typesetter.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/GlyphRun.h"
#include "text/Line.h"
#include "text/LineImpl.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <unicode/uscript.h>

#include "foundation/Text.h"
#include "platform/text/TextTestSupport.h"

using namespace lumentra;
using namespace lumentra::txt;

namespace {

std::shared_ptr<const AttributedString> text(std::u16string s, const char* font = "CourierNewPSMT", double size = 10)
{
    return test::textInFont(std::move(s), Font::create(font, size));
}

// The advance of one character of the monospaced face.
double monoAdvance()
{
    Typesetter t(text(u"x"));
    return t.createLine({ 0, 1 })->typographicBounds().width;
}

} // namespace

TEST(LineBreaking, SuggestsBreaksAtOpportunitiesAndStopsAfterLineSeparators)
{
    double a = monoAdvance();
    ASSERT_GT(a, 1);
    struct Row {
        const char16_t* text;
        long start;
        double width; // in character advances
        long line; // suggested line break
        long cluster; // suggested cluster break
    } rows[] = {
        { u"aaa bbb ccc", 0, 7.5, 8, 7 }, // the space after "bbb" hangs past the width
        { u"aaa bbb ccc", 0, 6.9, 4, 6 }, { u"aaa bbb ccc", 4, 3.0, 4, 3 }, { u"aaa bbb ccc", 0, 100, 11, 11 },
        { u"aaa\nbbb", 0, 100, 4, 4 }, // stops after "\n", which it includes
        { u"a\r\nb", 0, 100, 3, 3 }, { u"a\u2029b", 0, 100, 2, 2 }, { u"\n\n", 0, 0, 1, 1 },
        { u"aaaaaaaaaa", 0, 3.5, 3, 3 }, // no opportunity: the cluster break
        { u"aaaa", 0, 0.01, 1, 1 }, // at least one cluster at any width
        { u"e\u0301e\u0301", 0, 0.01, 2, 2 }, // a cluster is a whole grapheme
        { u"\U0001F600x", 0, 0.01, 2, 2 }, // never inside a surrogate pair
        { u"foo-bar", 0, 5, 4, 5 }, // after a hyphen
        { u"aaa    bbb", 0, 4, 7, 4 }, // every trailing space hangs
        { u"abc", 3, 10, 0, 0 }, // nothing left
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fnd::toUtf8(r.text) + fnd::format(" from %ld in %g", r.start, r.width));
        Typesetter t(text(r.text));
        EXPECT_EQ(t.suggestLineBreak(r.start, r.width * a), r.line);
        EXPECT_EQ(t.suggestClusterBreak(r.start, r.width * a), r.cluster);
    }
    Typesetter t(text(u"abc"));
    EXPECT_EQ(t.suggestLineBreak(1, 1), 1); // width 1: one cluster
    EXPECT_EQ(t.suggestClusterBreak(-4, 100), 0);
}

TEST(LineBreaking, EndsAtAnyWidthOverARunWithoutWhiteSpace)
{
    std::u16string url = u"http://example.org/";
    for (int i = 0; i < 400; ++i) url += u"segment";
    Typesetter t(text(url));
    for (double width : { 1.0, 50.0, 280.0 }) {
        SCOPED_TRACE(width);
        long pos = 0, lines = 0;
        while (pos < static_cast<long>(url.size())) {
            long n = t.suggestLineBreak(pos, width);
            ASSERT_GT(n, 0);
            if (width > 10) {
                EXPECT_LE(t.createLine({ pos, n })->typographicBounds().width, width + 1e-6);
            }
            pos += n;
            ++lines;
        }
        EXPECT_EQ(pos, static_cast<long>(url.size()));
        if (width == 1.0) {
            EXPECT_EQ(lines, static_cast<long>(url.size()));
        }
    }
}

TEST(Lines, TabsGoToTheNext28UnitStopFromTheLineStart)
{
    double a = monoAdvance();
    Typesetter t(text(u"x\tyz\t\tw"));
    LineRef whole = t.createLine({ 0, 0 });
    EXPECT_DOUBLE_EQ(whole->offsetForStringIndex(2), 28);
    EXPECT_DOUBLE_EQ(whole->offsetForStringIndex(5), 56);
    EXPECT_DOUBLE_EQ(whole->offsetForStringIndex(6), 84);
    EXPECT_DOUBLE_EQ(whole->typographicBounds().width, 84 + a);
    LineRef tail = t.createLine({ 1, 3 }); // "\tyz": the tab starts the line
    EXPECT_DOUBLE_EQ(tail->offsetForStringIndex(2), 28);
    EXPECT_EQ(t.suggestLineBreak(0, 30), 2); // "x\t" fits; "x\tyz" is 28 + 2a wide
}

TEST(Lines, BoundsAndTrailingWhiteSpace)
{
    AttributedString s(u"Ab  \n");
    s.addAttribute(AttributeKey::Font, Font::create("ArialMT", 12), { 0, 5 });
    s.addAttribute(AttributeKey::Font, Font::create("TimesNewRomanPSMT", 30), { 1, 1 });
    LineRef line = Line::create(s);
    EXPECT_EQ(line->stringRange(), Range(0, 5));
    TypographicBounds b = line->typographicBounds();
    FontRef big = Font::create("TimesNewRomanPSMT", 30);
    EXPECT_DOUBLE_EQ(b.ascent, big->ascent());
    EXPECT_DOUBLE_EQ(b.descent, big->descent());
    EXPECT_DOUBLE_EQ(b.leading, std::max(big->leading(), Font::create("ArialMT", 12)->leading()));
    double spaces = line->offsetForStringIndex(4) - line->offsetForStringIndex(2);
    EXPECT_GT(spaces, 0);
    EXPECT_DOUBLE_EQ(line->trailingWhitespaceWidth(), spaces); // "\n" is zero wide
    EXPECT_DOUBLE_EQ(b.width, line->offsetForStringIndex(5));

    LineRef empty = Line::create(AttributedString());
    EXPECT_EQ(empty->typographicBounds().width, 0);
    EXPECT_EQ(empty->glyphCount(), 0u);
}

TEST(Lines, JustifiedLinesEndAtTheWidth)
{
    auto s = text(u"The quick brown fox jumps over the lazy dog. ", "CharterC", 17);
    Typesetter t(s);
    LineRef line = t.createLine({ 0, 0 });
    double natural = line->typographicBounds().width - line->trailingWhitespaceWidth();
    for (double width : { natural + 60.5, natural + 0.3, natural - 12.25 }) {
        SCOPED_TRACE(width);
        LineRef j = line->justifiedLine(1.0, width);
        ASSERT_NE(j, nullptr);
        EXPECT_NEAR(j->typographicBounds().width - j->trailingWhitespaceWidth(), width, 1.0 / 64);
        EXPECT_EQ(j->stringRange(), line->stringRange());
        EXPECT_NEAR(j->offsetForStringIndex(0), 0, 1e-9); // the first word stays at the start
    }
    LineRef half = line->justifiedLine(0.5, natural + 10);
    EXPECT_NEAR(half->typographicBounds().width - half->trailingWhitespaceWidth(), natural + 5, 1.0 / 64);

    // Without inner white space there is nothing to spread the gap over.
    for (const char16_t* word : { u"Unbreakable", u"  lead", u"trail   \n", u"" }) {
        SCOPED_TRACE(fnd::toUtf8(word));
        EXPECT_EQ(Line::create(AttributedString(word))->justifiedLine(1.0, 500), nullptr);
    }
    EXPECT_EQ(line->justifiedLine(0, natural + 5), nullptr);
}

TEST(Lines, ReuseTheShapingExceptWhereARangeCutsIt)
{
    // "ffi" and "fl" make ligatures in this face; a line that cuts one must look as the cut text shaped alone.
    std::u16string words = u"official flowers, affluent fjords";
    auto s = text(words, "Verdana", 20);
    Typesetter t(s);
    for (long start = 0; start < static_cast<long>(words.size()); start += 3) {
        for (long end = start + 1; end <= static_cast<long>(words.size()); end += 4) {
            SCOPED_TRACE(fnd::format("[%ld, %ld)", start, end));
            LineRef cut = t.createLine({ start, end - start });
            LineRef alone = Line::create(s->substring({ start, end - start }));
            EXPECT_EQ(cut->glyphCount(), alone->glyphCount());
            EXPECT_NEAR(cut->typographicBounds().width, alone->typographicBounds().width, 0.5);
        }
    }
}

TEST(Lines, MissingGlyphsComeFromTheFallbackFace)
{
    // Liberation Sans has no "∀" (U+2200); the fallback face has.
    auto s = text(u"a\u2200b", "ArialMT", 20);
    LineRef line = Typesetter(s).createLine({ 0, 0 });
    const auto& runs = line->impl().runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].font->isFallback());
    EXPECT_TRUE(runs[1].font->isFallback());
    EXPECT_EQ(runs[1].range, Range(1, 1));
    for (const GlyphRun& r : runs)
        for (const Glyph& g : r.glyphs) EXPECT_NE(g.id, 0u);
}

TEST(Lines, OffsetsAndIndicesAgree)
{
    double a = monoAdvance();
    Typesetter t(text(u"abcdef"));
    LineRef line = t.createLine({ 1, 4 }); // "bcde"
    struct Row {
        long index;
        double offset;
    } offsets[] = { { 0, 0 }, { 1, 0 }, { 2, a }, { 5, 4 * a }, { 9, 4 * a } };
    for (const Row& r : offsets) EXPECT_NEAR(line->offsetForStringIndex(r.index), r.offset, 1e-9) << r.index;
    struct Hit {
        double x;
        long index;
    } hits[] = { { -5, 1 }, { 0.4 * a, 1 }, { 0.6 * a, 2 }, { 2.5 * a + 0.01, 4 }, { 100 * a, 5 } };
    for (const Hit& h : hits) EXPECT_EQ(line->stringIndexForPosition({ h.x, 3 }), h.index) << h.x;

    // Inside a ligature the carets share its width.
    LineRef lig = Line::create(*text(u"ffi", "Verdana", 20));
    double o1 = lig->offsetForStringIndex(1), o2 = lig->offsetForStringIndex(2), w = lig->typographicBounds().width;
    EXPECT_LT(0, o1);
    EXPECT_LT(o1, o2);
    EXPECT_LT(o2, w);
}

TEST(Lines, TruncationKeepsWhatFitsAndAddsTheToken)
{
    double a = monoAdvance();
    auto s = text(u"Hello wonderful world");
    LineRef line = Typesetter(s).createLine({ 0, 0 });
    LineRef cut = line->truncatedLine(8 * a);
    ASSERT_NE(cut, nullptr);
    EXPECT_LE(cut->typographicBounds().width, 8 * a + 1e-9);
    EXPECT_EQ(cut->stringRange(), line->stringRange());
    EXPECT_EQ(cut->glyphCount(), 8u); // seven letters and "…"
    EXPECT_NEAR(cut->offsetForStringIndex(7), 7 * a, 1e-9);

    LineRef dots = Line::create(*text(u"..."));
    LineRef withToken = line->truncatedLine(8 * a, dots);
    EXPECT_EQ(withToken->glyphCount(), 8u); // five letters and three dots
    EXPECT_EQ(line->truncatedLine(2 * a, dots), nullptr); // not even the token fits
    LineRef fits = line->truncatedLine(100 * a);
    EXPECT_EQ(fits->glyphCount(), line->glyphCount());
}

TEST(Lines, ImageBoundsEncloseTheInkAtTheTextPosition)
{
    LineRef line = Line::create(*text(u"Hxg", "Helvetica", 40));
    FontRef f = Font::create("Helvetica", 40);
    gfx::Rect ink = line->imageBounds();
    EXPECT_GT(ink.width(), 0);
    EXPECT_LT(ink.maxX(), line->typographicBounds().width + 1);
    EXPECT_NEAR(ink.maxY(), f->capHeight(), 1.0); // "H" is as tall as a capital
    EXPECT_LT(ink.minY(), -f->descent() / 2); // "g" goes below the baseline
    EXPECT_EQ(Line::create(AttributedString(u" \n"))->imageBounds().width(), 0);

    AttributedString sup(u"x");
    sup.addAttribute(AttributeKey::Font, f, { 0, 1 });
    sup.addAttribute(AttributeKey::Superscript, int32_t(1), { 0, 1 });
    gfx::Rect raised = Line::create(sup)->imageBounds();
    gfx::Rect plain = Line::create(*text(u"x", "Helvetica", 40))->imageBounds();
    EXPECT_GT(raised.minY(), plain.minY() + 5);
    EXPECT_LT(raised.height(), plain.height());
}

TEST(Typesetter, IsSafeToShareBetweenThreads)
{
    std::u16string para;
    for (int i = 0; i < 60; ++i) para += u"Война и мир, the quick brown fox; ffi fl. ";
    auto s = text(para, "CharterC", 15);
    Typesetter shared(s);
    std::vector<long> lineCounts(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            Typesetter own(text(para, k % 2 ? "Georgia" : "ArialMT", 12 + k));
            for (const Typesetter* t : { &shared, &own }) {
                long pos = 0;
                while (pos < s->length()) {
                    long n = t->suggestLineBreak(pos, 200 + 10 * k);
                    LineRef line = t->createLine({ pos, n });
                    if (LineRef j = line->justifiedLine(1.0, 200 + 10 * k))
                        lineCounts[size_t(k)] += j->glyphCount() > 0;
                    pos += n;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (long n : lineCounts) EXPECT_GT(n, 10);
}

// A long text is shaped and broken on several threads at once; each of its paragraphs must break into the same
// lines as the paragraph typeset on its own (a short text, done on one thread).
TEST(Typesetter, ALongTextBreaksAsItsParagraphsAlone)
{
    const std::u16string paragraphs[] = {
        u"Война и мир, the quick brown fox; ﬃ fl — «Ну, что, мой милый?» e\u0301te\u0301 Ñandú 42.\n",
        u"Pierre said nothing. Наташа засмеялась, и все засмеялись вслед за нею; she laughed too.\n",
        u"\u05e9\u05dc\u05d5\u05dd world, مرحبا and 日本語のテキスト between Latin words.\n",
    };
    std::u16string whole;
    std::vector<std::pair<long, size_t>> starts;
    for (int i = 0; whole.size() < 70000; ++i) {
        starts.emplace_back(long(whole.size()), size_t(i % 3));
        whole += paragraphs[i % 3];
    }
    // Two readers at once, from the moment it is made, while its later pieces may still be shaped.
    Typesetter book(text(whole, "CharterC", 15));
    auto check = [&](double width, std::string& wrong) {
        std::vector<std::vector<long>> alone(3);
        for (size_t k = 0; k < 3; ++k) {
            Typesetter t(text(paragraphs[k], "CharterC", 15));
            for (long p = 0; p < long(paragraphs[k].size());) alone[k].push_back(p += t.suggestLineBreak(p, width));
        }
        for (const auto& [start, k] : starts) {
            std::vector<long> breaks;
            for (long p = 0; p < long(paragraphs[k].size());) {
                const long n = book.suggestLineBreak(start + p, width);
                if (book.createLine({ start + p, n })->stringRange().length != n) wrong = "a line of another range";
                breaks.push_back(p += n);
            }
            if (breaks != alone[k] && wrong.empty())
                wrong = "paragraph at " + std::to_string(start) + ", width " + std::to_string(width);
        }
    };
    std::string wrongNarrow, wrongWide;
    std::thread narrow([&] { check(120, wrongNarrow); });
    check(333, wrongWide);
    narrow.join();
    EXPECT_EQ(wrongNarrow, "");
    EXPECT_EQ(wrongWide, "");
}

// Shaping is cut where the script changes; common and inherited characters join the script around them.
// Every character of the Basic Multilingual Plane between two Latin or two Cyrillic letters is cut out
// exactly when ICU gives it a script of its own.
TEST(ShapingUnits, CutWhereTheScriptChangesForEveryCharacter)
{
    for (const auto& [letter, script] : { std::pair { u'a', USCRIPT_LATIN }, std::pair { u'я', USCRIPT_CYRILLIC } }) {
        int wrong = 0;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const std::u16string s { letter, char16_t(c), letter };
            UErrorCode err = U_ZERO_ERROR;
            const UScriptCode sc = uscript_getScript(UChar32(c), &err);
            const bool joins = sc == USCRIPT_COMMON || sc == USCRIPT_INHERITED || sc == script;
            const size_t units = shapingUnits(s, { 0, 3 }).size();
            if (units != (joins ? 1u : 3u) && ++wrong <= 5)
                ADD_FAILURE() << "U+" << std::hex << uint32_t(c) << " gives " << units << " units";
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A chapter in one style is one run of one script: it is still cut into pieces, each after a line end, so
// that its shaping can be shared between threads; a line is never cut, nor "\r\n".
TEST(ShapingUnits, ALongRunIsCutOnlyAfterLineEnds)
{
    const std::u16string endings[] = { u"\n", u"\u2029", u"\r\n", u"\r", u"\u2028" };
    std::u16string s;
    for (int i = 0; s.size() < 20000; ++i) {
        s += u"It was the best of times, it was the worst of times, it was the age of wisdom";
        if (i % 7 == 0) s += std::u16string(3000, u'x'); // a paragraph longer than a piece
        s += endings[i % 4];
    }
    const std::vector<ShapingUnit> units = shapingUnits(s, { 0, long(s.size()) });
    EXPECT_GT(units.size(), 4u);
    long next = 0;
    for (const ShapingUnit& unit : units) {
        EXPECT_EQ(unit.range.location, next);
        EXPECT_EQ(unit.script, units.front().script);
        next = unit.range.end();
        if (next == long(s.size())) continue;
        const char16_t last = s[size_t(next) - 1];
        EXPECT_TRUE(lumentra::fnd::isNewline(last) && !(last == u'\r' && s[size_t(next)] == u'\n'))
            << "cut at " << next;
    }
    EXPECT_EQ(next, long(s.size()));
}
