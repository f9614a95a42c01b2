// Text in the system font measured and drawn word-wrapped into a rectangle.
#include "ui/core/TextDrawing.h"

#include <cmath>
#include <gtest/gtest.h>

#include "graphics/BitmapContext.h"
#include "text/Font.h"

using namespace lumentra;

namespace {

// Checks word-wrapped text two ways: by the size that measuring returns, and by the pixels that
// drawing leaves in a bitmap. Heights are compared with a line height built from the font's own
// metrics, so the tests hold whatever those metrics are. Drawn text is judged by the box around
// its inked pixels, set against the rectangle asked for. Bitmap rows count up from the bottom,
// while the view-coordinate calls count down from the top, so the last test flips the context
// first and converts the rows back before comparing.
double lineHeight(const txt::FontRef& font)
{
    return std::ceil(font->ascent() + font->descent() + font->leading());
}

// The box of the pixels with ink (alpha above a half), in pixels with y up; empty when there is none.
gfx::Rect inkBox(const gfx::BitmapContext& ctx)
{
    // The box starts inside out, so the first inked pixel sets all four edges. maxX stays at -1
    // when no pixel qualifies, which is the sign tested below.
    int minX = ctx.width(), minY = ctx.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < ctx.height(); ++y)
        for (int x = 0; x < ctx.width(); ++x)
            if (ctx.pixel(x, y)[3] > 128) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return {};
    // The one is added because both end pixels belong to the box: ink in columns 3 to 5 is 3 wide,
    // not 2.
    return { double(minX), double(minY), double(maxX - minX + 1), double(maxY - minY + 1) };
}

} // namespace

TEST(TextDrawing, MeasuresWholeWordWrappedLines)
{
    const txt::FontRef font = ui::systemFontOfSize(8);
    EXPECT_EQ(font->name(), "Helvetica");
    const double line = lineHeight(font);
    ASSERT_GT(line, 8);
    // An empty string measures zero in height too, not one blank line.
    EXPECT_EQ(ui::sizeWithFont("", font, { 45, 43 }), gfx::Size(0, 0));

    const gfx::Size word = ui::sizeWithFont("Moby", font, { 45, 43 });
    EXPECT_EQ(word.height, line);
    EXPECT_GT(word.width, 10);
    // A width equal to its own ceiling is a whole number, so measured widths are rounded to full
    // points.
    EXPECT_EQ(word.width, std::ceil(word.width));

    // Many words wrap into as many whole lines as the height holds, none wider than the width.
    const std::string title = "The Adventures of an Unusually Long Title That Never Seems to End at All";
    const gfx::Size wrapped = ui::sizeWithFont(title, font, { 45, 1000 });
    EXPECT_GT(wrapped.height, 3 * line);
    EXPECT_LE(wrapped.width, 45);
    // The remainder can be compared with exactly 0 because lineHeight rounds up to a whole number.
    EXPECT_EQ(std::fmod(wrapped.height, line), 0);
    const gfx::Size cut = ui::sizeWithFont(title, font, { 45, 43 });
    // A line that does not fit whole is left out: with a line height of 10, a height of 43 would
    // hold 4 lines and measure 40.
    EXPECT_EQ(cut.height, std::floor(43 / line) * line);
    // One point less than a line holds no line at all, so the height is 0 rather than a clipped
    // line.
    EXPECT_EQ(ui::sizeWithFont(title, font, { 45, line - 1 }).height, 0);
    // A word wider than the rectangle is broken between its characters.
    EXPECT_LE(ui::sizeWithFont("Incomprehensibilities", font, { 30, 100 }).width, 30);
}

