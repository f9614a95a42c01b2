// Painting a page side into its bitmap and uploading it as its texture (a sheet's repaintSide), for the pages 2
// to 51 of War and Peace, as a phone page at scale 1 and 2 and as a spread's page at scale 2. Prints one JSON
// line per case with the page's pixel size, the median and 90th percentile in milliseconds, and the passes over
// the page's pixels that each repaint makes (painted, copied, uploaded), as whole pages.
//
//   bench_page_paint [BOOK]   (LP_NUM_THREADS=2 for the GL driver, as the targets are stated)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/book/EMBook.h"
#include "engine/css/epubCSSManager.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/epub/epubBookCache.h"
#include "engine/pager/epubPager.h"
#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/PixelPasses.h"
#include "foundation/Text.h"
#include "gl/Context.h"
#include "renderer/delegate/EMPageDelegate.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/PageGeometry.h"
#include "support/TestSupport.h"
#include "text/Font.h"
#include "ui/core/Device.h"

using namespace lumentra;

namespace {

// The surface as a lone sheet needs it.
class Host : public EMPageDelegate {
public:
    Host(epubPagerRef pager, int mode)
        : m_pager(std::move(pager))
        , m_mode(mode)
    {
    }
    // The sheet is never touched or flipped here, so the callbacks for taps, flips and buttons
    // have nothing to do.
    void footnoteTappedInPage(EMEAGLPageView&, const gfx::Rect&, const std::string&) override { }
    void pageWillBeginAnimatingFlip(EMEAGLPageView&, int) override { }
    void pageDidEndAnimatingFlip(EMEAGLPageView&, int) override { }
    void libraryButton(EMEAGLButton&, EMEAGLPageView&) override { }
    void contentsButton(EMEAGLButton&, EMEAGLPageView&) override { }
    void brightnessButton(EMEAGLButton&, EMEAGLPageView&) override { }
    void searchButton(EMEAGLButton&, EMEAGLPageView&) override { }
    void fontButton(EMEAGLButton&, EMEAGLPageView&) override { }
    void bookmarkButton(EMEAGLButton&, EMEAGLPageView&) override { }
    void lockButton(EMEAGLButton&, EMEAGLPageView&) override { }
    // In mode 1 two pages share the view: run() then halves the view's width for the sheet and
    // paints side 1 instead of side 0.
    int mode() const override { return m_mode; }
    const epubPagerRef& pager() const override { return m_pager; }
    bool interfaceOrientationLocked() const override { return false; }
    const void* notificationObject() const override { return this; }
    // Nothing is scheduled from here, because run() calls repaintSide itself for each page.
    void setNeedsDisplay() override { }

private:
    epubPagerRef m_pager;
    int m_mode;
};

// One device to measure. The idiom and orientation choose the page geometry, and the scale turns
// its points into pixels.
struct Case {
    const char* name;
    ui::UserInterfaceIdiom idiom;
    ui::InterfaceOrientation orientation;
    double scale;
};

// Lays the book out afresh for one device, then shows its pages one after another on a single
// sheet, timing only the repaint. It needs a current GL context and a loaded cache, and it
// replaces the process's device profile.
void run(const Case& c, const std::shared_ptr<EMBook>& book, const epubBookCache& cache)
{
    // The profile comes first, as the cases share one process: the convertor is prepared and the
    // style manager cleaned after it, so that neither goes into the layout as the previous case
    // left it.
    fnd::setDeviceProfile({ c.idiom, c.scale, c.orientation });
    epubPPIConvertor::prepare();
    epubCSSManager::sharedManager().clean();

    const PageGeometry g = pageGeometry(c.idiom, c.orientation, false);
    epubPagerRef pager = epubPager::initWithBook(book, cache.contents(), txt::Font::create("CharterC", 16), g.pagerFrame);
    pager->setDoublePageMode(g.doublePages);
    pager->setChapterWithDescription(cache.contents().front(), 0, false);
    // Layout has to be finished before the timing, or the loaders would compete with the repaints
    // for the processor.
    pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(10));

    const double s = c.scale;
    // The sheet works in pixels while the geometry is in points. A view of 1024 × 768 points at
    // scale 2 in mode 1 gives a page of 1024 × 1536 pixels.
    const gfx::Rect page(0, 0, g.viewFrame.width() * s / (g.mode == 1 ? 2 : 1), g.viewFrame.height() * s);
    Host host(pager, g.mode);
    const int side = g.mode == 1 ? 1 : 0;
    auto sheet = std::make_unique<EMEAGLPageView>(host, nullptr, nullptr, page, pageTextRect(page.size, c.idiom, s));
    if (side == 1) sheet->initCoordsForActiveSide(1);

