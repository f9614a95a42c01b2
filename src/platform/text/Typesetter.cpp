#include "text/Typesetter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include "foundation/BackgroundWork.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "text/AttributedString.h"
#include "text/BidiLevels.h"
#include "text/Font.h"
#include "text/LineImpl.h"

namespace lumentra::txt {

namespace {

struct BreakIteratorDeleter {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
using BreakIteratorPtr = std::unique_ptr<UBreakIterator, BreakIteratorDeleter>;

// Break iterators are costly to open and cannot be shared between threads: each thread keeps one of each
// kind and points it at the text in hand.
UBreakIterator* breakIterator(UBreakIteratorType type, const std::u16string& text)
{
    thread_local BreakIteratorPtr characters, lines;
    BreakIteratorPtr& slot = type == UBRK_CHARACTER ? characters : lines;
    UErrorCode err = U_ZERO_ERROR;
    if (!slot) {
        slot.reset(ubrk_open(type, "", nullptr, 0, &err));
        if (U_FAILURE(err)) {
            slot.reset();
            return nullptr;
        }
    }
    ubrk_setText(slot.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &err);
    return U_FAILURE(err) ? nullptr : slot.get();
}

} // namespace

struct Typesetter::Impl {
    std::shared_ptr<const AttributedString> source;
    // Empty for text that is all left to right.
    BidiLevels bidi;
    // In text order, each of one bidirectional level.
    std::vector<GlyphRun> runs;
    // x of the caret before each index, measured from the start of the text with every tab counted as zero
    // wide; a width from a line start adds the tabs' stops back (see width()).
    // Points into caretValues or, while a long text is shaped in pieces, into caretBuffer, whose pages are
    // touched only as the pieces are added.
    const double* caret = nullptr;
    std::vector<double> caretValues;
    std::unique_ptr<double[]> caretBuffer;
    std::vector<long> tabs;
    std::vector<uint8_t> graphemeStart;
    std::vector<long> breaks;
    std::vector<uint8_t> hardBreak;
    // Set when the text was typeset on one thread: tabs, breaks and hardBreak are found when a line break is
    // first asked for. Lines cut by a hyphenating layout never ask (it breaks at clusters), and the line breaker's
    // pass over a chapter is then left out.
    bool lineBreaksLater = false;
    mutable std::once_flag lineBreaksFound;

    const std::u16string& text() const { return source->string(); }
    long length() const { return source->length(); }

    void findGraphemes();
    // Both halves of findLineBreaks: the opportunities the line breaker finds, which need only the text, then
    // those inside grapheme clusters dropped and the line separators' added.
    void findLineBreaks();
    // Makes sure tabs, breaks and hardBreak are found (see lineBreaksLater).
    void settleLineBreaks() const;
    void findLineBreakOpportunities();
    void finishLineBreaks();
    void measureCarets();
    double width(long start, long end) const;
    double widthWithoutTrailingWhitespace(long start, long end) const;
    long nextGrapheme(long index) const;
    long trailingStart(long start, long end) const;
    std::vector<GlyphRun> glyphRuns(Range range) const;
    LineRef line(Range range) const;

