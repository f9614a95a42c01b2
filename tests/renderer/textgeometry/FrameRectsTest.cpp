// Text geometry over frames of a monospaced face, whose equal advances put every caret at a known x: the
// rectangles of ranges, the characters between points and at them, and the bands that assign a point to a line.
#include <gtest/gtest.h>

#include "LayoutTestSupport.h"
#include "foundation/Range.h"
#include "graphics/Path.h"
#include "renderer/textgeometry/FrameRects.h"
#include "text/Line.h"

namespace lumentra {
namespace {

// Checks the functions that turn text ranges or points on a frame into rectangles, carets and
// character ranges. frameOf lays out the text, layoutOf reads the text lines' origins and metrics
// back, and Layout turns those into test points and expected rectangles, so the expected geometry
// follows the real layout while character indices are written by hand. The FrameRects fixture
// asserts where its lines start before a test relies on those indices; tests that need other text
// or a larger face build their own frame.
constexpr double kSize = 10;

// Measured from a one-character line, so at() and rect() need no written width. It holds for kSize
// only.
double advance()
{
    return txt::Line::create(*test::styledText(u"x", test::monoFont(kSize)))->typographicBounds().width;
}

// A left-aligned frame at (10, 20) of `columns` characters a line.
QVFrameRef frameOf(const std::u16string& text, int columns, QVHyphenation hyphenation = QVHyphenation::Off)
{
    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(
        test::styledText(text, test::monoFont(kSize)), { hyphenation, QVAlignment::Left });
    // The extra 0.01 keeps rounding in columns * advance() from leaving a line a hair too narrow
    // for its last character, which would shift the line starts the tests name.
    return QVFramesetterCreateFrame(
        framesetter, {}, gfx::Path::createWithRect({ 10, 20, columns * advance() + 0.01, 400 }), nullptr);
}

// Where the frame put its text lines: origin relative to the path's box, descent and height.
struct LineAt {
    double x, y, descent, height;
    long start;
};

struct Layout {
    gfx::Rect box;
    std::vector<LineAt> lines;

