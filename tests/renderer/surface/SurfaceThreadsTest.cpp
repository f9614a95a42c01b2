// The pager's loader reports from its own thread while surfaces over it are made and released on the main
// thread: the reports reach only a surface that still shows that pager, on the main thread.
#include <gtest/gtest.h>

#include "renderer/support/RendererTestSupport.h"

namespace lumentra {
namespace {

class SurfaceThreads : public test::RendererTest { };

TEST_F(SurfaceThreads, LoaderReportsRacingCreationAndReleaseReachNoSurfaceThatIsGone)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    const PageGeometry g = test::currentGeometry();
    std::vector<std::shared_ptr<epubPager::LoaderTracker>> loaders;
    std::vector<epubPagerRef> pagers;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        epubPagerRef pager = test::makePager(book, g);
        loaders.push_back(pager->loaderTracker());
        std::shared_ptr<EMEAGLBookView> view = EMEAGLBookView::initWithFrame(g.viewFrame, 0, pager);
        ASSERT_TRUE(view);
        driver.window().addSubview(view);
        for (int turn = 0; turn < round; ++turn) driver.runPending();
        view->cleanGLContext();
        view->removeFromSuperview();
        view.reset();
        // Half the pagers go with their surface, the others load on.
        if (round % 2) pagers.push_back(pager);
    }
    for (const auto& loader : loaders) EXPECT_TRUE(loader->waitUntilIdle(std::chrono::minutes(2)));
    // What the loaders handed to the main thread finds its surfaces gone.
    driver.runPending();
    for (epubPagerRef& pager : pagers) test::finishPager(pager);
}

} // namespace
} // namespace lumentra