    // A long text is shaped by helpers while its first lines are already asked for: what is ready so far and
    // the work left. Null when the text was typeset whole before the constructor returned.
    struct Progress;
    std::shared_ptr<Progress> progress;
    // Runs and carets ready up to `index` (inclusive), after helping with the work left or waiting for it;
    // answers how far they are ready. Rethrows what stopped the shaping.
    long readyUpTo(long index) const;
    // Whether the runs are still being added to (readers then hold Progress::runsLock).
    bool growing() const;
    // Job 0 finds the break opportunities; job k > 0 shapes piece k - 1, then adds what is ready in order.
    void runJob(size_t k);
    void addReadyPieces();

private:
    std::vector<GlyphRun> visualRuns(Range range) const;
};

namespace {

// Characters that never join a neighbour into one grapheme cluster: for cluster breaking they are Control or
// Other (Latin, Cyrillic letters, punctuation, letterlike symbols), and none of them is Extend, ZWJ, Prepend,
// SpacingMark, Hangul or a regional indicator.
bool joinsNoNeighbour(char16_t c)
{
    return c < 0x300 || (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x52F) || (c >= 0x2010 && c <= 0x2027)
        || (c >= 0x2100 && c <= 0x214F) || c == 0xFFFD;
}

} // namespace

void Typesetter::Impl::findGraphemes()
{
    long n = length();
    graphemeStart.assign(static_cast<size_t>(n + 1), 0);
    graphemeStart[static_cast<size_t>(n)] = 1;
    if (n == 0) return;
    const std::u16string& t = text();
    const size_t joining
        = static_cast<size_t>(std::count_if(t.begin(), t.end(), [](char16_t c) { return !joinsNoNeighbour(c); }));
    // Between two characters that join no neighbour there is always a boundary (but inside CR LF); the break
    // iterator is asked only about the places next to other characters, unless they are many.
    if (joining <= t.size() / 32) {
        UBreakIterator* chars = joining > 0 ? breakIterator(UBRK_CHARACTER, t) : nullptr;
        if (joining == 0 || chars) {
            graphemeStart[0] = 1;
            bool previousJoinsNone = joinsNoNeighbour(t[0]);
            for (size_t i = 1; i < t.size(); ++i) {
                const bool joinsNone = joinsNoNeighbour(t[i]);
                if (previousJoinsNone && joinsNone)
                    graphemeStart[i] = !(t[i] == u'\n' && t[i - 1] == u'\r');
                else
                    graphemeStart[i] = ubrk_isBoundary(chars, static_cast<int32_t>(i)) ? 1 : 0;
                previousJoinsNone = joinsNone;
            }
            return;
        }
    }
    if (UBreakIterator* chars = breakIterator(UBRK_CHARACTER, text())) {
        for (int32_t p = ubrk_first(chars); p != UBRK_DONE; p = ubrk_next(chars))
            graphemeStart[static_cast<size_t>(p)] = 1;
    } else {
        std::fill(graphemeStart.begin(), graphemeStart.end(), 1);
    }
}

void Typesetter::Impl::findLineBreaks()
{
    findLineBreakOpportunities();
    finishLineBreaks();
}

void Typesetter::Impl::settleLineBreaks() const
{
    // Found once, by whichever thread asks first; they belong to the text as the runs do.
    if (lineBreaksLater) std::call_once(lineBreaksFound, [this] { const_cast<Impl*>(this)->findLineBreaks(); });
}

void Typesetter::Impl::findLineBreakOpportunities()
{
    if (length() == 0) return;
    if (UBreakIterator* lines = breakIterator(UBRK_LINE, text())) {
        for (int32_t p = ubrk_next(lines); p != UBRK_DONE; p = ubrk_next(lines)) {
            int32_t status = ubrk_getRuleStatus(lines);
            breaks.push_back(p);
            hardBreak.push_back(status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT);
        }
    }
}

void Typesetter::Impl::finishLineBreaks()
{
    long n = length();
    if (n == 0) return;
    // A break inside a grapheme cluster is no break at all.
    size_t kept = 0;
    for (size_t i = 0; i < breaks.size(); ++i) {
        if (!graphemeStart[static_cast<size_t>(breaks[i])]) continue;
        breaks[kept] = breaks[i];
        hardBreak[kept++] = hardBreak[i];
    }
    breaks.resize(kept);
    hardBreak.resize(kept);
    // Line separators end a line whatever the line breaker says.
    const std::u16string& t = text();
    for (long i = 0; i < n; ++i) {
        if (!fnd::isNewline(t[static_cast<size_t>(i)])) continue;
        if (t[static_cast<size_t>(i)] == u'\r' && i + 1 < n && t[static_cast<size_t>(i) + 1] == u'\n') continue;
        auto it = std::lower_bound(breaks.begin(), breaks.end(), i + 1);
        size_t k = static_cast<size_t>(it - breaks.begin());
        if (it != breaks.end() && *it == i + 1) {
            hardBreak[k] = 1;
        } else {
            breaks.insert(it, i + 1);
            hardBreak.insert(hardBreak.begin() + static_cast<long>(k), 1);
        }
    }
    if (breaks.empty() || breaks.back() != n) {
        breaks.push_back(n);
        hardBreak.push_back(0);
    }
    for (long i = 0; i < n; ++i)
        if (t[static_cast<size_t>(i)] == u'\t') tabs.push_back(i);
}

void Typesetter::Impl::measureCarets()
{
    const uint8_t* stops = graphemeStart.data();
    fillCarets(
        runs, { 0, length() }, [stops](long k) { return stops[k] != 0; },
        [](const Glyph& g) { return g.shapedAdvance(); }, caretValues);
    caret = caretValues.data();
}

double Typesetter::Impl::width(long start, long end) const
{
    double x = 0;
    long segment = start;
    for (auto it = std::lower_bound(tabs.begin(), tabs.end(), start); it != tabs.end() && *it < end; ++it) {
        x += caret[static_cast<size_t>(*it)] - caret[static_cast<size_t>(segment)];
        x = nextTabStop(x);
        segment = *it + 1;
    }
    return x + caret[static_cast<size_t>(end)] - caret[static_cast<size_t>(segment)];
}

long Typesetter::Impl::trailingStart(long start, long end) const
{
    const std::u16string& t = text();
    while (end > start && fnd::isWhitespaceOrNewline(t[static_cast<size_t>(end - 1)])) --end;
    return end;
}

double Typesetter::Impl::widthWithoutTrailingWhitespace(long start, long end) const
{
    return width(start, trailingStart(start, end));
}

long Typesetter::Impl::nextGrapheme(long index) const
{
    long n = length();
    do {
        ++index;
    } while (index < n && !graphemeStart[static_cast<size_t>(index)]);
    return index;
}

// The glyphs of a range: slices of the runs shaped with the whole text where the cut is safe, shaped again
// where it is not. In text order.
std::vector<GlyphRun> Typesetter::Impl::glyphRuns(Range range) const
{
    std::vector<GlyphRun> out;
    auto first = std::upper_bound(
        runs.begin(), runs.end(), range.location, [](long loc, const GlyphRun& r) { return loc < r.range.end(); });
    for (auto run = first; run != runs.end() && run->range.location < range.end(); ++run) {
        long lo = std::max(range.location, run->range.location);
        long hi = std::min(range.end(), run->range.end());
        if (lo >= hi) continue;
        if (lo == run->range.location && hi == run->range.end()) {
            out.push_back(*run);
            continue;
        }
        const GlyphSlice& g = run->glyphs;
        // The glyphs of clusters lo to hi lie together: from the first of cluster lo on, or, right to left,
        // from the first below hi on.
        size_t gi, gj;
        if (!run->isRightToLeft()) {
            auto byCluster = [](const Glyph& glyph, long c) { return glyph.cluster < c; };
            gi = static_cast<size_t>(std::lower_bound(g.begin(), g.end(), lo, byCluster) - g.begin());
            gj = static_cast<size_t>(std::lower_bound(g.begin(), g.end(), hi, byCluster) - g.begin());
        } else {
            auto byCluster = [](const Glyph& glyph, long c) { return glyph.cluster >= c; };
            gi = static_cast<size_t>(std::lower_bound(g.begin(), g.end(), hi, byCluster) - g.begin());
            gj = static_cast<size_t>(std::lower_bound(g.begin(), g.end(), lo, byCluster) - g.begin());
        }
        // A cut at `at` is safe when cluster `at` starts there and may be shaped apart from what precedes it.
        auto safeCut = [&](long at) {
            size_t k = run->isRightToLeft() ? (at == hi ? gi : gj) - 1 : (at == lo ? gi : gj);
            if (run->isRightToLeft() && at == hi && gi == 0) return false;
            return k < g.size() && g[k].cluster == at && !(g[k].flags & GlyphUnsafeToBreak);
        };
        bool safe = (lo == run->range.location || safeCut(lo)) && (hi == run->range.end() || safeCut(hi));
        if (safe) {
            GlyphRun slice;
            slice.font = run->font;
            slice.attributes = run->attributes;
            slice.range = { lo, hi - lo };
            slice.baselineShift = run->baselineShift;
            slice.ascent = run->ascent;
            slice.descent = run->descent;
            slice.leading = run->leading;
            // The slice shares the glyphs: every line of the text points into the typesetter's runs.
            slice.glyphs = GlyphSlice(run->glyphs, gi, gj);
            out.push_back(std::move(slice));
        } else {
            // The run may be a stand-in piece of its attribute run: shaping again finds the stand-in again.
            shapeRangeAtLevel(text(), { lo, hi - lo }, run->attributes, run->isRightToLeft() ? 1 : 0, out);
        }
    }
    return out;
}

// The glyphs of a line that holds right-to-left text, in visual order: the line's own levels (separators and
// trailing white space at the paragraph's level) and the runs reordered by them.
std::vector<GlyphRun> Typesetter::Impl::visualRuns(Range range) const
{
    thread_local std::vector<uint8_t> levels;
    bidi.lineLevels(text(), range, levels);
    std::vector<GlyphRun> logical;
    // Pieces of the line whose levels the line changed are shaped again at their new level (they are white
    // space and separators); the others keep the text's glyphs.
    long at = range.location;
    while (at < range.end()) {
        const bool reset = levels[size_t(at - range.location)] != bidi.level(at);
        long end = at + 1;
        while (end < range.end() && (levels[size_t(end - range.location)] != bidi.level(end)) == reset) ++end;
        if (!reset) {
            std::vector<GlyphRun> piece = glyphRuns({ at, end - at });
            for (GlyphRun& r : piece) logical.push_back(std::move(r));
        } else {
            for (long k = at; k < end;) {
                const uint8_t level = levels[size_t(k - range.location)];
                long e = k + 1;
                while (e < end && levels[size_t(e - range.location)] == level) ++e;
                for (long p = k; p < e;) {
                    Range effective;
                    AttributesRef attributes = source->attributesAtIndex(p, &effective);
                    const long q = std::min(e, effective.end());
                    shapeRangeAtLevel(text(), { p, q - p }, attributes, level, logical);
                    p = q;
                }
                k = e;
            }
        }
        at = end;
    }
    std::vector<UBiDiLevel> runLevels;
    runLevels.reserve(logical.size());
    for (const GlyphRun& r : logical) runLevels.push_back(levels[size_t(r.range.location - range.location)]);
    std::vector<int32_t> order(logical.size());
    ubidi_reorderVisual(runLevels.data(), static_cast<int32_t>(runLevels.size()), order.data());
    std::vector<GlyphRun> visual;
    visual.reserve(logical.size());
    for (int32_t i : order) visual.push_back(std::move(logical[size_t(i)]));
    return visual;
}

LineRef Typesetter::Impl::line(Range range) const
{
    // Most lines have a stop at every index: they keep no table (see Line::Impl::graphemeStart).
    std::vector<uint8_t> stops;
    auto from = graphemeStart.begin() + range.location, to = graphemeStart.begin() + range.end();
    if (std::find(from, to, 0) != to) {
        stops.assign(from, to + 1);
        stops.back() = 1;
    }
    const long trailing = trailingStart(range.location, range.end());
    const uint8_t paragraphLevel = bidi.empty() || range.length == 0 ? 0 : bidi.paragraphLevel(range.location);
    bool leftToRight = paragraphLevel == 0;
    if (!bidi.empty())
        for (long i = range.location; i < range.end() && leftToRight; ++i) leftToRight = bidi.level(i) == 0;
    if (leftToRight) return makeLine(range, glyphRuns(range), std::move(stops), trailing);
    return makeLine(range, visualRuns(range), std::move(stops), trailing, paragraphLevel);
}

namespace {

// Shaping is most of the work of typesetting a chapter. A long text is shaped on several threads, each taking
// a share of the pieces (runs of one attribute and one script, long ones cut at line ends: see shapingUnits)
// that are shaped one by one in any case, so the glyphs are the same. The helpers are shared by every
// typesetter, so threads that typeset at once never have more than kMaxShapingThreads - 1 helpers between
// them; a share that no helper took in time is shaped by the typesetting thread itself.
// A chapter of a novel is often a few thousand characters: such a text gets a helper too, or a book of short
// chapters is shaped on one thread while the others wait.
constexpr long kCharactersPerShapingThread = 4096;
constexpr size_t kMaxShapingThreads = 6;
constexpr size_t kPiecesPerShapingThread = 3;

struct ShapingTask {
    const AttributesRef* attributes;
    ShapingUnit unit;
};

struct SharedShaping;

// The helper threads, shared by every typesetter. Without a KeepShapingHelpers alive a helper ends as soon as no
// text waits for it; while one lives, idle helpers wait for the next text, so that a book laid out chapter after
// chapter starts its helpers once. Never destroyed: a helper may end after static destruction.
struct ShapingHelpers {
    static constexpr size_t kMaxHelpers = kMaxShapingThreads - 1;

