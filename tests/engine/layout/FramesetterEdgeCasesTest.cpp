// The line breaker's edge cases, set in a monospaced face so that every break is exact.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "LayoutTestSupport.h"
#include "engine/layout/QVFramesetter.h"
#include "foundation/Text.h"
#include "graphics/Path.h"
#include "text/Line.h"
#include "text/Typesetter.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr double kSize = 10;
// Marks a value a row leaves unchecked. NaN is unequal even to itself, so it has to be recognised
// with std::isnan and not with ==.
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

struct Metrics {
    double advance; // of one character
    double lineHeight; // ascent + descent + leading
};

// Measured from a single "x", so the expected positions follow whatever size the face really has
// and are not written down as numbers.
Metrics metrics()
{
    txt::Typesetter typesetter(styledText(u"x", monoFont(kSize)));
    txt::TypographicBounds b = typesetter.createLine({ 0, 1 })->typographicBounds();
    return { b.width, b.ascent + b.descent + b.leading };
}

// Each line as its text ("\n" as "/"), "=" after a justified one; a hyphen line is "-"; lines are joined by "|".
std::string dump(const QVFrameRef& frame, const txt::Typesetter& natural)
{
    if (!frame) return "null";
    const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
    std::vector<gfx::Point> origins(lines.size());
    QVFrameGetLineOrigins(frame, { 0, long(lines.size()) }, origins.data());
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!out.empty()) out += "|";
        // A hyphen line stands before its text line and shares its y, so it is found by looking
        // one line ahead. The last line has no successor and counts as text.
        if (i + 1 < lines.size() && origins[i].y == origins[i + 1].y) {
            out += "-";
            continue;
        }
        txt::Range r = lines[i]->stringRange();
        std::u16string text = natural.attributedString().string().substr(size_t(r.location), size_t(r.length));
        out += fnd::replaceAll(fnd::toUtf8(text), "\n", "/");
        // The same range set by a plain typesetter gives the natural width. Any difference earns
        // the "=", so a line narrowed for its hyphen is marked like a stretched one: "aaaa bbbb
        // hyphen" goes from 16 advances to about 15.9.
        double naturalWidth = natural.createLine(r)->typographicBounds().width;
        if (std::fabs(lines[i]->typographicBounds().width - naturalWidth) > 1e-9) out += "=";
    }
    return out;
}

// One case: the text and its settings, the rectangle and range to fill, and the result. The line
// dump is compared in each row, while the numbers after it are checked where a row gives them.
struct Row {
    const char* name;
    std::u16string text;
    ParagraphSettings paragraph;
    double width; // units
    double height;
    // A length of 0 means up to the end of the text: { 5, 0 } on 25 characters ends at 25, while {
    // 0, 15 } stops at 15.
    txt::Range range;
    QVHyphenation hyphenation;
    // How far the first line may reach below the rectangle. With a rectangle one unit too low, 0.5
    // gives no frame, while 1 gives a path from -1 with the height of one line.
    double extraHeight;
    std::string lines; // dump()
    // Expected geometry; NaN (or -1 for the range end) is not checked.
    double pathY; // the path's bottom, the rectangle's bottom being 0
    double pathHeight;
    double firstX; // x of the first text line
    double secondX; // x of the second text line
    long rangeEnd;
};

