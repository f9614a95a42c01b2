// lumentra-tool render: a chapter of each novel drawn as PNG pages under the test artifacts, checked by pixel
// probes (ink only inside the text area, the outline just around it, white margins), and its JSON summary read
// by Python's json module.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "support/TestSupport.h"

using namespace lumentra::test;

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 395;
constexpr int kMargin = 20;

std::string toolCommand(const std::string& arguments)
{
    return shellQuote(LUMENTRA_TOOL_PATH) + " render " + arguments;
}

// Checks the summary against the pages on disk: keys, page files, ranges that follow one another.
const char* const kSummaryCheck = R"(
import json, os, sys
d = json.load(open(sys.argv[1]))
assert list(d) == ["chapter", "title", "lines", "layoutMs", "pages"], list(d)
assert d["chapter"] == int(sys.argv[2]) and d["title"] == sys.argv[3], (d["chapter"], d["title"])
end = 0
for n, p in enumerate(d["pages"], 1):
    assert list(p) == ["file", "location", "length", "lines"], list(p)
    assert os.path.basename(p["file"]) == "page-%03d.png" % n and os.path.isfile(p["file"]), p["file"]
    assert p["location"] == end and p["length"] > 0 and p["lines"] > 0, p
    end = p["location"] + p["length"]
assert sum(p["lines"] for p in d["pages"]) == d["lines"]
assert d["layoutMs"] >= 0
print(len(d["pages"]))
)";

struct Probe {
    int ink = 0; // dark pixels inside the text area
    int stray = 0; // pixels that are not white in the margin
    int missingOutline = 0;
};

// Glyphs may reach past their advances (the hook of an "f" at the end of a justified line, an em dash at its
// start): that much ink beside the text area's sides, over the outline, is the face's and not layout's.
constexpr int kOverhang = 2;

Probe probe(const std::string& png)
{
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 4);
    EXPECT_TRUE(data) << png;
    if (!data) return {};
    EXPECT_EQ(w, kWidth + 2 * kMargin);
    EXPECT_EQ(h, kHeight + 2 * kMargin);
    Probe p;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = data + 4 * (size_t(y) * size_t(w) + size_t(x));
            bool rows = y >= kMargin && y < kMargin + kHeight;
            bool inArea = rows && x >= kMargin && x < kMargin + kWidth;
            bool besideArea = rows && x >= kMargin - kOverhang && x < kMargin + kWidth + kOverhang;
            bool onOutline
                = !inArea && x >= kMargin - 1 && x <= kMargin + kWidth && y >= kMargin - 1 && y <= kMargin + kHeight;
            bool white = px[0] == 255 && px[1] == 255 && px[2] == 255 && px[3] == 255;
            bool gray = px[0] == px[1] && px[1] == px[2] && px[3] == 255;
            if (inArea)
                p.ink += px[0] < 128;
            else if (onOutline)
                p.missingOutline += white || !gray;
            else if (!besideArea)
                p.stray += !white;
        }
    }
    stbi_image_free(data);
    return p;
}

// The heights of the bands of rows that hold ink inside the text area, top to bottom: one per line of text.
std::vector<int> inkBands(const std::string& png)
{
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 4);
    EXPECT_TRUE(data) << png;
    if (!data) return {};
    std::vector<int> bands;
    int band = 0;
    for (int y = kMargin; y < kMargin + kHeight && y < h; ++y) {
        bool ink = false;
        for (int x = kMargin; x < kMargin + kWidth && x < w && !ink; ++x)
            ink = data[4 * (size_t(y) * size_t(w) + size_t(x))] < 128;
        if (ink) {
            ++band;
        } else if (band > 0) {
            bands.push_back(band);
            band = 0;
        }
    }
    if (band > 0) bands.push_back(band);
    stbi_image_free(data);
    return bands;
}

} // namespace

TEST(RenderTool, ChaptersOfBothNovelsBecomeOutlinedPagesWithInkOnlyInTheTextArea)
{
    LUMENTRA_REQUIRE_CORPUS();
    const struct {
        const char* book;
        int chapter;
        const char* title;
        const char* folder;
        const char* hyphenation;
    } rows[] = {
        { "moby-dick-epub2.epub", 7, "Chapter 1. Loomings.", "render-moby-dick-ch7", "on" },
        { "war-and-peace-1.epub", 5, "III", "render-war-and-peace-ch5", "on" },
        { "war-and-peace-1.epub", 5, "III", "render-war-and-peace-ch5-no-hyphens", "off" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        std::string out = artifactsDir() + "/" + row.folder;
        std::filesystem::remove_all(out);
        TempDir scratch;
        std::string summary;
        ASSERT_EQ(
            run(toolCommand(shellQuote(corpusDir() + "/epub/" + row.book) + " --chapter " + std::to_string(row.chapter)
                    + " --page-size 280x395 --hyphenation " + row.hyphenation + " --out " + shellQuote(out)),
                &summary),
            0);
        writeFile(scratch.file("summary.json"), summary);
        writeFile(scratch.file("check.py"), kSummaryCheck);
        std::string pages;
        ASSERT_EQ(run("/usr/bin/python3 " + shellQuote(scratch.file("check.py")) + " "
                          + shellQuote(scratch.file("summary.json")) + " " + std::to_string(row.chapter) + " "
                          + shellQuote(row.title) + " 2>&1",
                      &pages),
            0)
            << pages;
        int count = std::stoi(pages);
        EXPECT_GT(count, 3);
        // The pages are set in the styled text: the chapter's heading ("h1", three times the reading size) is
        // half as tall again as any line of the body.
        std::vector<int> first = inkBands(out + "/page-001.png"), second = inkBands(out + "/page-002.png");
        ASSERT_FALSE(first.empty());
        ASSERT_GT(second.size(), 3u);
        EXPECT_GT(2 * first.front(), 3 * *std::max_element(second.begin(), second.end())) << first.front();
        for (int n = 1; n <= count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/page-%03d.png", n);
            SCOPED_TRACE(name);
            Probe p = probe(out + name);
            EXPECT_EQ(p.stray, 0);
            EXPECT_EQ(p.missingOutline, 0);
            EXPECT_GT(p.ink, n < count ? 3000 : 50);
        }
    }
}

TEST(RenderTool, FailuresAreReportedAsInspectReportsThem)
{
    LUMENTRA_REQUIRE_CORPUS();
    TempDir out;
    const std::string epub = corpusDir() + "/epub/";
    const struct {
        std::string arguments;
        int status;
        const char* output; // the start of standard output
    } rows[] = {
        { shellQuote(epub + "moby-dick.epub") + " --chapter 1 --page-size 280x395 --out " + out.path(), 2,
            "{\n  \"error\": \"STRING_NOTOC\"" },
        { shellQuote(epub + "war-and-peace-1.epub") + " --chapter 9999 --page-size 280x395 --out " + out.path(), 1,
            "" },
        { shellQuote(epub + "war-and-peace-1.epub") + " --chapter 1 --page-size 280 --out " + out.path(), 64, "" },
        { shellQuote(epub + "war-and-peace-1.epub") + " --chapter 1 --page-size 280x395", 64, "" },
        { shellQuote(out.path() + "/missing.epub") + " --chapter 1 --page-size 280x395 --out " + out.path(), 1, "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments);
        std::string stdoutText;
        int status = run(toolCommand(row.arguments) + " 2>/dev/null", &stdoutText);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(stdoutText.substr(0, std::string(row.output).size()), row.output);
    }
}