    std::mutex mutex;
    // Idle helpers wait on `work`, a keeper that goes on `ended`: a text wakes only as many helpers as it asks for.
    std::condition_variable_any work;
    std::condition_variable ended;
    // Guarded by the mutex.
    std::deque<std::shared_ptr<SharedShaping>> waiting; // one entry per helper a text asked for
    size_t helpers = 0; // started and not yet ended
    size_t idle = 0; // of them, those waiting for a text
    size_t keepers = 0; // KeepShapingHelpers alive

    static ShapingHelpers& shared()
    {
        static ShapingHelpers* helpers = new ShapingHelpers;
        return *helpers;
    }

    // Hands the text's shares to `count` helpers, starting those that are missing; false when no helper can be
    // had at all (the typesetting threads then do the shares themselves).
    bool ask(const std::shared_ptr<SharedShaping>& sharing, size_t count);
    void serve(std::stop_token stop);
};

// The shares of one text, taken by whichever thread comes first. A helper that comes after the last share was
// taken touches nothing but this record, which it keeps alive: the typesetter may be gone by then.
struct SharedShaping {
    explicit SharedShaping(size_t count)
        : pieces(count)
    {
    }
    const size_t pieces;
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable allDone;
    size_t done = 0;
    // Valid while a share is untaken: the typesetting thread waits for every share it handed out.
    std::function<void(size_t)> shape;

