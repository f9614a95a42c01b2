// Every chapter of every real EPUB styles, and the faces the cascade asks for are the ones fontconfig reports.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "engine/chapter/ChapterTestSupport.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/css/epubFontInfo.h"
#include "foundation/Text.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/FontTable.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

// Marks the characters that lie inside an element of the paragraph kind.
void markParagraphs(const epubNode& node, std::vector<bool>& inside)
{
    // Locations are indexes into the chapter text, so they index the flag vector directly. The end
    // is cut to the vector's size so that an element reaching past the text writes nothing beyond
    // it.
    if (const epubTagNode* element = node.asTagNode(); element && element->isParagraph()) {
        const size_t end = std::min(element->location() + element->length(), inside.size());
        for (size_t i = element->location(); i < end; ++i) inside[i] = true;
    }
    // Children are visited whether or not this node is a paragraph, so a paragraph nested in
    // another kind of element is found too. Flags are only ever set, so overlapping elements can
    // be visited in either order.
    for (const auto& child : node.children())
        if (child) markParagraphs(*child, inside);
}

class CorpusStyleTest : public test::StyleTest { };

TEST_F(CorpusStyleTest, EveryChapterOfEveryBookStyles)
{
    // This stands ahead of the directory iterator, whose constructor throws when the folder cannot
    // be opened.
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    std::vector<fs::path> books;
    for (const auto& entry : fs::directory_iterator(test::corpusDir() + "/epub"))
        if (entry.path().extension() == ".epub") books.push_back(entry.path());
    // Directory order is unspecified, so sorting gives the same sequence of books on each run.
    std::sort(books.begin(), books.end());
    int chapters = 0, runs = 0;
    // The device is selected before any chapter is styled, and the same device's page size is
    // passed on below. Each book goes through once per device.
    for (const test::StyleDevice& device : { test::kPhone, test::kPad }) {
        test::useDevice(device);
        for (const fs::path& book : books) {
            const std::string folder = test::unzipBook(book.string(), dir);
            for (const std::string& file : test::chapterFiles(folder)) {
                SCOPED_TRACE(book.filename().string() + ": " + file + " on " + device.label);
                auto chapter = test::styledChapter(folder + "/" + file, device.page);
                ASSERT_TRUE(chapter);
                if (!chapter->text()) continue; // a file that does not parse has nothing to style
                const auto& styled = chapter->attributedText();
                ASSERT_TRUE(styled);
                // Equal strings let the run ranges and the node locations be used as indexes into
                // one and the same text.
                ASSERT_EQ(styled->string(), *chapter->text());
                std::vector<bool> inside(styled->string().size(), false);
                if (chapter->rootNode()) markParagraphs(*chapter->rootNode(), inside);

                // Holds the end of the previous run. Runs [0,5) and [5,9) move it from 0 to 5 to
                // 9; a gap or an overlap makes the next location differ from it.
                long next = 0;
                for (const auto& [range, attributes] : styled->runs()) {
                    // The runs tile the text, each with a font and a colour.
                    ASSERT_EQ(range.location, next);
                    // An empty run would pass the location check without moving forward, so it is
                    // refused separately.
                    ASSERT_GT(range.length, 0);
                    next = range.end();
                    ++runs;
                    EXPECT_TRUE(attributes->foregroundColor());
                    if (chapter->rootNode()) {
                        const long bodyStart = static_cast<long>(chapter->rootNode()->location());
                        const long bodyEnd = bodyStart + static_cast<long>(chapter->rootNode()->length());
                        // A font is demanded only of runs lying wholly inside the root element.
                        // With a root at [10,50), the runs [0,10) and [45,55) are left out.
                        if (range.location >= bodyStart && range.end() <= bodyEnd) {
                            EXPECT_TRUE(attributes->font());
                        }
                    }
                    // One paragraph character is enough to require a paragraph style for the whole
                    // run, so a run [10,20) counts even if its paragraph ends at 12.
                    const bool inParagraph = std::any_of(
                        inside.begin() + range.location, inside.begin() + range.end(), [](bool b) { return b; });
                    if (inParagraph) {
                        EXPECT_TRUE(attributes->paragraphStyle()) << "at " << range.location;
                    }
                }
                // The loop cannot notice text left over after the last run; this comparison does.
                EXPECT_EQ(next, styled->length());
                ++chapters;
            }
        }
    }
    // Keeps the test from passing on an empty or nearly empty corpus. A chapter counts once per
    // device, so 51 chapters with text on both devices give 102.
    EXPECT_GT(chapters, 100);
    RecordProperty("chapters", chapters);
    RecordProperty("runs", runs);
}

// fontconfig's own answer for a table entry: its family list and its file.
struct FcMatch {
    // One face can carry several family names, which fontconfig reports as a comma-separated list.
    std::vector<std::string> families;
    std::string file;
};

