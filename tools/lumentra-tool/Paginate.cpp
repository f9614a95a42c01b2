// paginate BOOK [--page-size WxH] [--font-size N] [--hyphenation on|off] [--double-page] [--chapter I]
// [--home DIR]: the whole book paginated by a pager as the reading screen makes one (scale 1), starting at
// contents entry I, with the page count of every chapter and the time to the first page and to the end.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "text/Font.h"

namespace lumentra::tool {

namespace {

// The defaults hold for flags that are not given. An empty book marks a missing BOOK, and chapter
// is compared with the index() of the contents entries.
struct PaginateOptions {
    std::string book;
    double width = 280;
    double height = 395;
    double fontSize = 16;
    bool hyphenation = true;
    bool doublePage = false;
    int chapter = 0;
    std::optional<std::string> home;
};

// Reads flags in any order, with one free argument as the book. The result is empty after the
// first bad argument or without a book, and the complaint has been printed by then, so paginate
// only has to pass on the usage status.
std::optional<PaginateOptions> parsePaginateOptions(const Arguments& arguments)
{
    PaginateOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        // std::stod and std::stoi throw on text without a number and on overflow; the catch turns
        // that into a bad argument.
        try {
            if (a == "--page-size" && hasValue) {
                ok = parsePageSize(arguments[++i], options.width, options.height);
            } else if (a == "--font-size" && hasValue) {
                options.fontSize = std::stod(arguments[++i]);
                ok = options.fontSize >= 1 && options.fontSize <= 500;
            } else if (a == "--hyphenation" && hasValue) {
                const std::string& v = arguments[++i];
                ok = v == "on" || v == "off";
                options.hyphenation = v == "on";
            } else if (a == "--double-page") {
                options.doublePage = true;
            } else if (a == "--chapter" && hasValue) {
                options.chapter = std::stoi(arguments[++i]);
            } else if (a == "--home" && hasValue) {
                options.home = arguments[++i];
            } else if (!fnd::hasPrefix(a, "--") && options.book.empty()) {
                options.book = a;
            } else {
                // Also reached by a flag at the very end that lacks its value, by an unknown flag
                // and by a second free argument.
                ok = false;
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            // The reference still names the flag after ++i, so --font-size 900 is reported as
            // --font-size.
            std::fprintf(stderr, "lumentra-tool: paginate: unexpected or bad argument %s\n", a.c_str());
            return std::nullopt;
        }
    }
    if (options.book.empty()) {
        std::fprintf(stderr,
            "usage: lumentra-tool paginate BOOK [--page-size WxH] [--font-size N] [--hyphenation on|off] "
            "[--double-page] [--chapter I] [--home DIR]\n");
        return std::nullopt;
    }
    return options;
}

// What the pager reports, waited for on this thread.
class LoadWatch {
public:
    // Registers two callbacks that end the wait: Loaded as success, CriticalError as failure. The
    // notification itself is not looked at, so whichever pager posts it ends the wait.
    LoadWatch()
    {
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
        m_loadedObserver = fnd::ScopedObserver(
            center, center.addObserver(PagerNotification::Loaded, [this](const fnd::Notification&) { finish(false); }));
        m_failedObserver = fnd::ScopedObserver(center,
            center.addObserver(PagerNotification::CriticalError, [this](const fnd::Notification&) { finish(true); }));
    }

    // False when the pager's loader ended without a word (nothing more will come).
    bool wait(epubPager::LoaderTracker& tracker, bool& failed)
    {
        // Sleeps until finish sets m_done, and looks at the loader every 200 ms in case it ended
        // silently. The failed argument is written only when the result is true.
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (m_changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return m_done; })) break;
            // Released while the tracker is asked, so that finish can take the mutex meanwhile.
            lock.unlock();
            const bool idle = tracker.waitUntilIdle(std::chrono::milliseconds(0));
            lock.lock();
            // Checked again under the lock: a report may have come in between the time-out and the
            // idle answer, and then it counts rather than the idleness.
            if (idle && !m_done) return false;
        }
        failed = m_failed;
        return true;
    }