    // The pager starts on page 1; each step shows the next, up to page 51.
    std::vector<double> ms;
    int64_t before[fnd::kPixelPassKinds];
    // The pass totals run on for the whole process, earlier cases included, so this case's share
    // is what is added to these values.
    for (int k = 0; k < fnd::kPixelPassKinds; ++k) before[k] = fnd::pixelPassTotal(fnd::PixelPass(k));
    // At most 50 repaints, fewer if the pager has no next page.
    for (int n = 2; n <= 51 && pager->nextPage() == epubPager::StatusDone; ++n) {
        // Outside the timing: only the repaint is measured, not the page turn or handing the page
        // to the sheet.
        sheet->setPage(pager->getCurrentPage(), side);
        const auto start = std::chrono::steady_clock::now();
        sheet->repaintSide(side);
        // GL calls may return before the driver has carried them out. Waiting here puts the
        // texture's upload inside the measured time.
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Done while the context is still current, and before the host and pager that the sheet was
    // given go away.
    sheet->cleanGLContext();
    sheet.reset();
    // Leaves no loader working into the next case's layout and timing.
    pager->abort();
    pager->loaderTracker()->waitUntilIdle(std::chrono::minutes(1));
    std::sort(ms.begin(), ms.end());
    // Passes a repaint makes, in whole pages.
    std::string passes;
    double total = 0;
    // The pixels of all repainted pages together, so that dividing by it gives passes per repaint.
    // Fifty pages of 640 × 920 are 29,440,000 pixels; a kind that touched 58,880,000 comes out as
    // 2.00.
    const double pagePixels = page.width() * page.height() * double(ms.size());
    for (int k = 0; k < fnd::kPixelPassKinds; ++k) {
        const double n = double(fnd::pixelPassTotal(fnd::PixelPass(k)) - before[k]) / pagePixels;
        // Kinds that took no part are left out of the printed list.
        if (!(n > 0)) continue;
        total += n;
        passes += fnd::format("%s\"%s\": %.2f", passes.empty() ? "" : ", ", fnd::pixelPassName(fnd::PixelPass(k)), n);
    }
    // The times are sorted by now, so an index picks a percentile: of 50 repaints, index 25 is the
    // median and index 45 the 90th percentile.
    std::printf("{\"case\": \"%s\", \"width\": %d, \"height\": %d, \"pages\": %zu, \"medianMs\": %.2f, \"p90Ms\": %.2f, "
                "\"passes\": %.2f, \"passKinds\": {%s}}\n",
        c.name, int(page.width()), int(page.height()), ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], total,
        passes.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    const std::string path = argc > 1 ? argv[1] : test::corpusDir() + "/epub/war-and-peace-1.epub";
    test::TempDir home;
    // Set before cachesPath() is used, since the book is copied below this home and opened from
    // there by name.
    fnd::AppHome::setRoot(home.path());
    const std::string name = std::filesystem::path(path).filename().string();
    std::filesystem::copy_file(path, fnd::AppHome::cachesPath() + "/" + name);
    std::shared_ptr<EMBook> book = EMBook::initWithFilePath(name);
    auto cache = std::make_shared<epubBookCache>(book);
    book->setBookCache(cache);
    cache->load();

    std::unique_ptr<gles::Context> context = gles::Context::create();
    // The sheets' textures need a current context, so without one the program ends with status 4
    // before any case is run.
    if (!context || !gles::Context::setCurrentContext(context.get())) {
        std::fprintf(stderr, "bench_page_paint: no GL context: %s\n", gles::Context::creationError().c_str());
        return 4;
    }
    const Case cases[] = {
        { "phone@1x", ui::UserInterfaceIdiom::Phone, ui::InterfaceOrientation::Portrait, 1 },
        { "phone@2x", ui::UserInterfaceIdiom::Phone, ui::InterfaceOrientation::Portrait, 2 },
        { "spread@2x", ui::UserInterfaceIdiom::Pad, ui::InterfaceOrientation::LandscapeLeft, 2 },
    };
    // The book and cache are loaded once and shared by the cases; pager, sheet and layout are made
    // anew in each.
    for (const Case& c : cases) run(c, book, *cache);
    // Detaches the context from the thread before its owner destroys it on return.
    gles::Context::setCurrentContext(nullptr);
    book->setBookCache(nullptr);
    return 0;
}
