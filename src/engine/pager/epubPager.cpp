// The reading side of the pager: the position and its moves, neighbour pages, the background loader and its
// notifications, memory pressure and footnote texts.
#include "engine/pager/epubPager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/ScreenScale.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubFootnotesParser.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/pager/ChapterReadAhead.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/Value.h"
#include "text/AttributedString.h"
#include "text/Typesetter.h"

namespace lumentra {

bool epubPager::LoaderTracker::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [&] { return m_running == 0; });
}

void epubPager::LoaderTracker::started()
{
    std::lock_guard lock(m_mutex);
    ++m_running;
}

void epubPager::LoaderTracker::ended()
{
    std::lock_guard lock(m_mutex);
    if (--m_running == 0) m_idle.notify_all();
}

namespace {

// The characters of the chapters whose frames the loader keeps beyond those around the reader (see
// keepFramesWithinBudget): about a hundred pages; a small book keeps them all.
constexpr long kLoaderFramesBudget = 32768;

gfx::Rect scaled(gfx::Rect frame, double scale)
{
    return { frame.x() * scale, frame.y() * scale, frame.width() * scale, frame.height() * scale };
}

// Where page `page` of the chapter starts: the sizes of the pages before it, which stay known while frames are
// purged.
long startOfPage(const DIZIdaChapter& chapter, long page)
{
    long offset = 0;
    for (long k = 0; k < page && k < chapter.pagesCount(); ++k) offset += chapter.pages()[size_t(k)]->sizeInFile();
    return offset;
}

} // namespace

std::shared_ptr<epubPager> epubPager::initWithBook(
    const std::shared_ptr<EMBook>& book, ContentsList contents, txt::FontRef font, gfx::Rect frame)
{
    return std::make_shared<epubPager>(Passkey(), book, std::move(contents), std::move(font), frame);
}

epubPager::epubPager(
    Passkey, const std::shared_ptr<EMBook>& book, ContentsList contents, txt::FontRef font, gfx::Rect frame)
    : m_book(book)
    , m_contents(std::move(contents))
    , m_targetFont(std::move(font))
    , m_targetFrame(scaled(frame, screenScale()))
    , m_pageSize(m_targetFrame.size)
    , m_baseFontSize(book ? float(book->fontSize()) : 16.f)
    , m_scale(screenScale())
    , m_chapters(m_contents.size())
{
    for (size_t i = 0; i < m_contents.size(); ++i) {
        if (!m_contents[i]) continue;
        m_positionOfEntry.emplace(m_contents[i].get(), i);
        m_positionOfReadOrder.emplace(m_contents[i]->readOrder(), i);
    }
}

epubPager::~epubPager() = default;

// --- Chapters

std::optional<size_t> epubPager::positionOf(const epubContentsElement& entry) const
{
    if (auto found = m_positionOfEntry.find(&entry); found != m_positionOfEntry.end()) return found->second;
    for (size_t i = 0; i < m_contents.size(); ++i)
        if (m_contents[i] && m_contents[i]->isEqual(entry)) return i;
    return std::nullopt;
}

std::optional<size_t> epubPager::positionOfReadOrder(int readOrder) const
{
    if (auto found = m_positionOfReadOrder.find(readOrder); found != m_positionOfReadOrder.end()) return found->second;
    return std::nullopt;
}

DIZIdaChapterRef epubPager::chapterAt(size_t position) const
{
    std::lock_guard lock(m_pageReplacementLock);
    return position < m_chapters.size() ? m_chapters[position] : nullptr;
}

DIZIdaChapterRef epubPager::chapterForEntry(const epubContentsElement& entry) const
{
    std::optional<size_t> position = positionOf(entry);
    return position ? chapterAt(*position) : nullptr;
}

std::vector<DIZIdaChapterRef> epubPager::chapters() const
{
    std::lock_guard lock(m_pageReplacementLock);
    return m_chapters;
}

DIZIdaChapterRef epubPager::layOutAt(size_t position)
{
    if (position >= m_contents.size()) return nullptr;
    if (DIZIdaChapterRef chapter = chapterAt(position)) return chapter;
    return addChapterToListWithDescription(m_contents[position]);
}

