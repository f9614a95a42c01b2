// The reading screen's chapter switches and its counted busy overlay.
#include <tuple>
#include <utility>

#include "engine/book/EMBook.h"
#include "engine/pager/epubPager.h"
#include "foundation/RunLoop.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/controls/ActivityIndicatorView.h"

namespace lumentra {

void EMBookViewController::setChapterToDefault()
{
    // The place is read from the book, so whoever wants to return to the reader's position must
    // have saved it there first.
    startSwitch({ m_currentBook->chapterNumber(), m_currentBook->symbolOffset(), std::nullopt, std::nullopt });
}

void EMBookViewController::setChapter(int chapter)
{
    startSwitch({ chapter, 0, std::nullopt, std::nullopt });
}

void EMBookViewController::setChapter(int chapter, long symbolOffset)
{
    startSwitch({ chapter, symbolOffset, std::nullopt, std::nullopt });
}

void EMBookViewController::setChapterWithFilename(const std::string& filename, const std::optional<std::string>& anchor)
{
    // The zeros only fill the fields, as the file name and anchor say where to go. The chapter
    // reached is known when the result arrives.
    startSwitch({ 0, 0, filename, anchor });
}

void EMBookViewController::startSwitch(ChapterSwitchRequest request)
{
    // The pager is the one shown when the switch is asked for; a later rotation or font change does not
    // redirect it.
    std::shared_ptr<epubPager> target = pager();
    if (!target || m_closed) return;
    // Each switch started takes one overlay request and one count, and completeChapterSwitch gives
    // both back. A return placed between these steps would leave rotation blocked or the overlay
    // up.
    m_setChapterActive.store(true);
    requestOverlayView();
    ++m_switchesOutstanding;
    m_chapter = request.chapterNum;
    std::weak_ptr<EMBookViewController> screen = weakSelf();
    std::shared_ptr<EMBook> book = m_currentBook;
    m_switchWorker->enqueue(
        std::move(target), m_contents, std::move(request), [screen, book](const ChapterSwitchResult& result) {
            fnd::RunLoop::main().perform([screen, book, result] {
                // The book is held by the closure itself, so the fallback to the start of a
                // chapter is recorded even if the screen has gone by then.
                if (result.fellBack) {
                    book->setSymbolOffset(0);
                    book->setChapterNumber(result.chapter);
                }
                if (auto alive = screen.lock()) alive->completeChapterSwitch(result);
            });
        });
}

void EMBookViewController::completeChapterSwitch(const ChapterSwitchResult& result)
{
    // The exchange empties the member, so a remembered way back is used for one completion and
    // cannot be restored again by a later one.
    const std::optional<std::pair<int, long>> backBeforeLink = std::exchange(m_backBeforeLink, std::nullopt);
    if (result.linkTargetMissing) {
        // A link to a place the book lacks: the page, its footer and the way back stay as they were.
        if (backBeforeLink) std::tie(m_backChapter, m_backChapterOffset) = *backBeforeLink;
        m_shouldShowBackButton = false;
    } else {
        m_chapter = result.chapter;
    }
    if (m_bookView) {
        m_bookView->repaint();
        m_bookView->correctSlider();
    }
    releaseOverlayView();
    // Switches may overlap. With two outstanding, the first completion leaves the count at 1 and
    // rotation stays blocked until the second.
    if (--m_switchesOutstanding == 0) m_setChapterActive.store(false);
    if (m_shouldShowBackButton) {
        m_shouldShowBackButton = false;
        showBackButton();
    }
}

void EMBookViewController::requestOverlayView()
{
    // Only the first request shows the overlay, and it is brought to the front because a rebuilt
    // book view may lie above it. Later requests just raise the count.
    if (m_overlayViewRequestCount == 0 && m_overlayingView) {
        m_overlayingView->setHidden(false);
        if (m_overlayingView->superview()) m_overlayingView->superview()->bringSubviewToFront(m_overlayingView.get());
        if (m_activityIndicator) m_activityIndicator->startAnimating();
    }
    ++m_overlayViewRequestCount;
}

void EMBookViewController::releaseOverlayView()
{
    // A release without a request is ignored, so the count cannot fall below zero.
    if (m_overlayViewRequestCount == 0) return;
    if (--m_overlayViewRequestCount > 0) return;
    // The last release asks the surface to draw again as it is uncovered.
    if (m_bookView) m_bookView->setNeedsDisplay();
    if (m_overlayingView) m_overlayingView->setHidden(true);
    if (m_activityIndicator) m_activityIndicator->stopAnimating();
}

} // namespace lumentra
