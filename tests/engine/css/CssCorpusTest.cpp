/*
 * Runs the style sheet parser over the real books of the test corpus, unzipped into a temporary
 * folder. One test pipes the rules printed by the command-line tool into a separate Python reader
 * that compares them with its own reading of the same sheet; it and the tool's error test are
 * built only when the tool's path is defined. The last test calls the parser directly and looks
 * for particular rules in known books.
 */
#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "engine/css/epubCSSManager.h"
#include "engine/css/epubCSSParser.h"
#include "support/TestSupport.h"

using namespace lumentra;
namespace fs = std::filesystem;

namespace {

// Every corpus book unzipped into `dir`, one folder per book.
std::vector<std::string> unzipCorpus(const test::TempDir& dir)
{
    std::vector<std::string> books;
    for (const auto& entry : fs::directory_iterator(test::corpusDir() + "/epub")) {
        if (entry.path().extension() != ".epub") continue;
        // The archive's name without its extension becomes the folder, and the last test spells
        // out such names in its paths.
        const std::string folder = dir.file(entry.path().stem().string());
        // The -o option overwrites without asking, so unzip cannot stop to wait for an answer.
        const int status = test::run("unzip -qq -o " + test::shellQuote(entry.path().string()) + " -d "
            + test::shellQuote(folder) + " >/dev/null 2>&1");
        EXPECT_EQ(status, 0) << entry.path();
        books.push_back(folder);
    }
    // Directory iteration has no fixed order; sorting keeps runs comparable.
    std::sort(books.begin(), books.end());
    return books;
}

std::vector<std::string> styleSheetsIn(const std::string& folder)
{
    std::vector<std::string> sheets;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".css") sheets.push_back(entry.path().string());
    }
    std::sort(sheets.begin(), sheets.end());
    return sheets;
}

epubTagStyleArray rulesOfSheet(const std::string& path)
{
    const auto text = epubCSSManager::readStyleSheet(path);
    EXPECT_TRUE(text) << path;
    return text ? epubCSSParser::rulesForRawCSS(*text) : epubTagStyleArray();
}

// Without a class this finds only a rule that has no class, not one with any class: "h1" does not
// match "h1.title". The pointer is owned by the array, which must outlive it.
const epubTagStyle* findRule(const epubTagStyleArray& rules, const char* name, const char* tagClass = nullptr)
{
    for (const epubTagStyleRef& rule : rules) {
        if (rule->tag().tagName() == std::optional<std::string>(name)
            && rule->tag().tagClass() == (tagClass ? std::optional<std::string>(tagClass) : std::nullopt))
            return rule.get();
    }
    return nullptr;
}

} // namespace

#ifdef LUMENTRA_TOOL_PATH
TEST(CssCorpus, EveryStyleSheetGivesTheRulesTheIndependentReaderFinds)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    const std::string peer = test::sourceDir() + "/tests/peers/css_rules.py";
    size_t sheets = 0;
    for (const std::string& book : unzipCorpus(dir)) {
        for (const std::string& sheet : styleSheetsIn(book)) {
            SCOPED_TRACE(sheet);
            ++sheets;
            std::string differences;
            // A pipeline's status is that of its last command, here the comparing script, whose
            // output becomes the failure message.
            const int status
                = test::run(test::shellQuote(LUMENTRA_TOOL_PATH) + " inspect --css " + test::shellQuote(sheet)
                        + " | /usr/bin/python3 " + test::shellQuote(peer) + " --compare " + test::shellQuote(sheet),
                    &differences);
            EXPECT_EQ(status, 0) << differences;
        }
    }
    // Guards against passing with nothing compared, since the loops succeed on empty folders too.
    EXPECT_GE(sheets, 20u);
}

TEST(CssCorpus, UnreadableSheetIsAnErrorOfTheTool)
{
    test::TempDir dir;
    EXPECT_NE(test::run(test::shellQuote(LUMENTRA_TOOL_PATH) + " inspect --css "
                  + test::shellQuote(dir.file("none.css")) + " 2>/dev/null"),
        0);
    EXPECT_NE(test::run(test::shellQuote(LUMENTRA_TOOL_PATH) + " inspect --css 2>/dev/null"), 0);
}
#endif

TEST(CssCorpus, RulesAfterCommentsAndStatementAtRulesAreRead)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    unzipCorpus(dir);

    // Comments on rule lines, a selector list over two lines and a media block.
    const epubTagStyleArray moby = rulesOfSheet(dir.file("moby-dick-epub2/EPUB/styles/stylesheet1.css"));
    const epubTagStyle* body = findRule(moby, "body");
    ASSERT_TRUE(body);
    EXPECT_EQ(*body->attributes().find("margin"), "5%");
    EXPECT_TRUE(findRule(moby, "h1", "title"));
    EXPECT_TRUE(findRule(moby, "em"));
    for (const epubTagStyleRef& rule : moby) {
        EXPECT_NE(rule->tag().tagClass(), std::optional<std::string>("sourceCode"));
        EXPECT_NE(rule->tag().tagName(), std::optional<std::string>("nav"));
    }

    // The body rule after @charset and @namespace.
    for (const char* sheet : { "wasteland/EPUB/wasteland.css", "childrens-literature/EPUB/css/epub.css" }) {
        SCOPED_TRACE(sheet);
        const epubTagStyleArray rules = rulesOfSheet(dir.file(sheet));
        // Must stop the test here, because front() on an empty array is undefined.
        ASSERT_FALSE(rules.empty());
        EXPECT_EQ(rules.front()->tag().tagName(), std::optional<std::string>("body"));
    }
}