void epubPager::ensureFramesLoaded(const DIZIdaChapterRef& chapter)
{
    if (chapter && !chapter->framesLoaded() && chapter->info()) addChapterToListWithDescription(chapter->info());
}

void epubPager::settleOpening()
{
    if (!m_opening.chapter) return;
    const Opening opening = m_opening;
    if (m_position.chapter == opening.chapter) {
        DIZIdaChapterRef whole = layOutAt(opening.position);
        if (!whole) return;
        ensureFramesLoaded(whole);
        // The same pages, one for one: the page and the place in it stay.
        m_position.chapter = whole;
    }
    m_replacedOpening = opening.chapter;
    m_opening = {};
    m_openingPosition.store(-1);
}

bool epubPager::isCurrentChapter(const DIZIdaChapterRef& chapter, const DIZIdaChapterRef& current) const
{
    if (chapter == current) return true;
    return chapter && current && current == m_opening.chapter && chapter->chapterNumber() == current->chapterNumber();
}

void epubPager::purgeChapter(const DIZIdaChapterRef& chapter)
{
    if (!chapter) return;
    std::lock_guard lock(m_pageReplacementLock);
    chapter->purgeFrames();
}

// --- Position and navigation. Every call holds the position's lock throughout, so that the main thread and
// the chapter-switch thread see each other's moves whole. A missing anchor met while laying a chapter out on
// the way answers StatusNoLayout and leaves the position as it was.

int epubPager::setChapterWithDescription(const EntryRef& entry, long symbolsOffset, bool forcedReload)
{
    std::lock_guard lock(m_navigationLock);
    try {
        return setChapterLocked(entry, symbolsOffset, forcedReload);
    } catch (const InvalidBookException& e) {
        fnd::logf(fnd::LogLevel::Error, "epubPager: %s", e.what());
        return StatusNoLayout;
    }
}

int epubPager::setChapterLocked(const EntryRef& entry, long symbolsOffset, bool /*forcedReload*/)
{
    if (!entry) return StatusNoLayout;
    std::optional<size_t> position = positionOf(*entry);
    if (!position) return StatusNoLayout;
    // The loader started below goes on with the shaping threads this chapter started.
    std::optional<txt::KeepShapingHelpers> keepHelpers;
    if (!loadingComplete()) keepHelpers.emplace();
    DIZIdaChapterRef chapter = chapterAt(*position);
    // A long chapter not laid out yet is shown from its opening pages; the loader lays the whole out first.
    DIZIdaChapterRef opening = chapter || loadingComplete() ? nullptr : openingPagesOfChapter(entry, symbolsOffset);
    if (opening) {
        chapter = opening;
    } else {
        chapter = layOutAt(*position);
        if (!chapter) return StatusNoLayout;
        // The page shown needs its frames, whether the chapter gave them up to the loader's budget or to a
        // memory warning: a chapter without them is laid out again, forced or not.
        ensureFramesLoaded(chapter);
    }

    const DIZIdaChapter::Pages& pages = chapter->pages();
    int page = 0;
    long before = 0;
    while (page + 1 < int(pages.size()) && symbolsOffset >= before + pages[size_t(page)]->sizeInFile()) {
        before += pages[size_t(page)]->sizeInFile();
        ++page;
    }
    const long size = pages.empty() ? 0 : pages[size_t(page)]->sizeInFile();
    m_position = { chapter, page, before, std::clamp(symbolsOffset, before, before + std::max(size - 1, 0L)) };
    // An opening left for another place is not laid out whole for it.
    if (m_opening.chapter) m_replacedOpening = m_opening.chapter;
    m_opening = opening ? Opening { opening, *position } : Opening {};
    m_openingPosition.store(opening ? long(*position) : -1);
    if (memoryWarning()) purgeUnused();
    if (!loadingComplete()) startLoader();
    return StatusDone;
}

