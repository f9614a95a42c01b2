// One chapter file parsed and styled as the pager does it before layout:  bench_chapter [EPUB] [FILE] [RUNS] [DUMP]
// (defaults: the corpus's war-and-peace-1.epub, its largest chapter ch069.xhtml, 20 runs; FILE "all" with DUMP
// dumps every chapter file of the book and times nothing). Prints the first parse and style of the process (after
// the settings and the base font are made, as for the pager's first page; style sheets read, other fonts made),
// in wall and processor time, and the median processor time of RUNS later ones, split into the parse alone and the
// styling alone. With DUMP, writes the chapter's text, runs and attributes there,
// so that two builds can be compared for the same result.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include "text/Attributes.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

using namespace lumentra;

namespace {

const gfx::Size kPage(280, 395);
constexpr float kFontSize = 16;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// This thread's processor time in milliseconds: on a busy machine it varies far less than the wall clock.
double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string describe(const txt::Attributes& a)
{
    std::string out;
    if (txt::FontRef font = a.font())
        out += fnd::format(
            " font=%s/%g/%s#%d", font->name().c_str(), font->size(), font->faceFile().c_str(), font->faceIndex());
    if (auto c = a.foregroundColor()) out += fnd::format(" color=%g,%g,%g,%g", c->red, c->green, c->blue, c->alpha);
    if (auto s = a.superscript()) out += fnd::format(" super=%d", *s);
    if (auto u = a.underlineStyle()) out += fnd::format(" underline=%d", *u);
    if (auto c = a.underlineColor()) out += fnd::format(" ucolor=%g,%g,%g,%g", c->red, c->green, c->blue, c->alpha);
    if (txt::ParagraphStyleRef style = a.paragraphStyle()) {
        out += " para=";
        for (const txt::ParagraphStyleSetting& s : style->settings())
            out += fnd::format("%d:%g;", int(s.specifier), s.value);
    }
    return out;
}

void describeNode(const epubTagNode& node, int depth, std::string& out)
{
    const epubTagInfo& info = node.tagInfo();
    out += fnd::format("%*s%d %s.%s#%s [%zu,%zu] %g/%g\n", depth, "", node.nodeId(),
        info.tagName().value_or("-").c_str(), info.tagClass().value_or("-").c_str(), info.tagId().value_or("-").c_str(),
        node.location(), node.length(), double(node.marginTop()), double(node.marginBottom()));
    for (const auto& child : node.children())
        if (const epubTagNode* tag = child->asTagNode()) describeNode(*tag, depth + 1, out);
}

void dump(const epubXMLParser& chapter, const std::string& path)
{
    std::string out = fnd::toUtf8(*chapter.text()) + "\n--- runs\n";
    for (const auto& [range, attributes] : chapter.attributedText()->runs())
        out += fnd::format("%ld+%ld%s\n", range.location, range.length, describe(*attributes).c_str());
    out += "--- anchors\n";
    for (const auto& [id, position] : chapter.anchors()) out += fnd::format("%s %zu\n", id.c_str(), position);
    out += "--- links\n";
    for (const auto& [range, target] : chapter.footnotes())
        out += fnd::format("%zu+%zu %s\n", range.location, range.length, target.c_str());
    out += "--- tree\n";
    if (chapter.rootNode()) describeNode(*chapter.rootNode(), 0, out);
    test::writeFile(path, out);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string epub = argc > 1 && *argv[1] ? argv[1] : test::corpusDir() + "/epub/war-and-peace-1.epub";
    const std::string file = argc > 2 ? argv[2] : "ch069.xhtml";
    const int runs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 20;
    test::TempDir home;
    test::TempDir folder;
    fnd::AppHome::setRoot(home.path());
    test::run("unzip -q -o " + test::shellQuote(epub) + " -d " + test::shellQuote(folder.path()));
    std::string found;
    if (file == "all" && argc > 4) {
        // Every chapter file of the book dumped one after the other, for comparing builds.
        test::run("cd " + test::shellQuote(folder.path()) + " && find . -name '*.*htm*' | sort", &found);
        std::string all;
        for (const std::string& name : fnd::split(found, "\n")) {
            if (name.empty()) continue;
            auto chapter
                = epubXMLParser::create(folder.path() + "/" + name, kPage, kFontSize, ChapterStyling::shared());
            all += "=== " + name + "\n";
            if (!chapter || !chapter->attributedText()) {
                all += chapter ? chapter->failure() + "\n" : "null\n";
                continue;
            }
            dump(*chapter, argv[4]);
            all += test::readFile(argv[4]);
        }
        test::writeFile(argv[4], all);
        return 0;
    }
    test::run("find " + test::shellQuote(folder.path()) + " -name " + test::shellQuote(file) + " | head -1", &found);
    const std::string path = fnd::trimWhitespace(found);
    if (path.empty()) {
        std::fprintf(stderr, "bench_chapter: no %s in %s\n", file.c_str(), epub.c_str());
        return 1;
    }

    // What the first chapter of a process meets besides its own work: the settings and the base font.
    SettingsManager::manager();
    txt::Font::create(SettingsManager::manager().fontName(), kFontSize);
    auto start = std::chrono::steady_clock::now();
    double cpu = threadMs();
    auto chapter = epubXMLParser::create(path, kPage, kFontSize, ChapterStyling::shared());
    const double first = msSince(start);
    const double firstCpu = threadMs() - cpu;
    if (!chapter || !chapter->attributedText()) {
        std::fprintf(stderr, "bench_chapter: %s gave no styled text\n", path.c_str());
        return 1;
    }
    if (argc > 4) dump(*chapter, argv[4]);

    std::vector<double> parse, style, both;
    for (int i = 0; i < runs; ++i) {
        cpu = threadMs();
        auto c = epubXMLParser::createUnstyled(path, kPage, kFontSize);
        parse.push_back(threadMs() - cpu);
        cpu = threadMs();
        ChapterStyling::shared().styleChapter(*c);
        style.push_back(threadMs() - cpu);
    }
    for (int i = 0; i < runs; ++i) {
        cpu = threadMs();
        auto c = epubXMLParser::create(path, kPage, kFontSize, ChapterStyling::shared());
        both.push_back(threadMs() - cpu);
    }
    std::printf(
        "%s: %zu characters, %zu runs\n", file.c_str(), chapter->text()->size(), chapter->attributedText()->runCount());
    std::printf("first parse+style %.2f ms (processor %.2f ms); then processor medians parse %.2f ms, style %.2f ms, "
                "parse+style %.2f ms\n",
        first, firstCpu, median(parse), median(style), median(both));
    return 0;
}
