/*
 * Asks the shared CSS manager for chapter parsers from six threads at once while a seventh keeps
 * calling clean(), and checks that no answer changes. The fixture writes a small book to a
 * temporary folder, and request() boils a chapter's two parsers down to one string of colors. The
 * test records those strings on its own thread first; the workers then compare theirs with them
 * and count differences in an atomic that is read after the joins.
 */
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/css/epubCSSManager.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "text/Font.h"

using namespace lumentra;

namespace {

constexpr int kFolders = 6;

// What a chapter's parser answers for two elements: the declared colors in the order they apply.
std::string styleOf(const epubCSSParser& parser)
{
    std::string out;
    for (const epubTagInfo& element :
        { epubTagInfo("p", std::nullopt, std::nullopt), epubTagInfo("h1", "note", "x") }) {
        for (const epubTagStyleRef& rule : parser.rulesForNode(element)) {
            if (const std::string* color = rule->attributes().find("color")) out += *color + ";";
        }
        out += "|";
    }
    return out;
}

// A book whose chapters lie in folders of their own, each folder with its own "style.css", all sharing
// "../shared.css".
class CssManagerThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        book = dir.path() + "/book";
        fs::create_directories(book + "/META-INF");
        test::writeFile(book + "/META-INF/container.xml", "<container/>");
        test::writeFile(book + "/OEBPS/shared.css", "p { color: shared }\n.note { color: note }");
        // Each folder uses the same relative name with other colors, so a parser kept under the
        // bare name "style.css" would answer with another folder's colors.
        for (int folder = 0; folder < kFolders; ++folder) {
            fs::create_directories(book + "/OEBPS/c" + std::to_string(folder));
            test::writeFile(book + "/OEBPS/c" + std::to_string(folder) + "/style.css",
                "p { color: p" + std::to_string(folder) + " }\n#x { color: x" + std::to_string(folder) + " }");
        }
    }

    std::string request(int folder) const
    {
        epubCSSManager& manager = epubCSSManager::sharedManager();
        const std::string chapter = book + "/OEBPS/c" + std::to_string(folder) + "/chapter.xhtml";
        const std::u16string inlineStyle = fnd::toUtf16("h1 { color: inline" + std::to_string(folder) + " }");
        auto own = manager.parserWithFilename("style.css", inlineStyle, 16, chapter);
        auto shared = manager.parserWithFilename("../shared.css", std::nullopt, 16, chapter);
        return own && shared ? styleOf(*own) + styleOf(*shared) : "no parser";
    }

    test::TempDir dir;
    std::string book;
};

} // namespace

TEST_F(CssManagerThreads, ParsersOfChaptersInManyFoldersWhileAnotherThreadCleans)
{
    epubCSSManager& manager = epubCSSManager::sharedManager();
    std::vector<std::string> expected;
    for (int folder = 0; folder < kFolders; ++folder) expected.push_back(request(folder));
    // For folder 2 the own sheet colors p with p2, and h1 gets the inline rule and then #x; the
    // shared sheet adds one color for p and, through the class note, one for h1.
    ASSERT_EQ(expected[2], "p2;|inline2;x2;|shared;|note;|");
    // Fonts are made here: the threads only pass references around.
    std::vector<txt::FontRef> fonts;
    for (int folder = 0; folder < kFolders; ++folder) fonts.push_back(txt::Font::create("Verdana", 10 + folder));

    constexpr int kThreads = 6;
    constexpr int kRounds = 150;
    std::atomic<int> finished { 0 };
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Thread t begins at folder t and moves on by one each round: thread 4 asks for 4,
                // 5, 0, 1 and so on.
                const int folder = (t + i) % kFolders;
                if (request(folder) != expected[folder]) ++mismatches;
                // The folder number serves as the font's hash, and the size 10 + folder tells the
                // fonts apart. A null answer is allowed, since clean() may run in between.
                manager.setCachedFont(fonts[folder], folder);
                // A font handed out stays alive whatever clean() does meanwhile.
                if (txt::FontRef font = manager.cachedFontWithHash(folder)) {
                    if (font->size() != 10 + folder) ++mismatches;
                }
            }
            ++finished;
        });
    }
    // Cleaning goes on until the sixth worker has counted itself finished, so it lasts as long as
    // a worker still asks.
    std::thread cleaner([&] {
        while (finished.load() < kThreads) manager.clean();
    });
    for (std::thread& thread : threads) thread.join();
    cleaner.join();
    EXPECT_EQ(mismatches.load(), 0);
    manager.clean();
}
