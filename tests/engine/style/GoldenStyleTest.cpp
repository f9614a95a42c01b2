// Run dumps of whole chapters against reviewed golden files (tests/engine/style/golden), on a phone at scale 1 and
// a pad at scale 2. tests/engine/style/rebaseline writes them anew; read the diff before keeping it.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "engine/chapter/ChapterTestSupport.h"
#include "foundation/Text.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
    const char* name;
    const char* chapter; // inside the book folder
    bool corpus; // israelsailing.epub, else the edge-case fixture
};

constexpr GoldenCase kCases[] = {
    { "israelsailing-copyright", "OEBPS/copyright.xhtml", true },
    { "israelsailing-chapter2", "OEBPS/chapter2.xhtml", true },
    { "edge-cases", "OEBPS/edge.xhtml", false },
};

std::string goldenPath(const std::string& name)
{
    return test::sourceDir() + "/tests/engine/style/golden/" + name + ".json";
}

// The first line where two dumps differ, for the failure message.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    const auto a = fnd::split(expected, "\n");
    const auto b = fnd::split(actual, "\n");
    // Runs to the longer of the two, so a dump that only stops early is still reported, as a line
    // set against "<end>".
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string left = i < a.size() ? a[i] : "<end>";
        const std::string right = i < b.size() ? b[i] : "<end>";
        if (left != right)
            return fnd::format("line %zu\n  golden: %s\n  actual: %s", i + 1, left.c_str(), right.c_str());
    }
    return "no difference";
}

class GoldenStyleTest : public test::StyleTest, public ::testing::WithParamInterface<GoldenCase> { };

TEST_P(GoldenStyleTest, RunsEqualTheReviewedDump)
{
    const GoldenCase& golden = GetParam();
    test::TempDir dir;
    std::string book;
    if (golden.corpus) {
        // Asked for only in this branch, so the edge-case row does not depend on the corpus.
        LUMENTRA_REQUIRE_CORPUS();
        book = test::unzipBook(test::corpusDir() + "/epub/israelsailing.epub", dir);
    } else {
        book = dir.file("edge");
        // Works on a copy because a picture is written into the book next; the fixture in the
        // source tree stays unchanged.
        fs::copy(test::sourceDir() + "/tests/engine/style/fixtures/edge", book, fs::copy_options::recursive);
        test::writeFile(book + "/OEBPS/pic.png", test::pngHeader(200, 150));
    }
    for (const test::StyleDevice& device : { test::kPhone, test::kPad }) {
        SCOPED_TRACE(device.label);
        // Must come before the chapter is styled: it also empties the shared cache, so the pad
        // pass cannot reuse what the phone pass left there.
        test::useDevice(device);
        auto chapter = test::styledChapter(book + "/" + golden.chapter, device.page);
        ASSERT_TRUE(chapter && chapter->attributedText());
        const std::string dump = test::styleDump(*chapter);
        const std::string name = std::string(golden.name) + "-" + device.label;
        // Being set is enough, whatever the value. The dump then replaces the golden file and
        // nothing is compared.
        if (std::getenv("LUMENTRA_REBASELINE")) {
            test::writeFile(goldenPath(name), dump);
            continue;
        }
        // A missing golden file reads as empty text. A dump has at least its braces, so that case
        // fails below.
        const std::string expected = fs::exists(goldenPath(name)) ? test::readFile(goldenPath(name)) : "";
        if (dump != expected) {
            const std::string actualPath = test::artifactsDir() + "/style-" + name + ".json";
            test::writeFile(actualPath, dump);
            // A non-fatal failure, so a difference on the phone does not keep the pad from being
            // checked.
            ADD_FAILURE() << name << " differs from its golden file (actual in " << actualPath
                          << "): " << firstDifference(expected, dump);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chapters, GoldenStyleTest, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<GoldenCase>& info) {
        // GoogleTest does not accept dashes in the names of parameterized tests.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

} // namespace
} // namespace lumentra
