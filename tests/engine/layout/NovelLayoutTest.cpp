// Both novels, every chapter, cut into phone-sized frames: the frames tile the text, justified lines end at the
// right edge, hyphen lines appear only when hyphenation is on, and no line reaches past the text area.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "LayoutTestSupport.h"
#include "engine/layout/QVFramesetter.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "text/Font.h"
#include "text/Line.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// The right edge that expectJustifiedLinesReachTheEdge measures against, so only layouts made at
// this width may be passed to it.
constexpr double kWidth = 280;
constexpr double kHeight = 395;
const char* const kNovels[] = { "moby-dick-epub2.epub", "war-and-peace-1.epub" };

struct Layout {
    std::vector<QVFrameRef> frames;
    size_t lines = 0;
    size_t hyphens = 0;
};

Layout layOut(const std::u16string& text, QVHyphenation hyphenation, double width)
{
    // The 16 in braces sets the first field, firstLineHeadIndent: one em at this font size. It
    // moves the start of a paragraph's first line and leaves the right edge alone.
    auto styled = styledText(text, txt::Font::create("CharterC", 16), { 16 });
    Layout layout;
    layout.frames
        = frameWholeText(QVFramesetterCreateWithAttributedString(styled, { hyphenation, QVAlignment::Justified }),
            long(text.size()), width, kHeight);
    // Text lines and hyphens are counted apart, so a hyphenated line adds one to each total and
    // not two to the lines.
    for (const QVFrameRef& frame : layout.frames) {
        layout.lines += textLines(frame).size();
        layout.hyphens += hyphenLineCount(frame);
    }
    return layout;
}

// Frames follow one another from the text's start to its end, each ending with a text line.
void expectFramesTileTheText(const Layout& layout, long textLength)
{
    // Where the next frame has to start. Frames covering 0 to 500 and 500 to 900 pass for a text
    // of 900; a gap or an overlap fails at the frame where it occurs.
    long expected = 0;
    for (const QVFrameRef& frame : layout.frames) {
        txt::Range range = QVFrameGetStringRange(frame);
        ASSERT_EQ(range.location, expected);
        ASSERT_GT(range.length, 0);
        const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
        ASSERT_EQ(lines.back()->stringRange().end(), range.end()) << "a frame ends with its last text line";
        ASSERT_EQ(textLines(frame).back(), lines.back());
        expected = range.end();
    }
    // Catches a layout that stopped early: frameWholeText gives up on a null frame, and the end
    // reached then falls short of the text's length.
    EXPECT_EQ(expected, textLength);
}

// Space between the first and the last character that are not white space: what justification stretches.
bool hasInnerSpace(std::u16string_view s)
{
    // Tests single UTF-16 units. The category also takes in the no-break space and the ideographic
    // space, but not tabs or line ends, which are only trimmed by isBlank.
    auto isSpace = [](char16_t c) { return u_charType(c) == U_SPACE_SEPARATOR; };
    auto isBlank = [&](char16_t c) { return isSpace(c) || c == u'\t' || c == u'\n' || c == 0x2028; };
    size_t first = 0, last = s.size();
    while (first < last && isBlank(s[first])) ++first;
    while (last > first && isBlank(s[last - 1])) --last;
    // After trimming, "ab  " has nothing left to stretch and gives false, while "a b " gives true.
    // Text that is all blank leaves an empty range, which is false as well.
    return std::any_of(s.begin() + long(first), s.begin() + long(last), isSpace);
}

// A justified line with inner white space ends at the frame's width (no indents here): its text less the
// trailing white space, or its hyphen.
size_t expectJustifiedLinesReachTheEdge(const Layout& layout, const std::u16string& text)
{
    size_t checked = 0;
    for (const QVFrameRef& frame : layout.frames) {
        const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
        std::vector<gfx::Point> origins(lines.size());
        QVFrameGetLineOrigins(frame, { 0, long(lines.size()) }, origins.data());
        for (size_t i = 0; i < lines.size(); ++i) {
            // The same test as isHyphenAt. Hyphens are skipped here but stay in the list, because
            // the text line after one needs its position and width.
            bool isHyphen = i + 1 < lines.size() && origins[i].y == origins[i + 1].y;
            if (isHyphen) continue;
            txt::Range r = lines[i]->stringRange();
            // The last line of a paragraph isn't expected to be stretched. The end of the text is
            // tested first, so the index is used only when more text follows.
            bool paragraphEnd = r.end() == long(text.size()) || text[size_t(r.end() - 1)] == u'\n';
            if (paragraphEnd || !hasInnerSpace(std::u16string_view(text).substr(size_t(r.location), size_t(r.length))))
                continue;
            bool hyphenated = i > 0 && origins[i - 1].y == origins[i].y;
            // The hyphen comes before its text line in the list but stands to its right. A hyphen
            // at x 274 that is 6 wide ends at 280; a plain line at x 0 that is 284 wide with 4 of
            // trailing space ends there too.
            double end = hyphenated
                ? origins[i - 1].x + lines[i - 1]->typographicBounds().width
                : origins[i].x + lines[i]->typographicBounds().width - lines[i]->trailingWhitespaceWidth();
            EXPECT_NEAR(end, kWidth, 1.0 / 64) << fnd::toUtf8(text.substr(size_t(r.location), size_t(r.length)));
            ++checked;
        }
    }
    // Returned so that the caller can prove lines were really measured; a layout in which every
    // line was skipped would otherwise pass unnoticed.
    return checked;
}

} // namespace

