/*
 * Opens books, makes pagers over them and turns their background loading into something a test can
 * wait for. A book gets a loaded cache, makePager notes each pager with its loader tracker, and
 * paginate starts the loader and waits through a PagerRecorder. The recorder's callbacks and waits
 * share one mutex and condition variable. Finish or TearDown then aborts the pager and waits for
 * the tracker, which outlives it.
 */
#include "PagerTestSupport.h"

#include <filesystem>

#include "engine/settings/SettingsManager.h"
#include "foundation/AppHome.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"
#include "text/Font.h"

namespace lumentra::test {

PagerRecorder::PagerRecorder()
{
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    for (const char* name :
        { PagerNotification::Loading, PagerNotification::Loaded, PagerNotification::CriticalError }) {
        m_observers.emplace_back(center, center.addObserver(name, [this](const fnd::Notification& n) {
            // Progress stays -1 when the notification carries none, so it can be told from a real
            // progress of 0.
            PagerEvent event { n.name, -1, n.object };
            if (const fnd::Value* progress = n.userInfo.find(PagerNotification::ProgressKey))
                event.progress = progress->asDouble();
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            m_changed.notify_all();
        }));
    }
}

PagerRecorder::~PagerRecorder()
{
    // The callbacks reach the mutex, the events and the condition variable through `this`, so they
    // are unregistered while those members still exist.
    m_observers.clear();
}

std::vector<PagerEvent> PagerRecorder::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool PagerRecorder::waitForEnd(std::chrono::seconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate looks through all recorded events, so an end that came before the wait began
    // counts at once.
    return m_changed.wait_for(lock, timeout, [&] {
        for (const PagerEvent& e : m_events)
            if (e.name != PagerNotification::Loading) return true;
        return false;
    });
}

bool PagerRecorder::waitForEvents(size_t count, std::chrono::seconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
}

void PagerTest::SetUp()
{
    EpubTest::SetUp();
    // The profile and settings are shared by the whole process and can change the layout, so each
    // test starts from the same values.
    fnd::setDeviceProfile(fnd::DeviceProfile());
    SettingsManager::manager().setFontSize(16);
    SettingsManager::manager().setHyphenationIsEnabled(true);
}

void PagerTest::TearDown()
{
    // The strong reference from lock lasts only for the if statement and is dropped before the
    // wait. For a pager already released, the tracker alone is waited for.
    for (auto& [weak, tracker] : m_pagers) {
        if (epubPagerRef pager = weak.lock()) pager->abort();
        EXPECT_TRUE(tracker->waitUntilIdle(std::chrono::seconds(600)));
    }
    m_pagers.clear();
}

OpenedBook PagerTest::openBook(const std::string& path)
{
    const std::string name = fnd::lastPathComponent(path);
    std::error_code ec;
    std::filesystem::copy_file(path, caches() + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << path;
    OpenedBook opened;
    opened.book = EMBook::initWithFilePath(name);
    opened.cache = std::make_shared<epubBookCache>(opened.book);
    // The cache is loaded before the book gets it, so a pager made from this result starts with
    // the saved contents and marks.
    opened.cache->load();
    opened.book->setBookCache(opened.cache);
    return opened;
}

OpenedBook PagerTest::openFiles(const std::string& name, const BookFiles& files)
{
    OpenedBook opened;
    opened.book = bookFrom(name, files);
    opened.cache = std::make_shared<epubBookCache>(opened.book);
    opened.cache->load();
    opened.book->setBookCache(opened.cache);
    return opened;
}

epubPagerRef PagerTest::makePager(const OpenedBook& book, double width, double height, bool doublePage)
{
    SettingsManager& settings = SettingsManager::manager();
    // The font is built from the settings as they are now, so a test wanting another size must set
    // it before this call.
    epubPagerRef pager = epubPager::initWithBook(book.book, book.cache->contents(),
        txt::Font::create(settings.fontName(), settings.fontSize()), { 0, 0, width, height });
    pager->setDoublePageMode(doublePage);
    m_pagers.emplace_back(pager, pager->loaderTracker());
    return pager;
}

bool PagerTest::paginate(const epubPagerRef& pager)
{
    // Made before the loader starts, so that even a very quick end is recorded.
    PagerRecorder recorder;
    if (pager->setChapterWithDescription(pager->contents().front(), 0, false) != epubPager::StatusDone) return false;
    if (!recorder.waitForEnd()) return false;
    // A critical error also ends the wait above, so loadingComplete decides between success and
    // failure. The end notification alone does not show that the loader has gone idle.
    return pager->loaderTracker()->waitUntilIdle(std::chrono::seconds(60)) && pager->loadingComplete();
}

void PagerTest::finish(epubPagerRef& pager)
{
    if (!pager) return;
    // Taken first because the pager may no longer exist when the wait begins. The caller's own
    // pointer is cleared by the reset, but other copies would keep the pager alive.
    std::shared_ptr<epubPager::LoaderTracker> tracker = pager->loaderTracker();
    pager->abort();
    pager.reset();
    EXPECT_TRUE(tracker->waitUntilIdle(std::chrono::seconds(600)));
}

long charactersBefore(const DIZIdaChapter& chapter, int page)
{
    // Page sizes of 900, 850 and 700 give 0 for page 0 and 1750 for page 2. A page equal to the
    // page count gives the length of the whole chapter; anything higher would read past the list.
    long before = 0;
    for (int k = 0; k < page; ++k) before += chapter.pages()[size_t(k)]->sizeInFile();
    return before;
}

} // namespace lumentra::test
