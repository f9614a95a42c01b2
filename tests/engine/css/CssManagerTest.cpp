/*
 * Checks how style sheets are located, read, cached and handed out, along with the font table and
 * the conversion between points and pixels. The fixture gives the manager a reader that counts
 * reads per path, so a test can tell a cached sheet from one read again. Sheets are cached by
 * resolved path, and the chapter's path decides where a relative name leads. Rules and fonts
 * already handed out stay valid after clean(), which only empties the manager's own tables.
 */
#include "engine/css/epubCSSManager.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "engine/css/epubPPIConvertor.h"
#include "foundation/DeviceProfile.h"
#include "support/TestSupport.h"
#include "text/Font.h"

using namespace lumentra;

namespace {

// A book folder with chapters in two folders, and a manager whose reads are counted per path.
class CssManagerBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        book = dir.path() + "/book";
        for (const char* folder : { "/META-INF", "/OEBPS/Text", "/OEBPS/Styles", "/OEBPS/Other" })
            fs::create_directories(book + folder);
        test::writeFile(book + "/META-INF/container.xml", "<container/>");
        // Three folders hold a sheet of the same name with different colors, so the color found
        // tells which file was read.
        test::writeFile(book + "/OEBPS/Styles/style.css", "p { color: red }");
        test::writeFile(book + "/OEBPS/Text/style.css", "p { color: green }");
        test::writeFile(book + "/OEBPS/Other/style.css", "p { color: blue }");
        test::writeFile(book + "/OEBPS/Text/My Style.css", "h1 { color: gray }");
        // Really exists, one level above the book, so a refusal to load it cannot be put down to a
        // missing file.
        test::writeFile(dir.path() + "/outside.css", "p { color: black }");
    }

    // These chapters are never written to disk; their paths serve only to resolve sheet names.
    std::string chapter(const char* name) const { return book + "/OEBPS/" + name; }

    int readsOf(const std::string& relative)
    {
        std::lock_guard guard(lock);
        // A path that was never read gets an entry of 0, which leaves the total unchanged.
        return reads[book + "/OEBPS/" + relative];
    }
    int totalReads()
    {
        std::lock_guard guard(lock);
        int total = 0;
        for (const auto& [path, count] : reads) total += count;
        return total;
    }

    // The declared values of the rules for a "p" element, in the order they apply.
    static std::string colorsOfP(const epubCSSParser& parser)
    {
        std::string colors;
        for (const epubTagStyleRef& rule : parser.rulesForNode({ "p", std::nullopt, std::nullopt })) {
            if (const std::string* color = rule->attributes().find("color"))
                colors += (colors.empty() ? "" : ",") + *color;
        }
        return colors;
    }

    test::TempDir dir;
    std::string book;
    std::mutex lock;
    std::map<std::string, int> reads;
    // Declared last because its reader uses `lock` and `reads`, which must exist before it and
    // outlive it. The count goes up before the read, so failed reads count too, and the lock is
    // released before the file is opened.
    epubCSSManager manager { [this](const std::string& path) {
        {
            std::lock_guard guard(lock);
            ++reads[path];
        }
        return epubCSSManager::readStyleSheet(path);
    } };
};

} // namespace

TEST_F(CssManagerBook, MissingSheetIsCachedAsEmptyAndInlineRulesStillApply)
{
    // The second round must be served from the cache: a missing file is remembered as an empty
    // sheet, so it is looked for once.
    for (int i = 0; i < 2; ++i) {
        auto parser = manager.parserWithFilename("missing.css", u"p { color: teal }", 16, chapter("Text/ch1.xhtml"));
        ASSERT_TRUE(parser);
        EXPECT_EQ(colorsOfP(*parser), "teal");
    }
    EXPECT_EQ(readsOf("Text/missing.css"), 1);
}

