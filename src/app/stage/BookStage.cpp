/*
 * Sets up an open book in a window and takes it down again. Setting up follows what each step
 * needs: page geometry, a pager built on it, the layout of the saved chapter, then the drawing
 * surface over that pager. A failed step returns null, and the destructor clears up whatever was
 * made by then. The loader's result arrives as a notification, is handed to the main run loop and
 * ends as one of two flags. Tearing down silences those callbacks before it releases the surface
 * and the pager.
 */
#include "app/stage/BookStage.h"

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/epub/CommonBookCache.h"
#include "engine/pager/epubPager.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/RunLoop.h"
#include "gl/Context.h"
#include "text/Font.h"

namespace lumentra::app {

namespace {

constexpr auto kLoaderWait = std::chrono::minutes(2);

// The reading font: the book's, or "CharterC"; at the book's size, or 16 below 1 point.
txt::FontRef readingFont(const EMBook& book)
{
    const std::string name = book.fontName().empty() ? "CharterC" : book.fontName();
    const double size = book.fontSize() < 1 ? 16 : book.fontSize();
    return txt::Font::create(name, size);
}

} // namespace

std::unique_ptr<BookStage> BookStage::create(ui::Window& window, const std::shared_ptr<EMBook>& book,
    const CommonBookCache& cache, EMBookViewDelegate* delegate, Failure& failure)
{
    std::unique_ptr<BookStage> stage(new BookStage);
    const ui::Device& device = ui::Device::currentDevice();
    stage->m_geometry = pageGeometry(
        device.userInterfaceIdiom(), device.orientation(), SettingsManager::manager().singlePageLandscape());

    stage->m_pager = epubPager::initWithBook(book, cache.contents(), readingFont(*book), stage->m_geometry.pagerFrame);
    epubPager& pager = *stage->m_pager;
    pager.setDoublePageMode(stage->m_geometry.doublePages);

    // The loader's end reaches the stage on the main thread, after the surface (observing first) handled it.
    stage->m_self = std::make_shared<BookStage*>(stage.get());
    // The queued blocks hold only this weak handle, because one may run after the stage is gone;
    // lock() then gives null and the block does nothing.
    std::weak_ptr<BookStage*> self = stage->m_self;
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    auto onMain = [self](bool failed) {
        fnd::RunLoop::main().perform([self, failed] {
            auto stage = self.lock();
            if (!stage) return;
            if (failed)
                (*stage)->m_failed = true;
            else
                (*stage)->m_loaded = true;
        });
    };

    std::shared_ptr<epubContentsElement> entry;
    // The loop runs to the end, so of several entries with the same read order the last one is
    // taken.
    for (const auto& e : cache.contents())
        if (e && e->readOrder() == book->chapterNumber()) entry = e;
    long offset = book->symbolOffset();
    // The saved offset counts within the saved chapter, so it means nothing in the first entry,
    // which is shown from its start.
    if (!entry && !cache.contents().empty()) {
        entry = cache.contents().front();
        offset = 0;
    }
    const int status = entry ? pager.setChapterWithDescription(entry, offset, false) : epubPager::StatusNotReady;
    // With no contents at all, entry is null and the status is StatusNotReady, so an empty book
    // also ends here.
    if (status != epubPager::StatusDone) {
        failure = { "layout", "the book's first chapter gave no layout" };
        return nullptr;
    }

    const gfx::Rect frame = stage->m_geometry.viewFrame;
    stage->m_surface = EMEAGLBookView::initWithFrame(frame, stage->m_geometry.mode, stage->m_pager);
    if (!stage->m_surface) {
        failure = { "gl",
            gles::Context::creationError().empty() ? "no OpenGL ES 1.1 context could be made current"
                                                   : gles::Context::creationError() };
        return nullptr;
    }
    stage->m_observers.emplace_back(center,
        center.addObserver(PagerNotification::Loaded, stage->m_pager.get(), [onMain](auto&) { onMain(false); }));
    stage->m_observers.emplace_back(center,
        center.addObserver(PagerNotification::CriticalError, stage->m_pager.get(), [onMain](auto&) { onMain(true); }));
    // A loader that finished while the surface was being made has posted already.
    if (pager.loadingComplete()) {
        stage->m_surface->pagerLoadingComplete();
        stage->m_loaded = true;
    }
    stage->m_surface->setDelegate(delegate);
    window.addSubview(stage->m_surface);
    return stage;
}

BookStage::~BookStage()
{
    // The observers go first so that no new block is queued, then m_self, so that blocks already
    // queued find no stage.
    m_observers.clear();
    m_self.reset();
    if (m_surface) {
        // GL deletes objects in whichever context is current, so the surface's own must be current
        // before it cleans up.
        if (gles::Context::currentContext() != m_surface->renderingContext())
            gles::Context::setCurrentContext(m_surface->renderingContext());
        m_surface->cleanGLContext();
        m_surface->removeFromSuperview();
        m_surface.reset();
    }
    if (m_pager) {
        // The tracker is held separately because the wait comes after the pager is released.
        std::shared_ptr<epubPager::LoaderTracker> tracker = m_pager->loaderTracker();
        m_pager->abort();
        m_pager.reset();
        tracker->waitUntilIdle(std::chrono::duration_cast<std::chrono::milliseconds>(kLoaderWait));
    }
}

int BookStage::goToPage(int page)
{
    // Each loop also ends when the pager refuses a step, so asking for page 50 of a book that ends
    // at page 40 answers 40. If a forward step lands beyond the page, the second loop steps back.
    while (m_pager->currentPageInBook() < page && m_pager->nextPage() == epubPager::StatusDone) { }
    while (m_pager->currentPageInBook() > page && m_pager->previousPage() == epubPager::StatusDone) { }
    m_surface->repaint();
    m_surface->correctSlider();
    return m_pager->currentPageInBook();
}

} // namespace lumentra::app