// Builds the cases from the measured metrics, so that widths can be stated in characters and
// heights in lines.
std::vector<Row> rows(const Metrics& m)
{
    // The gap follows a paragraph's last line and counts in the frame's height. Two paragraphs of
    // one line with spacing 3 before and 4 after take 2 * (3 + lh + 5 + 4).
    const double a = m.advance, lh = m.lineHeight, gap = 5;
    // The 0.01 keeps rounding from pushing out the last character that should fit. The tall
    // rectangle has room for each text used with it, so there the text or the range ends the
    // frame.
    const double w17 = 17 * a + 0.01, w20 = 20 * a + 0.01, tall = 1000;
    const auto on = QVHyphenation::On, off = QVHyphenation::Off;
    // Lines get at least 100 units. Indents of 20 and 40 in 130 leave 70, so the missing 30 are
    // taken from them in the ratio 1 to 2, and the line starts at 20 - 10 = 10. Without indents
    // both sides share it: (60 - 100) / 2 = -20. A positive first-line indent of 7 becomes 20, or
    // 105 - 90 = 15 where the first line must keep its 90 units. A hanging indent of -50 in 130
    // stops at 100 - 130 = -30.
    return {
        { "a first line taller than the rectangle gives no frame", u"aaa bbb", {}, w20, lh - 1, {}, on, 0, "null", kAny,
            kAny, kAny, kAny, -1 },
        { "an allowance short of the overrun gives no frame either", u"aaa bbb", {}, w20, lh - 1, {}, on, 0.5, "null",
            kAny, kAny, kAny, kAny, -1 },
        { "an allowance at least the overrun extends the path downward", u"aaa bbb\nccc", {}, w20, lh - 1, {}, on, 1,
            "aaa bbb/", -1, lh, 0, kAny, 8 },
        { "text ending early keeps the top of the rectangle, trailing gap included", u"aaa bbb\n", {}, w20, tall, {},
            on, 0, "aaa bbb/", tall - (lh + gap), lh + gap, 0, kAny, 8 },
        { "spacing before and after each paragraph counts in the height", u"aaa\nbbb\n", { 0, 0, 0, 3, 4 }, w20, tall,
            {}, on, 0, "aaa/|bbb/", kAny, 2 * (3 + lh + gap + 4), kAny, kAny, -1 },
        { "a paragraph's last line is not justified", u"aaaa bbbb cccc dddd eeee ffff\n", {}, w20, tall, {}, on, 0,
            "aaaa bbbb cccc dddd =|eeee ffff/", kAny, kAny, kAny, kAny, -1 },
        { "a line cut by the range end is justified", u"aaaa bbbb cccc dddd eeee ffff\n", {}, w20, tall, { 0, 15 }, on,
            0, "aaaa bbbb cccc =", kAny, kAny, kAny, kAny, 15 },
        { "a word without hyphenation points moves whole", u"aaaa bbbb strengths", {}, w17, tall, {}, on, 0,
            "aaaa bbbb =|strengths", kAny, kAny, kAny, kAny, -1 },
        { "a word without points that begins the line is cut at the cluster break", u"xxxxxxxxxxxxxxxxxxxx", {}, w17,
            tall, {}, on, 0, "xxxxxxxxxxxxxxxxx|xxx", kAny, kAny, kAny, kAny, -1 },
        { "a cut word gets a hyphen line before its text line", u"aaaa bbbb hyphenation", {}, w17, tall, {}, on, 0,
            "-|aaaa bbbb hyphen=|ation", kAny, kAny, 0, 0, -1 },
        { "the string range ends with the text line, not inside its hyphen", u"aaaa bbbb hyphenation", {}, w17, lh + 1,
            {}, on, 0, "-|aaaa bbbb hyphen=", kAny, kAny, kAny, kAny, 16 },
        { "a break after a word's own \"-\" adds no second hyphen", u"aaaaaaaa bbbb ex-ample", {}, w17, tall, {}, on, 0,
            "aaaaaaaa bbbb ex-=|ample", kAny, kAny, kAny, kAny, -1 },
        { "without hyphenation the breaks are the typesetter's line breaks", u"aaaa bbbb hyphenation", {}, w17, tall,
            {}, off, 0, "aaaa bbbb =|hyphenation", kAny, kAny, kAny, kAny, -1 },
        { "indents leaving less than 100 units give 100-unit lines placed by their ratio",
            u"aaaa bbbb cccc dddd eeee ffff gggg", { 0, 20, 40 }, 130, tall, {}, on, 0,
            "aaaa bbbb cccc =|dddd eeee ffff =|gggg", kAny, kAny, 10, 10, -1 },
        { "both indents 0 in a narrow rectangle share the rest evenly", u"aaaa bbbb cccc dddd", {}, 60, tall, {}, on, 0,
            "aaaa bbbb cccc =|dddd", kAny, kAny, -20, -20, -1 },
        { "a rectangle one unit wide still ends", u"aaaa bbbb cccc dddd", {}, 1, tall, {}, off, 0,
            "aaaa bbbb cccc =|dddd", kAny, kAny, -49.5, -49.5, -1 },
        { "a positive first-line indent becomes 20", u"aaaa bbbb cccc dddd eeee\n", { 7 }, w20, tall, {}, on, 0,
            "aaaa bbbb cccc =|dddd eeee/", kAny, kAny, 20, 0, -1 },
        { "a head indent above 72 and below half the width takes no first-line indent", u"aaaa bbbb\n", { 30, 80 }, 400,
            tall, {}, on, 0, "aaaa bbbb/", kAny, kAny, 80, kAny, -1 },
        { "a first line keeps 90 units of width", u"aaaa bbbb cccc dddd\n", { 7 }, 105, tall, {}, on, 0,
            "aaaa bbbb cccc =|dddd/", kAny, kAny, 15, 0, -1 },
        { "a hanging first-line indent is used as it is", u"aaaa bbbb\n", { -5 }, 130, tall, {}, on, 0, "aaaa bbbb/",
            kAny, kAny, -5, kAny, -1 },
        { "a hanging first-line indent reaches at most 100 units short of the width", u"aaaa bbbb cccc dddd\n", { -50 },
            130, tall, {}, on, 0, "aaaa bbbb cccc dddd/", kAny, kAny, -30, kAny, -1 },
        { "a frame starting after a picture's placeholder starts a paragraph", u"\uFFFDaaaa bbbb\n", { 3, 0, 0, 7 },
            w20, tall, { 1, 0 }, on, 0, "aaaa bbbb/", kAny, 7 + lh + gap, 20, kAny, 11 },
        { "a frame starting inside a paragraph has no first line", u"aaaa bbbb cccc dddd eeee\n", { 3, 0, 0, 7 }, w20,
            tall, { 5, 0 }, on, 0, "bbbb cccc dddd eeee/", kAny, lh + gap, 0, kAny, 25 },
        { "a range at the end of the text gives no frame", u"aaaa\n", {}, w20, tall, { 5, 0 }, on, 0, "null", kAny,
            kAny, kAny, kAny, -1 },
    };
}

} // namespace