TEST_F(CssManagerBook, OneParsedArrayPerFolderAndName)
{
    auto first = manager.parserWithFilename("../Styles/style.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    auto second = manager.parserWithFilename("../Styles/style.css", std::nullopt, 16, chapter("Text/ch2.xhtml"));
    auto viaOther = manager.parserWithFilename("../Styles/style.css", std::nullopt, 16, chapter("Other/ch3.xhtml"));
    ASSERT_TRUE(first && second && viaOther);
    EXPECT_EQ(readsOf("Styles/style.css"), 1);
    const epubTagInfo p("p", std::nullopt, std::nullopt);
    // Compares the rule references, so equal content in two separate parses would not be enough.
    // The third parser comes from another folder, but its relative name resolves to the same file.
    EXPECT_EQ(first->rulesForNode(p).front(), second->rulesForNode(p).front());
    EXPECT_EQ(first->rulesForNode(p).front(), viaOther->rulesForNode(p).front());

    // The same name from two folders is two sheets.
    auto text = manager.parserWithFilename("style.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    auto other = manager.parserWithFilename("style.css", std::nullopt, 16, chapter("Other/ch3.xhtml"));
    EXPECT_EQ(colorsOfP(*text), "green");
    EXPECT_EQ(colorsOfP(*other), "blue");
    EXPECT_EQ(readsOf("Text/style.css"), 1);
    EXPECT_EQ(readsOf("Other/style.css"), 1);
}

TEST_F(CssManagerBook, CleanReadsAgainWhileHandedOutRulesStayAlive)
{
    auto before = manager.parserWithFilename("missing.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    auto held = manager.parserWithFilename("style.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    manager.clean();
    EXPECT_EQ(colorsOfP(*held), "green");
    // The parsers are dropped at once; these calls serve only to show that clean() forgot the
    // missing sheet as well as the found one.
    manager.parserWithFilename("missing.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    manager.parserWithFilename("style.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    EXPECT_EQ(readsOf("Text/missing.css"), 2);
    EXPECT_EQ(readsOf("Text/style.css"), 2);
}

TEST_F(CssManagerBook, NamesArePercentDecodedAndStayInsideTheBook)
{
    auto spaced = manager.parserWithFilename("My%20Style.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    EXPECT_EQ(spaced->rulesForNode({ "h1", std::nullopt, std::nullopt }).size(), 1u);

    auto escaping = manager.parserWithFilename("../../../outside.css", std::nullopt, 16, chapter("Text/ch1.xhtml"));
    ASSERT_TRUE(escaping);
    EXPECT_EQ(colorsOfP(*escaping), "");
    // The single read is the sheet with the space in its name. The outside sheet is refused before
    // any read, and the caller still gets a parser, just without rules from it.
    EXPECT_EQ(totalReads(), 1);
    EXPECT_FALSE(epubCSSManager::styleSheetPath(chapter("Text/ch1.xhtml"), "../../../outside.css"));
    EXPECT_EQ(epubCSSManager::styleSheetPath(chapter("Text/ch1.xhtml"), "../Styles/./style.css"),
        book + "/OEBPS/Styles/style.css");
}

TEST_F(CssManagerBook, BasePathSetBeforehandServesOneThread)
{
    // Without a chapter path in the call, the base path set earlier is used, and until one is set
    // there is no parser.
    EXPECT_EQ(manager.parserWithFilename("style.css", std::nullopt, 16), nullptr);
    manager.setBasePath(chapter("Other/ch3.xhtml"));
    auto parser = manager.parserWithFilename("style.css", u"p { color: white }", 12);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->baseFontSize(), 12);
    // Rules of the sheet come before inline ones, so the inline color applies last.
    EXPECT_EQ(colorsOfP(*parser), "blue,white");
    EXPECT_EQ(manager.parserWithFilename(std::nullopt, std::nullopt, 16, ""), nullptr);
}

TEST(CssStyleSheetText, ByteOrderMarkAndLatin1)
{
    test::TempDir dir;
    // The lone byte E9 is not valid UTF-8, so that file is read as Latin-1 and gives the same
    // letter as the two bytes C3 A9. An empty file gives empty text, unlike a missing file or a
    // folder, which give no value.
    const struct {
        const char* what;
        std::string bytes;
        std::u16string text;
    } rows[] = {
        { "UTF-8 with a byte-order mark", "\xEF\xBB\xBFp { a: b }", u"p { a: b }" },
        { "UTF-8", "p { content: \"\xC3\xA9\" }", u"p { content: \"\u00E9\" }" },
        { "Latin-1", "p { content: \"\xE9\" }", u"p { content: \"\u00E9\" }" },
        { "empty", "", u"" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        test::writeFile(dir.file("s.css"), row.bytes);
        EXPECT_EQ(epubCSSManager::readStyleSheet(dir.file("s.css")), row.text);
    }
    EXPECT_FALSE(epubCSSManager::readStyleSheet(dir.file("absent.css")));
    EXPECT_FALSE(epubCSSManager::readStyleSheet(dir.path()));
}

TEST(CssFontTable, HandsOutCountedReferencesThatOutliveClean)
{
    epubCSSManager manager;
    EXPECT_EQ(manager.cachedFontWithHash(7), nullptr);
    manager.setCachedFont(nullptr, 7);
    EXPECT_EQ(manager.cachedFontWithHash(7), nullptr);

    manager.setCachedFont(txt::Font::create("TimesNewRomanPSMT", 16), 7);
    manager.setCachedFont(txt::Font::create("Verdana", 12), 8);
    txt::FontRef font = manager.cachedFontWithHash(7);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name(), "TimesNewRomanPSMT");
    // One reference is the table's and one is the local variable's. Replacing entry 7 below gives
    // up the table's share, so the old font lives on through the local alone.
    EXPECT_EQ(font.use_count(), 2);

    manager.setCachedFont(txt::Font::create("TimesNewRomanPSMT", 18), 7);
    EXPECT_EQ(manager.cachedFontWithHash(7)->size(), 18);
    manager.clean();
    EXPECT_EQ(manager.cachedFontWithHash(7), nullptr);
    EXPECT_EQ(manager.cachedFontWithHash(8), nullptr);
    EXPECT_EQ(font.use_count(), 1);
    EXPECT_EQ(font->size(), 16);

    // Sizes are rounded to whole points for the lookup by name: 15.6 and 16.4 both become 16 and
    // meet, while 17 finds nothing.
    manager.setCachedFont(font, "TimesNewRomanPSMT", 15.6f);
    EXPECT_EQ(manager.cachedFontWithName("TimesNewRomanPSMT", 16.4f), font);
    EXPECT_EQ(manager.cachedFontWithName("TimesNewRomanPSMT", 17), nullptr);
}

TEST(CssScreenDensity, PointsToPixelsByDeviceKind)
{
    // Asked before prepare, a conversion prepares first instead of dividing by zero.
    EXPECT_FLOAT_EQ(epubPPIConvertor::pixelsToPoints(163), 72);

    epubPPIConvertor::prepare();
    // A point is 1/72 inch, so 72 points equal the pixels of one inch: 163 on the phone profile
    // and 132 on the pad.
    EXPECT_FLOAT_EQ(epubPPIConvertor::pointsToPixels(72), 163);
    fnd::setDeviceProfile(fnd::DeviceProfile::pad());
    epubPPIConvertor::prepare();
    EXPECT_FLOAT_EQ(epubPPIConvertor::pointsToPixels(72), 132);
    for (float x : { 0.f, 1.f, 12.5f, 1000.f })
        EXPECT_NEAR(epubPPIConvertor::pixelsToPoints(epubPPIConvertor::pointsToPixels(x)), x, 1e-3);
    // The profile is global to the process, so the phone is put back for whatever runs next, and
    // prepare() is called again to take it up.
    fnd::setDeviceProfile(fnd::DeviceProfile::phone());
    epubPPIConvertor::prepare();
    EXPECT_FLOAT_EQ(epubPPIConvertor::pointsToPixels(72), 163);
}
