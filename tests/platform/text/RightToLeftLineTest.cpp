// Lines that hold right-to-left text: glyphs in the visual order of the Unicode bidirectional algorithm (checked
// against ICU's own visual map), carets and selections that follow it, and the paragraph's direction.
#include <algorithm>
#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "platform/text/TextTestSupport.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/Line.h"
#include "text/LineImpl.h"
#include "text/Typesetter.h"

using namespace lumentra;
using namespace lumentra::txt;
using lumentra::test::drawnClusters;
using lumentra::test::icuClusters;

namespace {

std::shared_ptr<const AttributedString> rtlText(std::u16string s, const char* font = "Verdana", double size = 20)
{
    return test::textInFont(std::move(s), Font::create(font, size));
}

} // namespace

TEST(RightToLeftLines, GlyphsFollowTheVisualOrderOfTheBidirectionalAlgorithm)
{
    struct Row {
        const char16_t* text;
        bool rightToLeft; // the paragraph's direction
    } rows[] = {
        { u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", true }, // two Hebrew words
        { u"Sailing \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD today", false }, // Hebrew inside English
        { u"\u05E4\u05E8\u05E7 \u05E8\u05D0\u05E9\u05D5\u05DF: Chapter One, 1948.", true }, // English inside Hebrew
        { u"\u05D1\u05E9\u05E0\u05EA 1948 \u05D4\u05D5\u05E7\u05DE\u05D4", true }, // numbers keep their order
        { u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 ABC", true }, // joined Arabic
        { u"\u00AB\u05E9\u05DC\u05D5\u05DD\u00BB abc", true }, // neutral first: the first strong letter decides
        { u"123 abc \u05D0\u05D1\u05D2 ", false }, // trailing space at the paragraph's level
        { u"\u05D0\u05D1\u05D2\tabc\t\u05D3\u05D4", true }, // tabs are separators
        { u"a \u202B\u05D0 b\u202C c", false }, // an explicit embedding
        { u"(\u05D0[\u05D1]\u05D2)", true }, // mirrored brackets stay paired
    };
    for (const Row& r : rows) {
        std::u16string s = r.text;
        SCOPED_TRACE(fnd::toUtf8(s));
        Typesetter t(rtlText(s));
        LineRef line = t.createLine({ 0, 0 });
        EXPECT_EQ(line->isRightToLeft(), r.rightToLeft);
        std::vector<long> drawn = drawnClusters(*line);
        EXPECT_EQ(drawn, icuClusters(s, { 0, long(s.size()) }, { 0, long(s.size()) }, drawn));

        // Every line of the text cut at each break opportunity follows the same order within its paragraph.
        for (long start = 0; start < long(s.size());) {
            long n = t.suggestLineBreak(start, 60);
            LineRef part = t.createLine({ start, n });
            std::vector<long> partDrawn = drawnClusters(*part);
            EXPECT_EQ(partDrawn, icuClusters(s, { 0, long(s.size()) }, { start, n }, partDrawn)) << "from " << start;
            EXPECT_EQ(part->isRightToLeft(), r.rightToLeft);
            start += n;
        }
    }
}

// A line may cut a word anywhere (a word longer than the line is cut at a cluster): the pieces of joined Arabic
// are shaped again, and every piece is still drawn in ICU's order.
TEST(RightToLeftLines, LinesCutAnywhereKeepTheVisualOrder)
{
    for (const char16_t* words : { u"\u0645\u0627 \u0647\u0648 \u0627\u0644\u0633\u0631\u0637\u0627\u0646\u061F\n",
             u"ab \u05D0\u05D1\u05D2 12 \u0644\u0627 cd.\n" }) {
        std::u16string s = words;
        Typesetter t(rtlText(s));
        for (long start = 0; start < long(s.size()); ++start) {
            for (long end = start + 1; end <= long(s.size()); ++end) {
                SCOPED_TRACE(fnd::format("[%ld, %ld) of ", start, end) + fnd::toUtf8(s));
                LineRef line = t.createLine({ start, end - start });
                std::vector<long> drawn = drawnClusters(*line);
                EXPECT_EQ(drawn, icuClusters(s, { 0, long(s.size()) }, { start, end - start }, drawn));
            }
        }
    }
}

TEST(RightToLeftLines, ParagraphsTakeTheirDirectionEachFromItsOwnText)
{
    std::u16string s = u"abc \u05D0\u05D1\u05D2\n\u05D3\u05D4\u05D5 def\n123\n";
    Typesetter t(rtlText(s));
    std::vector<bool> directions;
    for (long start = 0; start < long(s.size());) {
        long n = t.suggestLineBreak(start, 1000);
        directions.push_back(t.createLine({ start, n })->isRightToLeft());
        start += n;
    }
    EXPECT_EQ(directions, (std::vector<bool> { false, true, false }));
}

// ICU's embedding level of each character of a one-paragraph text.
std::vector<uint8_t> icuLevels(const std::u16string& s)
{
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* para = ubidi_open();
    ubidi_setPara(para, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    const UBiDiLevel* levels = ubidi_getLevels(para, &err);
    std::vector<uint8_t> out(levels, levels + s.size());
    ubidi_close(para);
    return out;
}

// In a line of both directions, each character has a box of its own; its caret is at the box's leading edge
// (the right one for Hebrew and Arabic), and a position just inside the box on that side finds the character
// again. (Where the direction changes, two carets share one x: after "Shalom " and before the comma that
// follows the Hebrew word, both at the Hebrew word's right end.)
TEST(RightToLeftLines, EveryOffsetOfAMixedLineMapsBackToItsIndex)
{
    for (const char16_t* mixed : { u"Shalom \u05E9\u05DC\u05D5\u05DD, said Dan \u05D5\u05D4\u05DC\u05DA.",
             u"\u05E4\u05E8\u05E7 \u05E8\u05D0\u05E9\u05D5\u05DF (Chapter 1) \u05E9\u05DC\u05D5\u05DD",
             u"\u0627\u0644\u0633\u0644\u0627\u0645 Salaam 2024 \u0639\u0644\u064A\u0643\u0645" }) {
        std::u16string s = mixed;
        SCOPED_TRACE(fnd::toUtf8(s));
        LineRef line = Typesetter(rtlText(s)).createLine({ 0, 0 });
        const std::vector<uint8_t> levels = icuLevels(s);
        const double width = line->typographicBounds().width;
        double covered = 0;
        for (long i = 0; i < long(s.size()); ++i) {
            std::vector<LineSpan> box = line->spansForRange({ i, 1 });
            ASSERT_EQ(box.size(), 1u) << i;
            EXPECT_GE(box[0].minX, -1e-9);
            EXPECT_LE(box[0].maxX, width + 1e-9);
            covered += box[0].maxX - box[0].minX;
            const double offset = line->offsetForStringIndex(i);
            const bool rightToLeft = levels[size_t(i)] & 1;
            EXPECT_NEAR(offset, rightToLeft ? box[0].maxX : box[0].minX, 1e-9) << i;
            const double inside = rightToLeft ? offset - 0.25 : offset + 0.25;
            EXPECT_EQ(line->stringIndexForPosition({ inside, 0 }), i) << i << " at " << offset;
        }
        // The boxes tile the line.
        EXPECT_NEAR(covered, width, 1e-6);
    }
}

TEST(RightToLeftLines, ASelectionAcrossADirectionChangeIsInPieces)
{
    // "abc אבג def" is drawn "abc גבא def": the range "c אב" covers "c " and the two letters on the right of the
    // Hebrew word, with "ג" between them.
    std::u16string s = u"abc \u05D0\u05D1\u05D2 def";
    LineRef line = Typesetter(rtlText(s)).createLine({ 0, 0 });
    std::vector<LineSpan> spans = line->spansForRange({ 2, 4 });
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_LT(spans[0].maxX, spans[1].minX);
    double sum = 0;
    for (long i = 2; i < 6; ++i) {
        std::vector<LineSpan> one = line->spansForRange({ i, 1 });
        sum += one[0].maxX - one[0].minX;
    }
    EXPECT_NEAR(spans[0].maxX - spans[0].minX + spans[1].maxX - spans[1].minX, sum, 1e-9);
    // The whole line is one piece; a range outside it none.
    EXPECT_EQ(line->spansForRange({ 0, long(s.size()) }).size(), 1u);
    EXPECT_TRUE(line->spansForRange({ 40, 3 }).empty());

    // At the change of direction, the caret has a second place: the trailing edge of the character before.
    double secondary = 0;
    double primary = line->offsetForStringIndex(4, &secondary); // before "א", after "abc "
    EXPECT_NEAR(secondary, line->spansForRange({ 3, 1 })[0].maxX, 1e-9);
    EXPECT_NEAR(primary, line->spansForRange({ 4, 1 })[0].maxX, 1e-9);
    EXPECT_GT(primary, secondary);
}

TEST(RightToLeftLines, TrailingWhiteSpaceOfARightToLeftLineLiesOnTheLeft)
{
    std::u16string s = u"\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5  ";
    LineRef line = Typesetter(rtlText(s)).createLine({ 0, 0 });
    ASSERT_TRUE(line->isRightToLeft());
    const double trailing = line->trailingWhitespaceWidth();
    ASSERT_GT(trailing, 0);
    // The two trailing spaces are the first glyphs drawn; flush left or right, the ink sits inside the width.
    EXPECT_NEAR(line->spansForRange({ 7, 2 })[0].minX, 0, 1e-9);
    const double ink = line->typographicBounds().width - trailing;
    EXPECT_NEAR(line->penOffsetForFlush(0, 200), -trailing, 1e-9);
    EXPECT_NEAR(line->penOffsetForFlush(1, 200), 200 - ink - trailing, 1e-9);
    // A left-to-right line keeps its trailing white space on the right.
    LineRef ltr = Typesetter(rtlText(u"abc def  ")).createLine({ 0, 0 });
    EXPECT_NEAR(
        ltr->penOffsetForFlush(1, 200), 200 - (ltr->typographicBounds().width - ltr->trailingWhitespaceWidth()), 1e-9);

    // Justified, the Hebrew text ends at the width on the left as on the right: its spaces take the difference.
    LineRef wide = line->justifiedLine(1.0, 200);
    ASSERT_NE(wide, nullptr);
    EXPECT_NEAR(wide->typographicBounds().width - wide->trailingWhitespaceWidth(), 200, 1e-6);

    // Truncated, the token stands at the end of the text, on the left.
    LineRef cut = Typesetter(rtlText(u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8"))
                      .createLine({ 0, 0 })
                      ->truncatedLine(60);
    ASSERT_NE(cut, nullptr);
    EXPECT_LE(cut->typographicBounds().width, 60 + 1e-9);
    const GlyphRun& first = cut->impl().runs.front();
    EXPECT_TRUE(first.glyphs[0].flags & GlyphToken);
}
