// Frames as handles: preconditions, null frames, origins, moving, drawing, hyphen placement and the settings
// a framesetter reads.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "LayoutTestSupport.h"
#include "engine/layout/QVFramesetter.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "foundation/Value.h"
#include "graphics/BitmapContext.h"
#include "graphics/Path.h"
#include "support/TestSupport.h"
#include "text/Line.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

constexpr double kFrameSize = 10;

// Hyphenation and alignment are passed explicitly, so these tests do not depend on the reading
// settings; the settings test at the end creates its framesetter without them.
QVFramesetterRef framesetterFor(std::u16string text, QVHyphenation hyphenation = QVHyphenation::On,
    QVAlignment alignment = QVAlignment::Justified, const ParagraphSettings& paragraph = {})
{
    return QVFramesetterCreateWithAttributedString(
        styledText(std::move(text), monoFont(kFrameSize), paragraph), { hyphenation, alignment });
}

gfx::PathRef rect(double x, double y, double w, double h)
{
    return gfx::Path::createWithRect({ x, y, w, h });
}

// The frame must not be null, because its line list is dereferenced to size the buffer. The result
// has one origin per line, hyphen lines included, in the order of QVFrameGetLines.
std::vector<gfx::Point> originsOf(const QVFrameRef& frame)
{
    std::vector<gfx::Point> origins(QVFrameGetLines(frame)->size());
    QVFrameGetLineOrigins(frame, { 0, long(origins.size()) }, origins.data());
    return origins;
}

} // namespace

