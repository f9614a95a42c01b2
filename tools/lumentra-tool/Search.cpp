// search BOOK --text S [--chapter I] [--offset N] [--limit L] [--continue] [--home DIR]: the book opened as
// `paginate` opens it, laid out to the end, then searched as the reading screen searches it: from contents entry I
// (default 0), offset N (default 0), at most L hits (default 101). Prints every hit's chapter, place, book page,
// excerpt and the underlined part of the excerpt, with the time the search took (the wait for the layout not
// counted). With --continue it then goes on as the reader's "more results" does, from after each run's last hit
// (100 hits a run) until a run finds nothing, on the same layout, and prints those runs too.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "JsonOut.h"
#include "OpenedBook.h"
#include "Options.h"
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "reader/search/BookSearch.h"
#include "reader/search/SearchSession.h"
#include "text/AttributedString.h"
#include "text/Font.h"

namespace lumentra::tool {

namespace {

// The page and font size that `paginate` lays a book out with by default.
constexpr double kPageWidth = 280;
constexpr double kPageHeight = 395;
// Used for the settings and the pager's font alike, and as the base size for a book that has no
// usable size of its own.
constexpr double kFontSize = 16;

struct SearchOptions {
    std::string book;
    // Optional so that a missing --text, which is a usage error, differs from an empty one, which
    // is let through to the search.
    std::optional<std::string> text;
    // Parsing does not check its range; searchBook looks it up in the contents and ends with
    // status 1 when no entry comes back.
    int chapter = 0;
    long offset = 0;
    int limit = BookSearch::kFirstRunLimit;
    bool continues = false;
    std::optional<std::string> home;
};

std::optional<SearchOptions> parseSearchOptions(const Arguments& arguments)
{
    SearchOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        try {
            if (a == "--text" && hasValue) {
                options.text = arguments[++i];
            } else if (a == "--chapter" && hasValue) {
                options.chapter = std::stoi(arguments[++i]);
            } else if (a == "--offset" && hasValue) {
                options.offset = std::stol(arguments[++i]);
                ok = options.offset >= 0;
            } else if (a == "--limit" && hasValue) {
                options.limit = std::stoi(arguments[++i]);
            } else if (a == "--continue") {
                options.continues = true;
            } else if (a == "--home" && hasValue) {
                options.home = arguments[++i];
            } else if (!fnd::hasPrefix(a, "--") && options.book.empty()) {
                options.book = a;
            } else {
                // An option that lacks its value ends here too, because each branch that takes a
                // value asks for `hasValue` first.
                ok = false;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "lumentra-tool: search: unexpected or bad argument %s\n", a.c_str());
            return std::nullopt;
        }
    }
    if (options.book.empty() || !options.text) {
        std::fprintf(
            stderr, "usage: lumentra-tool search BOOK --text S [--chapter I] [--offset N] [--limit L] [--continue] "
                    "[--home DIR]\n");
        return std::nullopt;
    }
    return options;
}

// Where the excerpt's underline runs: (start, length); (-1, 0) without one.
txt::Range underlined(const txt::AttributedString& excerpt)
{
    // Goes from one attribute run to the next and stops at the first underlined one. With plain
    // text in 0 to 9 and an underline on 10 to 13, `at` goes from 0 to 10 and (10, 4) is returned.
    for (long at = 0; at < excerpt.length();) {
        txt::Range run;
        const txt::AttributesRef attributes = excerpt.attributesAtIndex(at, &run);
        if (attributes && attributes->underlineStyle() == 1) return run;
        // The `at + 1` keeps the loop moving even if a run comes back empty or ends at or before
        // `at`.
        at = std::max(run.end(), at + 1);
    }
    return { -1, 0 };
}

void writeHits(JsonOut& out, const epubPager& pager, const BookSearch::Results& hits)
{
    out.beginArray();
    for (const epubSearchResultRef& hit : hits) {
        const std::shared_ptr<epubContentsElement>& entry = hit->chapterDescription();
        out.beginObject();
        out.key("readOrder");
        // A hit without a contents entry is still listed, with -1 here and null as its page.
        out.integer(entry ? entry->readOrder() : -1);
        out.key("location");
        out.integer(hit->rangeInChapter().location);
        out.key("length");
        out.integer(hit->rangeInChapter().length);
        out.key("page");
        const DIZIdaChapterRef chapter = entry ? pager.chapterForEntry(*entry) : nullptr;
        // The page is looked up by the hit's first character, so a hit that runs over a page break
        // is listed under the page where it begins. An unknown entry, chapter or page each leads
        // to null.
        const DIZIdaPageRef page = chapter ? chapter->pageForStringRange(hit->rangeInChapter().location) : nullptr;
        if (page)
            out.integer(page->pageNumberInBook());
        else
            out.null();
        out.key("excerpt");
        out.string(fnd::toUtf8(hit->formatedString()->string()));
        const txt::Range line = underlined(*hit->formatedString());
        out.key("underline");
        out.beginArray();
        out.integer(line.location);
        out.integer(line.length);
        out.endArray();
        out.endObject();
    }
    out.endArray();
}

void printHits(const epubPager& pager, const BookSearch::Results& hits, double searchMs,
    const std::vector<BookSearch::Results>* continuations)
{
    JsonOut out;
    out.beginObject();
    out.key("hits");
    writeHits(out, pager, hits);
    // A null pointer leaves the key out altogether, while an empty list is printed as []: that
    // tells a search without --continue from one whose first run already found nothing.
    if (continuations) {
        out.key("continuations");
        out.beginArray();
        for (const BookSearch::Results& run : *continuations) writeHits(out, pager, run);
        out.endArray();
    }
    out.key("searchMs");
    out.number(searchMs);
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
}

int searchBook(const SearchOptions& o, const BookOpening& opening)
{
    const CommonBookCache& cache = opening.bookCache();
    // Resolved before the layout starts, so a bad --chapter fails at once rather than after the
    // whole book is laid out.
    const std::shared_ptr<epubContentsElement> entry = contentsEntry(cache.contents(), o.chapter, "search");
    if (!entry) return 1;
    SettingsManager& settings = SettingsManager::manager();
    settings.setFontSize(kFontSize);
    fnd::setDeviceProfile(fnd::DeviceProfile::phone());
    epubPagerRef pager = epubPager::initWithBook(cache.currentBook(), cache.contents(),
        txt::Font::create(settings.fontName(), kFontSize), { 0, 0, kPageWidth, kPageHeight });
    std::shared_ptr<SearchSession> session = SearchSession::create();
    // The session gets the pager before the next line sets its chapter, so that the wait below has
    // a pager to follow from the start.
    session->publishPager(pager);
    // Layout begins at the first contents entry whatever --chapter says; that option only decides
    // where the search starts.
    pager->setChapterWithDescription(cache.contents().front(), 0, false);
    const std::shared_ptr<epubPager> loaded = session->waitForLoadedPager();
    // No pager means that the layout failed. The loaders are told to stop and given up to a minute
    // to do so before the error is read from the pager.
    if (!loaded) {
        pager->abort();
        pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(1));
        return reportCriticalError(*pager);
    }
    const auto start = std::chrono::steady_clock::now();
    // A book size below 1 counts as not set: 0 gives 16, while 12 stays 12.
    const double baseFontSize = cache.currentBook()->fontSize() < 1 ? kFontSize : cache.currentBook()->fontSize();
    const std::u16string text = fnd::toUtf16(*o.text);
    const BookSearch::Results hits = BookSearch::search(*pager, text, entry, size_t(o.offset), o.limit, baseFontSize);
    // Taken before the further runs, so searchMs is the time of the first search alone.
    const double searchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<BookSearch::Results> continuations;
    if (o.continues) {
        // Ends after the first empty run, which is kept as the last element. `last` is set anew
        // after each push_back because growing the vector can move its elements; an empty first
        // search skips the loop.
        for (const BookSearch::Results* last = &hits; !last->empty(); last = &continuations.back()) {
            const epubSearchResult& hit = *last->back();
            const txt::Range range = hit.rangeInChapter();
            // Starts right behind the last hit, in that hit's own chapter, so the hit is not found
            // again: one at 120 of length 5 leads on from 125.
            continuations.push_back(BookSearch::search(*pager, text, hit.chapterDescription(),
                size_t(range.location + range.length), BookSearch::kContinuationLimit, baseFontSize));
        }
    }
    // The pager is still read for page numbers when printing, so its loaders get up to a minute to
    // finish first.
    pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(1));
    printHits(*pager, hits, searchMs, o.continues ? &continuations : nullptr);
    return 0;
}

} // namespace

int search(const Arguments& arguments)
{
    std::optional<SearchOptions> options = parseSearchOptions(arguments);
    if (!options) return kUsageStatus;
    return withOpenedBook("search", options->home, options->book, BookOpening::Formats::EPUBAndFB2,
        [&](BookOpening& opening) { return searchBook(*options, opening); });
}

} // namespace lumentra::tool
