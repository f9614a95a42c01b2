// The reading screen's in-book search: the runs on threads of their own, the list of hits they fill, the move
// to a chosen hit, and the search screen (a popover on a tablet, a modal screen on a phone).
#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "reader/screen/EMBookViewController.h"
#include "reader/search/BookSearch.h"
#include "reader/search/SearchSession.h"
#include "reader/search/epubSearchController.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/core/Device.h"
#include "ui/controllers/NavigationController.h"
#include "ui/presentation/PopoverController.h"

namespace lumentra {

namespace {

constexpr double kSearchWidth = 480;
constexpr double kSearchListHeight = 480;

gfx::Color colorOf(const fnd::ColorComponents& c)
{
    return { c.red, c.green, c.blue, c.alpha };
}

// One run: waits for the shown pager to be laid out, then scans. Ends early, with nothing, when the screen
// closes, the pager fails, a newer search begins or the program stops.
std::optional<SearchResultList> runSearch(SearchSession& session, std::stop_token stop, uint64_t generation,
    const std::u16string& string, const std::shared_ptr<epubContentsElement>& entry, size_t offset, int limit,
    double baseFontSize)
{
    // This blocks the calling thread until the pager is ready, which is why startSearch runs it on
    // a thread of its own.
    const std::shared_ptr<epubPager> pager = session.waitForLoadedPager(stop, generation);
    if (!pager) return std::nullopt;
    return BookSearch::search(*pager, string, entry, offset, limit, baseFontSize,
        [&] { return stop.stop_requested() || session.closed() || session.generation() != generation; });
}

} // namespace

void EMBookViewController::makeSearchController()
{
    // The controller gets only a weak reference to its host. The screen owns the controller, and a
    // strong one would keep both alive.
    m_searchController = std::make_shared<epubSearchController>(std::weak_ptr<SearchHost>(self()));
    m_searchController->setSize({ kSearchWidth, 0 });
}

gfx::Color EMBookViewController::searchBackgroundColor() const
{
    return colorOf(m_currentBook->bgColor());
}

gfx::Color EMBookViewController::searchTextColor() const
{
    return colorOf(m_currentBook->textColor());
}

void EMBookViewController::newSearch()
{
    if (m_bookView) m_bookView->setSearchResult(nullptr);
    // A fresh list is made instead of clearing the old one, so a holder of the earlier list does
    // not see it change.
    m_lastSearchResults = std::make_shared<SearchResultList>();
    // The new generation tells runs still scanning to stop, and makes searchCompleted drop
    // whatever they deliver.
    m_searchSession->beginGeneration();
    // The flag has to be cleared here, because a continuation left behind is turned away in
    // searchCompleted before it could clear it.
    m_continuationRunning = false;
}

void EMBookViewController::searchString(const std::u16string& string)
{
    // The run joins the present generation and its hits are appended, so newSearch must come first
    // if hits of an earlier string are not to stay in the list.
    startSearch(string, m_contents.empty() ? nullptr : m_contents.front(), 0, BookSearch::kFirstRunLimit, false);
}

bool EMBookViewController::searchStringFromSymbol(
    const std::u16string& string, size_t offset, const std::shared_ptr<epubContentsElement>& entry)
{
    // One continuation runs at a time. A second request is refused with false, since two runs from
    // the same offset would add the same hits twice.
    if (m_continuationRunning) return false;
    m_continuationRunning = true;
    startSearch(string, entry, offset, BookSearch::kContinuationLimit, true);
    return true;
}

void EMBookViewController::startSearch(const std::u16string& string, std::shared_ptr<epubContentsElement> entry,
    size_t offset, int limit, bool continuation)
{
    std::shared_ptr<SearchSession> session = m_searchSession;
    // Generation and font size are read here, before the thread starts. A newer search begun
    // before the thread gets going is therefore still noticed, and the thread need not touch the
    // book. A font size below 1 counts as 16.
    const uint64_t generation = session->generation();
    const double baseFontSize = m_currentBook->fontSize() < 1 ? 16 : m_currentBook->fontSize();
    std::weak_ptr<EMBookViewController> weak = weakSelf();
    // Counted from now until the thread lets go of its work.
    auto running = std::make_shared<SearchSession::RunningSearch>(session);
    try {
        fnd::Thread::detachNewThread("book-search",
            [session, running, weak, generation, string, entry = std::move(entry), offset, limit, continuation,
                baseFontSize](std::stop_token stop) {
                std::optional<SearchResultList> results
                    = runSearch(*session, stop, generation, string, entry, offset, limit, baseFontSize);
                // The hits travel back through the main run loop, and the weak reference is locked
                // only there. A screen that has gone by then gets nothing, and its list is changed
                // on the main thread.
                fnd::RunLoop::main().perform([weak, results = std::move(results), generation, continuation] {
                    if (auto alive = weak.lock()) alive->searchCompleted(results, generation, continuation);
                });
            });
    } catch (const std::system_error& e) {
        fnd::logf(fnd::LogLevel::Error, "search: no thread: %s", e.what());
        // No completion will come from a thread that never started. Without this line every later
        // continuation would be refused until the next newSearch.
        if (continuation) m_continuationRunning = false;
    }
}

std::optional<SearchResultList> EMBookViewController::searchStringWithOptions(
    const std::u16string& string, unsigned, const std::shared_ptr<epubContentsElement>& entry, size_t offset, int limit)
{
    // Waiting on the main thread would freeze the screen, so there a pager not yet laid out gives
    // nullopt at once. Other threads wait in runSearch.
    if (fnd::RunLoop::isMainThread()) {
        const std::shared_ptr<epubPager>& shown = pager();
        if (!shown || !shown->loadingComplete()) return std::nullopt;
    }
    const double baseFontSize = m_currentBook->fontSize() < 1 ? 16 : m_currentBook->fontSize();
    // An empty stop token never asks to stop, so this run ends early only when the session closes,
    // the generation changes or the pager fails.
    return runSearch(*m_searchSession, {}, m_searchSession->generation(), string, entry, offset, limit, baseFontSize);
}

void EMBookViewController::searchCompleted(const SearchResultList* results)
{
    // Results handed in from outside count as belonging to the present generation, so the check
    // for late hits lets them pass.
    searchCompleted(
        results ? std::optional<SearchResultList>(*results) : std::nullopt, m_searchSession->generation(), false);
}

void EMBookViewController::searchCompleted(
    const std::optional<SearchResultList>& results, uint64_t generation, bool continuation)
{
    // Late hits of a search the reader has left behind go nowhere.
    if (generation != m_searchSession->generation()) return;
    // This comes after the generation check on purpose: a late run must not clear the flag of a
    // continuation that belongs to the newer search.
    if (continuation) m_continuationRunning = false;
    // Each run adds to the same list. A first run of 101 hits followed by a continuation of 100
    // leaves 201. A run that ended with nullopt adds none, yet the controller is still told.
    if (results) m_lastSearchResults->insert(m_lastSearchResults->end(), results->begin(), results->end());
    if (!m_searchController) return;
    // With no hits the list takes a height of 0, and with one or more it takes 480. An open
    // popover is resized to match.
    m_searchController->setSize({ kSearchWidth, m_lastSearchResults->empty() ? 0 : kSearchListHeight });
    if (m_searchPopover) m_searchPopover->setPopoverContentSize(m_searchController->size());
    m_searchController->setSearchResults(m_lastSearchResults);
}

void EMBookViewController::dropSearchResults()
{
    newSearch();
    if (m_searchController) m_searchController->setSearchResults(nullptr);
}

void EMBookViewController::switchTo(const epubSearchResultRef& result)
{
    if (!result || !result->chapterDescription()) return;
    // The hit's location within its chapter serves as the symbol offset of the switch. A result
    // that names no chapter was turned away above.
    setChapter(result->chapterDescription()->readOrder(), result->rangeInChapter().location);
    if (m_bookView) m_bookView->setSearchResult(result);
}

void EMBookViewController::searchButtonTapped(EMEAGLButton&, const gfx::Rect& rect)
{
    // A modal screen still showing is closed without animation, so that it is gone before the
    // search screen is presented.
    if (modalViewController()) dismissModalViewControllerAnimated(false);
    if (!m_searchController) makeSearchController();
    // With the popover already open, a further tap on the button changes nothing.
    if (m_searchPopover) return;
    // The screen moves from the navigation controller of its last showing to a new one.
    if (ui::NavigationController* old = m_searchController->navigationController()) old->setViewControllers({});
    auto navigation = std::make_shared<ui::NavigationController>(m_searchController);
    m_searchController->setTitle(fnd::localizedString("STRING_SEARCH"));
    if (!ui::Device::currentDevice().isPad()) {
        presentModalViewController(navigation, true);
        return;
    }
    m_searchPopover = ui::PopoverController::initWithContentViewController(navigation);
    m_searchPopover->setDelegate(self());
    m_searchPopover->setPopoverContentSize(m_searchController->size());
    m_searchPopover->presentPopoverFromRect(rect, view(), ui::PopoverArrowDirectionAny, true);
}

void EMBookViewController::hideSearchPopover()
{
    if (m_searchPopover) {
        // The member is emptied before the dismissal, so a delegate call made during it finds no
        // popover and cannot dismiss it a second time.
        std::shared_ptr<ui::PopoverController> popover = std::move(m_searchPopover);
        m_searchPopover.reset();
        popover->dismissPopoverAnimated(true);
        return;
    }
    const std::shared_ptr<ui::ViewController> modal = modalViewController();
    auto* navigation = dynamic_cast<ui::NavigationController*>(modal.get());
    // The modal screen is closed only if the search controller is on top of its navigation. Any
    // other modal screen stays, and with none at all both casts give null.
    if (navigation && dynamic_cast<epubSearchController*>(navigation->topViewController()))
        dismissModalViewControllerAnimated(true);
}

} // namespace lumentra