int epubPager::nextPage()
{
    std::lock_guard lock(m_navigationLock);
    try {
        settleOpening();
        DIZIdaChapterRef chapter = m_position.chapter;
        if (!chapter) return StatusNotReady;
        if (m_position.page + 1 < chapter->pagesCount()) {
            m_position.offset += chapter->pages()[size_t(m_position.page)]->sizeInFile();
            m_position.place = m_position.offset;
            ++m_position.page;
        } else {
            DIZIdaChapterRef next = chapter->nextChapter();
            if (!next) {
                std::optional<size_t> position = positionOfReadOrder(chapter->chapterNumber());
                if (!position) return StatusEndOfBook;
                next = layOutAt(*position + 1);
                if (!next) return StatusEndOfBook;
            }
            if (memoryWarning()) purgeChapter(chapter->previousChapter());
            m_position = { next, 0, 0, 0 };
        }
        ensureFramesLoaded(m_position.chapter);
        return StatusDone;
    } catch (const InvalidBookException& e) {
        fnd::logf(fnd::LogLevel::Error, "epubPager: %s", e.what());
        return StatusNoLayout;
    }
}

int epubPager::previousPage()
{
    std::lock_guard lock(m_navigationLock);
    try {
        settleOpening();
        DIZIdaChapterRef chapter = m_position.chapter;
        if (!chapter) return StatusNotReady;
        if (m_position.page > 0) {
            --m_position.page;
            m_position.offset -= chapter->pages()[size_t(m_position.page)]->sizeInFile();
            m_position.place = m_position.offset;
        } else {
            DIZIdaChapterRef previous = chapter->previousChapter();
            if (!previous) {
                std::optional<size_t> position = positionOfReadOrder(chapter->chapterNumber());
                if (!position || *position == 0) return StatusStartOfBook;
                previous = layOutAt(*position - 1);
                if (!previous) return StatusStartOfBook;
            }
            if (memoryWarning()) purgeChapter(chapter->nextChapter());
            const int last = std::max(0, previous->pagesCount() - 1);
            const long start = startOfPage(*previous, last);
            m_position = { previous, last, start, start };
        }
        ensureFramesLoaded(m_position.chapter);
        return StatusDone;
    } catch (const InvalidBookException& e) {
        fnd::logf(fnd::LogLevel::Error, "epubPager: %s", e.what());
        return StatusNoLayout;
    }
}

int epubPager::setProgress(double fraction, bool finalize)
{
    std::lock_guard lock(m_navigationLock);
    if (!loadingComplete() || m_contents.empty()) return StatusNotReady;
    fnd::log(fnd::LogLevel::Debug, "setProgress:");
    try {
        settleOpening();
    } catch (const InvalidBookException& e) {
        fnd::logf(fnd::LogLevel::Error, "epubPager: %s", e.what());
        return StatusNoLayout;
    }
    const int total = totalPagesInBook();
    const long target = std::lround((total - 1) * std::clamp(fraction, 0.0, 1.0));
    std::vector<DIZIdaChapterRef> all = chapters();
    size_t position = 0;
    for (; position < all.size(); ++position) {
        if (position + 1 == all.size() || !all[position + 1] || all[position + 1]->pageOffset() > target) break;
    }
    const DIZIdaChapterRef& chapter = all[position];
    if (!chapter) return StatusNotReady;
    const long offset = startOfPage(*chapter, target - chapter->pageOffset());
    return setChapterWithDescription(m_contents[position], offset, finalize);
}

int epubPager::setFile(const std::string& fileName, const std::string& anchor)
{
    std::lock_guard lock(m_navigationLock);
    try {
        settleOpening();
        for (size_t i = 0; i < m_contents.size(); ++i) {
            const EntryRef& entry = m_contents[i];
            if (!entry || !entry->fileName() || fnd::lastPathComponent(*entry->fileName()) != fileName) continue;
            DIZIdaChapterRef chapter = layOutAt(i);
            if (!chapter) continue;
            auto found = chapter->anchors().find(anchor);
            if (found != chapter->anchors().end()) return setChapterLocked(entry, long(found->second), true);
        }
        return StatusNotFound;
    } catch (const InvalidBookException& e) {
        fnd::logf(fnd::LogLevel::Error, "epubPager: %s", e.what());
        return StatusNoLayout;
    }
}

int epubPager::setChapter(const DIZIdaChapterRef& chapter, int page)
{
    std::lock_guard lock(m_navigationLock);
    if (!loadingComplete() || !chapter || !chapter->info()) return StatusNotReady;
    // The page's own first character, so that the page asked for is the one shown.
    return setChapterWithDescription(chapter->info(), startOfPage(*chapter, page), true);
}

