// The style cascade over moby-dick-epub2.epub, against reading and parsing the same chapters:
//   Parse   reading and parsing every chapter (XML reader and chapter parser), no styling;
//   Style   the cascade alone over every parsed chapter;
//   Joined  the cascade over one chapter that holds every chapter's paragraphs under one body.
// The cascade should cost less than the parse, and Joined at most 1.5 times Style: a cascade whose cost grows
// faster than the text (a sibling search, run merging slower than O(log n)) shows here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubCSSParser.h"
#include "foundation/AppHome.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"

using namespace lumentra;

namespace {

const gfx::Size kPage(320, 480);

struct Book {
    test::TempDir home;
    test::TempDir folder;
    std::vector<std::string> chapters;
    std::string joined;
};

// The inside of a chapter file's body element.
std::string bodyOf(const std::string& xhtml)
{
    const size_t open = xhtml.find("<body");
    const size_t start = open == std::string::npos ? open : xhtml.find('>', open);
    const size_t end = xhtml.rfind("</body>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return xhtml.substr(start + 1, end - start - 1);
}

Book& book()
{
    static Book* made = [] {
        auto* b = new Book;
        fnd::AppHome::setRoot(b->home.path());
        const std::string epub = test::corpusDir() + "/epub/moby-dick-epub2.epub";
        test::run("unzip -q -o " + test::shellQuote(epub) + " -d " + test::shellQuote(b->folder.path()));
        std::string joinedBody;
        std::string first;
        for (const std::string& file : fnd::split(
                 [&] {
                     std::string out;
                     test::run("cd " + test::shellQuote(b->folder.path()) + " && find . -name '*.*htm*' | sort", &out);
                     return out;
                 }(),
                 "\n")) {
            if (file.empty()) continue;
            const std::string path = b->folder.path() + "/" + file.substr(2);
            b->chapters.push_back(path);
            const std::string xhtml = test::readFile(path);
            if (first.empty() && xhtml.find("<body") != std::string::npos) first = path;
            joinedBody += bodyOf(xhtml);
        }
        // Beside the first chapter, so that its style-sheet link still resolves.
        const std::string xhtml = test::readFile(first);
        b->joined = fnd::deletingLastPathComponent(first) + "/joined.xhtml";
        const size_t open = xhtml.find('>', xhtml.find("<body"));
        test::writeFile(b->joined, xhtml.substr(0, open + 1) + joinedBody + "</body></html>\n");
        return b;
    }();
    return *made;
}

std::vector<std::unique_ptr<epubXMLParser>> parseAll(const std::vector<std::string>& paths)
{
    epubXMLParser::setStyleHandOff(nullptr);
    std::vector<std::unique_ptr<epubXMLParser>> parsed;
    for (const std::string& path : paths) parsed.push_back(epubXMLParser::create(path, kPage, 16));
    return parsed;
}

// The cascade alone, as the hand-off runs it, over chapters parsed beforehand.
size_t styleAll(const std::vector<std::unique_ptr<epubXMLParser>>& chapters)
{
    size_t runs = 0;
    for (const auto& chapter : chapters) {
        if (!chapter || !chapter->text()) continue;
        styleChapter(*chapter);
        runs += chapter->attributedText()->runCount();
    }
    return runs;
}

void Parse(benchmark::State& state)
{
    Book& b = book();
    size_t characters = 0;
    for (auto _ : state) {
        for (const auto& chapter : parseAll(b.chapters))
            if (chapter && chapter->text()) characters += chapter->text()->size();
    }
    benchmark::DoNotOptimize(characters);
    state.SetLabel(fnd::format("%zu chapters", b.chapters.size()));
}

void Style(benchmark::State& state)
{
    Book& b = book();
    const auto chapters = parseAll(b.chapters);
    size_t runs = 0;
    for (auto _ : state) runs = styleAll(chapters);
    state.counters["runs"] = static_cast<double>(runs);
}

void Joined(benchmark::State& state)
{
    Book& b = book();
    const auto chapters = parseAll({ b.joined });
    size_t runs = 0;
    for (auto _ : state) runs = styleAll(chapters);
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["characters"] = static_cast<double>(chapters.front()->text()->size());
}

} // namespace

// One warm-up pass (style sheets read, fonts made) happens inside each benchmark's first iterations.
BENCHMARK(Parse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(Style)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(Joined)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

BENCHMARK_MAIN();