TEST(FramesetterEdgeCases, LinesBreaksAndGeometryFollowTheRules)
{
    const Metrics m = metrics();
    // The rows with 100-unit lines break after "cccc", which needs characters wide enough that the
    // 19 up to the end of "dddd" do not fit. A face with a tiny or zero advance stops the test
    // here, before it yields a page of misleading failures.
    ASSERT_GT(m.advance, 5);
    for (const Row& row : rows(m)) {
        SCOPED_TRACE(row.name);
        auto text = styledText(row.text, monoFont(kSize), row.paragraph);
        auto framesetter = QVFramesetterCreateWithAttributedString(text, { row.hyphenation, QVAlignment::Justified });
        // Overrun is forbidden, so a first line that does not fit gives null unless the row's
        // allowance covers it.
        QVFrameRef frame = QVFramesetterCreateFrameExt(framesetter, row.range,
            gfx::Path::createWithRect({ 0, 0, row.width, row.height }), nullptr, row.extraHeight, QVOverrun::Forbidden);
        // A separate typesetter over the same styled text supplies the unjustified widths for the
        // dump.
        txt::Typesetter natural(text);
        EXPECT_EQ(dump(frame, natural), row.lines);
        // The dump has already compared "null" with the row, and a frame that is not there has no
        // geometry to check.
        if (!frame) continue;

        gfx::Rect path = QVFrameGetPath(frame)->boundingBox();
        EXPECT_EQ(path.x(), 0);
        EXPECT_EQ(path.width(), row.width);
        if (!std::isnan(row.pathY)) {
            EXPECT_NEAR(path.y(), row.pathY, 1e-9);
        }
        if (!std::isnan(row.pathHeight)) {
            EXPECT_NEAR(path.height(), row.pathHeight, 1e-9);
        }
        // Rows that give no path numbers still have one rule to keep: a frame that shrinks to its
        // text gives up space at the bottom.
        if (std::isnan(row.pathY) && std::isnan(row.pathHeight) && path.height() < row.height) {
            EXPECT_EQ(path.maxY(), row.height) << "a frame keeps the top of its rectangle";
        }

        std::vector<txt::LineRef> lines = textLines(frame);
        std::vector<gfx::Point> origins(QVFrameGetLines(frame)->size());
        QVFrameGetLineOrigins(frame, { 0, long(origins.size()) }, origins.data());
        // The x of the text lines alone. An origin that shares its y with the next one belongs to
        // a hyphen and is skipped, so index 0 is the first text line even when a hyphen comes
        // before it.
        std::vector<double> xs;
        for (size_t i = 0; i < origins.size(); ++i)
            if (i + 1 >= origins.size() || origins[i].y != origins[i + 1].y) xs.push_back(origins[i].x);
        if (!std::isnan(row.firstX)) {
            EXPECT_NEAR(xs.at(0), row.firstX, 1e-9);
        }
        if (!std::isnan(row.secondX)) {
            EXPECT_NEAR(xs.at(1), row.secondX, 1e-9);
        }
        // Very narrow rectangles and overlapping indents must not turn a position into NaN or
        // infinity, which would slip through where a row checks nothing.
        for (const gfx::Point& o : origins) EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y));

        txt::Range range = QVFrameGetStringRange(frame);
        // The frame starts exactly where it was asked to, and it ends with its last text line,
        // whatever the hyphen lines say.
        EXPECT_EQ(range.location, row.range.location);
        EXPECT_EQ(range.end(), lines.back()->stringRange().end());
        if (row.rangeEnd >= 0) {
            EXPECT_EQ(range.end(), row.rangeEnd);
        }
    }
}