    // Does one share, when one is left to take.
    bool takeOne()
    {
        const size_t k = next.fetch_add(1);
        if (k >= pieces) return false;
        shape(k);
        std::lock_guard lock(mutex);
        if (++done == pieces) allDone.notify_all();
        return true;
    }
    // Does the first share, when no one has taken it yet.
    bool takeFirst()
    {
        size_t untaken = 0;
        if (!next.compare_exchange_strong(untaken, 1)) return false;
        shape(0);
        std::lock_guard lock(mutex);
        if (++done == pieces) allDone.notify_all();
        return true;
    }
    // Does shares until none is left to take.
    void takeShares()
    {
        while (takeOne()) { }
    }
    void waitForAll()
    {
        std::unique_lock lock(mutex);
        allDone.wait(lock, [&] { return done == pieces; });
    }
};

bool ShapingHelpers::ask(const std::shared_ptr<SharedShaping>& sharing, size_t count)
{
    if (count == 0) return true;
    size_t starting = 0;
    {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < count; ++i) waiting.push_back(sharing);
        // Idle helpers take what waits first; more are started only for the rest.
        const size_t unserved = waiting.size() > idle ? waiting.size() - idle : 0;
        starting = std::min(unserved, kMaxHelpers - std::min(helpers, kMaxHelpers));
        helpers += starting;
    }
    for (size_t i = 0; i < count; ++i) work.notify_one();
    ended.notify_all();
    for (size_t i = 0; i < starting; ++i) {
        try {
            fnd::Thread::detachNewThread("shaping", [this](std::stop_token stop) { serve(std::move(stop)); });
        } catch (const std::exception&) {
            std::lock_guard lock(mutex);
            if (--helpers == 0) {
                // Nobody will take what waits: the typesetting threads do it.
                waiting.clear();
                ended.notify_all();
                return false;
            }
        }
    }
    return true;
}

void ShapingHelpers::serve(std::stop_token stop)
{
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        // Once the program's background work is asked to stop, a helper takes what waits and ends.
        work.wait(lock, stop, [&] { return !waiting.empty() || keepers == 0; });
        --idle;
        if (waiting.empty()) break;
        std::shared_ptr<SharedShaping> sharing = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        sharing->takeShares();
        // A text's record goes with its typesetter's last reference, not while the next text waits.
        sharing.reset();
        lock.lock();
    }
    --helpers;
    ended.notify_all();
}

} // namespace

