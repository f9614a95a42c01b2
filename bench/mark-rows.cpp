// The notes segment of the contents list, as a phone at scale 2 shows it (320 × 460 points), over War and Peace
// laid out and numbered with 300 notes spread over the book. Times the first load of the segment (every row
// measured by the shared cell, the rows on screen drawn) and a scroll from the top to the bottom, 60 points a
// turn, and counts the rows drawn: a row drawn a second time is a fault. Prints one JSON line per run, then the
// median.
//
//   bench_mark_rows [BOOK]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/epubBookCache.h"
#include "engine/marks/epubLocalNote.h"
#include "engine/marks/epubNotesManager.h"
#include "engine/pager/epubPager.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "reader/marks/ContentsListHost.h"
#include "reader/marks/EMBookmarksCell.h"
#include "reader/marks/EMChapterTableViewController.h"
#include "support/TestSupport.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TableView.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// Hands the list the same book, cache and pager that main prepared, with the chapters read from
// the cache. What a row's tap or removal would call is empty, because the run only loads and
// scrolls. The getters return references to members, so what they return is valid only while the
// Host lives.
class Host : public ContentsListHost {
public:
    Host(std::shared_ptr<EMBook> book, std::shared_ptr<CommonBookCache> cache, std::shared_ptr<epubPager> pager)
        : m_book(std::move(book))
        , m_cache(std::move(cache))
        , m_pager(std::move(pager))
    {
    }
    const std::shared_ptr<EMBook>& currentBook() const override { return m_book; }
    const std::shared_ptr<CommonBookCache>& cache() const override { return m_cache; }
    const std::vector<std::shared_ptr<epubContentsElement>>& contents() const override { return m_cache->contents(); }
    const std::shared_ptr<epubPager>& pager() const override { return m_pager; }
    void setChapter(int) override { }
    void setChapter(int, long) override { }
    void removeMark(const std::shared_ptr<epubMark>&) override { }
    void hideContentsPopover() override { }

private:
    std::shared_ptr<EMBook> m_book;
    std::shared_ptr<CommonBookCache> m_cache;
    std::shared_ptr<epubPager> m_pager;
};