TEST(NovelLayout, EveryChapterTilesIntoJustifiedFramesWithAndWithoutHyphenation)
{
    LUMENTRA_REQUIRE_CORPUS();
    for (const char* novel : kNovels) {
        std::vector<ChapterText> chapters = novelChapters(novel);
        ASSERT_GT(chapters.size(), 10u) << novel;
        // Summed over the whole novel, since a short chapter may have few hyphens or justified
        // lines, or none.
        size_t hyphens = 0, justified = 0;
        for (const ChapterText& chapter : chapters) {
            SCOPED_TRACE(std::string(novel) + " " + chapter.file);
            long length = long(chapter.text.size());
            Layout on = layOut(chapter.text, QVHyphenation::On, kWidth);
            expectFramesTileTheText(on, length);
            justified += expectJustifiedLinesReachTheEdge(on, chapter.text);
            hyphens += on.hyphens;

            Layout off = layOut(chapter.text, QVHyphenation::Off, kWidth);
            expectFramesTileTheText(off, length);
            EXPECT_EQ(off.hyphens, 0u);
            justified += expectJustifiedLinesReachTheEdge(off, chapter.text);
            // A failed ASSERT inside a helper leaves only that helper, so the test has to stop
            // itself here.
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(hyphens, 100u) << novel << ": hyphenation made hardly any hyphen";
        EXPECT_GT(justified, 1000u) << novel;
    }
}

TEST(NovelLayout, AChapterLaysOutAtNarrowWidthsToo)
{
    LUMENTRA_REQUIRE_CORPUS();
    std::vector<ChapterText> chapters = novelChapters("war-and-peace-1.epub");
    auto chapter
        = std::find_if(chapters.begin(), chapters.end(), [](const ChapterText& c) { return c.file == "ch005.xhtml"; });
    ASSERT_NE(chapter, chapters.end());
    // The second width is narrower than a letter at this size, yet each frame must still take in
    // some text and the frames must still reach its end.
    for (double width : { 100.0, 1.0 }) {
        for (QVHyphenation hyphenation : { QVHyphenation::On, QVHyphenation::Off }) {
            SCOPED_TRACE(testing::Message() << "width " << width);
            Layout layout = layOut(chapter->text, hyphenation, width);
            expectFramesTileTheText(layout, long(chapter->text.size()));
            if (hyphenation == QVHyphenation::Off) {
                EXPECT_EQ(layout.hyphens, 0u);
            }
            // Asks for fewer than about 20 characters a line on average: a chapter of 20000
            // characters needs more than 1000 lines.
            EXPECT_GT(layout.lines, chapter->text.size() / 20);
        }
    }
}

// Every line's text and every hyphen lie inside the frame's rectangle, by their advances and by their ink (a
// glyph's ink may reach a little past its advance: the hook of an "f", an em dash), in narrow frames where long
// Russian words are hyphenated most, left-aligned and justified.
TEST(NovelLayout, NoLineOrHyphenReachesPastTheTextArea)
{
    LUMENTRA_REQUIRE_CORPUS();
    // Allowance in pixels for ink alone; advances are held to the edge within a rounding error of
    // 1e-6.
    constexpr double kOverhang = 1.5;
    for (const char* novel : kNovels) {
        size_t hyphens = 0;
        for (const ChapterText& chapter : novelChapters(novel)) {
            for (double width : { 160.0, 100.0 }) {
                for (QVAlignment alignment : { QVAlignment::Justified, QVAlignment::Left }) {
                    // The paragraph style is justified in both rounds; only the alignment given to
                    // the framesetter changes.
                    auto styled = styledText(chapter.text, txt::Font::create("CharterC", 16), { 16 });
                    auto framesetter
                        = QVFramesetterCreateWithAttributedString(styled, { QVHyphenation::On, alignment });
                    for (const QVFrameRef& frame : frameWholeText(framesetter, long(chapter.text.size()), width, 240)) {
                        const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
                        std::vector<gfx::Point> origins(lines.size());
                        QVFrameGetLineOrigins(frame, { 0, long(lines.size()) }, origins.data());
                        for (size_t i = 0; i < lines.size(); ++i) {
                            const txt::Line& line = *lines[i];
                            const double left = origins[i].x;
                            // Trailing white space is left out, as it draws nothing and may hang
                            // past the edge.
                            const double right = left + line.typographicBounds().width - line.trailingWhitespaceWidth();
                            // The line's ink is measured from its own origin, so it is moved into
                            // the frame's coordinates before it is compared with the edges.
                            const gfx::Rect ink = line.imageBounds().offsetBy(origins[i].x, origins[i].y);
                            txt::Range r = line.stringRange();
                            SCOPED_TRACE(fnd::format("%s %s at %g, %s: ", novel, chapter.file.c_str(), width,
                                             alignment == QVAlignment::Left ? "left" : "justified")
                                + fnd::toUtf8(chapter.text.substr(size_t(r.location), size_t(r.length))));
                            // Adds one when this line is a hyphen. Hyphens aren't skipped in this
                            // loop, so the checks below apply to them as well.
                            hyphens += i + 1 < lines.size() && origins[i].y == origins[i + 1].y;
                            ASSERT_GE(left, -1e-6);
                            ASSERT_LE(right, width + 1e-6) << left << " " << line.typographicBounds().width;
                            // A line of nothing but spaces has no ink, and its empty rectangle
                            // says nothing about the edges.
                            if (ink.width() > 0) {
                                ASSERT_GE(ink.minX(), -kOverhang);
                                ASSERT_LE(ink.maxX(), width + kOverhang);
                            }
                        }
                    }
                }
            }
        }
        // Counted over both widths and both alignments, to show that the checks above met plenty
        // of hyphens.
        EXPECT_GT(hyphens, 1000u) << novel;
    }
}
