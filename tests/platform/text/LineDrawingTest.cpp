/*
 * Lines of text are drawn into a white bitmap, and the pixels are then read back to see where ink
 * fell. The text position is set on the context before each draw, and the line's bounds or
 * baseline are kept for the probes that follow once everything is drawn. Drawing, bounds and pixel
 * lookups share one coordinate system with y growing upward, so a larger y is higher on the page.
 * Each test also writes its picture as a PNG before it probes the pixels.
 */
#include "graphics/BitmapContext.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/Line.h"
#include "text/Typesetter.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::txt;

namespace {

// Font and black colour cover the whole string; callers then add attributes over parts of it, and
// these take effect for their own ranges.
AttributedString styled(const std::u16string& s, const char* font, double size)
{
    AttributedString out(s);
    out.addAttribute(AttributeKey::Font, Font::create(font, size), { 0, out.length() });
    out.addAttribute(AttributeKey::ForegroundColor, gfx::Color::blackColor(), { 0, out.length() });
    return out;
}

// One dark channel is enough, so red and blue text count as well as black. White and the faintest
// edge pixels, with all three channels at 200 or more, do not.
bool isInk(const std::array<uint8_t, 4>& p)
{
    return p[0] < 200 || p[1] < 200 || p[2] < 200;
}

} // namespace

// Draws lines of several faces, scripts and attributes; the picture is kept under build/test-artifacts to look
// at. Probes check that ink falls only inside the lines' image bounds and that glyphs stand upright.
TEST(LineDrawing, DrawsUprightGlyphsOnlyInsideTheirImageBounds)
{
    auto ctx = gfx::BitmapContext::create(480, 260);
    ctx->setFillColor(gfx::Color::whiteColor());
    ctx->fillRect({ 0, 0, 480, 260 });

    std::vector<std::pair<LineRef, gfx::Point>> lines;
    lines.emplace_back(
        Line::create(styled(u"The quick brown fox jumps over the lazy dog.", "CharterC", 20)), gfx::Point(20, 225));

    AttributedString russian = styled(u"Война и мир — Лев Толстой", "Georgia", 22);
    // Five characters are the first word, which gives the red pixels looked for later.
    russian.addAttribute(AttributeKey::ForegroundColor, gfx::Color::redColor(), { 0, 5 });
    lines.emplace_back(Line::create(russian), gfx::Point(20, 185));

    AttributedString mixed = styled(u"E = mc2, H2O and a link \u2200x", "ArialMT", 20);
    // The ranges below are offsets into this string: 6 is the "2" of "mc2", 10 the "2" of "H2O",
    // and 19 to 22 the word "link". A change to the text has to move them too.
    mixed.addAttribute(AttributeKey::Superscript, int32_t(1), { 6, 1 });
    mixed.addAttribute(AttributeKey::Superscript, int32_t(-1), { 10, 1 });
    mixed.addAttribute(AttributeKey::UnderlineStyle, int32_t(1), { 19, 4 });
    mixed.addAttribute(AttributeKey::ForegroundColor, gfx::Color::blueColor(), { 19, 4 });
    lines.emplace_back(Line::create(mixed), gfx::Point(20, 145.4)); // between pixels

    auto para = std::make_shared<const AttributedString>(styled(
        u"Justified: the gap to the width is spread over the inner spaces of this line. ", "TimesNewRomanPSMT", 16));
    Typesetter typesetter(para);
    // The break is sought for the same width, 440, that the line is then justified to. Drawn from
    // x = 20 it ends at 460, inside the bitmap's 480.
    long n = typesetter.suggestLineBreak(0, 440);
    LineRef justified = typesetter.createLine({ 0, n })->justifiedLine(1.0, 440);
    ASSERT_NE(justified, nullptr);
    lines.emplace_back(justified, gfx::Point(20, 105));

    LineRef tab = Line::create(styled(u"Tab\tstops\tevery 28", "Verdana", 14));
    lines.emplace_back(tab, gfx::Point(20, 75));
    LineRef big = Line::create(styled(u"T", "Helvetica-Bold", 60));
    // The "T" has to stay the last entry: its bounds are asked for again after the loop, when the
    // context's text position is the one set for the last line.
    lines.emplace_back(big, gfx::Point(380, 15));

    std::vector<gfx::Rect> inkBoxes;
    for (const auto& [line, at] : lines) {
        ctx->setTextPosition(at);
        line->draw(*ctx);
        // The bounds are taken while the text position is still this line's, since they are
        // compared with bitmap pixels. The negative inset widens the box by 1.5 on each side,
        // which leaves room for soft glyph edges.
        inkBoxes.push_back(line->imageBounds(ctx.get()).insetBy(-1.5, -1.5));
    }
    ASSERT_TRUE(ctx->writePNG(test::artifactsDir() + "/text-lines.png"));

    std::vector<int> inkInBox(inkBoxes.size());
    bool red = false;
    for (int y = 0; y < ctx->height(); ++y) {
        for (int x = 0; x < ctx->width(); ++x) {
            auto p = ctx->pixel(x, y);
            if (!isInk(p)) continue;
            // Strong red with little green can come only from the recoloured word, so this shows
            // that a colour set on part of a line reaches the bitmap.
            red |= p[0] > 200 && p[1] < 80;
            gfx::Rect pixel(x, y, 1, 1);
            bool inside = false;
            // The search does not stop at the first hit, so a pixel where two boxes overlap counts
            // for both.
            for (size_t i = 0; i < inkBoxes.size(); ++i) {
                if (inkBoxes[i].intersects(pixel)) {
                    inside = true;
                    ++inkInBox[i];
                }
            }
            ASSERT_TRUE(inside) << "ink outside every line at " << x << "," << y;
        }
    }
    // Without this check a line that drew nothing would pass, as it would leave no ink outside its
    // box.
    for (size_t i = 0; i < inkBoxes.size(); ++i) EXPECT_GT(inkInBox[i], 20) << "line " << i;
    EXPECT_TRUE(red);

    // Upright: the bar of the "T" is at the top of its box, the stem alone at the bottom.
    gfx::Rect t = big->imageBounds(ctx.get());
    auto inkAcross = [&](int y) {
        int count = 0;
        for (int x = int(t.minX()); x <= int(t.maxX()); ++x) count += isInk(ctx->pixel(x, y));
        return count;
    };
    // The rows lie three pixels inside the box, clear of its soft edges. The bar must be more than
    // twice as wide as the stem; a glyph drawn upside down would reverse the two.
    EXPECT_GT(inkAcross(int(t.maxY()) - 3), 2 * inkAcross(int(t.minY()) + 3));
    EXPECT_NEAR(t.minY(), 15, 1.5); // the "T" sits on its baseline
}