struct Typesetter::Impl::Progress {
    // The work, fixed before any of it starts.
    std::vector<std::pair<Range, AttributesRef>> attributeRuns;
    std::vector<ShapingTask> tasks; // their attributes point into attributeRuns
    std::vector<size_t> first; // piece k shapes the tasks first[k] to first[k + 1]
    std::vector<long> pieceStart; // and the characters pieceStart[k] to pieceStart[k + 1]
    std::vector<std::vector<GlyphRun>> shaped; // each piece's runs until they are added to the text's
    std::vector<std::exception_ptr> errors; // per job, each set by its job only
    std::shared_ptr<SharedShaping> sharing;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex.
    std::vector<uint8_t> pieceDone;
    bool breaksFound = false;
    bool graphemesFound = false;
    bool adding = false; // a thread is adding ready pieces
    size_t added = 0; // pieces whose runs and carets are the text's
    std::exception_ptr failure;

    // The end of the characters whose runs and carets are ready.
    std::atomic<long> readyEnd { 0 };
    // Held shared by readers of the runs while pieces are added, exclusively while one is.
    std::shared_mutex runsLock;
    std::atomic<bool> complete { false };

    size_t pieces() const { return shaped.size(); }
};

void Typesetter::Impl::runJob(size_t k)
{
    Progress& p = *progress;
    try {
        if (k == 0) {
            findLineBreakOpportunities();
        } else {
            for (size_t i = p.first[k - 1]; i < p.first[k]; ++i)
                shapeUnit(text(), p.tasks[i].unit, *p.tasks[i].attributes, p.shaped[k - 1]);
        }
    } catch (...) {
        p.errors[k] = std::current_exception();
    }
    {
        std::lock_guard lock(p.mutex);
        if (k == 0)
            p.breaksFound = true;
        else
            p.pieceDone[k - 1] = 1;
    }
    p.changed.notify_all();
    if (k > 0) addReadyPieces();
}