TEST(FramePreconditions, BrokenPreconditionsRaiseWithTheirDescription)
{
    // The text is 15 characters long, and the ranges below are chosen around that length.
    QVFramesetterRef framesetter = framesetterFor(u"aaaa bbbb\ncccc\n");
    fnd::Value attributes = fnd::Value::dictionary();
    // A path of two separate rectangles, to show that having a bounding box is not enough for a
    // frame.
    gfx::PathRef twoRects = [] {
        auto p = std::make_shared<gfx::Path>();
        p->addRect({ 0, 0, 200, 100 });
        p->addRect({ 0, 200, 200, 100 });
        return p;
    }();
    const struct {
        const char* description;
        std::function<void()> call;
    } rows[] = {
        { "frameAttributes == NULL",
            [&] { QVFramesetterCreateFrame(framesetter, {}, rect(0, 0, 200, 100), &attributes); } },
        { "pathIsRect", [&] { QVFramesetterCreateFrame(framesetter, {}, twoRects, nullptr); } },
        { "pathIsRect", [&] { QVFramesetterCreateFrame(framesetter, {}, nullptr, nullptr); } },
        { "firstParagraph != NULL",
            [&] {
                // 16 is one past the end of the text, so no paragraph holds the start. A start
                // exactly at the end is different: it gives a null frame and no exception.
                QVFramesetterCreateFrame(framesetter, { 16, 0 }, rect(0, 0, 200, 100), nullptr);
            } },
        { "firstParagraph != NULL",
            [&] {
                // A negative start fails the same check as a start past the end.
                QVFramesetterCreateFrame(framesetter, { -1, 3 }, rect(0, 0, 200, 100), nullptr);
            } },
        { "pos == endPos",
            [&] {
                // The range would end at 19, four past the text. The rectangle is 1000 high so
                // that layout stops because the text runs out, not for lack of room.
                QVFramesetterCreateFrame(framesetter, { 10, 9 }, rect(0, 0, 200, 1000), nullptr);
            } },
        { "frame->path != NULL",
            [&] {
                auto context = gfx::BitmapContext::create(10, 10);
                QVFrameDraw(nullptr, *context);
            } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        try {
            row.call();
            // Reached when the call returned normally, which would otherwise let the row pass
            // without a check.
            ADD_FAILURE() << "no exception";
        } catch (const fnd::Exception& e) {
            EXPECT_EQ(e.name(), fnd::NSInternalInconsistencyException);
            // The reason is the text of the broken condition itself, so rows sharing an exception
            // name are still told apart.
            EXPECT_EQ(e.reason(), row.description);
        }
    }
}

TEST(FrameHandles, ANullFrameAnswersNothing)
{
    EXPECT_EQ(QVFrameGetLines(nullptr), nullptr);
    EXPECT_EQ(QVFrameGetPath(nullptr), nullptr);
    EXPECT_EQ(QVFrameGetStringRange(nullptr), txt::Range(0, 0));
    // A point with known values shows whether the call wrote to the buffer although there was no
    // line to copy.
    gfx::Point untouched { 7, 7 };
    QVFrameGetLineOrigins(nullptr, { 0, 1 }, &untouched);
    QVFrameSetOrigin(nullptr, { 1, 1 });
    EXPECT_EQ(untouched, gfx::Point(7, 7));
}

TEST(FrameHandles, OriginsCopyOnlyTheLinesThatExist)
{
    QVFrameRef frame = QVFramesetterCreateFrame(framesetterFor(u"aaaa\nbbbb\n"), {}, rect(0, 0, 200, 1000), nullptr);
    ASSERT_EQ(QVFrameGetLines(frame)->size(), 2u);
    std::vector<gfx::Point> all = originsOf(frame);
    // No line origin is expected at (-1, -1), so a slot still holding the mark was not written.
    const gfx::Point mark { -1, -1 };
    struct Row {
        txt::Range range;
        std::vector<gfx::Point> expected;
    } rows[] = {
        { { 0, 0 }, { mark, mark, mark } },
        { { 0, -3 }, { mark, mark, mark } },
        { { 1, 1 }, { all[1], mark, mark } },
        { { 1, 3 }, { all[1], mark, mark } },
        { { 2, 1 }, { mark, mark, mark } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.range.location << ", " << row.range.length);
        // Three slots for a frame of two lines leave a spare one that shows a write past the last
        // line.
        std::vector<gfx::Point> out(3, mark);
        QVFrameGetLineOrigins(frame, row.range, out.data());
        EXPECT_EQ(out, row.expected);
    }
}

TEST(FrameHandles, SetOriginMovesThePathAndKeepsLineOrigins)
{
    QVFrameRef frame = QVFramesetterCreateFrame(framesetterFor(u"aaaa bbbb\n"), {}, rect(30, 40, 200, 1000), nullptr);
    // The frame has shrunk to its text, so its height is not the 1000 asked for. The description
    // below is therefore built from this measured height.
    gfx::Rect before = QVFrameGetPath(frame)->boundingBox();
    std::vector<gfx::Point> origins = originsOf(frame);
    // The new origin replaces the old one and is not added to it: the path starts at x 30 and ends
    // up at 5.
    QVFrameSetOrigin(frame, { 5, 6 });
    gfx::Rect after = QVFrameGetPath(frame)->boundingBox();
    EXPECT_EQ(after.origin, gfx::Point(5, 6));
    EXPECT_EQ(after.size, before.size);
    // Line origins are relative to the path, so moving the frame leaves them as they are.
    EXPECT_EQ(originsOf(frame), origins);
    EXPECT_EQ(QVFrameCopyDescription(frame),
        "Frame:\nrange:(0, 10)\nrect: " + gfx::Rect(5, 6, 200, before.height()).description() + "\n");
}

TEST(FrameDrawing, InkFallsInsideTheMovedPath)
{
    QVFrameRef frame = QVFramesetterCreateFrame(
        framesetterFor(u"aaaa bbbb cccc dddd eeee hyphenation ffff gggg\n"), {}, rect(0, 0, 120, 300), nullptr);
    ASSERT_TRUE(frame);
    // Moving the frame to (20, 20) leaves a margin to the left and below, and the bitmap's extra
    // 20 pixels leave one on the other two sides. Ink that strays over an edge then lands on the
    // bitmap and can be counted.
    QVFrameSetOrigin(frame, { 20, 20 });
    gfx::Rect box = QVFrameGetPath(frame)->boundingBox();
    auto context = gfx::BitmapContext::create(int(box.maxX()) + 20, int(box.maxY()) + 20);
    QVFrameDraw(frame, *context);
    int inside = 0, outside = 0;
    for (int y = 0; y < context->height(); ++y) {
        for (int x = 0; x < context->width(); ++x) {
            // The fourth component is the alpha; zero means nothing was drawn there. Other pixels
            // are placed by their centre, hence the added 0.5.
            if (context->pixel(x, y)[3] == 0) continue;
            (box.contains({ x + 0.5, y + 0.5 }) ? inside : outside)++;
        }
    }
    // Without a lower bound a blank bitmap would pass, having no ink outside either.
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

TEST(HyphenPlacement, AHyphenEndsAtTheRightIndentOrFollowsLeftAlignedText)
{
    // "aaaa bbbb hyphen-" at 17 characters a line; the right indent is 6 units.
    const ParagraphSettings paragraph { 0, 0, 6 };
    for (QVAlignment alignment : { QVAlignment::Justified, QVAlignment::Left }) {
        SCOPED_TRACE(alignment == QVAlignment::Justified ? "justified" : "left");
        QVFramesetterRef framesetter
            = framesetterFor(u"aaaa bbbb hyphenation", QVHyphenation::On, alignment, paragraph);
        // In a monospaced face one "x" gives the advance of each character. The width is 17
        // advances, the indent of 6 and 0.01 of slack, so that rounding does not push the 17th
        // character out.
        double width
            = 17 * txt::Line::create(*styledText(u"x", monoFont(kFrameSize)))->typographicBounds().width + 6.01;
        QVFrameRef frame = QVFramesetterCreateFrame(framesetter, {}, rect(0, 0, width, 1000), nullptr);
        ASSERT_TRUE(frame);
        const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
        // The three lines are the hyphen, the text it belongs to and the rest of the word. The
        // hyphen comes first in the list and shares its y with the text line after it.
        ASSERT_EQ(lines.size(), 3u);
        std::vector<gfx::Point> origins = originsOf(frame);
        double hyphenWidth = lines[0]->typographicBounds().width;
        txt::TypographicBounds text = lines[1]->typographicBounds();
        EXPECT_EQ(origins[0].y, origins[1].y);
        if (alignment == QVAlignment::Justified) {
            EXPECT_NEAR(origins[0].x + hyphenWidth, width - 6, 1.0 / 64);
            // The text stops 1.1 hyphen widths before the right indent: one for the hyphen and a
            // tenth as a gap. With 16 characters in a space of 17 advances, the text is narrowed
            // from 16 to about 15.9 advances.
            EXPECT_NEAR(origins[1].x + text.width, width - 6 - 1.1 * hyphenWidth, 1.0 / 64);
        } else {
            // Left-aligned text keeps its natural width, so the hyphen is placed from the end of
            // the text with the same gap of a tenth, not from the right indent.
            EXPECT_NEAR(origins[0].x, origins[1].x + text.width + 0.1 * hyphenWidth, 1e-9);
        }
    }
}

TEST(HyphenPlacement, ALineThatCannotStretchKeepsItsHyphenBesideIt)
{
    // A cut word alone on its line: no white space to spread, so the hyphen must not stand off at the right edge.
    QVFramesetterRef framesetter
        = framesetterFor(u"(incomprehensibilities\n", QVHyphenation::On, QVAlignment::Justified, {});
    // The word and its bracket take 22 characters and 18 fit, so the word has to be cut.
    double width = 18 * txt::Line::create(*styledText(u"x", monoFont(kFrameSize)))->typographicBounds().width + 0.01;
    QVFrameRef frame = QVFramesetterCreateFrame(framesetter, {}, rect(0, 0, width, 1000), nullptr);
    ASSERT_TRUE(frame);
    const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
    ASSERT_GE(lines.size(), 2u);
    std::vector<gfx::Point> origins = originsOf(frame);
    // Two lines at one y are the sign of a hyphen line. Without it the distances below would
    // compare unrelated lines, so the test stops here.
    ASSERT_EQ(origins[0].y, origins[1].y) << "the first line is not hyphenated";
    double hyphenWidth = lines[0]->typographicBounds().width;
    // This is the rule for left-aligned text, applied although the paragraph is justified.
    EXPECT_NEAR(origins[0].x, origins[1].x + lines[1]->typographicBounds().width + 0.1 * hyphenWidth, 1e-9);
}

TEST(RunsWithoutWhiteSpace, ALongUrlIsCutIntoFullLinesAtAnyWidth)
{
    // The 19 characters of the start and 1000 blocks of 20 make 20019, and the newline brings the
    // text to 20020.
    std::u16string url = u"http://example.org/";
    while (url.size() < 20000) url += u"abcdefghij0123456789";
    url += u"\n";
    // One unit is narrower than a character. Each line must still take at least one, or cutting
    // the text would not come to an end.
    for (double width : { 1.0, 100.0, 280.0 }) {
        for (QVHyphenation hyphenation : { QVHyphenation::On, QVHyphenation::Off }) {
            SCOPED_TRACE(
                testing::Message() << "width " << width << (hyphenation == QVHyphenation::On ? " on" : " off"));
            QVFramesetterRef framesetter = framesetterFor(url, hyphenation);
            std::vector<QVFrameRef> frames = frameWholeText(framesetter, long(url.size()), width, 395);
            // The first character not yet covered by a line. Each frame and each text line must
            // start exactly there, so a gap, an overlap or an empty line fails, and the final
            // check proves that the text was used up.
            long expected = 0;
            for (const QVFrameRef& frame : frames) {
                // Only the run's last piece, short enough for the hyphenator, may be hyphenated.
                if (frame != frames.back()) {
                    EXPECT_EQ(hyphenLineCount(frame), 0u);
                }
                EXPECT_EQ(QVFrameGetStringRange(frame).location, expected);
                for (const txt::LineRef& line : textLines(frame)) {
                    EXPECT_EQ(line->stringRange().location, expected);
                    EXPECT_GT(line->stringRange().length, 0);
                    expected = line->stringRange().end();
                }
            }
            EXPECT_EQ(expected, long(url.size()));
        }
    }
}

// A framesetter keeps the line that overran a frame for the frame after it: every frame cut in turn must be the
// frame that a fresh framesetter cuts at the same place, whatever the rectangle and whether lines are hyphenated.
TEST(FrameSequence, EachFrameIsTheOneAFreshFramesetterCutsAtItsStart)
{
    std::u16string text;
    for (int i = 0; i < 12; ++i)
        text += u"Notwithstanding the extraordinary circumstances, the representatives reconsidered "
                u"their uncharacteristically unsophisticated understanding of hyphenation. ";
    text += u"\n";
    // The text is a single paragraph, so the indent belongs to the first frame alone. Later frames
    // start inside the paragraph, and a fresh framesetter must see that from the text before its
    // start.
    const ParagraphSettings indented { 15 };
    for (double width : { 60.0, 137.0, 280.0 }) {
        for (QVHyphenation hyphenation : { QVHyphenation::On, QVHyphenation::Off }) {
            SCOPED_TRACE(
                testing::Message() << "width " << width << (hyphenation == QVHyphenation::On ? " on" : " off"));
            QVFramesetterRef framesetter = framesetterFor(text, hyphenation, QVAlignment::Justified, indented);
            const std::vector<QVFrameRef> frames = frameWholeText(framesetter, long(text.size()), width, 47);
            // Several frames are needed, since a kept line matters from the second frame on.
            ASSERT_GT(frames.size(), 3u);
            for (const QVFrameRef& frame : frames) {
                const txt::Range range = QVFrameGetStringRange(frame);
                // Each call builds a new framesetter, so nothing kept from an earlier frame can
                // reach the result. The range length of 0 lets the frame run on until the
                // rectangle is full.
                auto cut = [&](double extraHeight) {
                    return QVFramesetterCreateFrameExt(
                        framesetterFor(text, hyphenation, QVAlignment::Justified, indented), { range.location, 0 },
                        rect(0, 0, width, 47), nullptr, extraHeight, QVOverrun::Forbidden);
                };
                // With the whole-text helper's retry with room to spare.
                QVFrameRef fresh = cut(0);
                // A first line taller than the rectangle gives null when overrun is forbidden; the
                // second try allows 47 units more, doubling the height.
                if (!fresh) fresh = cut(47);
                ASSERT_NE(fresh, nullptr) << "at " << range.location;
                EXPECT_EQ(QVFrameGetStringRange(fresh).length, range.length) << "at " << range.location;
                // These lists include the hyphen lines, so a hyphen gained, lost or moved shows up
                // in the count or the origins. Comparing widths also catches a line broken at the
                // same place but justified differently.
                const std::vector<txt::LineRef>& lines = *QVFrameGetLines(frame);
                const std::vector<txt::LineRef>& freshLines = *QVFrameGetLines(fresh);
                ASSERT_EQ(freshLines.size(), lines.size()) << "at " << range.location;
                const std::vector<gfx::Point> origins = originsOf(frame), freshOrigins = originsOf(fresh);
                for (size_t i = 0; i < lines.size(); ++i) {
                    EXPECT_EQ(freshLines[i]->stringRange().location, lines[i]->stringRange().location);
                    EXPECT_EQ(freshLines[i]->stringRange().length, lines[i]->stringRange().length);
                    EXPECT_DOUBLE_EQ(freshLines[i]->typographicBounds().width, lines[i]->typographicBounds().width);
                    EXPECT_DOUBLE_EQ(freshOrigins[i].x, origins[i].x);
                    EXPECT_DOUBLE_EQ(freshOrigins[i].y, origins[i].y);
                }
            }
        }
    }
}

TEST(LayoutSettings, TheReadingSettingsChooseHyphenationAndAlignment)
{
    TempDir home;
    // The root is shared by the whole process, so it is put back at the end for the tests that
    // follow; meanwhile the settings are kept in a temporary directory.
    std::string previous = fnd::AppHome::root();
    fnd::AppHome::setRoot(home.path());
    const std::u16string text = u"aaaa bbbb hyphenation cccc dddd\n";
    double width = 17 * txt::Line::create(*styledText(u"x", monoFont(kFrameSize)))->typographicBounds().width + 0.01;
    struct Row {
        bool hyphenation;
        int alignment;
        size_t hyphens;
        // An alignment of 1 must justify and 0 must not. One row switches hyphenation off and
        // another justification, so each setting is seen to act without the other.
        bool justified;
    } rows[] = { { true, 1, 1, true }, { false, 1, 0, true }, { true, 0, 1, false } };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.hyphenation << " " << row.alignment);
        SettingsManager::manager().setHyphenationIsEnabled(row.hyphenation);
        SettingsManager::manager().setAligmentType(row.alignment);
        auto styled = styledText(text, monoFont(kFrameSize));
        // No options are passed here, so the framesetter has to take both from the settings just
        // written. It is created anew for each row, after the change.
        QVFrameRef frame = QVFramesetterCreateFrame(
            QVFramesetterCreateWithAttributedString(styled), {}, rect(0, 0, width, 1000), nullptr);
        ASSERT_TRUE(frame);
        EXPECT_EQ(hyphenLineCount(frame), row.hyphens);
        txt::LineRef first = textLines(frame).at(0);
        // The same characters set on their own give the natural width. A justified line differs
        // from it in either direction: stretched to fill the line, or narrowed a little to make
        // room for a hyphen.
        double natural = txt::Line::create(styled->substring(first->stringRange()))->typographicBounds().width;
        EXPECT_EQ(first->typographicBounds().width != natural, row.justified);
    }
    fnd::AppHome::setRoot(previous);
}
