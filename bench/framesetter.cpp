// Framesetter lines per second on War and Peace's largest chapter ("ch069.xhtml", about 118,000 characters)
// cut into 280×395 frames at 16 points, hyphenation on and off. The text is the chapter parser's, in one font
// and one paragraph style: styling is not part of the measure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "engine/chapter/epubXMLParser.h"
#include "engine/layout/QVFramesetter.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "graphics/Path.h"
#include "graphics/Point.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"
#include "text/Typesetter.h"

using namespace lumentra;

namespace {

constexpr double kWidth = 280;
constexpr double kHeight = 395;
constexpr double kFontSize = 16;

std::shared_ptr<const txt::AttributedString> chapterText()
{
    static std::shared_ptr<const txt::AttributedString> text = [] {
        test::TempDir dir;
        std::string file = dir.file("ch069.xhtml");
        std::string command = "unzip -p " + test::shellQuote(test::corpusDir() + "/epub/war-and-peace-1.epub")
            + " EPUB/text/ch069.xhtml > " + test::shellQuote(file);
        if (test::run(command) != 0) return std::shared_ptr<const txt::AttributedString>();
        auto parser = epubXMLParser::createUnstyled(file, { kWidth, kHeight }, float(kFontSize), dir.path());
        if (!parser || !parser->text()) return std::shared_ptr<const txt::AttributedString>();
        using S = txt::ParagraphStyleSpecifier;
        txt::Attributes body;
        body.set(txt::AttributeKey::Font, txt::Font::create("CharterC", kFontSize));
        body.set(txt::AttributeKey::ParagraphStyle,
            txt::ParagraphStyle::create(
                { { S::Alignment, double(txt::TextAlignment::Justified) }, { S::FirstLineHeadIndent, kFontSize } }));
        return std::make_shared<const txt::AttributedString>(*parser->text(), body);
    }();
    return text;
}

// Frames one after another from the start; answers the count of text lines (a hyphen line, which shares the
// baseline of the text line after it, is not counted).
size_t frameAll(const QVFramesetterRef& framesetter, long length, const gfx::PathRef& page)
{
    size_t lines = 0;
    std::vector<gfx::Point> origins;
    for (long location = 0; location < length;) {
        QVFrameRef frame = QVFramesetterCreateFrame(framesetter, { location, 0 }, page, nullptr);
        if (!frame) break;
        origins.resize(QVFrameGetLines(frame)->size());
        QVFrameGetLineOrigins(frame, { 0, long(origins.size()) }, origins.data());
        for (size_t i = 0; i < origins.size(); ++i)
            lines += i + 1 == origins.size() || origins[i].y != origins[i + 1].y;
        location = QVFrameGetStringRange(frame).end();
    }
    return lines;
}

QVLayoutSettings settingsFor(const benchmark::State& state)
{
    return { state.range(0) ? QVHyphenation::On : QVHyphenation::Off, QVAlignment::Justified };
}

// A framesetter made for each pass (the typesetter shapes the whole chapter), then every frame.
void WholeChapter(benchmark::State& state)
{
    auto text = chapterText();
    gfx::PathRef page = gfx::Path::createWithRect({ 0, 0, kWidth, kHeight });
    size_t lines = 0;
    for (auto _ : state)
        lines += frameAll(QVFramesetterCreateWithAttributedString(text, settingsFor(state)), text->length(), page);
    state.SetItemsProcessed(int64_t(lines));
    state.counters["lines"] = double(lines) / double(state.iterations());
}

// The line breaking alone: one framesetter, the chapter framed again on every pass.
void FramesOnly(benchmark::State& state)
{
    auto text = chapterText();
    gfx::PathRef page = gfx::Path::createWithRect({ 0, 0, kWidth, kHeight });
    QVFramesetterRef framesetter = QVFramesetterCreateWithAttributedString(text, settingsFor(state));
    size_t lines = 0;
    for (auto _ : state) lines += frameAll(framesetter, text->length(), page);
    state.SetItemsProcessed(int64_t(lines));
}

// The typesetter alone: the chapter shaped, its clusters, break opportunities and carets found.
void TypesetterOnly(benchmark::State& state)
{
    auto text = chapterText();
    for (auto _ : state) benchmark::DoNotOptimize(txt::Typesetter(text));
}

BENCHMARK(TypesetterOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeChapter)->ArgName("hyphenation")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(FramesOnly)->ArgName("hyphenation")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (test::corpusDir().empty()) {
        std::fprintf(stderr, "the book corpus (../shared/corpus beside the checkout) is absent\n");
        return 1;
    }
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    if (!chapterText()) {
        std::fprintf(stderr, "cannot read ch069.xhtml of war-and-peace-1.epub\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