// The reads below answer from the published position: a switch laying a long chapter out holds the position's
// lock, and a reader (the main thread) sees the place it left until the switch has moved it.

void epubPager::publishPosition()
{
    std::lock_guard lock(m_publishedLock);
    m_published = m_position;
}

epubPager::Position epubPager::shownPosition() const
{
    if (m_navigationLock.isHeldByThisThread()) return m_position;
    std::lock_guard lock(m_publishedLock);
    return m_published;
}

bool epubPager::getCurrentChapterDescription(EntryRef& entry, long& symbolsOffset) const
{
    const Position shown = shownPosition();
    if (!shown.chapter) return false;
    std::optional<size_t> position = positionOfReadOrder(shown.chapter->chapterNumber());
    if (!position) return false;
    entry = m_contents[*position];
    symbolsOffset = shown.place;
    return true;
}

DIZIdaChapterRef epubPager::currentChapter() const
{
    return shownPosition().chapter;
}

DIZIdaPageRef epubPager::getCurrentPage() const
{
    const Position shown = shownPosition();
    if (!shown.chapter) return nullptr;
    return shown.chapter->getPageWithNumber(shown.page);
}

DIZIdaPageRef epubPager::getNextPage()
{
    // The opening pages reach past the page shown: the page after it comes without the whole chapter.
    if (const Position shown = shownPosition(); shown.chapter && shown.page + 1 < shown.chapter->pagesCount())
        return shown.chapter->pages()[size_t(shown.page + 1)];
    std::lock_guard lock(m_navigationLock);
    try {
        if (m_position.chapter && m_position.page + 1 < m_position.chapter->pagesCount())
            return m_position.chapter->pages()[size_t(m_position.page + 1)];
        settleOpening();
        const DIZIdaChapterRef& chapter = m_position.chapter;
        if (!chapter) return nullptr;
        if (m_position.page + 1 < chapter->pagesCount()) return chapter->pages()[size_t(m_position.page + 1)];
        DIZIdaChapterRef next = chapter->nextChapter();
        if (!next || !next->framesLoaded()) {
            std::optional<size_t> position = positionOfReadOrder(chapter->chapterNumber());
            if (!position || *position + 1 >= m_contents.size()) return nullptr;
            next = addChapterToListWithDescription(m_contents[*position + 1]);
        }
        return next && next->pagesCount() > 0 ? next->pages().front() : nullptr;
    } catch (const InvalidBookException&) {
        return nullptr;
    }
}

DIZIdaPageRef epubPager::getPreviousPage()
{
    if (const Position shown = shownPosition(); shown.chapter && shown.page > 0)
        return shown.chapter->pages()[size_t(shown.page - 1)];
    std::lock_guard lock(m_navigationLock);
    try {
        if (m_position.chapter && m_position.page > 0) return m_position.chapter->pages()[size_t(m_position.page - 1)];
        settleOpening();
        const DIZIdaChapterRef& chapter = m_position.chapter;
        if (!chapter) return nullptr;
        if (m_position.page > 0) return chapter->pages()[size_t(m_position.page - 1)];
        DIZIdaChapterRef previous = chapter->previousChapter();
        if (!previous || !previous->framesLoaded()) {
            std::optional<size_t> position = positionOfReadOrder(chapter->chapterNumber());
            if (!position || *position == 0) return nullptr;
            previous = addChapterToListWithDescription(m_contents[*position - 1]);
        }
        return previous && previous->pagesCount() > 0 ? previous->pages().back() : nullptr;
    } catch (const InvalidBookException&) {
        return nullptr;
    }
}

DIZIdaPageRef epubPager::getNextNextPage()
{
    std::lock_guard lock(m_navigationLock);
    if (nextPage() != StatusDone) return nullptr;
    DIZIdaPageRef page = getNextPage();
    previousPage();
    return page;
}

DIZIdaPageRef epubPager::getPreviousPreviousPage()
{
    std::lock_guard lock(m_navigationLock);
    if (previousPage() != StatusDone) return nullptr;
    DIZIdaPageRef page = getPreviousPage();
    nextPage();
    return page;
}

