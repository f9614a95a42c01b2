// Font and paragraph descriptions: the family list, the tag table, the shared font key, the paragraph variants.
#include <cmath>

#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagInfo.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubFontInfo.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/css/epubParagraphInfo.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/Log.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra {
namespace {

using test::StyleTest;

// Makes a tag that carries nothing but a name, so whatever modifyWith changes comes from the name
// alone.
epubTagInfo tag(const char* name)
{
    return epubTagInfo(std::string(name), std::nullopt, std::nullopt);
}

TEST(FontFamilyList, NamesMatchExactlyAndOnlyTheFamilyName)
{
    // The numbers 0 to 12 are the places in the family list, and 13 is the answer for a name that
    // is not in it. Other tests here pass these numbers straight to the epubFontInfo constructor.
    struct Row {
        const char* name;
        int number;
    } rows[] = {
        { "CharterC", 0 },
        { "ArialMT", 1 },
        { "Cochin", 2 },
        { "TimesNewRomanPSMT", 3 },
        { "Verdana", 4 },
        { "CourierNewPSMT", 5 },
        { "Georgia", 6 },
        { "GillSans", 7 },
        { "Helvetica", 8 },
        { "HelveticaNeue", 9 },
        { "HoeflerText-Regular", 10 },
        { "TrebuchetMS", 11 },
        { "BodoniPosterC", 12 },
        // Case counts; a style's PostScript name or a list of families is not a family name.
        { "georgia", 13 },
        { "GEORGIA", 13 },
        { "Georgia-Bold", 13 },
        { "Georgia, serif", 13 },
        { " Georgia", 13 },
        { "", 13 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(epubFontInfo::nameToEnum(row.name), row.number);
    }
}

TEST(FontFamilyList, PostScriptNamesByStyle)
{
    // The rows cover names that no common suffix rule would produce: the italic of Helvetica is
    // "Oblique", the bold of Hoefler Text is "Black", and the styled Trebuchet names drop the
    // "MS". Each style therefore needs its own name in the list.
    struct Row {
        int number;
        bool bold, italic;
        const char* name;
    } rows[] = {
        { 1, false, false, "ArialMT" },
        { 1, true, false, "Arial-BoldMT" },
        { 1, false, true, "Arial-ItalicMT" },
        { 1, true, true, "Arial-BoldItalicMT" },
        { 8, false, true, "Helvetica-Oblique" },
        { 10, true, false, "HoeflerText-Black" },
        { 11, true, true, "Trebuchet-BoldItalic" },
        // One face for every style.
        { 0, true, true, "CharterC" },
        { 0, true, false, "CharterC" },
        { 12, false, true, "BodoniPosterC" },
        { 12, true, true, "BodoniPosterC" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(epubFontInfo::postScriptName(row.number, row.bold, row.italic), row.name);
    }
    // The number for an unlisted family has no face name, so the result is empty.
    EXPECT_EQ(epubFontInfo::postScriptName(13, false, false), "");
}

TEST_F(StyleTest, ACustomNameChangesTheFontOnlyForAFamilyOfTheList)
{
    // Each row starts from family 0, so an expected 0 means that the custom name left the font as
    // it was.
    struct Row {
        const char* customName;
        int number;
    } rows[] = {
        { "Georgia", 6 },
        { "Georgia, serif", 0 },
        { "georgia", 0 },
        { "Times New Roman", 0 },
        { "'Georgia'", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.customName);
        epubFontInfo info(0, false, false, 16);
        info.setCustomName(row.customName);
        EXPECT_EQ(info.name(), row.number);
        // The text is kept as given even when it selects no family.
        EXPECT_EQ(info.customName(), row.customName);
    }
}

TEST_F(StyleTest, TheDefaultFontIsTheReadingSettingOrCochin)
{
    // The log level is shared by the process, so it is set to Info again once the loop is over.
    fnd::setLogLevel(fnd::LogLevel::Off);
    struct Row {
        const char* setting;
        double size;
        int number;
    } rows[] = { { "Verdana", 20, 4 }, { "CharterC", 16, 0 }, { "Papyrus", 18.5, 2 }, { "verdana", 12, 2 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        // The settings object is shared, and both values must be in place before defaultFontInfo
        // reads them.
        SettingsManager::manager().setFontName(row.setting);
        SettingsManager::manager().setFontSize(row.size);
        epubFontInfo info = epubFontInfo::defaultFontInfo();
        EXPECT_EQ(info.name(), row.number);
        EXPECT_FLOAT_EQ(info.size(), static_cast<float>(row.size));
        EXPECT_FALSE(info.bold());
        EXPECT_FALSE(info.italic());
    }
    fnd::setLogLevel(fnd::LogLevel::Info);
}

TEST(FontTagTable, SizesMultiplyAndBoldOrItalicNeverSwitchOff)
{
    // Each h1 triples the size it finds, so two of them take 10 to 30 and then to 90. This is how
    // nested headings add up.
    epubFontInfo heading(6, false, false, 10);
    heading.modifyWith(tag("h1"));
    heading.modifyWith(tag("h1"));
    EXPECT_FLOAT_EQ(heading.size(), 90);
    EXPECT_TRUE(heading.bold());
    EXPECT_FALSE(heading.italic());

    epubFontInfo emphasis(6, false, false, 10);
    emphasis.modifyWith(tag("b"));
    emphasis.modifyWith(tag("em"));
    EXPECT_TRUE(emphasis.bold());
    EXPECT_TRUE(emphasis.italic());
    // A heading sets bold and scales by 1.2, here from 10 to 12, but leaves the italic set by "em"
    // alone. The 12 also shows that "b" and "em" did not touch the size.
    emphasis.modifyWith(tag("h6"));
    EXPECT_TRUE(emphasis.italic());
    EXPECT_FLOAT_EQ(emphasis.size(), 12);

    // Tags without an entry change nothing: "i" reaches the cascade as "em", "strong" not at all.
    for (const char* name : { "i", "strong", "p", "span", "H1" }) {
        SCOPED_TRACE(name);
        // A fresh description for each name keeps one tag's effect from hiding behind another's.
        // "H1" is among them because tag names match by case.
        epubFontInfo plain(6, false, false, 10);
        plain.modifyWith(tag(name));
        EXPECT_FLOAT_EQ(plain.size(), 10);
        EXPECT_FALSE(plain.bold());
        EXPECT_FALSE(plain.italic());
    }
}

TEST(FontSizeBounds, SizesStayWithinOneToAThousandPointsSoTheKeyNeverOverflows)
{
    // Tripling from 16 gives 48, 144, 432 and then 1296, which is cut to 1000 at the fourth step.
    // The remaining steps stay at that limit.
    epubFontInfo nested(3, true, true, 16);
    for (int i = 0; i < 30; ++i) nested.modifyWith(tag("h1"));
    EXPECT_FLOAT_EQ(nested.size(), epubFontInfo::kMaximumSize);
    // The key adds the family number, 64 for italic, 128 for bold and 256 times the rounded size,
    // here 256195. Family numbers stay below 64, so the parts cannot run into each other, and the
    // size limit keeps the sum far inside an int.
    EXPECT_EQ(nested.hashInt(), 3 + 64 + 128 + 256 * 1000);

    // NaN ends at the lower limit, and the infinities at the limit on their own side. 999.5 is
    // kept unrounded, since rounding belongs to the key and not to the size.
    struct Row {
        float size;
        float kept;
    } rows[] = { { 0.2f, 1 }, { -5, 1 }, { NAN, 1 }, { INFINITY, 1000 }, { -INFINITY, 1 }, { 1e9f, 1000 },
        { 999.5f, 999.5f } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        epubFontInfo info(0, false, false, 16);
        info.setSize(row.size);
        EXPECT_FLOAT_EQ(info.size(), row.kept);
        // The constructor must apply the same limits as the setter, or a description could start
        // out with a size that setSize would refuse.
        EXPECT_EQ(epubFontInfo(0, false, false, row.size).size(), info.size());
    }
}

TEST_F(StyleTest, SizesThatRoundAlikeShareOneFont)
{
    // The manager holds the made fonts by key, which is how two separate descriptions can end up
    // with one font.
    epubCSSManager manager;
    epubFontInfo first(6, false, false, 16.2f);
    epubFontInfo second(6, false, false, 15.8f);
    EXPECT_EQ(first.hashInt(), second.hashInt());
    // 16.2 and 15.8 both round to 16, so both keys are 6 + 4096 = 4102.
    EXPECT_EQ(first.hashInt(), 6 + 256 * 16);
    // The first description to ask decides the real size. The second gets the font made at 16.2
    // although its own size is 15.8.
    txt::FontRef font = first.getFont(manager);
    EXPECT_EQ(second.getFont(manager), font);
    EXPECT_DOUBLE_EQ(font->size(), 16.2f);

    // Another style or size is another key and another font.
    epubFontInfo bold(6, true, false, 16.2f);
    EXPECT_EQ(bold.hashInt(), 6 + 128 + 256 * 16);
    EXPECT_NE(bold.getFont(manager), font);
    EXPECT_EQ(bold.getFont(manager)->name(), "Georgia-Bold");
    // 16.6 rounds up to 17, so this key differs from the others in size as well as in style.
    epubFontInfo italic(6, false, true, 16.6f);
    EXPECT_EQ(italic.hashInt(), 6 + 64 + 256 * 17);

    // After clean the next description makes its font anew.
    manager.clean();
    // 15.9 has the same key as the first font, so only the emptied manager explains a new one,
    // made this time at 15.9.
    epubFontInfo again(6, false, false, 15.9f);
    EXPECT_NE(again.getFont(manager), font);
    EXPECT_DOUBLE_EQ(again.getFont(manager)->size(), 15.9f);
}

TEST_F(StyleTest, FontsAreMadeAtTheScreenScaleAndDroppedBySetters)
{
    // The device comes first because the screen scale goes into the font when it is made. At this
    // device's scale of 2, 16 points become 32.
    test::useDevice(test::kPad);
    epubCSSManager manager;
    epubFontInfo info(1, false, false, 16);
    txt::FontRef font = info.getFont(manager);
    EXPECT_EQ(font->name(), "ArialMT");
    EXPECT_DOUBLE_EQ(font->size(), 32);
    EXPECT_EQ(info.getFont(manager), font);
    info.setItalic(true);
    // A description keeps the font it was given, so each setter has to drop it; otherwise the next
    // getFont would return the upright face.
    EXPECT_EQ(info.cachedFont(), nullptr);
    EXPECT_EQ(info.getFont(manager)->name(), "Arial-ItalicMT");
    info.setSize(20);
    // The new size is scaled in the same way, from 20 to 40.
    EXPECT_DOUBLE_EQ(info.getFont(manager)->size(), 40);
}

TEST_F(StyleTest, CharterAndBodoniIgnoreBoldAndItalic)
{
    epubCSSManager manager;
    for (int number : { 0, 12 }) {
        SCOPED_TRACE(number);
        epubFontInfo regular(number, false, false, 16);
        const txt::FontRef plain = regular.getFont(manager);
        // Covers every combination except plain, which is the font they are compared with. File
        // and face index are checked besides the name, because one font file can hold several
        // faces.
        for (auto [bold, italic] : { std::pair { true, false }, { false, true }, { true, true } }) {
            epubFontInfo styled(number, bold, italic, 16);
            const txt::FontRef font = styled.getFont(manager);
            EXPECT_EQ(font->name(), plain->name());
            EXPECT_EQ(font->faceFile(), plain->faceFile());
            EXPECT_EQ(font->faceIndex(), plain->faceIndex());
        }
    }
}

TEST(FontCopy, ACopyKeepsTheFontButNotTheCustomNameOrTheMadeFont)
{
    epubCSSManager manager;
    // Starts at family 0 so that the 6 found in the copy can only come from the custom name. The
    // copy takes over the resulting number, not the text that led to it.
    epubFontInfo info(0, true, false, 14);
    info.setCustomName("Georgia");
    // Called only to fill the cached font; without it, the null check on the copy would prove
    // nothing.
    info.getFont(manager);
    const epubFontInfo copy = info.copy();
    EXPECT_EQ(copy.name(), 6);
    EXPECT_TRUE(copy.bold());
    EXPECT_FALSE(copy.italic());
    EXPECT_FLOAT_EQ(copy.size(), 14);
    EXPECT_EQ(copy.customName(), "");
    EXPECT_EQ(copy.cachedFont(), nullptr);
}

// Gives the paragraph tests a suite name of their own on top of the StyleTest setup.
class ParagraphInfoTest : public StyleTest { };

TEST_F(ParagraphInfoTest, VariantsKeepTheSpacingTheirPieceNeeds)
{
    epubParagraphInfo info;
    EXPECT_EQ(info.alignment(), 4);
    // None of the values is zero, so a zero in a style below must come from the variant.
    info.setAlignment(3);
    info.setHeadIndent(1);
    info.setLeftIndent(2);
    info.setRightIndent(3);
    info.setParagraphSpace(7);
    info.setParagraphSpaceBefore(5);
    // A paragraph split into pieces keeps its space before only on the first piece and its space
    // after only on the last. Middle pieces have neither, so no gap opens where the text was cut.
    struct Row {
        ParagraphVariant variant;
        double after, before;
    } rows[] = { { ParagraphVariant::Whole, 7, 5 }, { ParagraphVariant::First, 0, 5 },
        { ParagraphVariant::Middle, 0, 0 }, { ParagraphVariant::Last, 7, 0 } };
    using S = txt::ParagraphStyleSpecifier;
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.variant));
        const txt::ParagraphStyleRef style = info.getParagraphStyleWithModificator(row.variant);
        // Exactly six settings in this order, under the platform's specifier numbers that marks store.
        ASSERT_EQ(style->settings().size(), 6u);
        // The space after, number 11, comes ahead of the space before, number 12, and both stand
        // between the head indent and the left and right indents.
        const int order[] = { 0, 1, 11, 12, 2, 3 };
        const double values[] = { 3, 1, row.after, row.before, 2, 3 };
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(static_cast<int>(style->settings()[i].specifier), order[i]);
            EXPECT_DOUBLE_EQ(style->settings()[i].value, values[i]);
        }
        // Asking again returns the same object, so a style is made once per variant and then
        // reused.
        EXPECT_EQ(info.getParagraphStyleWithModificator(row.variant), style);
    }
    // Kept for comparison after the setter: a changed alignment must lead to a new style object
    // instead of the stored one.
    const txt::ParagraphStyleRef before = info.getParagraphStyleWithModificator(ParagraphVariant::Whole);
    info.setAlignment(1);
    EXPECT_EQ(info.getParagraphStyleWithModificator(ParagraphVariant::Whole)->value(S::Alignment), 1);
    EXPECT_NE(info.getParagraphStyleWithModificator(ParagraphVariant::Whole), before);
}

