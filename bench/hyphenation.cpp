// Hyphenation words per second over every word of two novels, ours against libhyphen in the same run.
// Ours starts from UTF-16 text of any case (as the line breaker hands it over); libhyphen gets its words
// already lower-cased and encoded, which only flatters it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "engine/hyphen/HyphenOracle.h"
#include "engine/hyphen/NovelWords.h"
#include "engine/hyphen/epubHyphenator.h"
#include "foundation/Bundle.h"
#include "support/TestSupport.h"

using lumentra::epubHyphenator;
using lumentra::test::HyphenOracle;

namespace {

// Times two hyphenators over one shared word list and turns the comparison into the exit status.
// The list is built once for each minimum length, with a word's UTF-16 and encoded forms at the
// same index, and both benchmarks borrow it by reference. The reporter gathers the rates as runs
// finish, and main pairs them by benchmark name, so the verdict has to wait until the benchmarks
// have run.
struct Words {
    std::vector<std::u16string> text;
    std::vector<std::pair<std::string, HyphenOracle::Language>> encoded;
};

// Argument 0: every word; 1: the words of 4 letters or more.
Words& words(int minimumLength)
{
    static std::map<int, Words> cache;
    // A std::map leaves its elements in place when another key is added, so a reference returned
    // for one length stays good after the other list is built.
    Words& w = cache[minimumLength];
    if (!w.text.empty()) return w;
    for (const char* book : { "moby-dick-epub2.epub", "war-and-peace-1.epub" }) {
        for (auto& word : lumentra::test::novelWords(lumentra::test::corpusDir() + "/epub/" + book)) {
            if (int(word.size()) < minimumLength) continue;
            // The first code unit picks the language for the whole word: "w" (0x77) goes to
            // English, "в" (0x432) to Russian.
            auto language = word[0] < 0x80 ? HyphenOracle::Language::English : HyphenOracle::Language::Russian;
            // Encoding has to come before the move below, which gives the word's text away.
            w.encoded.emplace_back(HyphenOracle::encode(word, language), language);
            w.text.push_back(std::move(word));
        }
    }
    return w;
}

int minimumLength(const benchmark::State& state)
{
    // The benchmark argument is a switch, not a length: 0 gives 0, 1 gives 4.
    return state.range(0) ? 4 : 0;
}

void Lumentra(benchmark::State& state)
{
    // Fetched ahead of the timed loop, so reading the novels is not measured.
    const Words& w = words(minimumLength(state));
    const epubHyphenator& hyphenator = epubHyphenator::sharedInstance();
    std::vector<int> points;
    size_t found = 0;
    for (auto _ : state) {
        for (const std::u16string& word : w.text) {
            hyphenator.hyphenateWord(word, 0, points);
            found += points.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.text.size()));
}

void Libhyphen(benchmark::State& state)
{
    const Words& w = words(minimumLength(state));
    // Static because the library may call this function several times while it settles the
    // iteration count. Declared before the oracle, the folder is also destroyed after it.
    static lumentra::test::TempDir work;
    static HyphenOracle oracle(work.path());
    std::vector<int> points;
    size_t found = 0;
    for (auto _ : state) {
        for (const auto& [word, language] : w.encoded) {
            oracle.hyphenateEncoded(word, language, points);
            found += points.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.encoded.size()));
}

BENCHMARK(Lumentra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Libhyphen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each run's words per second for the verdict printed at the end.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> wordsPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find("items_per_second");
            // Keyed by full name, argument included, as in "Lumentra/0"; main looks up the same
            // spelling.
            if (found != run.counters.end()) wordsPerSecond[run.benchmark_name()] = found->second;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (lumentra::test::corpusDir().empty()) {
        std::fprintf(stderr, "the book corpus (../shared/corpus beside the checkout) is absent\n");
        return 1;
    }
    lumentra::fnd::Bundle::setMainBundlePath(lumentra::test::bundleDir());
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool fastEnough = true;
    for (const char* arg : { "/0", "/1" }) {
        auto ours = reporter.wordsPerSecond.find(std::string("Lumentra") + arg + "");
        auto theirs = reporter.wordsPerSecond.find(std::string("Libhyphen") + arg);
        // A pair with either side missing, as under a benchmark filter, does not affect the
        // verdict.
        if (ours == reporter.wordsPerSecond.end() || theirs == reporter.wordsPerSecond.end()) continue;
        std::printf("%s: %.0f words/s against libhyphen's %.0f (%.2fx)\n",
            arg[1] == '0' ? "every word" : "words of 4+ letters", ours->second, theirs->second,
            ours->second / theirs->second);
        // One slower pair is enough for exit status 2; a tie passes.
        fastEnough = fastEnough && ours->second >= theirs->second;
    }
    benchmark::Shutdown();
    return fastEnough ? 0 : 2;
}