int epubPager::totalPagesInBook() const
{
    return loadingComplete() ? m_totalPagesInBook.load() : 0;
}

int epubPager::currentPageInBook() const
{
    if (!loadingComplete()) return 0;
    const Position shown = shownPosition();
    if (!shown.chapter) return 0;
    return shown.chapter->pageOffset() + shown.page + 1;
}

// --- Loading and memory

void epubPager::startLoader()
{
    if (aborted()) return;
    {
        std::lock_guard lock(m_loaderLock);
        if (m_backgroundLoadingActive) return;
    }
    // The thread keeps the pager alive until it is done; the tracker lets an owner that let go wait for it.
    std::shared_ptr<epubPager> self = shared_from_this();
    std::shared_ptr<LoaderTracker> tracker = m_loaderTracker;
    tracker->started();
    try {
        // One set of shaping threads serves every chapter; they end before the loader counts as ended.
        auto keepHelpers = std::make_shared<txt::KeepShapingHelpers>();
        fnd::Thread::detachNewThread("pager loader", [self, tracker, keepHelpers](std::stop_token stop) mutable {
            {
                const std::stop_callback abortOnStop(stop, [pager = self.get()] { pager->abort(); });
                self->loadAllChaptersOnBackground();
            }
            self.reset();
            keepHelpers.reset();
            tracker->ended();
        });
    } catch (...) {
        tracker->ended();
        throw;
    }
}

void epubPager::loadAllChaptersOnBackground()
{
    {
        std::lock_guard lock(m_loaderLock);
        if (m_backgroundLoadingActive || loadingComplete() || aborted()) return;
        m_backgroundLoadingActive = true;
    }
    // The next chapter's file is parsed while this one is laid out; the reader ends with the loader.
    const std::shared_ptr<ChapterReadAhead> reader = ChapterReadAhead::createWhereItHelps(
        [size = m_pageSize, fontSize = m_baseFontSize](const std::string& path) -> std::shared_ptr<epubXMLParser> {
            return epubXMLParser::create(path, size, fontSize, ChapterStyling::shared());
        });
    struct ReaderInUse {
        epubPager& pager;
        ReaderInUse(epubPager& pager, std::shared_ptr<ChapterReadAhead> reader)
            : pager(pager)
        {
            std::lock_guard lock(pager.m_readAheadLock);
            pager.m_readAhead = std::move(reader);
        }
        ~ReaderInUse()
        {
            std::lock_guard lock(pager.m_readAheadLock);
            pager.m_readAhead.reset();
        }
    } readerInUse(*this, reader);
    try {
        float lastPosted = -1;
        long framesBudget = kLoaderFramesBudget;
        for (size_t i = 0; i < m_contents.size() && !aborted(); ++i) {
            // The chapter the reader sees the opening pages of comes first.
            if (const long opening = m_openingPosition.load(); opening >= 0 && !chapterAt(size_t(opening)))
                addChapterToListWithDescription(m_contents[size_t(opening)]);
            if (chapterAt(i)) continue;
            if (reader) readAheadAfter(*reader, i);
            // A chapter that keepFramesWithinBudget will purge right after gives its frames up while it is laid
            // out: a large one would otherwise hold every line of its pages at once.
            const EntryRef& entry = m_contents[i];
            DIZIdaChapterRef chapter = addChapterToListWithDescription(entry,
                [&](long characters) { return memoryWarning() || characters <= framesBudget || isNearReader(*entry); });
            float progress = 0;
            {
                std::lock_guard lock(m_pageReplacementLock);
                progress = float(m_chaptersFiled) / float(m_contents.size());
                m_percentsLoadingComplete.store(progress);
            }
            if (aborted()) break;
            if (memoryWarning() && chapter) {
                // The live position: a switch under way may be moving onto this very chapter.
                DIZIdaChapterRef current;
                {
                    std::lock_guard navigation(m_navigationLock);
                    current = m_position.chapter;
                }
                if (chapter != current && (!current || chapter != current->nextChapter())) purgeChapter(chapter);
            } else if (chapter) {
                keepFramesWithinBudget(chapter, framesBudget);
            }
            const fnd::Value info
                = fnd::Value::dictionary({ { PagerNotification::ProgressKey, fnd::Value::real(progress) } });
            post(PagerNotification::Loading, this, &info);
            lastPosted = progress;
        }
        if (!aborted()) {
            // Entries laid out ahead by the reader were skipped above; the progress still ends at 1.
            if (lastPosted < 1) {
                m_percentsLoadingComplete.store(1);
                const fnd::Value info
                    = fnd::Value::dictionary({ { PagerNotification::ProgressKey, fnd::Value::real(1.0) } });
                post(PagerNotification::Loading, this, &info);
            }
            numberPages();
            {
                // Numbers are shown from now on: the reader sees the whole chapter, numbered, not its opening.
                std::lock_guard navigation(m_navigationLock);
                settleOpening();
            }
            m_loadingComplete.store(true);
            purgeCachedXmlParsers();
            post(PagerNotification::Loaded, this);
        }
    } catch (const std::exception& e) {
        fnd::logf(fnd::LogLevel::Error, "epubPager: loading stopped: %s", e.what());
        noteCriticalError(e.what());
        abortWithCriticalError(this);
    } catch (...) {
        // Nothing may leave the thread: the process would end.
        noteCriticalError("loading stopped on an unknown failure");
        abortWithCriticalError(this);
    }
    std::lock_guard lock(m_loaderLock);
    m_backgroundLoadingActive = false;
}