TEST_F(ParagraphInfoTest, TagDefaultsAddUpThroughNesting)
{
    // Indents are kept in pixels, so the 16 point font size is converted once and serves as the
    // unit for the tag defaults.
    const float base = epubPPIConvertor::pointsToPixels(16);
    auto node = [](const char* name) {
        auto made = epubTagNode::node();
        made->setTagInfo(tag(name));
        return made;
    };
    epubParagraphInfo quote;
    // The last argument is the font size that the tag's indent is derived from. A blockquote adds
    // one base to both the left and the head indent.
    quote.modifyWith(*node("blockquote"), { 320, 480 }, 16);
    EXPECT_FLOAT_EQ(quote.leftIndent(), base);
    EXPECT_FLOAT_EQ(quote.headIndent(), base);
    // A nested element starts from a copy of its parent's description. The p then adds one base to
    // the head indent only, which makes 2 * base while the left indent stays at one.
    epubParagraphInfo inner = quote.copy();
    inner.modifyWith(*node("p"), { 320, 480 }, 16);
    EXPECT_FLOAT_EQ(inner.headIndent(), 2 * base);
    EXPECT_FLOAT_EQ(inner.leftIndent(), base);
    epubParagraphInfo item;
    item.modifyWith(*node("li"), { 320, 480 }, 16);
    EXPECT_FLOAT_EQ(item.headIndent(), base / 2);
    // These tags have no default indent, so both values stay at zero.
    for (const char* name : { "div", "h1", "span" }) {
        epubParagraphInfo other;
        other.modifyWith(*node(name), { 320, 480 }, 16);
        EXPECT_EQ(other.headIndent(), 0) << name;
        EXPECT_EQ(other.leftIndent(), 0) << name;
    }
    // The copy keeps the parent's indents and spacing.
    quote.setParagraphSpace(4);
    quote.setParagraphSpaceBefore(6);
    quote.setRightIndent(8);
    quote.setAlignment(2);
    const epubParagraphInfo copy = quote.copy();
    EXPECT_EQ(copy.alignment(), 2);
    EXPECT_FLOAT_EQ(copy.paragraphSpace(), 4);
    EXPECT_FLOAT_EQ(copy.paragraphSpaceBefore(), 6);
    EXPECT_FLOAT_EQ(copy.rightIndent(), 8);
    EXPECT_FLOAT_EQ(copy.leftIndent(), base);
}