private:
    void finish(bool failed)
    {
        std::lock_guard lock(m_mutex);
        // The first report wins; a critical error after Loaded leaves m_failed false.
        if (m_done) return;
        m_done = true;
        m_failed = failed;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_failed = false;
    // The observers are declared last and so destroyed first, while the mutex and flags used by
    // their callbacks still exist.
    fnd::ScopedObserver m_loadedObserver;
    fnd::ScopedObserver m_failedObserver;
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void printResult(const epubPager& pager, double firstPageMs, double totalMs)
{
    JsonOut out;
    out.beginObject();
    out.key("pages");
    out.integer(pager.totalPagesInBook());
    out.key("chapters");
    out.beginArray();
    const std::vector<DIZIdaChapterRef> chapters = pager.chapters();
    for (size_t i = 0; i < chapters.size(); ++i) {
        // Chapters and contents are paired by position, so contents must be in the same order and
        // at least as long.
        const epubContentsElement& entry = *pager.contents()[i];
        out.beginObject();
        out.key("index");
        out.integer(entry.index());
        out.key("readOrder");
        out.integer(entry.readOrder());
        out.key("title");
        if (entry.title())
            out.string(*entry.title());
        else
            out.null();
        out.key("pages");
        // A chapter slot that is null is listed with 0 pages.
        out.integer(chapters[i] ? chapters[i]->pagesCount() : 0);
        out.endObject();
    }
    out.endArray();
    out.key("firstPageMs");
    out.number(firstPageMs);
    out.key("totalMs");
    out.number(totalMs);
    out.endObject();
    std::fputs(out.text().c_str(), stdout);
}

int paginateBook(const PaginateOptions& o, const BookOpening& opening)
{
    const CommonBookCache& cache = opening.bookCache();
    const std::shared_ptr<epubContentsElement> entry = contentsEntry(cache.contents(), o.chapter, "paginate");
    // contentsEntry has already told standard error.
    if (!entry) return 1;
    SettingsManager& settings = SettingsManager::manager();

    // Made before the pager, or an early notification would be missed and wait could report a
    // silent stop.
    LoadWatch watch;
    const auto start = std::chrono::steady_clock::now();
    epubPagerRef pager = epubPager::initWithBook(cache.currentBook(), cache.contents(),
        txt::Font::create(settings.fontName(), o.fontSize), { 0, 0, o.width, o.height });
    pager->setDoublePageMode(o.doublePage);
    const int status = pager->setChapterWithDescription(entry, 0, false);
    // Covers making the font and the pager and setting the starting chapter.
    const double firstPageMs = millisecondsSince(start);
    // Checked ahead of status, so a critical error gets its own report and exit status instead of
    // the plain 1 below.
    if (pager->aborted()) {
        pager->abort();
        pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(1));
        return reportCriticalError(*pager);
    }
    if (status != epubPager::StatusDone) {
        std::fprintf(stderr, "lumentra-tool: paginate: contents entry %d gave no layout\n", o.chapter);
        return 1;
    }
    bool failed = false;
    const bool reported = watch.wait(*pager->loaderTracker(), failed);
    // Taken before the wait for idleness, which would otherwise be counted in.
    const double totalMs = millisecondsSince(start);
    // The loader lets go of the book before the book folder goes.
    pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(1));
    if (failed) return reportCriticalError(*pager);
    if (!reported) {
        std::fprintf(stderr, "lumentra-tool: paginate: loading stopped without finishing\n");
        return 1;
    }
    printResult(*pager, firstPageMs, totalMs);
    return 0;
}

} // namespace

int paginate(const Arguments& arguments)
{
    std::optional<PaginateOptions> options = parsePaginateOptions(arguments);
    if (!options) return kUsageStatus;
    // The lambdas capture options by reference, which holds because withOpenedBook runs both
    // before it returns.
    return withOpenedBook(
        "paginate", options->home, options->book, BookOpening::Formats::EPUBAndFB2,
        [&](BookOpening& opening) { return paginateBook(*options, opening); },
        [&] {
            // The reading screen's settings are in place before a book is opened, and its colours settled (a
            // new home stores their defaults).
            SettingsManager& settings = SettingsManager::manager();
            settings.setFontSize(options->fontSize);
            settings.setHyphenationIsEnabled(options->hyphenation);
            settings.textColor();
            fnd::setDeviceProfile(fnd::DeviceProfile::phone());
        });
}

} // namespace lumentra::tool