// A hyphen fits beside its text at every width: a justified line narrows its spaces for it, a left-aligned line
// or a lone word leaves room for it. Widths one unit apart meet every case where the old bound let a hyphen out.
TEST(FramesetterEdgeCases, NoHyphenReachesPastTheRectangleAtAnyWidth)
{
    const std::u16string text = u"Incomprehensibilities notwithstanding, the administrative representatives "
                                u"characteristically misunderstood internationalization. Uncharacteristically, "
                                u"counterrevolutionaries intercommunicated.\n";
    size_t hyphens = 0;
    for (QVAlignment alignment : { QVAlignment::Justified, QVAlignment::Left }) {
        // The 121 widths from 100 to 220 are laid out in both alignments, 242 frames in all.
        for (double width = 100; width <= 220; width += 1) {
            SCOPED_TRACE(testing::Message() << "width " << width << (alignment == QVAlignment::Left ? " left" : ""));
            auto styled = styledText(text, monoFont(kSize), { 7, 0, 0 });
            auto framesetter = QVFramesetterCreateWithAttributedString(styled, { QVHyphenation::On, alignment });
            QVFrameRef frame = QVFramesetterCreateFrame(
                framesetter, { 0, 0 }, gfx::Path::createWithRect({ 0, 0, width, 1000 }), nullptr);
            ASSERT_NE(frame, nullptr);
            const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
            std::vector<gfx::Point> origins(lines.size());
            QVFrameGetLineOrigins(frame, { 0, long(lines.size()) }, origins.data());
            for (size_t i = 0; i < lines.size(); ++i) {
                const txt::Line& line = *lines[i];
                // Trailing white space may hang over the right edge, as it leaves no ink, so it is
                // taken off before the comparison.
                double right = origins[i].x + line.typographicBounds().width - line.trailingWhitespaceWidth();
                EXPECT_LE(right, width + 1e-9) << "line " << i;
                EXPECT_GE(origins[i].x, 0) << "line " << i;
                if (i + 1 < lines.size() && origins[i].y == origins[i + 1].y) {
                    ++hyphens;
                    // The hyphen stands after its text line, never over it.
                    double textRight = origins[i + 1].x + lines[i + 1]->typographicBounds().width;
                    // Index i is the hyphen and i + 1 its text line, as the list puts the hyphen
                    // first.
                    EXPECT_GE(origins[i].x, textRight - 1e-9) << "line " << i;
                }
            }
            // The whole text must fit into the one frame; otherwise the lines left over would go
            // unchecked.
            EXPECT_EQ(QVFrameGetStringRange(frame).end(), long(text.size()));
        }
    }
    // The checks on hyphens sit inside an if, so this count proves that they ran often and not
    // just for a width or two.
    EXPECT_GT(hyphens, 300u);
}