// Frames are most of what a laid-out chapter holds (every glyph of its lines). The loader keeps those of the
// chapters it lays out until they hold the budget's characters; a chapter past it, away from the reader, gives
// its frames up and keeps its text and page sizes, and is laid out again, the same, when the reader comes to it.
void epubPager::keepFramesWithinBudget(const DIZIdaChapterRef& chapter, long& budget)
{
    const DIZIdaChapter::TextRef text = chapter->sourceText();
    const long characters = text ? text->length() : 0;
    if (characters <= budget) {
        budget -= characters;
        return;
    }
    budget = 0; // the chapters after this one keep none either
    // The position cannot move onto the chapter between the test and the purge.
    std::lock_guard navigation(m_navigationLock);
    const DIZIdaChapterRef& current = m_position.chapter;
    if (isCurrentChapter(chapter, current)
        || (current && (chapter == current->nextChapter() || chapter == current->previousChapter())))
        return;
    std::lock_guard lock(m_pageReplacementLock);
    chapter->purgeFramesKeepingText();
}

bool epubPager::isNearReader(const epubContentsElement& entry) const
{
    std::lock_guard navigation(m_navigationLock);
    const DIZIdaChapterRef& current = m_position.chapter;
    return current && std::abs(entry.readOrder() - current->chapterNumber()) <= 1;
}

void epubPager::numberPages()
{
    std::lock_guard lock(m_pageReplacementLock);
    int total = 0;
    for (const DIZIdaChapterRef& chapter : m_chapters) {
        // Every entry has a chapter here (layout gives at least an error chapter); one without counts none.
        if (!chapter) continue;
        chapter->setPageOffset(total);
        total += chapter->pagesCount();
    }
    m_totalPagesInBook.store(total);
}

void epubPager::abort()
{
    m_aborted.store(true);
    std::lock_guard lock(m_fileLoadLock);
    m_fileLoaded.notify_all();
}

// Posted without any lock of the pager held: an observer may call back in, or wait for a thread that does.
bool epubPager::post(const char* name, const void* object, const fnd::Value* userInfo)
{
    if (aborted()) return false;
    fnd::NotificationCenter::defaultCenter().post(name, object, userInfo ? *userInfo : fnd::Value());
    return true;
}

void epubPager::abortWithCriticalError(const void* object)
{
    if (m_aborted.exchange(true)) return;
    {
        std::lock_guard lock(m_fileLoadLock);
        m_fileLoaded.notify_all();
    }
    auto postError
        = [object] { fnd::NotificationCenter::defaultCenter().post(PagerNotification::CriticalError, object); };
    // Met while a navigation call holds the position (laying a chapter out for it): an observer that asks for
    // the position from another thread must not find it held.
    if (m_navigationLock.isHeldByThisThread())
        m_navigationLock.postWhenUnlocked(std::move(postError));
    else
        postError();
}