TEST_F(ParagraphInfoTest, AnImageShrinksToThePageLessTenPixels)
{
    test::TempDir dir;
    // The page is 400 by 300, and the ten pixels come off the height only. An image of 800 by 200
    // is halved to 400 by 100; one of 100 by 600 is scaled by 290 / 600. At 1200 by 900 the height
    // limit is the tighter one, giving 290 * 400 / 300, about 386.7 wide. A smaller image keeps
    // its size.
    struct Row {
        unsigned width, height;
        double fittedWidth, fittedHeight;
    } rows[] = { { 800, 200, 400, 100 }, { 100, 600, 100.0 * 290 / 600, 290 }, { 50, 40, 50, 40 },
        { 1200, 900, 290.0 * 400 / 300, 290 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        // Writes just the PNG signature and the header chunk, which is where the dimensions are
        // stored, without pixel data. Both go in as four bytes with the highest first, so 800 ends
        // in 3 and 32. The explicit lengths 16 and 9 are needed because the literals contain zero
        // bytes.
        test::writeFile(dir.file("p.png"),
            std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)
                + std::string { 0, 0, static_cast<char>(row.width >> 8), static_cast<char>(row.width & 0xFF), 0, 0,
                    static_cast<char>(row.height >> 8), static_cast<char>(row.height & 0xFF) }
                + std::string("\x08\x02\0\0\0\0\0\0\0", 9));
        auto image = epubImage::imageWithSrc(dir.file("p.png"), 0);
        // Checked before modifyWith, which changes the size of this same image object; afterwards
        // the original width is gone.
        ASSERT_EQ(image->size().width, row.width);
        auto node = epubTagNode::node();
        node->setTagInfo(tag("img"));
        node->setImage(image);
        epubParagraphInfo info;
        info.modifyWith(*node, { 400, 300 }, 16);
        EXPECT_NEAR(image->size().width, row.fittedWidth, 1e-9);
        EXPECT_NEAR(image->size().height, row.fittedHeight, 1e-9);
        EXPECT_EQ(info.headIndent(), 0);
    }
}

} // namespace
} // namespace lumentra