// Fractional milliseconds on the steady clock, which does not jump when the system's time is set.
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    const std::string path = argc > 1 ? argv[1] : test::corpusDir() + "/epub/war-and-peace-1.epub";
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "bench_mark_rows: %s is absent\n", path.c_str());
        return 2;
    }
    test::TempDir home;
    // The home is a temporary directory and has to be set before cachesPath() is asked for: the
    // book is copied there and then opened by its file name alone.
    fnd::AppHome::setRoot(home.path());
    const std::string name = std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, fnd::AppHome::cachesPath() + "/" + name);
    std::shared_ptr<EMBook> book = EMBook::initWithFilePath(name);
    book->setTextColor({ 0, 0, 0, 1 });
    book->setBgColor({ 1, 1, 1, 1 });
    auto cache = std::make_shared<epubBookCache>(book);
    book->setBookCache(cache);
    cache->load();

    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    // The phone's portrait page.
    const gfx::Rect pageFrame(0, 0, 280, 375);
    std::shared_ptr<epubPager> pager
        = epubPager::initWithBook(book, cache->contents(), txt::Font::create("CharterC", 16), pageFrame);
    pager->setChapterWithDescription(cache->contents().front(), 0, false);
    // The notes below need the chapters' text, and layout still running in the background would
    // take time from the measured runs.
    pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(10));

    // 300 notes spread evenly over the laid-out chapters' text.
    std::vector<DIZIdaChapterRef> chapters;
    long total = 0;
    // Chapters that are null, without text or of at most 100 characters get no notes and do not
    // count towards the spacing.
    for (const DIZIdaChapterRef& chapter : pager->chapters())
        if (chapter && chapter->sourceText() && chapter->sourceText()->length() > 100) {
            chapters.push_back(chapter);
            total += chapter->sourceText()->length();
        }
    const gfx::Color colors[] = { { 0, 0.5, 0, 1 }, { 1, 0, 0, 1 }, { 1, 0.5, 0, 1 } };
    // The distance between two notes, in characters of the book's text, with the first note half a
    // step in. For 3,000,000 characters the step is 10,000 and the first note starts at 5,000.
    const long step = total / 300;
    long at = step / 2;
    int made = 0;
    for (const DIZIdaChapterRef& chapter : chapters) {
        const long length = chapter->sourceText()->length();
        while (at < length - 40 && made < 300) {
            // Each note covers 30 characters. Its number makes its text differ from the others',
            // its date is one later than the note before, and the three colours take turns.
            cache->notes()->addMark(epubLocalNote::initWithChapter(*chapter, { at, 30 }, fnd::Date { 3e8 + made },
                std::string("A note on this passage, number ") + std::to_string(made), colors[made % 3]));
            ++made;
            at += step;
        }
        // Carries the distance on into the next chapter, so the spacing does not start again at
        // each one. With a step of 10,000 and a chapter of 12,000, the note at 5,000 moves the
        // position to 15,000, which becomes 3,000 in the next chapter.
        at -= length;
    }

    Host host(book, cache, pager);
    std::vector<double> loads, scrolls;
    int rows = 0, redrawn = 0;
    uint64_t measured = 0;
    // Every run builds a new list over the same notes, so each load is the first one for its
    // table.
    for (int run = 0; run < 5; ++run) {
        auto list = EMChapterTableViewController::initWithBookController(host);
        list->view().setFrame({ 0, 20, 320, 460 });
        list->setSize(320, 460);
        driver.window().addSubview(list->viewRef());
        // Lets the new list settle in the window before the clock starts, so that building its
        // view is not counted as loading the notes.
        driver.runPending();
        ui::TableView& table = list->tableView();

        // The cell's counters are static and run on from one run to the next, so only differences
        // from these values belong to this run.
        const uint64_t layoutsBefore = EMBookmarksCell::layoutCount(), drawsBefore = EMBookmarksCell::drawCount();
        auto start = std::chrono::steady_clock::now();
        list->sourceSwitcher().setSelectedSegmentIndex(EMChapterTableViewController::NotesSegment);
        // Called directly after the segment is set, to make the list take up the new selection.
        // The turn of the loop that follows is inside the timing too, since the work it leaves
        // pending is part of the load.
        list->dataSourceChanged();
        driver.runPending();
        loads.push_back(msSince(start));
        // Taken before the scroll, so layouts made while scrolling are left out.
        measured = EMBookmarksCell::layoutCount() - layoutsBefore;

        // Row numbers that were visible at any stop; a row seen at several stops counts once. It
        // starts with the first screen, whose draws are also counted from drawsBefore.
        std::set<int> seen;
        for (const ui::IndexPath& p : table.indexPathsForVisibleRows()) seen.insert(p.row);
        start = std::chrono::steady_clock::now();
        // The last offset that still fills the table. When the content is shorter than the table
        // this is not above zero, and the scroll loop does not run.
        const double bottom = table.contentSize().height - table.bounds().height();
        for (double y = 0; y < bottom;) {
            // The cap makes the last step land exactly on the bottom, which ends the loop: for a
            // bottom of 130 the offsets are 60, 120 and 130.
            y = std::min(bottom, y + 60);
            table.setContentOffset({ 0, y });
            driver.runPending();
            for (const ui::IndexPath& p : table.indexPathsForVisibleRows()) seen.insert(p.row);
        }
        scrolls.push_back(msSince(start));
        const uint64_t draws = EMBookmarksCell::drawCount() - drawsBefore;
        rows = table.numberOfRowsInSection(0);
        // Draws beyond one for each row seen: 310 draws for 300 rows give 10. Both counts are cast
        // to int first, so that fewer draws than rows give a negative number instead of wrapping
        // round.
        redrawn = int(draws) - int(seen.size());
        std::printf("{\"run\": %d, \"rows\": %d, \"measuredLayouts\": %llu, \"loadMs\": %.1f, \"scrollMs\": %.1f, "
                    "\"rowsShown\": %zu, \"rowDraws\": %llu, \"drawnAgain\": %d}\n",
            run, rows, (unsigned long long)measured, loads.back(), scrolls.back(), seen.size(),
            (unsigned long long)draws, redrawn);
        std::fflush(stdout);
        list->view().removeFromSuperview();
    }
    // Sorted so that the middle element, index 2 of the five runs, is the median. The row and
    // redraw counts printed with it are those of the last run.
    std::sort(loads.begin(), loads.end());
    std::sort(scrolls.begin(), scrolls.end());
    std::printf("{\"notes\": %d, \"rows\": %d, \"medianLoadMs\": %.1f, \"medianScrollMs\": %.1f, \"goalLoadMs\": 150, "
                "\"drawnAgain\": %d}\n",
        made, rows, loads[loads.size() / 2], scrolls[scrolls.size() / 2], redrawn);
    // Stops the pager and waits for its loaders before the book, the cache and the home directory
    // are destroyed on return.
    pager->abort();
    pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(1));
    return 0;
}
