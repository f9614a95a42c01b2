// The style cascade over moby-dick-epub2.epub, against reading and parsing the same chapters:
//   Parse   reading and parsing every chapter (XML reader and chapter parser), no styling;
//   Style   the cascade alone over every parsed chapter (its rules read beforehand);
//   Joined  the cascade over one chapter that holds every chapter's paragraphs under one body;
//   HandOff what the end of a parse runs, for comparison: the chapter's rules (its inline style block parsed
//           anew each time) and the cascade.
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
    std::vector<std::unique_ptr<epubXMLParser>> parsed;
    for (const std::string& path : paths) parsed.push_back(epubXMLParser::createUnstyled(path, kPage, 16));
    return parsed;
}

// A chapter ready for the cascade: its style parser holds the chapter's rules (style sheet and inline style
// block, read and parsed beforehand), so that timing the cascade leaves the rule parsing out.
struct Prepared {
    std::unique_ptr<epubXMLParser> chapter;
    std::unique_ptr<epubCSSParser> rules;
};

std::vector<Prepared> prepareAll(const std::vector<std::string>& paths)
{
    std::vector<Prepared> prepared;
    for (auto& chapter : parseAll(paths)) {
        if (!chapter || !chapter->text()) continue;
        auto rules = epubCSSManager::sharedManager().parserWithFilename(
            chapter->cssFile(), chapter->inlineStyle(), chapter->baseFontSize(), chapter->xmlPath());
        if (!rules) continue;
        rules->setXmlParser(chapter.get());
        prepared.push_back({ std::move(chapter), std::move(rules) });
    }
    return prepared;
}

// The cascade alone over chapters parsed, and their rules read, beforehand.
size_t cascadeAll(const std::vector<Prepared>& chapters)
{
    size_t runs = 0;
    for (const Prepared& p : chapters) {
        txt::AttributedString text(*p.chapter->text());
        p.rules->applyToAttributedString(text, p.chapter->rootNode().get(), p.chapter->targetSize());
        runs += text.runCount();
    }
    return runs;
}

// What the end of a parse runs: the chapter's rules (its inline style block parsed anew) and the cascade.
size_t styleAll(const std::vector<std::unique_ptr<epubXMLParser>>& chapters)
{
    size_t runs = 0;
    for (const auto& chapter : chapters) {
        if (!chapter || !chapter->text()) continue;
        ChapterStyling::shared().styleChapter(*chapter);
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
    const auto chapters = prepareAll(b.chapters);
    size_t runs = 0;
    for (auto _ : state) runs = cascadeAll(chapters);
    state.counters["runs"] = static_cast<double>(runs);
}

void Joined(benchmark::State& state)
{
    Book& b = book();
    const auto chapters = prepareAll({ b.joined });
    size_t runs = 0;
    for (auto _ : state) runs = cascadeAll(chapters);
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["characters"] = static_cast<double>(chapters.front().chapter->text()->size());
}

void HandOff(benchmark::State& state)
{
    Book& b = book();
    const auto chapters = parseAll(b.chapters);
    size_t runs = 0;
    for (auto _ : state) runs = styleAll(chapters);
    state.counters["runs"] = static_cast<double>(runs);
}

} // namespace

// One warm-up pass (style sheets read, fonts made) happens inside each benchmark's first iterations.
BENCHMARK(Parse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(Style)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(Joined)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(HandOff)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

BENCHMARK_MAIN();