// Pieces are added in text order, by one thread at a time, each once its glyphs and the clusters are found:
// the carets continue the sum of the advances before them, so that they are the very numbers one pass over
// the whole text gives.
void Typesetter::Impl::addReadyPieces()
{
    Progress& p = *progress;
    std::unique_lock lock(p.mutex);
    if (p.adding) return; // that thread sees this piece done too
    p.adding = true;
    while (p.graphemesFound && !p.failure && p.added < p.pieces() && p.pieceDone[p.added]) {
        const size_t k = p.added;
        if (p.errors[k + 1]) {
            p.failure = p.errors[k + 1];
            break;
        }
        lock.unlock();
        const Range range { p.pieceStart[k], p.pieceStart[k + 1] - p.pieceStart[k] };
        thread_local std::vector<double> advance;
        advance.assign(size_t(range.length), 0.0);
        const uint8_t* stops = graphemeStart.data() + range.location;
        fillAdvances(
            p.shaped[k], range, [stops](long i) { return stops[i] != 0; },
            [](const Glyph& g) { return g.shapedAdvance(); }, advance.data());
        double* c = caretBuffer.get() + range.location;
        for (size_t i = 0; i < size_t(range.length); ++i) c[i + 1] = c[i] + advance[i];
        {
            std::unique_lock writing(p.runsLock);
            for (GlyphRun& run : p.shaped[k]) runs.push_back(std::move(run));
        }
        std::vector<GlyphRun>().swap(p.shaped[k]);
        lock.lock();
        ++p.added;
        p.readyEnd.store(p.pieceStart[k + 1], std::memory_order_release);
        if (p.added == p.pieces()) p.complete.store(true, std::memory_order_release);
        p.changed.notify_all();
    }
    p.adding = false;
    if (p.failure) p.changed.notify_all();
}

long Typesetter::Impl::readyUpTo(long index) const
{
    if (!progress) return length();
    Progress& p = *progress;
    long ready = p.readyEnd.load(std::memory_order_acquire);
    if (index <= ready) return ready;
    for (;;) {
        // What no helper has taken yet, this thread does itself.
        if (p.sharing->takeOne()) {
            ready = p.readyEnd.load(std::memory_order_acquire);
            if (index <= ready) return ready;
            continue;
        }
        std::unique_lock lock(p.mutex);
        p.changed.wait(lock, [&] { return p.failure || index <= p.readyEnd.load(std::memory_order_acquire); });
        if (p.failure) std::rethrow_exception(p.failure);
        return p.readyEnd.load(std::memory_order_acquire);
    }
}

bool Typesetter::Impl::growing() const
{
    return progress && !progress->complete.load(std::memory_order_acquire);
}