// A paragraph cut by the typesetter and justified, as layout will do it: every line but the last ends at the
// right edge, whatever its script.
TEST(LineDrawing, JustifiedParagraphLinesEndAtTheRightEdge)
{
    const double left = 20, width = 280;
    auto text = std::make_shared<const AttributedString>(
        styled(u"Well, Prince, so Genoa and Lucca are now just family estates of the Buonapartes. — Ну, что, князь, "
               u"Генуя и Лукка стали не больше, как поместьями фамилии Буонапарте. Нет, я вас предупреждаю, если вы "
               u"мне не скажете, что у нас война, вы мне больше не друг.\n",
            "CharterC", 16));
    Typesetter typesetter(text);
    auto ctx = gfx::BitmapContext::create(320, 360);
    ctx->setFillColor(gfx::Color::whiteColor());
    ctx->fillRect({ 0, 0, 320, 360 });
    ctx->setStrokeColor(gfx::Color::lightGrayColor());
    ctx->strokeRect({ left - 0.5, 0, width + 1, 360 });

    // This is the baseline of the first line; each later one is lower, so y decreases.
    double y = 330;
    long pos = 0;
    std::vector<std::pair<LineRef, double>> drawn;
    while (pos < text->length()) {
        long n = typesetter.suggestLineBreak(pos, width);
        // A break of zero characters would leave pos where it is and the loop would not end.
        ASSERT_GT(n, 0);
        LineRef line = typesetter.createLine({ pos, n });
        // The line that reaches the end of the text keeps its natural width.
        bool last = pos + n == text->length();
        if (!last) {
            LineRef justified = line->justifiedLine(1.0, width);
            ASSERT_NE(justified, nullptr);
            // Trailing white space is not part of the justified width: it is subtracted first, and
            // what remains must be 280 to within 1/64.
            EXPECT_NEAR(justified->typographicBounds().width - justified->trailingWhitespaceWidth(), width, 1.0 / 64);
            // From here on the justified line is the one drawn, measured and kept.
            line = justified;
        }
        ctx->setTextPosition({ left, y });
        line->draw(*ctx);
        drawn.emplace_back(line, y);
        TypographicBounds b = line->typographicBounds();
        // The step comes from the line's own metrics plus 5 units of extra space, so lines of
        // different heights do not need a fixed pitch.
        y -= b.ascent + b.descent + b.leading + 5;
        pos += n;
    }
    // Six lines leave at least five justified ones for the check below, which passes over the
    // last.
    EXPECT_GE(drawn.size(), 6u);
    ASSERT_TRUE(ctx->writePNG(test::artifactsDir() + "/text-justified.png"));

    // The last ink of each justified line lies within a pixel or two of the right edge.
    for (size_t i = 0; i + 1 < drawn.size(); ++i) {
        const auto& [line, baseline] = drawn[i];
        int rightmost = 0;
        // The rows run from two below the baseline to eight above it: for the first line, at 330,
        // from 328 to 338.
        for (int row = int(baseline) - 2; row <= int(baseline) + 8; ++row)
            for (int x = 0; x < 320; ++x)
                if (x > int(left) && x < int(left + width) + 3 && isInk(ctx->pixel(x, row)))
                    rightmost = std::max(rightmost, x);
        EXPECT_NEAR(rightmost, left + width, 2.5) << "line " << i;
    }
}