    // A point on line i just above its baseline, over the caret before character k.
    gfx::Point at(size_t i, long k) const
    {
        // The added 0.2 of an advance keeps the point off the caret yet nearer to k than to k + 1:
        // at(1, 20) on a line starting at 15 lies 5.2 advances in.
        const LineAt& l = lines[i];
        return { box.x() + l.x + (k - l.start) * advance() + 0.2 * advance(), box.y() + l.y + 1 };
    }
    gfx::Rect rect(size_t i, long from, long to) const
    {
        // y points upwards, so the bottom edge is the baseline less the descent. When from equals
        // to, the width is 0 and x() gives a caret's position.
        const LineAt& l = lines[i];
        return { box.x() + l.x + (from - l.start) * advance(), box.y() + l.y - l.descent, (to - from) * advance(),
            l.height };
    }
};

Layout layoutOf(const QVFrameRef& frame)
{
    Layout layout;
    layout.box = QVFrameGetPath(frame)->boundingBox();
    std::vector<txt::LineRef> lines = test::textLines(frame);
    // Origins are indexed by the frame's full list, which can hold hyphen lines that textLines
    // leaves out. Using a line's place among the text lines instead would pair it with another
    // line's origin once a hyphen precedes it.
    const std::vector<txt::LineRef>& all = *QVFrameGetLines(frame);
    std::vector<gfx::Point> origins(all.size());
    QVFrameGetLineOrigins(frame, { 0, long(all.size()) }, origins.data());
    for (const txt::LineRef& line : lines) {
        size_t i = size_t(std::find(all.begin(), all.end(), line) - all.begin());
        txt::TypographicBounds b = line->typographicBounds();
        layout.lines.push_back(
            { origins[i].x, origins[i].y, b.descent, b.ascent + b.descent + b.leading, line->stringRange().location });
    }
    return layout;
}

void expectRects(const CGRectPathRef& path, const std::vector<gfx::Rect>& expected)
{
    // A failed ASSERT_ leaves only this helper, not the calling test. These two keep the loop from
    // dereferencing a null path or reading past a short one.
    ASSERT_TRUE(path);
    ASSERT_EQ(path->count(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((*path)[i].x(), expected[i].x(), 1e-6);
        EXPECT_NEAR((*path)[i].y(), expected[i].y(), 1e-6);
        EXPECT_NEAR((*path)[i].width(), expected[i].width(), 1e-6);
        EXPECT_NEAR((*path)[i].height(), expected[i].height(), 1e-6);
    }
}

// Three lines of 15 columns: "aaaa bbbb cccc " (0-15), "dddd eeee ffff " (15-30), "gggg hhhh iiii" (30-44).
const std::u16string kText = u"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii";

class FrameRects : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = frameOf(kText, 15);
        ASSERT_TRUE(frame);
        layout = layoutOf(frame);
        // A fatal failure in SetUp makes googletest skip the test body, so a changed line break
        // shows up here and not as wrong rectangles.
        ASSERT_EQ(layout.lines.size(), 3u);
        ASSERT_EQ(layout.lines[1].start, 15);
        ASSERT_EQ(layout.lines[2].start, 30);
    }
    QVFrameRef frame;
    Layout layout;
};

TEST_F(FrameRects, ARangeInsideOneLineGivesOneRectangleAndBothCaretsOnItsMiddle)
{
    gfx::Point first, last;
    CGRectPathRef path = frameRectsForRange(frame, 16, 8, &first, &last);
    // 16 is one column into the line that starts at 15, so the rectangle spans columns 1 to 9.
    expectRects(path, { layout.rect(1, 16, 24) });
    const gfx::Rect r = layout.rect(1, 16, 24);
    EXPECT_NEAR(first.x, r.x(), 1e-6);
    EXPECT_NEAR(last.x, r.x() + 8 * advance(), 1e-6);
    EXPECT_NEAR(first.y, r.y() + r.height() / 2, 1e-6);
    EXPECT_NEAR(last.y, first.y, 1e-6);
}

TEST_F(FrameRects, ARangeToTheEndGivesAPartialLineThenWholeLinesWithoutTrailingWhiteSpace)
{
    gfx::Point first, last;
    // 5 + 39 = 44, the end of the text. The first two rectangles stop at 14 and 29 because the
    // spaces there end their lines; the last line has none and reaches 44.
    expectRects(frameRectsForRange(frame, 5, 39, &first, &last),
        { layout.rect(0, 5, 14), layout.rect(1, 15, 29), layout.rect(2, 30, 44) });
    EXPECT_NEAR(first.x, layout.rect(0, 5, 5).x(), 1e-6);
    EXPECT_NEAR(last.x, layout.rect(2, 44, 44).x(), 1e-6);
    // Starting at a line's first character, the first caret is that line's start.
    expectRects(frameRectsForRange(frame, 15, 20, &first, nullptr), { layout.rect(1, 15, 29), layout.rect(2, 30, 35) });
    EXPECT_NEAR(first.x, layout.rect(1, 15, 15).x(), 1e-6);
}

TEST_F(FrameRects, ARangeThatMeetsNoLineGivesNone)
{
    // 44 is one past the last character, 100 lies far beyond it, and the third range starts in the
    // text but is empty.
    for (txt::Range r : { txt::Range(44, 5), txt::Range(100, 2), txt::Range(0, 0) }) {
        SCOPED_TRACE(r.location);
        EXPECT_FALSE(frameRectsForRange(frame, r.location, r.length));
    }
}

TEST_F(FrameRects, PointsOnSeveralLinesSelectBetweenThemInEitherOrder)
{
    const std::vector<gfx::Rect> expected { layout.rect(0, 5, 14), layout.rect(1, 15, 29), layout.rect(2, 30, 35) };
    // The order becomes -1 when the first point comes earlier in the text and 1 when it comes
    // later. The range ascends either way: 5 to 35 is 30 characters.
    int order = 0;
    txt::Range range;
    expectRects(frameRectsBetweenPoints(frame, layout.at(0, 5), layout.at(2, 35), &order, &range), expected);
    EXPECT_EQ(order, -1);
    EXPECT_EQ(range, txt::Range(5, 30));
    expectRects(frameRectsBetweenPoints(frame, layout.at(2, 35), layout.at(0, 5), &order, &range), expected);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(range, txt::Range(5, 30));
}

TEST_F(FrameRects, TwoPointsOnOneLineWithTheSecondFirstGiveOrderOne)
{
    int order = 0;
    txt::Range range;
    expectRects(
        frameRectsBetweenPoints(frame, layout.at(1, 22), layout.at(1, 17), &order, &range), { layout.rect(1, 17, 22) });
    EXPECT_EQ(order, 1);
    EXPECT_EQ(range, txt::Range(17, 5));
}

TEST(FrameRectsSameCharacter, TwoPointsAtOneCaretSelectOneCharacterOfTheLine)
{
    // The last line "x" holds one character.
    QVFrameRef frame = frameOf(u"aaaa bbbb cccc dddd eeee\nx", 15);
    ASSERT_TRUE(frame);
    Layout layout = layoutOf(frame);
    ASSERT_EQ(layout.lines.size(), 3u);
    const long last = layout.lines[2].start;
    struct Case {
        size_t line;
        long caret;
        txt::Range range;
    } cases[] = {
        { 1, 15, { 15, 1 } }, // a line's first character: it and the next
        { 1, 20, { 20, 1 } }, // inside: the character after the caret
        { 1, 25, { 24, 1 } }, // after the line's last character: the one before
        { 2, last, { last, 0 } }, // a line of one character stays empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        txt::Range range;
        gfx::Point p = layout.at(c.line, c.caret);
        // A path comes back even for the empty range, so a null path does not stand for an empty
        // selection.
        EXPECT_TRUE(frameRectsBetweenPoints(frame, p, p, nullptr, &range));
        EXPECT_EQ(range, c.range);
    }
}

TEST_F(FrameRects, APointJustBelowTheLastBaselineStillBelongsToTheLastLine)
{
    const gfx::Point belowBaseline { layout.at(2, 33).x, layout.box.y() + layout.lines[2].y - 2 };
    txt::Range range;
    EXPECT_TRUE(frameRectsBetweenPoints(frame, layout.at(2, 31), belowBaseline, nullptr, &range));
    EXPECT_EQ(range, txt::Range(31, 2));
}

TEST(FrameRectsLastBand, OnlyThePointToEndFunctionsReachTheFramesBottomUnderALowLastLine)
{
    // A large face puts the last baseline more than 10 units above the frame's bottom.
    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(
        test::styledText(u"aaaa bbbb", test::monoFont(60)), { QVHyphenation::Off, QVAlignment::Left });
    QVFrameRef frame
        = QVFramesetterCreateFrame(framesetter, {}, gfx::Path::createWithRect({ 0, 0, 1000, 400 }), nullptr);
    ASSERT_TRUE(frame);
    Layout layout = layoutOf(frame);
    ASSERT_EQ(layout.lines.size(), 1u);
    // The point below is 1 above the box's bottom, so a baseline over 12 leaves it more than 11
    // under the line, out of frameRectsBetweenPoints' reach.
    ASSERT_GT(layout.lines[0].y, 12) << "the last baseline lies too low for this test";
    // advance() is measured at kSize, so at() and rect() do not fit this face. A character is
    // 0.602 * 60 = 36.12 wide here; 3.2 of them end just after caret 3, splitting the nine
    // characters into 3 and 6.
    const gfx::Point nearBottom { layout.box.x() + 3.2 * 0.602 * 60, layout.box.y() + 1 };
    EXPECT_FALSE(frameRectsBetweenPoints(frame, nearBottom, nearBottom));
    txt::Range range;
    ASSERT_TRUE(frameRectsToPoint(frame, nearBottom, &range));
    EXPECT_EQ(range, txt::Range(0, 3));
    ASSERT_TRUE(frameRectsFromPoint(frame, nearBottom, &range));
    EXPECT_EQ(range, txt::Range(3, 6));
}

TEST_F(FrameRects, ToAndFromAPointSplitTheFrameAtItsCaret)
{
    txt::Range range;
    // The space at 19 ends the range but not its line, so its width counts and the rectangle
    // reaches 20. The space at 14 ends a line and is dropped.
    expectRects(frameRectsToPoint(frame, layout.at(1, 20), &range), { layout.rect(0, 0, 14), layout.rect(1, 15, 20) });
    EXPECT_EQ(range, txt::Range(0, 20));
    expectRects(
        frameRectsFromPoint(frame, layout.at(1, 20), &range), { layout.rect(1, 20, 29), layout.rect(2, 30, 44) });
    EXPECT_EQ(range, txt::Range(20, 24));
}

TEST_F(FrameRects, APointAboveEveryBandFindsNothing)
{
    const gfx::Point above { layout.box.x() + 5, layout.box.maxY() + 5 };
    // Starts as a plausible range, so the check shows that a miss overwrites it.
    txt::Range range { 1, 1 };
    EXPECT_FALSE(frameRectsFromPoint(frame, above, &range));
    EXPECT_EQ(range, txt::Range(long(fnd::NSNotFound), 0));
    EXPECT_FALSE(frameRectsToPoint(frame, above));
    EXPECT_FALSE(frameRectsBetweenPoints(frame, above, above));
}

TEST_F(FrameRects, LineRectsAndTextBounds)
{
    txt::Range visible;
    expectRects(
        frameLineRects(frame, &visible), { layout.rect(0, 0, 14), layout.rect(1, 15, 29), layout.rect(2, 30, 44) });
    EXPECT_EQ(visible, txt::Range(0, 44));

    const gfx::Rect& b = layout.box;
    // The bounds reach 10 under the last baseline but not below the box. With that baseline 300
    // above the bottom, c would be 290 and the 400 high box would leave 110.
    const double c = std::max(0.0, layout.lines[2].y - 10);
    gfx::Rect bounds = frameTextBounds(frame);
    EXPECT_NEAR(bounds.y(), b.y() + c, 1e-9);
    EXPECT_NEAR(bounds.height(), b.height() - c, 1e-9);
    EXPECT_EQ(bounds.x(), b.x());

    QVFrameRef below = QVFramesetterCreateFrame(
        QVFramesetterCreateWithAttributedString(test::styledText(u"below", test::monoFont(kSize))), {},
        gfx::Path::createWithRect({ 10, -50, 100, 40 }), nullptr);
    ASSERT_TRUE(below);
    // A second frame replaces that lower limit with its own top: -50 + 40 = -10, so the bounds run
    // from there up to 420, across the gap between the boxes.
    const double t2 = QVFrameGetPath(below)->boundingBox().maxY();
    bounds = frameTextBounds(frame, below);
    EXPECT_NEAR(bounds.y(), t2, 1e-9);
    EXPECT_NEAR(bounds.maxY(), b.maxY(), 1e-9);
    EXPECT_EQ(frameTextBounds(nullptr), gfx::Rect(0, 0, 0, 0));
}

TEST(FrameRectsHyphens, AHyphenLineTakesNoPartInTheGeometry)
{
    // "aaaa bbbb hyphen-" then "ation": the frame's first line is the hyphen, on the second line's baseline.
    QVFrameRef frame = frameOf(u"aaaa bbbb hyphenation", 17, QVHyphenation::On);
    ASSERT_TRUE(frame);
    // Without a hyphen line in the frame, the counts of 2 below would prove nothing.
    ASSERT_EQ(test::hyphenLineCount(frame), 1u);
    Layout layout = layoutOf(frame);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(frameLineRects(frame)->count(), 2u);
    CGRectPathRef all = frameRectsForRange(frame, 0, 21);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->count(), 2u);
    // The hyphen follows 16 characters, so a rectangle built from it would start far to the right
    // of this x.
    EXPECT_NEAR((*all)[0].x(), layout.box.x() + layout.lines[0].x, 1e-9);
    // A point high on the first line finds the text's first characters, not the hyphen's own.
    txt::Range range;
    // maxY() itself still belongs to the top band, though a point 5 above it finds nothing. At 2.2
    // advances the nearest caret is 2.
    gfx::Point top { layout.box.x() + layout.lines[0].x + 2.2 * advance(), layout.box.maxY() };
    ASSERT_TRUE(frameRectsToPoint(frame, top, &range));
    EXPECT_EQ(range, txt::Range(0, 2));
}

} // namespace
} // namespace lumentra