Typesetter::Typesetter(std::shared_ptr<const AttributedString> text)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->source = text ? std::move(text) : std::make_shared<const AttributedString>();
    const AttributedString& s = *m_impl->source;
    m_impl->bidi = BidiLevels(s.string());
    const uint8_t* levels = m_impl->bidi.levels();
    const std::vector<std::pair<Range, AttributesRef>> attributeRuns = s.runs();
    const size_t threads = std::min({ kMaxShapingThreads, size_t(fnd::Thread::availableProcessorCount()),
        size_t(s.length() / kCharactersPerShapingThread + 1) });
    if (threads <= 1) {
        for (const auto& [range, attributes] : attributeRuns)
            shapeRange(s.string(), range, attributes, m_impl->runs, levels);
        m_impl->findGraphemes();
        m_impl->lineBreaksLater = true;
        m_impl->measureCarets();
        return;
    }

    m_impl->progress = std::make_shared<Impl::Progress>();
    Impl::Progress& p = *m_impl->progress;
    p.attributeRuns = attributeRuns;
    for (const auto& [range, attributes] : p.attributeRuns)
        for (const ShapingUnit& unit : shapingUnits(s.string(), range, levels))
            p.tasks.push_back({ &attributes, unit });
    // Piece k takes the tasks from first[k] to first[k + 1], about an even share of the characters. There are
    // a few pieces per thread, so that a thread that comes late or is given a slow piece holds the others up
    // little, and the first lines can be made once the first piece is shaped.
    const size_t pieces = std::max<size_t>(1, std::min(threads * kPiecesPerShapingThread, p.tasks.size()));
    p.first.assign(pieces + 1, p.tasks.size());
    p.first[0] = 0;
    size_t t = 0;
    for (size_t k = 1; k < pieces; ++k) {
        const long from = s.length() * static_cast<long>(k) / static_cast<long>(pieces);
        while (t < p.tasks.size() && p.tasks[t].unit.range.end() <= from) ++t;
        p.first[k] = t;
    }
    p.pieceStart.resize(pieces + 1);
    for (size_t k = 0; k <= pieces; ++k)
        p.pieceStart[k] = p.first[k] < p.tasks.size() ? p.tasks[p.first[k]].unit.range.location : s.length();
    p.pieceStart[0] = 0;
    p.shaped.resize(pieces);
    p.pieceDone.assign(pieces, 0);
    const size_t jobs = pieces + 1;
    p.errors.resize(jobs);
    m_impl->caretBuffer.reset(new double[size_t(s.length()) + 1]);
    m_impl->caretBuffer[0] = 0;
    m_impl->caret = m_impl->caretBuffer.get();
    p.sharing = std::make_shared<SharedShaping>(jobs);
    p.sharing->shape = [impl = m_impl.get()](size_t k) { impl->runJob(k); };
    // When no helper can be had, the threads that ask for lines take the jobs left.
    ShapingHelpers::shared().ask(p.sharing, std::min(threads, jobs) - 1);
    // The grapheme clusters need only the characters: this thread finds them while the helpers start.
    std::exception_ptr failed;
    try {
        m_impl->findGraphemes();
    } catch (...) {
        failed = std::current_exception();
    }
    if (!failed) {
        {
            std::lock_guard lock(p.mutex);
            p.graphemesFound = true;
        }
        m_impl->addReadyPieces();
        // No line without the break opportunities: this thread finds them when no helper has begun to, else
        // shapes pieces while a helper finds them, so that the first lines find their piece shaped.
        p.sharing->takeFirst();
        for (;;) {
            {
                std::lock_guard lock(p.mutex);
                if (p.breaksFound) break;
            }
            if (p.sharing->takeOne()) continue;
            std::unique_lock lock(p.mutex);
            p.changed.wait(lock, [&] { return p.breaksFound; });
            break;
        }
        failed = p.errors[0];
    }
    if (failed) {
        // Nothing may go on working on a typesetter that is not made.
        p.sharing->takeShares();
        p.sharing->waitForAll();
        std::rethrow_exception(failed);
    }
    m_impl->finishLineBreaks();
}

LineRef makeLine(const AttributedString& string)
{
    // A whole string needs neither break opportunities nor carets from the start of a text.
    Typesetter::Impl d;
    d.source = std::make_shared<const AttributedString>(string);
    d.bidi = BidiLevels(string.string());
    for (const auto& [range, attributes] : string.runs())
        shapeRange(string.string(), range, attributes, d.runs, d.bidi.levels());
    d.findGraphemes();
    return d.line({ 0, string.length() });
}