void epubPager::NavigationLock::lock()
{
    m_mutex.lock();
    if (m_depth++ == 0) m_owner.store(std::this_thread::get_id());
}

void epubPager::NavigationLock::unlock()
{
    std::vector<std::function<void()>> deferred;
    if (--m_depth == 0) {
        m_publish();
        m_owner.store(std::thread::id());
        deferred.swap(m_deferred);
    }
    m_mutex.unlock();
    for (const std::function<void()>& post : deferred) post();
}

bool epubPager::NavigationLock::isHeldByThisThread() const
{
    return m_owner.load() == std::this_thread::get_id();
}

void epubPager::NavigationLock::postWhenUnlocked(std::function<void()> post)
{
    m_deferred.push_back(std::move(post));
}

void epubPager::noteCriticalError(const std::string& reason)
{
    std::lock_guard lock(m_criticalErrorLock);
    if (m_criticalError.empty()) m_criticalError = reason;
}

std::string epubPager::criticalError() const
{
    std::lock_guard lock(m_criticalErrorLock);
    return m_criticalError;
}

void epubPager::purgeUnused()
{
    std::lock_guard navigation(m_navigationLock);
    const DIZIdaChapterRef current = m_position.chapter;
    const DIZIdaChapterRef next = current ? current->nextChapter() : nullptr;
    std::lock_guard lock(m_pageReplacementLock);
    for (const DIZIdaChapterRef& chapter : m_chapters) {
        if (!chapter || isCurrentChapter(chapter, current) || chapter == next) continue;
        if (chapter->purgable() && chapter->framesLoaded()) chapter->purgeFrames();
    }
}

void epubPager::purgeCachedXmlParsers()
{
    std::lock_guard lock(m_fileLoadLock);
    for (auto it = m_xmlParsers.begin(); it != m_xmlParsers.end();) {
        if (it->second.parser)
            it = m_xmlParsers.erase(it);
        else
            ++it;
    }
}

void epubPager::loadChapterIntoMemory(const DIZIdaChapterRef& chapter)
{
    if (!chapter) return;
    chapter->setPurgable(false);
    try {
        ensureFramesLoaded(chapter);
    } catch (const InvalidBookException&) {
        // The chapter was laid out once already; its anchors cannot go missing since.
    }
}

void epubPager::releaseChapterFromMemory(const DIZIdaChapterRef& chapter)
{
    if (!chapter) return;
    chapter->setPurgable(true);
    purgeUnused();
}

std::shared_ptr<EMBook> epubPager::book() const
{
    std::lock_guard lock(m_bookLock);
    return m_book.lock();
}

void epubPager::setBook(const std::shared_ptr<EMBook>& book)
{
    std::lock_guard lock(m_bookLock);
    m_book = book;
}

// --- Footnotes

std::optional<std::u16string> epubPager::textForFootmark(const std::string& link, const epubContentsElement& entry)
{
    const std::vector<std::string> parts = fnd::split(link, "#");
    if (parts.size() != 2 || !entry.fileName()) return std::nullopt;
    std::shared_ptr<EMBook> book = this->book();
    if (!book) return std::nullopt;
    const std::string path = fnd::standardizePath(
        fnd::appendingPathComponent(fnd::deletingLastPathComponent(*entry.fileName()), parts[0]));
    // A link of the book must not reach files outside it.
    if (!fnd::isPathInside(path, book->bookFolder())) return std::nullopt;

    std::lock_guard lock(m_footnotesLock);
    auto file = m_footnotes.find(path);
    if (file == m_footnotes.end()) {
        std::unique_ptr<epubFootnotesParser> parser = epubFootnotesParser::create(path);
        file = m_footnotes.emplace(path, parser ? parser->footnotes() : std::map<std::string, std::u16string> {}).first;
    }
    auto note = file->second.find(parts[1]);
    if (note == file->second.end()) return std::nullopt;
    const std::u16string& text = note->second;
    if (fnd::hasPrefix(text, u"[") && fnd::hasSuffix(text, u"]")) return std::nullopt;
    return text;
}

} // namespace lumentra