TEST(TextDrawing, DrawsLinesFromTheTopCentredInTheFillColour)
{
    const txt::FontRef font = ui::systemFontOfSize(16);
    struct Case {
        ui::TextAlignment alignment;
        const char* name;
    } cases[] = { { ui::TextAlignment::Center, "centre" }, { ui::TextAlignment::Left, "left" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ctx = gfx::BitmapContext::create(200, 200);
        ctx->setFillColor({ 0, 0, 1, 1 });
        const gfx::Rect rect(20, 40, 160, 120);
        const gfx::Size drawn = ui::drawInRect(*ctx, "Short words wrap here", rect, font, c.alignment);
        // Drawing reports the size that measuring gives for the same rectangle, so a caller may
        // lay out with either.
        EXPECT_EQ(drawn, ui::sizeWithFont("Short words wrap here", font, rect.size));
        const gfx::Rect ink = inkBox(*ctx);
        ASSERT_FALSE(ink.size.isEmpty());
        // Inside the rectangle, starting at its top.
        EXPECT_GE(ink.x(), rect.x());
        EXPECT_LE(ink.x() + ink.width(), rect.x() + rect.width());
        EXPECT_LE(ink.y() + ink.height(), rect.y() + rect.height());
        // With y up, the rectangle's top edge is at 40 + 120 = 160. The ink's top must be at most
        // one ascent below it, which puts the first line at the top and not at the bottom or the
        // middle.
        EXPECT_GE(ink.y() + ink.height(), rect.y() + rect.height() - font->ascent());
        // The drawn height reaches down from the top edge; the extra pixel leaves room for
        // rounding at the glyphs' edges.
        EXPECT_GE(ink.y(), rect.y() + rect.height() - drawn.height - 1);
        // Centred ink has its middle near 20 + 160 / 2 = 100, and left-aligned ink starts near 20.
        // The 3 points of tolerance cover the blank space beside the glyphs.
        if (c.alignment == ui::TextAlignment::Center)
            EXPECT_NEAR(ink.x() + ink.width() / 2, rect.x() + rect.width() / 2, 3);
        else
            EXPECT_NEAR(ink.x(), rect.x(), 3);
        // Pixels at half alpha or less are not counted, so faint glyph edges decide nothing. Any
        // solid pixel with red or green in it shows that the fill colour was not used.
        int blue = 0, other = 0;
        for (int y = 0; y < ctx->height(); ++y)
            for (int x = 0; x < ctx->width(); ++x)
                if (auto p = ctx->pixel(x, y); p[3] > 128) (p[0] == 0 && p[1] == 0 ? blue : other)++;
        EXPECT_GT(blue, 50);
        EXPECT_EQ(other, 0);
    }
}

TEST(TextDrawing, StringDrawingMeasuresOneLineOrAWidthAndDrawsInAViewsCoordinates)
{
    const txt::FontRef font = ui::systemFontOfSize(10);
    const double line = lineHeight(font);
    const std::string text = "Chapter one of a book whose title runs on and on past the width of any row";
    const gfx::Size oneLine = ui::sizeWithFont(text, font);
    EXPECT_EQ(oneLine.height, line);
    EXPECT_GT(oneLine.width, 200) << "one line is not wrapped";
    const gfx::Size wrapped = ui::sizeWithFont(text, font, 60.0);
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GT(wrapped.height, 4 * line) << "no height limit";
    // Giving only a width must equal giving that width with a height too large to matter.
    EXPECT_EQ(wrapped, ui::sizeWithFont(text, font, { 60, 1e6 }));

    // A view's context: y down over a 200 × 60 bitmap.
    auto ctx = gfx::BitmapContext::create(200, 60);
    // Together the two calls map y to 60 - y, so view y 5 lands on bitmap y 55. The order matters:
    // scaling first would turn the translation round and move the text off the bitmap.
    ctx->translateCTM(0, 60);
    ctx->scaleCTM(1, -1);
    ctx->setFillColor(gfx::Color::blackColor());
    const gfx::Size cut = ui::drawInViewRect(*ctx, text, { 10, 5, 80, line }, font);
    EXPECT_EQ(cut.height, line) << "one line fits; the rest is cut at its tail";
    EXPECT_LE(cut.width, 80);
    gfx::Rect ink = inkBox(*ctx);
    // inkBox counts y up from the bottom row.
    EXPECT_GE(ink.x(), 10);
    EXPECT_LE(ink.maxX(), 90);
    // Subtracting from 60 turns the bitmap's upward count back into view coordinates, so maxY, the
    // ink's upper edge, becomes its distance from the top.
    EXPECT_GE(60 - ink.maxY(), 5 - 1) << "the ink starts at the rectangle's top";
    EXPECT_LE(60 - ink.y(), 5 + line + 1);

    // A second bitmap keeps the first text's ink out of the box measured next.
    auto at = gfx::BitmapContext::create(200, 60);
    at->translateCTM(0, 60);
    at->scaleCTM(1, -1);
    at->setFillColor(gfx::Color::blackColor());
    const gfx::Size drawn = ui::drawAtViewPoint(*at, "Page 12", { 100, 30 }, font);
    EXPECT_EQ(drawn, ui::sizeWithFont("Page 12", font));
    ink = inkBox(*at);
    EXPECT_GE(ink.x(), 100);
    EXPECT_LE(ink.maxX(), 100 + drawn.width + 1);
    EXPECT_GE(60 - ink.maxY(), 30 - 1);
    EXPECT_LE(60 - ink.y(), 30 + line + 1);
}