void Typesetter::prepareInBackground(const std::string& fontName)
{
    // On a single processor the warm-up could only take turns with the work it is meant to get ahead of, and
    // shaping its sample is work no text needs: the first typesetter gets the font and its tables ready itself.
    if (fnd::Thread::availableProcessorCount() < 2) return;
    static std::once_flag once;
    std::call_once(once, [&fontName] {
        try {
            fnd::Thread::detachNewThread("layout warm-up", [fontName] {
                Attributes attributes;
                attributes.set(AttributeKey::Font, Font::create(fontName, 12));
                // Long enough to be shaped in pieces: the helper threads are started and have shaped once.
                std::u16string text;
                while (text.size() < size_t(2 * kCharactersPerShapingThread))
                    text += u"The first lines, \u201cwarmed\u201d up. \u041f\u0435\u0440\u0432\u044b\u0435 "
                            u"\u0441\u0442\u0440\u043e\u043a\u0438.\n";
                Typesetter sample(std::make_shared<const AttributedString>(std::move(text), attributes));
                sample.createLine({ 0, sample.suggestLineBreak(0, 60) });
            });
        } catch (const std::system_error&) {
            // No thread to be had: the first typesetter gets these ready itself.
        }
    });
}

KeepShapingHelpers::KeepShapingHelpers()
{
    ShapingHelpers& h = ShapingHelpers::shared();
    std::lock_guard lock(h.mutex);
    ++h.keepers;
    h.ended.notify_all();
}

KeepShapingHelpers::~KeepShapingHelpers()
{
    ShapingHelpers& h = ShapingHelpers::shared();
    std::unique_lock lock(h.mutex);
    if (--h.keepers > 0) return;
    h.work.notify_all();
    // The helpers kept for this owner end before it does: idle ones at once, a busy one after its share. Work
    // that arrives meanwhile, or another keeper, has them from then on.
    const bool gone = h.ended.wait_for(lock, std::chrono::duration<double>(fnd::BackgroundWork::kFinishSeconds),
        [&] { return h.helpers == 0 || h.keepers > 0 || !h.waiting.empty(); });
    if (!gone) fnd::logf(fnd::LogLevel::Error, "%zu shaping threads did not end with their keeper", h.helpers);
}

Typesetter::~Typesetter()
{
    // The jobs left work on this typesetter: they are done (by this thread, when no helper took them) first.
    if (m_impl && m_impl->progress) {
        m_impl->progress->sharing->takeShares();
        m_impl->progress->sharing->waitForAll();
    }
}

const AttributedString& Typesetter::attributedString() const
{
    return *m_impl->source;
}

long Typesetter::suggestClusterBreak(long start, double width) const
{
    const Impl& d = *m_impl;
    if (std::isnan(width)) width = 0;
    long n = d.length();
    if (start < 0 || start >= n) return 0;
    const std::u16string& t = d.text();
    double x = 0;
    long fitted = start;
    long ready = d.readyUpTo(start);
    for (long p = start; p < n;) {
        long q = d.nextGrapheme(p);
        if (q > ready) ready = d.readyUpTo(q);
        char16_t c = t[static_cast<size_t>(p)];
        if (fnd::isNewline(c)) return q - start;
        x = c == u'\t' ? nextTabStop(x) : x + d.caret[static_cast<size_t>(q)] - d.caret[static_cast<size_t>(p)];
        if (fitted > start && x > width + kWidthSlack) break;
        fitted = q;
        p = q;
    }
    return fitted - start;
}

long Typesetter::suggestLineBreak(long start, double width) const
{
    const Impl& d = *m_impl;
    if (std::isnan(width)) width = 0;
    if (start < 0 || start >= d.length()) return 0;
    long best = -1;
    long ready = d.readyUpTo(start);
    d.settleLineBreaks();
    auto it = std::upper_bound(d.breaks.begin(), d.breaks.end(), start);
    for (; it != d.breaks.end(); ++it) {
        if (*it > ready) ready = d.readyUpTo(*it);
        if (d.widthWithoutTrailingWhitespace(start, *it) > width + kWidthSlack) break;
        best = *it;
        if (d.hardBreak[static_cast<size_t>(it - d.breaks.begin())]) break;
    }
    if (best < 0) return suggestClusterBreak(start, width);
    return best - start;
}

LineRef Typesetter::createLine(Range range) const
{
    const Impl& d = *m_impl;
    if (range.length == 0 && range.location >= 0 && range.location <= d.length())
        range.length = d.length() - range.location;
    if (range.location < 0 || range.length < 0 || range.end() > d.length())
        throw fnd::Exception(fnd::NSRangeException,
            fnd::format(
                "line range {%ld, %ld} out of bounds; string length %ld", range.location, range.length, d.length()));
    d.readyUpTo(range.end());
    std::shared_lock<std::shared_mutex> reading;
    if (d.growing()) reading = std::shared_lock(d.progress->runsLock);
    return d.line(range);
}

} // namespace lumentra::txt
