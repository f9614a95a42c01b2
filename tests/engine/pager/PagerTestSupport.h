#pragma once
// Shared by the pager tests: books opened as the shelves open them, pagers made as the reading screen makes
// them, and a recorder of the pager's notifications with bounded waits.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/epub/EpubTestSupport.h"
#include "engine/epub/epubBookCache.h"
#include "engine/pager/epubPager.h"
#include "foundation/NotificationCenter.h"

namespace lumentra::test {

struct OpenedBook {
    std::shared_ptr<EMBook> book;
    std::shared_ptr<epubBookCache> cache;
    ~OpenedBook()
    {
        if (book) book->setBookCache(nullptr);
    }
};

// One notification as the recorder saw it.
struct PagerEvent {
    std::string name;
    double progress = -1;
    const void* object = nullptr;
};

// Records "parserLoading", "parserLoaded" and "pagerCriticalError" from the moment it is made.
class PagerRecorder {
public:
    PagerRecorder();
    ~PagerRecorder();
    std::vector<PagerEvent> events() const;
    // Waits (bounded) for "parserLoaded" or "pagerCriticalError"; true when one came.
    bool waitForEnd(std::chrono::seconds timeout = std::chrono::seconds(600));
    // Waits (bounded) for at least `count` events.
    bool waitForEvents(size_t count, std::chrono::seconds timeout = std::chrono::seconds(600));

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PagerEvent> m_events;
    std::vector<fnd::ScopedObserver> m_observers;
};

class PagerTest : public EpubTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the book file into the caches folder and opens it; empty on failure (with a test failure).
    OpenedBook openBook(const std::string& path);
    OpenedBook openFiles(const std::string& name, const BookFiles& files);
    // A pager over the whole book for a text area of width × height points; released with the test, after
    // its loader ended.
    epubPagerRef makePager(const OpenedBook& book, double width = 280, double height = 395, bool doublePage = false);
    // Starts at the first entry and waits for the loader's end; false when it did not finish.
    bool paginate(const epubPagerRef& pager);
    // Aborts the pager, lets it go and waits for its loader to end.
    void finish(epubPagerRef& pager);

    // Every pager made, to stop at the end of the test without keeping it alive.
    std::vector<std::pair<std::weak_ptr<epubPager>, std::shared_ptr<epubPager::LoaderTracker>>> m_pagers;
};

// The characters before page `page` of the chapter.
long charactersBefore(const DIZIdaChapter& chapter, int page);

} // namespace lumentra::test
