/*
 * Shows a book through the real reading screen and lets a caller wait for it and turn its pages.
 * The screen is pushed onto a navigation controller in the driver's window, and the main loop is
 * then turned until the screen has made its pager. Callers use waitUntilLaidOut before relying on
 * book-wide page numbers, since layout goes on after show returns. The pager and surface belong to
 * the screen and are reached through it.
 */
#include "app/stage/ReadingScreenStage.h"

#include <chrono>

#include "engine/pager/epubPager.h"
#include "foundation/RunLoop.h"
#include "gl/Context.h"
#include "reader/screen/EMBookViewController.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"

namespace lumentra::app {

namespace {

constexpr auto kLoaderWait = std::chrono::minutes(2);

} // namespace

std::unique_ptr<ReadingScreenStage> ReadingScreenStage::show(
    ui::TestDriver& driver, const std::shared_ptr<CommonBookCache>& cache, Failure& failure)
{
    std::unique_ptr<ReadingScreenStage> stage(new ReadingScreenStage);
    stage->m_driver = &driver;
    stage->m_screen = EMBookViewController::initWithCache(cache);
    // Returning null from here on runs the destructor on a partly built stage, which is why it
    // tests each member.
    if (!stage->m_screen) {
        failure = { "layout", "the book has no reading screen" };
        return nullptr;
    }
    stage->m_navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    driver.window().setRootViewController(stage->m_navigation);
    stage->m_navigation->pushViewController(stage->m_screen, false);
    // The screen makes its pager and surface once it has appeared.
    fnd::RunLoop::main().runUntil([&] { return stage->m_screen->pager() != nullptr; }, 10);
    // The loop above also ends after 10 seconds, so the pager is tested again to tell an
    // appearance from a timeout.
    if (!stage->m_screen->pager()) {
        failure = { "layout", "the reading screen did not appear" };
        return nullptr;
    }
    // A pager without a surface means that the screen appeared but its drawing context could not
    // be made.
    if (!stage->m_screen->bookView()) {
        failure = { "gl",
            gles::Context::creationError().empty() ? "no OpenGL ES 1.1 context could be made current"
                                                   : gles::Context::creationError() };
        return nullptr;
    }
    return stage;
}

ReadingScreenStage::~ReadingScreenStage()
{
    // The tracker is taken while the screen still leads to the pager; once the screen is released
    // there is no way to reach it. It stays null when the screen never made a pager, and there is
    // then nothing to wait for.
    std::shared_ptr<epubPager::LoaderTracker> tracker;
    if (m_screen && m_screen->pager()) tracker = m_screen->pager()->loaderTracker();
    if (m_driver) m_driver->window().setRootViewController(nullptr);
    m_navigation.reset();
    m_screen.reset();
    if (tracker) tracker->waitUntilIdle(std::chrono::duration_cast<std::chrono::milliseconds>(kLoaderWait));
}

epubPager& ReadingScreenStage::pager() const
{
    return *m_screen->pager();
}

EMEAGLBookView& ReadingScreenStage::surface() const
{
    return *m_screen->bookView();
}

bool ReadingScreenStage::waitUntilLaidOut(double seconds, Failure& failure)
{
    const EMBookViewController& screen = *m_screen;
    // An abort counts as a failure only while loading is incomplete; a pager that finished first
    // still has its whole layout.
    auto failed = [&] { return screen.pager()->aborted() && !screen.pager()->loadingComplete(); };
    // Loading alone is not enough: a pending chapter switch or overlay request can still change
    // what is shown.
    auto settled = [&] { return screen.switchesOutstanding() == 0 && screen.overlayViewRequestCount() == 0; };
    // A switch that gave no chapter starts no loader: nothing more will come.
    auto empty = [&] { return settled() && !screen.pager()->currentChapter(); };
    fnd::RunLoop::main().runUntil(
        [&] { return failed() || empty() || (settled() && screen.pager()->loadingComplete()); }, seconds);
    // The loop may have ended for any of its reasons or by timeout, so the state is read again.
    // The order picks the most specific kind: a critical failure, then an empty chapter, and
    // "time" only when neither holds.
    if (failed()) {
        failure = { "critical", "the book could not be laid out" };
        return false;
    }
    if (empty()) {
        failure = { "layout", "the book's first chapter gave no layout" };
        return false;
    }
    if (!settled() || !screen.pager()->loadingComplete()) {
        failure = { "time", "the book was not laid out in time" };
        return false;
    }
    return true;
}

int ReadingScreenStage::goToPage(int page)
{
    epubPager& shown = pager();
    // The steps stop at the first refusal, so the page answered can fall short of the one asked
    // for.
    while (shown.currentPageInBook() < page && shown.nextPage() == epubPager::StatusDone) { }
    while (shown.currentPageInBook() > page && shown.previousPage() == epubPager::StatusDone) { }
    surface().repaint();
    surface().correctSlider();
    return shown.currentPageInBook();
}

} // namespace lumentra::app