// A right-to-left paragraph starts at the right: its lines sit flush right, its first-line indent on that side,
// justified or not; a left-to-right paragraph beside it keeps the left.
TEST(FramesetterEdgeCases, RightToLeftParagraphsSitFlushRight)
{
    // Six words of four letters, five spaces and the newline make 30 characters, so the
    // left-to-right paragraph starts at index 30.
    const std::u16string hebrew = u"\u05D0\u05D1\u05D2\u05D3 \u05D4\u05D5\u05D6\u05D7 \u05D8\u05D9\u05DB\u05DC "
                                  u"\u05DE\u05E0\u05E1\u05E2 \u05E4\u05E6\u05E7\u05E8 \u05E9\u05EA\u05D0\u05D1\n";
    const std::u16string text = hebrew + u"aaaa bbbb cccc dddd eeee ffff\n";
    const double width = 160;
    for (QVAlignment alignment : { QVAlignment::Justified, QVAlignment::Left }) {
        SCOPED_TRACE(alignment == QVAlignment::Left ? "left" : "justified");
        auto styled = styledText(text, monoFont(kSize), { 7, 0, 0 });
        auto framesetter = QVFramesetterCreateWithAttributedString(styled, { QVHyphenation::On, alignment });
        QVFrameRef frame = QVFramesetterCreateFrame(
            framesetter, { 0, 0 }, gfx::Path::createWithRect({ 0, 0, width, 1000 }), nullptr);
        ASSERT_NE(frame, nullptr);
        std::vector<txt::LineRef> lines = textLines(frame);
        std::vector<gfx::Point> origins(lines.size());
        // The origins are indexed like the text lines, which holds only as long as this text
        // yields no hyphen lines. A change to words long enough to be cut would shift the indices.
        QVFrameGetLineOrigins(frame, { 0, long(lines.size()) }, origins.data());
        size_t rightToLeft = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const txt::Line& line = *lines[i];
            const txt::Range r = line.stringRange();
            // Lines that open one of the two paragraphs; these carry the first-line indent, set to
            // 7 and raised to 20.
            const bool first = r.location == 0 || r.location == long(hebrew.size());
            const bool last = text[size_t(r.end() - 1)] == u'\n';
            const double w = line.typographicBounds().width, trailing = line.trailingWhitespaceWidth();
            SCOPED_TRACE(fnd::toUtf8(text.substr(size_t(r.location), size_t(r.length))));
            if (r.location < long(hebrew.size())) {
                ++rightToLeft;
                EXPECT_TRUE(line.isRightToLeft());
                // The ink runs from the trailing white space (on the left) to the right edge, less the indent.
                EXPECT_NEAR(origins[i].x + w, width - (first ? 20 : 0), 1e-9);
                // A full justified line also reaches the left edge with its ink. Its trailing
                // space lies further left, so the origin is negative by the width of that space.
                // The paragraph's last line is not stretched and is left out.
                if (alignment == QVAlignment::Justified && !last) {
                    EXPECT_NEAR(origins[i].x + trailing, 0, 1e-9);
                }
            } else {
                EXPECT_FALSE(line.isRightToLeft());
                // The left-to-right paragraph carries its indent on the left: 20 for its first
                // line and 0 for the rest.
                EXPECT_NEAR(origins[i].x, first ? 20 : 0, 1e-9);
            }
        }
        // With fewer than two such lines, the case of a line without the indent would not have
        // been met.
        EXPECT_GE(rightToLeft, 2u);
    }
}