FcMatch fcMatch(const txt::FontTable::Entry& entry)
{
    // In fontconfig's scales 200 is bold and 80 regular, while slant 100 is italic and 0 upright.
    // A bold upright entry of family F becomes "F:weight=200:slant=0".
    const std::string pattern
        = fnd::format("%s:weight=%d:slant=%d", entry.family.c_str(), entry.bold ? 200 : 80, entry.italic ? 100 : 0);
    std::string out;
    // The doubled backslash leaves the \n for fc-match to turn into a line break. Quoting keeps a
    // pattern with spaces in its family name a single argument.
    EXPECT_EQ(test::run("fc-match -f '%{family}\\n%{file}' " + test::shellQuote(pattern), &out), 0);
    const auto lines = fnd::split(out, "\n");
    FcMatch match;
    // With fewer than two lines the result stays empty, and a search of its families finds
    // nothing.
    if (lines.size() >= 2) {
        match.families = fnd::split(lines[0], ",");
        match.file = lines[1];
    }
    return match;
}

TEST_F(CorpusStyleTest, EachFamilyOfTheListOpensTheFaceFontconfigReports)
{
    // A chapter naming every family of the list, in every style, through the cascade.
    test::BookFolder book;
    std::string css = ".b { font-weight: bold }\n.i { font-style: italic }\n";
    std::string body;
    for (int number = 0; number < epubFontInfo::kNotInFamilyList; ++number) {
        // The stylesheet names a family by its regular PostScript name, such as "ArialMT", because
        // that is the form the family list matches.
        const std::string family(epubFontInfo::postScriptName(number, false, false));
        css += fnd::format(".f%d { font-family: \"%s\" }\n", number, family.c_str());
        // The x span sits inside the b span, so it gets bold by inheritance and italic from its
        // own class. Family 3 yields the text "r3. b3. x3. i3.", one marker for each style.
        body += fnd::format("<p class=\"f%d\">r%d. <span class=\"b\">b%d. <span class=\"i\">x%d.</span></span> "
                            "<span class=\"i\">i%d.</span></p>",
            number, number, number, number, number);
    }
    css += ".unknown { font-family: \"No Such Family\" }\n";
    body += "<p class=\"unknown\">unknown</p>";
    book.write("OEBPS/families.css", css);
    auto chapter = test::styledChapter(book.chapter("OEBPS/families.xhtml",
                                           "<head><link rel=\"stylesheet\" type=\"text/css\" href=\"families.css\"/>"
                                           "</head><body>"
                                               + body + "</body>"),
        { 320, 480 });
    ASSERT_TRUE(chapter && chapter->attributedText());
    const txt::AttributedString& text = *chapter->attributedText();
    const txt::FontTable& table = txt::FontTable::shared();
    // The file expected for every family that is not installed.
    const std::string fallbackFile = fcMatch(table.fallbackEntry()).file;
    // The full stop ends the number, so "r1" finds "r1." and does not stop at "r10.".
    auto fontAt = [&](const std::string& needle) {
        const size_t position = text.string().find(fnd::toUtf16(needle + "."));
        EXPECT_NE(position, std::u16string::npos) << needle;
        return text.attributesAtIndex(static_cast<long>(position))->font();
    };
    for (int number = 0; number < epubFontInfo::kNotInFamilyList; ++number) {
        // The inner pair is bold, then italic, in the argument order of postScriptName.
        const std::pair<std::string, std::pair<bool, bool>> styles[] = { { "r", { false, false } },
            { "b", { true, false } }, { "x", { true, true } }, { "i", { false, true } } };
        for (const auto& [prefix, style] : styles) {
            const std::string name(epubFontInfo::postScriptName(number, style.first, style.second));
            SCOPED_TRACE(name);
            const txt::FontRef font = fontAt(prefix + std::to_string(number));
            ASSERT_TRUE(font);
            // The font keeps the name that was asked for even when its face comes from the
            // fallback file, so this check does not depend on what is installed.
            EXPECT_EQ(font->name(), name);
            const auto entry = table.entry(name);
            ASSERT_TRUE(entry) << "the font table lacks " << name;
            const FcMatch match = fcMatch(*entry);
            // fc-match answers with the nearest font when the family is missing. Only a reported
            // list containing the requested family shows that it is really installed.
            const bool installed
                = std::find(match.families.begin(), match.families.end(), entry->family) != match.families.end();
            EXPECT_EQ(font->faceFile(), installed ? match.file : fallbackFile);
            EXPECT_EQ(font->isFallback(), !installed);
        }
    }
    // A family outside the list keeps the inherited font.
    EXPECT_EQ(text.attributesAtIndex(static_cast<long>(text.string().find(u"unknown")))->font()->name(), "CharterC");
}

} // namespace
} // namespace lumentra
