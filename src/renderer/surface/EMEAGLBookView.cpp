#include "renderer/surface/EMEAGLBookView.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <span>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "engine/css/epubCSSManager.h"
#include "engine/marks/epubBookmark.h"
#include "engine/pager/epubPager.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "foundation/PixelPasses.h"
#include "foundation/RunLoop.h"
#include "gl/FramebufferObject.h"
#include "renderer/hud/EMEAGLButtonsCache.h"
#include "renderer/magnifier/EMEAGLMagnifyingGlassTexture.h"
#include "renderer/surface/PageGeometry.h"

namespace lumentra {

namespace {

// The look-at view matrix: the eye at `eye` looking at `centre`, `up` upwards.
void lookAt(const std::array<float, 3>& eye, const std::array<float, 3>& centre, const std::array<float, 3>& up)
{
    using V = std::array<float, 3>;
    auto normalised = [](V v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length > 0)
            for (float& c : v) c /= length;
        return v;
    };
    auto cross = [](const V& a, const V& b) {
        return V { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
    };
    const V z = normalised({ eye[0] - centre[0], eye[1] - centre[1], eye[2] - centre[2] });
    const V x = normalised(cross(up, z));
    const V y = normalised(cross(z, x));
    // Column-major: the rows of the rotation are x, y and z.
    const GLfloat m[16] = { x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, 0, 0, 0, 1 };
    glMultMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
}

bool hasBookmarks(const DIZIdaPageRef& page)
{
    return page && !page->bookmarks().empty();
}

} // namespace

std::shared_ptr<EMEAGLBookView> EMEAGLBookView::initWithFrame(
    const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager)
{
    auto view = std::make_shared<EMEAGLBookView>(Passkey(), frame, mode, pager);
    if (!view->setUpContext()) return nullptr;
    view->createPages();

    const double s = screenScale();
    view->m_slider = std::make_unique<EMEAGLSlider>(*view);
    EMEAGLSlider& slider = *view->m_slider;
    // Observed before the pager is asked whether it has loaded: a loader that ends in between is then still
    // heard of (its post reaches the main loop after this), where asking first could miss it for good.
    view->observePager();
    if (pager->loadingComplete()) {
        slider.setAppearance(EMEAGLSlider::Slider);
        view->correctSlider();
    } else {
        slider.setAppearance(EMEAGLSlider::LoadingBar);
        slider.setProgress(pager->percentsLoadingComplete());
    }
    slider.setCenter({ mode == 1 ? 0 : frame.width() * s / 2, 33 * s });
    const std::shared_ptr<EMBook> book = pager->book();
    slider.setDark(!(book && book->darkBackground()));
    slider.setWidth((frame.width() - 50) * s);

    view->createGestureRecognizers();
    std::weak_ptr<EMEAGLBookView> weak = std::static_pointer_cast<EMEAGLBookView>(view->shared_from_this());
    auto changed = [weak](EMEAGLSlider& slider) {
        if (auto v = weak.lock()) v->progressChanged(slider);
    };
    auto stopped = [weak](EMEAGLSlider& slider) {
        if (auto v = weak.lock()) v->progressChangeStoped(slider);
    };
    slider.addTarget(changed, EMEAGLSlider::ValueChanged);
    slider.addTarget(stopped, EMEAGLSlider::TouchUpInside);
    slider.addTarget(stopped, EMEAGLSlider::TouchCancel);
    view->setHUDHidden(view->m_hudHidden);
    return view;
}

EMEAGLBookView::EMEAGLBookView(Passkey, const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager)
    : ui::GLView(frame)
    , m_mode(mode)
    , m_pager(pager)
    , m_rightToLeft(spreadRunsRightToLeft(mode, pager))
    , m_shadows(float(frame.width() * screenScale()), float(frame.height() * screenScale()), mode)
{
    const double s = screenScale();
    m_scaledFrameWidth = frame.width() * s;
    m_scaledFrameHeight = frame.height() * s;
    setContentScaleFactor(s);
    if (std::shared_ptr<EMBook> book = pager->book()) {
        const fnd::ColorComponents c = book->bgColor();
        setBackgroundColor(gfx::Color(c.red, c.green, c.blue, c.alpha));
    }
    setOpaque(true);
    // The projection draws the top row first (see setUpMatrices): the frame is read into the layer as it lies.
    glLayer()->setTopRowFirst(true);
}

EMEAGLBookView::~EMEAGLBookView()
{
    // The loader's notifications go first, so that none reaches a surface on its way out.
    m_pagerObservers.clear();
    // No sheet's turn steps on into a surface on its way out.
    for (const auto& sheet : m_pages) sheet->stopAnimation();
    m_shadows.clear();
    // A surface that got as far as its sheets must have been cleaned, with its context current.
    assert(m_openGLFinalized || m_pages.empty());
}

bool EMEAGLBookView::setUpContext()
{
    m_context = gles::Context::create(gles::RenderingAPI::OpenGLES1);
    if (!m_context) return false;
    if (!gles::Context::setCurrentContext(m_context.get())) {
        m_context.reset();
        return false;
    }
    gles::glGenFramebuffersOES(1, &m_defaultFramebuffer);
    gles::glGenRenderbuffersOES(1, &m_colorRenderbuffer);
    gles::glGenRenderbuffersOES(1, &m_depthRenderbuffer);
    gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_defaultFramebuffer);
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorRenderbuffer);
    gles::glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_colorRenderbuffer);
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_depthRenderbuffer);
    gles::glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_depthRenderbuffer);

    EMEAGLButtonsCache::sharedCache().loadTexture();
    EMEAGLMagnifyingGlassTexture::sharedTexture().loadTexture();

    glEnable(GL_DEPTH_TEST);
    glClearDepthf(1.0f);
    glDepthFunc(GL_LEQUAL);
    glClearColor(1, 1, 1, 0);
    glEnable(GL_TEXTURE_2D);
    // Textures replace the fragment's colour; the mode is the context's, set once for every texture drawn.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_CULL_FACE);
    // The projection turns y over, and with it every triangle's winding: what the sheets call their front faces
    // reach GL clockwise, so the faces to cull are those GL takes for front.
    glCullFace(GL_FRONT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setUpMatrices();
    return true;
}

bool EMEAGLBookView::isTablet() const
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

void EMEAGLBookView::setUpMatrices()
{
    // The x axis runs from 0 to W in mode 0 and from -W/2 to W/2 in mode 1 (the spine at 0), y from 0 at the
    // bottom to H at the top. The projection puts the top at the framebuffer's row 0, where the layer's memory
    // starts, so that the frame is read back without a pass to put its rows in order.
    const double s = screenScale();
    const float fw = float(frame().width()), fh = float(frame().height());
    const float ex = m_mode == 1 ? 0 : float(m_scaledFrameWidth / 2), ey = float(m_scaledFrameHeight / 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    lookAt({ ex, ey, float(fh * s / 1.1566) }, { ex, ey, 0 }, { 0, 1, 0 });
    const float depth = isTablet() && s == 2 ? 2000 : 1000;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(float(-fw * s / 2), float(fw * s / 2), float(fh * s / 2), float(-fh * s / 2), -depth, depth);
}

void EMEAGLBookView::observePager()
{
    m_pagerObservers.clear();
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<EMEAGLBookView> weak = std::static_pointer_cast<EMEAGLBookView>(shared_from_this());
    const epubPager* pager = m_pager.get();
    // The pager posts from its loader: the centre hands each post to the main thread, and the surface takes it
    // only while it still shows that pager.
    auto showing
        = [pager](const EMEAGLBookView& view) { return view.m_pager.get() == pager && !view.m_openGLFinalized; };
    m_pagerObservers.emplace_back(center,
        center.addObserver(PagerNotification::Loading, pager, fnd::RunLoop::main(), weak,
            [showing](EMEAGLBookView& view, const fnd::Notification& n) {
                if (showing(view)) view.pagerLoading(float(n.userInfo.get(PagerNotification::ProgressKey).asDouble()));
            }));
    m_pagerObservers.emplace_back(center,
        center.addObserver(PagerNotification::Loaded, pager, fnd::RunLoop::main(), weak,
            [showing](EMEAGLBookView& view, const fnd::Notification&) {
                if (showing(view)) view.pagerLoadingComplete();
            }));
}

std::unique_ptr<EMEAGLPageView> EMEAGLBookView::makeSheet(
    const DIZIdaPageRef& side0, const DIZIdaPageRef& side1, const gfx::Rect& pageRect)
{
    const gfx::Rect textRect
        = pageTextRect(pageRect.size, ui::Device::currentDevice().userInterfaceIdiom(), screenScale());
    auto sheet = std::make_unique<EMEAGLPageView>(*this, side0, side1, pageRect, textRect);
    sheet->setSearchResult(m_searchResult);
    return sheet;
}

void EMEAGLBookView::setSpreadBookmarkButton(EMEAGLPageView& sheet, const DIZIdaPageRef& a, const DIZIdaPageRef& b)
{
    sheet.setBookmarkButtonActive(hasBookmarks(a) || hasBookmarks(b));
}

bool EMEAGLBookView::spreadRunsRightToLeft(int mode, const std::shared_ptr<epubPager>& pager)
{
    const std::shared_ptr<EMBook> book = mode == 1 && pager ? pager->book() : nullptr;
    return book && book->pagesRightToLeft();
}

bool EMEAGLBookView::bookPagesRunRightToLeft() const
{
    const std::shared_ptr<EMBook> book = m_pager ? m_pager->book() : nullptr;
    return book && book->pagesRightToLeft();
}

// A spread pairs the pages of each chapter two by two from its first (the chapters are padded to an even count):
// the first of a pair is the left page, or in a right-to-left book the right one.
bool EMEAGLBookView::isLeftPage(const DIZIdaPageRef& page, bool parityInBook) const
{
    if (!page) return false;
    const bool firstOfPair = parityInBook ? page->pageNumberInBook() % 2 == 1 : page->pageNumberInChapter() % 2 == 0;
    return firstOfPair != m_rightToLeft;
}

DIZIdaPageRef EMEAGLBookView::pageRightOfCurrent() const
{
    return m_rightToLeft ? m_pager->getPreviousPage() : m_pager->getNextPage();
}

DIZIdaPageRef EMEAGLBookView::pageTwoRightOfCurrent() const
{
    return m_rightToLeft ? m_pager->getPreviousPreviousPage() : m_pager->getNextNextPage();
}

DIZIdaPageRef EMEAGLBookView::pageLeftOfCurrent() const
{
    return m_rightToLeft ? m_pager->getNextPage() : m_pager->getPreviousPage();
}

DIZIdaPageRef EMEAGLBookView::pageTwoLeftOfCurrent() const
{
    return m_rightToLeft ? m_pager->getNextNextPage() : m_pager->getPreviousPreviousPage();
}

int EMEAGLBookView::stepPagerRight()
{
    return m_rightToLeft ? m_pager->previousPage() : m_pager->nextPage();
}

int EMEAGLBookView::stepPagerLeft()
{
    return m_rightToLeft ? m_pager->nextPage() : m_pager->previousPage();
}

void EMEAGLBookView::createPages()
{
    const double W = m_scaledFrameWidth, H = m_scaledFrameHeight;
    if (m_mode == 0) {
        fnd::log(fnd::LogLevel::Info, "createPages");
        auto bottom = makeSheet(m_pager->getNextPage(), nullptr, { 0, 0, W, H });
        bottom->initCoordsForActiveSide(0);
        const DIZIdaPageRef current = m_pager->getCurrentPage();
        auto middle = makeSheet(current, nullptr, { 0, 0, W, H });
        middle->initCoordsForActiveSide(0);
        middle->setBookmarkButtonActive(hasBookmarks(current));
        m_bottomPage = bottom.get();
        m_middlePage = middle.get();
        m_topPage = nullptr;
        m_pages.push_back(std::move(bottom));
        m_pages.push_back(std::move(middle));
    } else {
        const DIZIdaPageRef current = m_pager->getCurrentPage();
        m_currentPageIsLeft = isLeftPage(current, false);
        const DIZIdaPageRef leftShown = m_currentPageIsLeft ? current : pageLeftOfCurrent();
        const DIZIdaPageRef rightShown = m_currentPageIsLeft ? pageRightOfCurrent() : current;
        auto left = makeSheet(nullptr, leftShown, { 0, 0, W / 2, H });
        left->initCoordsForActiveSide(1);
        auto right = makeSheet(rightShown, nullptr, { W / 2, 0, W / 2, H });
        right->initCoordsForActiveSide(0);
        setSpreadBookmarkButton(*right, rightShown, leftShown);
        auto backup = makeSheet(nullptr, nullptr, { 0, 0, W / 2, H });
        backup->initCoordsForActiveSide(1);
        backup->setHUDHidden(m_hudHidden, false);
        m_leftPage = left.get();
        m_rightPage = right.get();
        m_backupPage = backup.get();
        m_pages.push_back(std::move(left));
        m_pages.push_back(std::move(right));
        m_pages.push_back(std::move(backup));
    }
    for (const auto& sheet : m_pages) sheet->setHUDHidden(m_hudHidden, false);
}

// --- State the reading screen sets

void EMEAGLBookView::setHUDHidden(bool hidden)
{
    m_hudHidden = hidden;
    for (const auto& sheet : m_pages) sheet->setHUDHidden(hidden, false);
    if (m_slider && loadingComplete()) m_slider->setHidden(hidden || m_bottomIndicationHidden);
}

void EMEAGLBookView::setHUDHiddenInPage(bool hidden, EMEAGLPageView&)
{
    setHUDHidden(hidden);
}

void EMEAGLBookView::setBottomIndicationHidden(bool hidden)
{
    m_bottomIndicationHidden = hidden;
    m_slider->setHidden(hidden || m_hudHidden || m_draggingPage);
    for (const auto& sheet : m_pages) sheet->setPageNumberHidden(hidden);
}

bool EMEAGLBookView::loadingComplete() const
{
    return m_pager->loadingComplete();
}

void EMEAGLBookView::setNeedsDisplay()
{
    m_wholeFrameNeeded = true;
    ui::View::setNeedsDisplay();
}

void EMEAGLBookView::turnMoved()
{
    ui::View::setNeedsDisplay();
}

// --- Pages on the sheets

EMEAGLPageView* EMEAGLBookView::currentPage() const
{
    if (m_draggingPage) return m_draggingPage;
    if (m_mode == 1) return m_currentPageIsLeft ? m_leftPage : m_rightPage;
    return m_middlePage;
}

EMEAGLPageView* EMEAGLBookView::pageForPoint(gfx::Point point) const
{
    if (m_mode == 1) return point.x > m_scaledFrameWidth / 2 ? m_rightPage : m_leftPage;
    return m_middlePage;
}

void EMEAGLBookView::showCurrentPages(bool leftFromParityInBook)
{
    const DIZIdaPageRef current = m_pager->getCurrentPage();
    if (m_mode == 0) {
        m_middlePage->setPage(current, 0);
        m_middlePage->setBookmarkButtonActive(hasBookmarks(current));
        return;
    }
    // A spread's first page is even in its chapter (counted from 0), odd in the book (counted from 1).
    m_currentPageIsLeft = isLeftPage(current, leftFromParityInBook);
    const DIZIdaPageRef left = m_currentPageIsLeft ? current : pageLeftOfCurrent();
    const DIZIdaPageRef right = m_currentPageIsLeft ? pageRightOfCurrent() : current;
    m_leftPage->setPage(left, 1);
    m_rightPage->setPage(right, 0);
    setSpreadBookmarkButton(*m_rightPage, left, right);
}

void EMEAGLBookView::repaint()
{
    showCurrentPages(false);
    for (const auto& sheet : m_pages) {
        sheet->setNeedsRepaint(0);
        sheet->setNeedsRepaint(1);
    }
}

void EMEAGLBookView::updateMarks()
{
    if (m_mode == 1)
        setSpreadBookmarkButton(*m_rightPage, m_leftPage->page(1), m_rightPage->page(0));
    else
        m_middlePage->setBookmarkButtonActive(hasBookmarks(m_middlePage->page(0)));
    repaint();
}

void EMEAGLBookView::updatePage(bool blur)
{
    for (EMEAGLPageView* sheet : { m_leftPage, m_rightPage, m_backupPage })
        if (sheet) sheet->setBlurInProgress(blur);
}

void EMEAGLBookView::setFrame(const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager)
{
    setHidden(true);
    ui::View::setFrame(frame);
    const double s = screenScale();
    m_scaledFrameWidth = frame.width() * s;
    m_scaledFrameHeight = frame.height() * s;
    m_mode = mode;
    const bool newPager = m_pager != pager;
    m_pager = pager;
    m_rightToLeft = spreadRunsRightToLeft(mode, pager);
    m_shadows = SoftShadows(float(m_scaledFrameWidth), float(m_scaledFrameHeight), mode);
    if (gles::Context::currentContext() != m_context.get()) gles::Context::setCurrentContext(m_context.get());
    setUpMatrices();
    for (const auto& sheet : m_pages) {
        sheet->stopAnimation();
        sheet->cleanGLContext();
    }
    m_pages.clear();
    m_topPage = m_middlePage = m_bottomPage = m_leftPage = m_rightPage = m_backupPage = m_draggingPage = nullptr;
    // New sheets may take the old ones' addresses: nothing of the last frame is taken as still shown.
    m_drawnSheets.clear();
    m_areasDrawn.clear();
    m_wholeFrameNeeded = true;
    m_touchedPage = nullptr;
    m_draggingInProgress = false;
    createPages();
    m_slider->setCenter({ mode == 1 ? 0 : frame.width() * s / 2, 33 * s });
    m_slider->setWidth((frame.width() - 50) * s);
    // The same pager keeps its observers, and with them its posts still on their way.
    if (newPager) observePager();
    // The swipes' edge caps follow the mode.
    createGestureRecognizers();
    correctSlider();
    setHidden(false);
}

// --- Turning

bool EMEAGLBookView::prepareForDragging()
{
    auto fail = [this] {
        m_draggingPage = nullptr;
        return false;
    };
    if (m_mode == 1) {
        if (m_draggingPage == m_rightPage) {
            // The right-hand sheet turns over to the left: in a right-to-left book, back to the earlier pages.
            if (m_currentPageIsLeft) {
                if (stepPagerRight() != epubPager::StatusDone) return fail();
                m_currentPageIsLeft = false;
            }
            const DIZIdaPageRef next = pageRightOfCurrent();
            if (!next) return fail();
            const DIZIdaPageRef afterNext = pageTwoRightOfCurrent();
            m_rightPage->setPage(next, 1);
            m_backupPage->setPage(afterNext, 0);
            m_backupPage->initCoordsForActiveSide(0);
            setSpreadBookmarkButton(*m_backupPage, next, afterNext);
        } else {
            if (!m_currentPageIsLeft) {
                if (stepPagerLeft() != epubPager::StatusDone) return fail();
                m_currentPageIsLeft = true;
            }
            const DIZIdaPageRef previous = pageLeftOfCurrent();
            if (!previous) return fail();
            const DIZIdaPageRef beforePrevious = pageTwoLeftOfCurrent();
            m_leftPage->setPage(previous, 0);
            m_backupPage->setPage(beforePrevious, 1);
            m_backupPage->initCoordsForActiveSide(1);
            setSpreadBookmarkButton(*m_leftPage, previous, beforePrevious);
        }
    } else if (m_draggingPage && m_draggingPage == m_topPage) {
        const DIZIdaPageRef previous = m_pager->getPreviousPage();
        if (!previous) return fail();
        m_topPage->setPage(previous, 0);
        m_topPage->initCoordsForActiveSide(0);
        m_topPage->setPageOrigin({ 0, 0 });
        m_topPage->setBookmarkButtonActive(hasBookmarks(previous));
    } else {
        const DIZIdaPageRef next = m_pager->getNextPage();
        if (!next || !m_bottomPage) return fail();
        m_bottomPage->setPage(next, 0);
        m_bottomPage->initCoordsForActiveSide(0);
        m_bottomPage->setBookmarkButtonActive(hasBookmarks(next));
    }
    if (m_slider->appearance() == EMEAGLSlider::Slider) m_slider->setHidden(true);
    dropSelection();
    setNeedsDisplay();
    return true;
}

void EMEAGLBookView::pageWillBeginAnimatingFlip(EMEAGLPageView&, int)
{
    m_draggingInProgress = true;
}

void EMEAGLBookView::pageDidStepFlip(EMEAGLPageView& page)
{
    m_shadows.clear();
    if (page.bended())
        m_shadows.addFold(page.turn().fold(), { float(page.pageOrigin().x), float(page.pageOrigin().y) });
    turnMoved();
}

void EMEAGLBookView::pageDidEndAnimatingFlip(EMEAGLPageView& page, int)
{
    const double W = m_scaledFrameWidth;
    bool turned = false;
    if (m_mode == 1) {
        if (&page == m_leftPage && page.activeSide() == 0) {
            turned = true;
            stepPagerLeft();
            m_currentPageIsLeft = false;
            EMEAGLPageView* oldRight = m_rightPage;
            m_rightPage = m_leftPage;
            m_leftPage = m_backupPage;
            m_backupPage = oldRight;
            m_backupPage->setPageOrigin({ W / 2, 0 });
        } else if (&page == m_rightPage && page.activeSide() == 1) {
            turned = true;
            stepPagerRight();
            m_currentPageIsLeft = true;
            EMEAGLPageView* oldLeft = m_leftPage;
            m_leftPage = m_rightPage;
            m_rightPage = m_backupPage;
            m_backupPage = oldLeft;
            m_backupPage->setPageOrigin({ 0, 0 });
        }
        m_leftPage->setPageOrigin({ 0, 0 });
        m_rightPage->setPageOrigin({ W / 2, 0 });
    } else {
        if (&page == m_topPage && page.activeSide() == 0) {
            turned = true;
            m_pager->previousPage();
            EMEAGLPageView* oldMiddle = m_middlePage;
            m_middlePage = m_topPage;
            m_topPage = m_bottomPage;
            m_bottomPage = oldMiddle;
            if (m_topPage) m_topPage->initCoordsForActiveSide(1);
        } else if (&page == m_middlePage && page.activeSide() == 1) {
            turned = true;
            m_pager->nextPage();
            EMEAGLPageView* oldTop = m_topPage;
            m_topPage = m_middlePage;
            m_middlePage = m_bottomPage;
            m_bottomPage = oldTop;
        }
        for (EMEAGLPageView* sheet : { m_bottomPage, m_middlePage })
            if (sheet) sheet->setPageOrigin({ 0, 0 });
        if (m_topPage) m_topPage->setPageOrigin({ -W, 0 });
    }
    m_draggingPage = nullptr;
    m_draggingInProgress = false;
    correctSlider();
    if (turned) logShownPages();
}

void EMEAGLBookView::logShownPages() const
{
    const int current = m_pager->currentPageInBook();
    if (m_mode == 1) {
        const int earlier = currentPageIsEarlier() ? current : current - 1;
        fnd::logf(
            fnd::LogLevel::Info, "pages %d and %d of %d shown", earlier, earlier + 1, m_pager->totalPagesInBook());
    } else {
        fnd::logf(fnd::LogLevel::Info, "page %d of %d shown", current, m_pager->totalPagesInBook());
    }
}

// --- Rendering

void EMEAGLBookView::layoutSubviews()
{
    if (m_openGLFinalized) return;
    gles::Context::setCurrentContext(m_context.get());
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorRenderbuffer);
    m_context->renderbufferStorage(GL_RENDERBUFFER_OES, glLayer());
    gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &m_backingWidth);
    gles::glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &m_backingHeight);
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_depthRenderbuffer);
    gles::glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_backingWidth, m_backingHeight);
    if (gles::glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
        fnd::log(fnd::LogLevel::Error, "the reading surface's framebuffer is not complete");
    // New storage holds no frame.
    setNeedsDisplay();
}

void EMEAGLBookView::displayLayer(ui::Layer&)
{
    drawFrame();
}

void EMEAGLBookView::drawRect(gfx::BitmapContext&, const gfx::Rect&) { }

std::vector<EMEAGLPageView*> EMEAGLBookView::sheetsInDrawingOrder() const
{
    std::vector<EMEAGLPageView*> order;
    if (m_mode == 1) {
        order = { m_backupPage };
        // The sheet that turns (or whose marker is dragged) lies over the other one.
        const bool leftOnTop = m_leftPage && (m_leftPage == m_draggingPage || m_leftPage->isDraggingMarker());
        order.push_back(leftOnTop ? m_rightPage : m_leftPage);
        order.push_back(leftOnTop ? m_leftPage : m_rightPage);
    } else {
        order = { m_bottomPage, m_middlePage, m_topPage };
    }
    std::erase(order, nullptr);
    return order;
}

gles::PixelArea EMEAGLBookView::boxOf(const float* xyz, int count) const
{
    if (count <= 0) return {};
    const auto& m = m_modelview;
    const auto& p = m_projection;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < count; ++i, xyz += 3) {
        // Column-major matrices, as GL keeps them.
        float eye[4];
        for (int r = 0; r < 4; ++r) eye[r] = m[r] * xyz[0] + m[4 + r] * xyz[1] + m[8 + r] * xyz[2] + m[12 + r];
        float clip[4];
        for (int r = 0; r < 4; ++r) clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
        if (!(clip[3] > 0)) return { 0, 0, m_backingWidth, m_backingHeight };
        const float x = (clip[0] / clip[3] + 1) * 0.5f * float(m_backingWidth);
        const float y = (clip[1] / clip[3] + 1) * 0.5f * float(m_backingHeight);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // A pixel is drawn when its centre is covered: a pixel round the points takes in every one a rounding could
    // reach.
    const int x0 = std::clamp(int(std::floor(minX)) - 1, 0, int(m_backingWidth));
    const int y0 = std::clamp(int(std::floor(minY)) - 1, 0, int(m_backingHeight));
    const int x1 = std::clamp(int(std::ceil(maxX)) + 1, x0, int(m_backingWidth));
    const int y1 = std::clamp(int(std::ceil(maxY)) + 1, y0, int(m_backingHeight));
    return { x0, y0, x1 - x0, y1 - y0 };
}

namespace {

gles::PixelArea united(const gles::PixelArea& a, const gles::PixelArea& b)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool sameShadows(std::span<const SoftShadow> a, std::span<const SoftShadow> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SoftShadow& x, const SoftShadow& y) {
        return x.vertexCount == y.vertexCount && x.vertices == y.vertices && x.colors == y.colors;
    });
}

} // namespace

namespace {

// Rows in which the part of a sheet that shows beneath a fold is worked out: a slanted edge leaves it a staircase
// of steps this high.
constexpr int kShowingRows = 32;
// Each draw of a sheet in a scissor rectangle of its own costs the driver work in every tile of the framebuffer:
// steps of the part that shows are drawn as one where that rasterises fewer pixels more than this per draw spared.
constexpr int64_t kSheetDrawPixels = 8192;
// How far inside an upper sheet's paper a pixel's centre must lie for the sheets beneath to be left out there, in
// pixels: more than any rounding of the paper's edges.
constexpr double kCoverMargin = 1;

// A convex polygon in framebuffer pixels.
struct Outline {
    std::array<std::array<double, 2>, 6> corners {};
    int count = 0;
};

// Columns of pixels, from `first` up to `last`.
struct Columns {
    int first = 0;
    int last = 0;
    bool isEmpty() const { return last <= first; }
};

// Where a horizontal line crosses a convex outline: its least and greatest x; false when it misses it.
bool spanAt(const Outline& outline, double y, double& low, double& high)
{
    low = INFINITY;
    high = -INFINITY;
    for (int i = 0; i < outline.count; ++i) {
        const auto& p = outline.corners[size_t(i)];
        const auto& q = outline.corners[size_t((i + 1) % outline.count)];
        if ((p[1] < y && q[1] < y) || (p[1] > y && q[1] > y)) continue;
        const double x = p[1] == q[1] ? p[0] : p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]);
        const double other = p[1] == q[1] ? q[0] : x;
        low = std::min({ low, x, other });
        high = std::max({ high, x, other });
    }
    return low <= high;
}

// The columns whose pixels, in every row from y0 up to y1, have their centres kCoverMargin or more inside a convex
// outline: its paper covers them there whatever the rounding.
Columns coveredColumns(const Outline& outline, int y0, int y1)
{
    // The rectangle between the lines through the rows' centres widened by the margin lies within the outline when
    // its corners do, and the outline's edges at those lines bound where they can.
    const double top = y0 + 0.5 - kCoverMargin, bottom = y1 - 0.5 + kCoverMargin;
    double lowTop, highTop, lowBottom, highBottom;
    if (!spanAt(outline, top, lowTop, highTop) || !spanAt(outline, bottom, lowBottom, highBottom)) return {};
    const double left = std::max(lowTop, lowBottom) + kCoverMargin;
    const double right = std::min(highTop, highBottom) - kCoverMargin;
    // A pixel is covered when its centre (x + 0.5) is.
    return { int(std::ceil(left - 0.5)), int(std::floor(right - 0.5)) + 1 };
}

// The columns where, in a row from y0 up to y1, a pixel's centre can lie within kCoverMargin of a convex outline
// or inside it.
Columns reachedColumns(const Outline& outline, int y0, int y1)
{
    const double top = y0 + 0.5 - kCoverMargin, bottom = y1 - 0.5 + kCoverMargin;
    double low = INFINITY, high = -INFINITY, a, b;
    for (const double y : { top, bottom })
        if (spanAt(outline, y, a, b)) {
            low = std::min(low, a);
            high = std::max(high, b);
        }
    for (int i = 0; i < outline.count; ++i) {
        const auto& p = outline.corners[size_t(i)];
        if (p[1] < top || p[1] > bottom) continue;
        low = std::min(low, p[0]);
        high = std::max(high, p[0]);
    }
    if (!(low <= high)) return {};
    return { int(std::floor(low - kCoverMargin - 0.5)), int(std::ceil(high + kCoverMargin - 0.5)) + 1 };
}

// `spans` (ordered, apart) less `columns`.
void subtract(std::vector<Columns>& spans, const Columns& columns)
{
    if (columns.isEmpty()) return;
    std::vector<Columns> left;
    for (const Columns& span : spans) {
        const Columns before { span.first, std::min(span.last, columns.first) };
        const Columns after { std::max(span.first, columns.last), span.last };
        if (!before.isEmpty()) left.push_back(before);
        if (!after.isEmpty()) left.push_back(after);
    }
    spans = std::move(left);
}

// `spans` (ordered, apart) within `columns`.
void intersect(std::vector<Columns>& spans, const Columns& columns)
{
    std::vector<Columns> kept;
    for (const Columns& span : spans) {
        const Columns within { std::max(span.first, columns.first), std::min(span.last, columns.last) };
        if (!within.isEmpty()) kept.push_back(within);
    }
    spans = std::move(kept);
}

int64_t pixelsOf(const gles::PixelArea& area)
{
    return area.isEmpty() ? 0 : int64_t(area.width) * area.height;
}

} // namespace

std::vector<gles::PixelArea> EMEAGLBookView::areasShowing(
    const std::vector<DrawnSheet>& drawn, size_t index, const gles::PixelArea& area) const
{
    const EMEAGLPageView& sheet = *drawn[index].sheet;
    if (!m_leavesOutCoveredPaper || sheet.turn().bended()) return { area };
    // The rectangle a sheet covers laid flat: its mesh's least and greatest x and y.
    const auto rectangle = [](const EMEAGLPageView& s) {
        const auto& xyz = s.turn().flatVertexCoordinates();
        std::array<float, 4> r { INFINITY, INFINITY, -INFINITY, -INFINITY };
        for (int i = 0; i < PageTurn::kVertexCount; ++i) {
            r[0] = std::min(r[0], xyz[size_t(3 * i)]);
            r[1] = std::min(r[1], xyz[size_t(3 * i + 1)]);
            r[2] = std::max(r[2], xyz[size_t(3 * i)]);
            r[3] = std::max(r[3], xyz[size_t(3 * i + 1)]);
        }
        return r;
    };
    const auto outline = [this](const float* xyz, int count, Outline& into) {
        into.count = 0;
        for (int i = 0; i < count; ++i) {
            double x, y;
            if (!project(xyz + 3 * i, x, y)) return false;
            into.corners[size_t(into.count++)] = { x, y };
        }
        return true;
    };
    const std::array<float, 4> own = rectangle(sheet);
    // Where the paper of upper sheets lying on the same rectangle is turned away (the sheet can show only there,
    // within each), and the flaps of upper sheets on other rectangles (it cannot show under them).
    std::vector<std::vector<Outline>> openings;
    std::vector<Outline> flaps;
    for (size_t above = index + 1; above < drawn.size(); ++above) {
        const EMEAGLPageView& upper = *drawn[above].sheet;
        if (rectangle(upper) == own) {
            std::array<float, 18> away;
            const int count = upper.foldedAwayTriangles(away);
            if (count == 0) return {};
            std::vector<Outline> triangles(size_t(count / 3));
            for (size_t t = 0; t < triangles.size(); ++t)
                if (!outline(away.data() + 9 * t, 3, triangles[t])) return { area };
            openings.push_back(std::move(triangles));
            continue;
        }
        std::array<float, 12> flap;
        const int count = upper.flapCorners(flap);
        Outline covering;
        if (count > 0 && outline(flap.data(), count, covering)) flaps.push_back(covering);
    }
    // Only the pixels the sheet's own triangles reach (its HUD's among them) can show it.
    gles::PixelArea reach;
    for (const EMEAGLPageView::DrawPass& pass : drawn[index].passes)
        for (const EMEAGLPageView::DrawnTriangle& triangle : pass.triangles)
            reach = united(reach, boxOf(triangle.xyz.data(), 3));
    const int x0 = std::max(area.x, reach.x), x1 = std::min(area.x + area.width, reach.x + reach.width);
    const int y0 = std::max(area.y, reach.y), y1 = std::min(area.y + area.height, reach.y + reach.height);
    if (x1 <= x0 || y1 <= y0) return {};
    if (openings.empty() && flaps.empty()) return { { x0, y0, x1 - x0, y1 - y0 } };

    // Row by row of steps, the columns that show; steps alike enough are joined into one draw.
    std::vector<gles::PixelArea> showing, run;
    for (int top = y0; top < y1;) {
        const int bottom = std::min(y1, (top / kShowingRows + 1) * kShowingRows);
        std::vector<Columns> spans { { x0, x1 } };
        for (const std::vector<Outline>& opening : openings) {
            Columns reached { 0, 0 };
            for (const Outline& triangle : opening) {
                const Columns c = reachedColumns(triangle, top, bottom);
                if (c.isEmpty()) continue;
                reached = reached.isEmpty() ? c : Columns { std::min(reached.first, c.first), std::max(reached.last, c.last) };
            }
            intersect(spans, reached);
        }
        for (const Outline& flap : flaps) subtract(spans, coveredColumns(flap, top, bottom));
        std::vector<gles::PixelArea> step;
        for (const Columns& span : spans) step.push_back({ span.first, top, span.last - span.first, bottom - top });
        bool joined = !run.empty() && run.size() == step.size();
        if (joined) {
            std::vector<gles::PixelArea> together(step.size());
            int64_t more = 0;
            for (size_t i = 0; i < step.size(); ++i) {
                together[i] = united(run[i], step[i]);
                more += pixelsOf(together[i]) - pixelsOf(run[i]) - pixelsOf(step[i]);
                // Parts of one draw must not overlap: a sprite blended twice would show darker.
                if (i > 0 && together[i - 1].x + together[i - 1].width > together[i].x) joined = false;
            }
            joined = joined && more <= int64_t(step.size()) * kSheetDrawPixels;
            if (joined) run = std::move(together);
        }
        if (!joined) {
            showing.insert(showing.end(), run.begin(), run.end());
            run = std::move(step);
        }
        top = bottom;
    }
    showing.insert(showing.end(), run.begin(), run.end());
    return showing;
}

bool EMEAGLBookView::project(const float* xyz, double& x, double& y) const
{
    const auto& m = m_modelview;
    const auto& p = m_projection;
    // Column-major matrices, as GL keeps them.
    float eye[4];
    for (int r = 0; r < 4; ++r) eye[r] = m[r] * xyz[0] + m[4 + r] * xyz[1] + m[8 + r] * xyz[2] + m[12 + r];
    float clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
    if (!(clip[3] > 0)) return false;
    x = (double(clip[0]) / clip[3] + 1) * 0.5 * m_backingWidth;
    y = (double(clip[1]) / clip[3] + 1) * 0.5 * m_backingHeight;
    return true;
}

bool EMEAGLBookView::drawsFragments(const EMEAGLPageView::DrawnTriangle& triangle, GLenum frontFace) const
{
    const auto& t = triangle.xyz;
    const auto same = [&t](int a, int b) {
        return t[size_t(3 * a)] == t[size_t(3 * b)] && t[size_t(3 * a + 1)] == t[size_t(3 * b + 1)]
            && t[size_t(3 * a + 2)] == t[size_t(3 * b + 2)];
    };
    // Two corners in one place: GL finds no pixel inside.
    if (same(0, 1) || same(1, 2) || same(0, 2)) return false;
    if (frontFace == 0) return true;
    double x[3], y[3];
    for (int i = 0; i < 3; ++i)
        if (!project(t.data() + 3 * i, x[i], y[i])) return true;
    const double twiceArea = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    // GL snaps corners to a fraction of a pixel: a triangle so thin that snapping could turn it round is taken as
    // drawn.
    const double perimeter = std::hypot(x[1] - x[0], y[1] - y[0]) + std::hypot(x[2] - x[1], y[2] - y[1])
        + std::hypot(x[0] - x[2], y[0] - y[2]);
    if (std::fabs(twiceArea) <= 0.02 * perimeter) return true;
    // The surface culls the faces GL takes for front ones.
    const bool counterClockwise = twiceArea > 0;
    return counterClockwise != (frontFace == GL_CCW);
}

namespace {

// Bands of rows a changed frame is redrawn in: each band is scissored to the columns its changes reach, so that
// a slanted fold is redrawn along its slant rather than in one box round it. The driver draws in tiles of 64
// pixels: bands of whole tiles spare it partial ones, and bands of three tiles keep the draws repeated per band
// few. A framebuffer taller than the bands reach is drawn in one band at its foot.
constexpr int kBandRows = 192;
constexpr int kChangedBands = 32;
// Bands are drawn apart when they take less than this many tenths of the box round them.
constexpr int kWorthBands = 7;

int bandTop(int band, int height)
{
    return band == kChangedBands ? height : std::min(band * kBandRows, height);
}

} // namespace

void EMEAGLBookView::ChangedBands::addArea(const gles::PixelArea& area, int height)
{
    if (area.isEmpty()) return;
    bands.resize(kChangedBands);
    for (int band = 0; band < kChangedBands; ++band) {
        const int top = std::max(bandTop(band, height), area.y);
        const int bottom = std::min(bandTop(band + 1, height), area.y + area.height);
        if (bottom <= top) continue;
        bands[size_t(band)] = united(bands[size_t(band)], { area.x, top, area.width, bottom - top });
    }
}

void EMEAGLBookView::ChangedBands::addTriangle(const double (&x)[3], const double (&y)[3], int height)
{
    bands.resize(kChangedBands);
    const double low = std::min({ y[0], y[1], y[2] }), high = std::max({ y[0], y[1], y[2] });
    for (int band = 0; band < kChangedBands; ++band) {
        const double top = bandTop(band, height), bottom = bandTop(band + 1, height);
        if (high < top - 1 || low > bottom + 1) continue;
        // The triangle cut to the band's rows, a pixel of margin round them: every pixel centre of the band that
        // the triangle covers lies in what is left.
        std::array<double, 2> polygon[8], cut[8];
        int count = 3;
        for (int i = 0; i < 3; ++i) polygon[i] = { x[i], y[i] };
        for (const auto& [limit, below] : { std::pair { top - 1, false }, std::pair { bottom + 1, true } }) {
            int kept = 0;
            for (int i = 0; i < count; ++i) {
                const auto& p = polygon[i];
                const auto& q = polygon[(i + 1) % count];
                const bool pIn = below ? p[1] <= limit : p[1] >= limit;
                const bool qIn = below ? q[1] <= limit : q[1] >= limit;
                if (pIn) cut[kept++] = p;
                if (pIn != qIn) {
                    const double t = (limit - p[1]) / (q[1] - p[1]);
                    cut[kept++] = { p[0] + (q[0] - p[0]) * t, limit };
                }
            }
            count = kept;
            std::copy(cut, cut + kept, polygon);
        }
        if (count == 0) continue;
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (int i = 0; i < count; ++i) {
            minX = std::min(minX, polygon[i][0]);
            maxX = std::max(maxX, polygon[i][0]);
            minY = std::min(minY, polygon[i][1]);
            maxY = std::max(maxY, polygon[i][1]);
        }
        const int x0 = int(std::floor(minX)) - 1, x1 = int(std::ceil(maxX)) + 1;
        const int y0 = std::max(int(std::floor(minY)) - 1, int(top));
        const int y1 = std::min(int(std::ceil(maxY)) + 1, int(bottom));
        if (y1 <= y0) continue;
        bands[size_t(band)] = united(bands[size_t(band)], { x0, y0, x1 - x0, y1 - y0 });
    }
}

std::vector<gles::PixelArea> EMEAGLBookView::ChangedBands::areas(int width, int height) const
{
    std::vector<gles::PixelArea> areas;
    for (const gles::PixelArea& band : bands) {
        const int x0 = std::clamp(band.x, 0, width), x1 = std::clamp(band.x + band.width, x0, width);
        const int y0 = std::clamp(band.y, 0, height), y1 = std::clamp(band.y + band.height, y0, height);
        if (band.isEmpty() || x1 <= x0 || y1 <= y0) continue;
        // A band reaching as far as the one above it joins it.
        if (!areas.empty() && areas.back().x == x0 && areas.back().width == x1 - x0
            && areas.back().y + areas.back().height == y0) {
            areas.back().height += y1 - y0;
            continue;
        }
        areas.push_back({ x0, y0, x1 - x0, y1 - y0 });
    }
    // Every band draws every sheet again: bands that spare little of the box round them are not worth it.
    gles::PixelArea box;
    int64_t inBands = 0;
    for (const gles::PixelArea& area : areas) {
        box = united(box, area);
        inBands += int64_t(area.width) * area.height;
    }
    if (areas.size() > 1 && inBands * 10 > int64_t(box.width) * box.height * kWorthBands) return { box };
    return areas;
}

void EMEAGLBookView::addTriangle(ChangedBands& changed, const float* xyz) const
{
    double x[3], y[3];
    for (int i = 0; i < 3; ++i)
        if (!project(xyz + 3 * i, x[i], y[i])) {
            changed.addArea({ 0, 0, m_backingWidth, m_backingHeight }, m_backingHeight);
            return;
        }
    changed.addTriangle(x, y, m_backingHeight);
}

void EMEAGLBookView::addChangedPixels(ChangedBands& changed, const std::vector<EMEAGLPageView::DrawPass>& was,
    const std::vector<EMEAGLPageView::DrawPass>& now) const
{
    auto add = [&](const EMEAGLPageView::DrawnTriangle& triangle, GLenum frontFace) {
        if (drawsFragments(triangle, frontFace)) addTriangle(changed, triangle.xyz.data());
    };
    auto addPass = [&](const EMEAGLPageView::DrawPass& pass) {
        for (const auto& triangle : pass.triangles) add(triangle, pass.frontFace);
    };
    // A pixel outside the changed bands is covered, in both frames, by the same triangles drawn in the same order,
    // state and depth: it keeps its colour.
    if (was.size() != now.size()) {
        for (const auto& pass : was) addPass(pass);
        for (const auto& pass : now) addPass(pass);
        return;
    }
    for (size_t k = 0; k < now.size(); ++k) {
        const EMEAGLPageView::DrawPass &a = was[k], &b = now[k];
        if (!a.sameStateAs(b) || a.triangles.size() != b.triangles.size()) {
            addPass(a);
            addPass(b);
            continue;
        }
        for (size_t i = 0; i < b.triangles.size(); ++i) {
            if (a.triangles[i] == b.triangles[i]) continue;
            add(a.triangles[i], a.frontFace);
            add(b.triangles[i], b.frontFace);
        }
    }
}

std::optional<std::vector<gles::PixelArea>> EMEAGLBookView::changedAreas(
    const std::vector<DrawnSheet>& sheets, bool selection) const
{
    // The HUD's buttons may reach past a sheet's paper; a selection and the loupe are drawn over the sheets and
    // change with more than a turn.
    if (m_wholeFrameNeeded || !m_hudHidden || selection || !m_drawnClipped || sheets.size() != m_drawnSheets.size())
        return std::nullopt;
    ChangedBands changed;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].sheet != m_drawnSheets[i].sheet) return std::nullopt;
        addChangedPixels(changed, m_drawnSheets[i].passes, sheets[i].passes);
    }
    if (!sameShadows(m_shadows.shadows(), m_drawnShadows)) {
        // Shadows are strips, drawn without culling.
        const auto addStrips = [&](std::span<const SoftShadow> shadows) {
            for (const SoftShadow& shadow : shadows)
                for (int i = 0; i + 2 < shadow.vertexCount; ++i) addTriangle(changed, shadow.vertices.data() + 3 * i);
        };
        addStrips(m_drawnShadows);
        addStrips(m_shadows.shadows());
    }
    return changed.areas(m_backingWidth, m_backingHeight);
}

void EMEAGLBookView::drawFrame()
{
    if (m_openGLFinalized) return;
    // Nothing can be shown before layout has given the framebuffer its storage.
    if (m_backingWidth <= 0 || m_backingHeight <= 0) return;
    if (gles::Context::currentContext() != m_context.get() && !gles::Context::setCurrentContext(m_context.get()))
        return;
    glGetFloatv(GL_MODELVIEW_MATRIX, m_modelview.data());
    glGetFloatv(GL_PROJECTION_MATRIX, m_projection.data());
    const std::vector<EMEAGLPageView*> order = sheetsInDrawingOrder();
    const bool selection
        = std::any_of(order.begin(), order.end(), [](EMEAGLPageView* sheet) { return sheet->isSelectionActive(); });
    const auto stacking = selection ? EMEAGLPageView::Stacking::Whole : EMEAGLPageView::Stacking::Clipped;
    std::vector<DrawnSheet> drawn;
    drawn.reserve(order.size());
    for (EMEAGLPageView* sheet : order) drawn.push_back({ sheet, sheet->drawPasses(stacking) });
    // While a sheet turns, the sheets beneath it and the slider stay as they were: only where the turning sheet's
    // triangles and its shadows were and are is drawn, read back and composited again.
    const std::optional<std::vector<gles::PixelArea>> changed = changedAreas(drawn, selection);
    if (changed && changed->empty()) return;
    const std::vector<gles::PixelArea> areas
        = changed ? *changed : std::vector<gles::PixelArea> { { 0, 0, m_backingWidth, m_backingHeight } };

    m_areasDrawn.clear();
    for (EMEAGLPageView* sheet : order)
        m_areasDrawn.emplace_back(sheet, selection ? areas : std::vector<gles::PixelArea> {});
    gles::glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_defaultFramebuffer);
    glViewport(0, 0, m_backingWidth, m_backingHeight);
    // A whole frame is scissored too, to the whole framebuffer: the driver builds its shaders for scissoring
    // once, in the first frame, and not again in the middle of a turn.
    glEnable(GL_SCISSOR_TEST);
    // Paper is opaque and a sheet is drawn only where the paper above leaves it showing (areasShowing): the
    // sheets are drawn from the lowest up, each over those beneath it, with no depth test, and a frame drawn in
    // part is not cleared, since every pixel of a changed area is some sheet's paper. The driver clears a
    // scissored area by drawing over it, a pass as dear as a sheet's; it clears a whole frame at a fraction of that.
    if (!selection) glDisable(GL_DEPTH_TEST);
    for (const gles::PixelArea& area : areas) {
        glScissor(area.x, area.y, area.width, area.height);
        if (!changed) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fnd::countPixelPass(fnd::PixelPass::Draw, int64_t(area.width) * area.height);
        if (selection) {
            // A sheet's selection is drawn over it, and the loupe over that while one of its markers is dragged (in
            // a spread only the touched sheet's); both lie in front of the sheets drawn after them.
            for (EMEAGLPageView* sheet : order) {
                sheet->drawView(stacking);
                const bool selectable = m_mode == 1 ? sheet != m_backupPage : sheet == m_middlePage;
                if (!selectable || !sheet->isSelectionActive()) continue;
                sheet->drawSelection();
                if (sheet->isDraggingMarker() && (m_mode == 0 || sheet == m_touchedPage))
                    sheet->drawMagnifyingGlass(m_backingWidth, m_backingHeight);
            }
        } else {
            for (size_t i = 0; i < order.size(); ++i) {
                const std::vector<gles::PixelArea> seen = areasShowing(drawn, i, area);
                if (seen.empty()) {
                    // Hidden now, shown later: its pages are painted as if it were drawn.
                    order[i]->paintPendingSides();
                    continue;
                }
                for (const gles::PixelArea& part : seen) {
                    glScissor(part.x, part.y, part.width, part.height);
                    order[i]->drawView(stacking);
                }
                std::vector<gles::PixelArea>& areasDrawn = m_areasDrawn[i].second;
                areasDrawn.insert(areasDrawn.end(), seen.begin(), seen.end());
            }
            glScissor(area.x, area.y, area.width, area.height);
        }
        drawShadows();
        m_slider->draw();
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    gles::glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_colorRenderbuffer);
    const bool presented = changed ? m_context->presentRenderbuffer(GL_RENDERBUFFER_OES, *changed)
                                   : m_context->presentRenderbuffer(GL_RENDERBUFFER_OES);
    m_drawnSheets = std::move(drawn);
    m_drawnClipped = !selection;
    m_drawnShadows.assign(m_shadows.shadows().begin(), m_shadows.shadows().end());
    m_wholeFrameNeeded = !presented;
}

std::vector<gles::PixelArea> EMEAGLBookView::areasDrawn(const EMEAGLPageView& sheet) const
{
    for (const auto& [drawnSheet, areas] : m_areasDrawn)
        if (drawnSheet == &sheet) return areas;
    return {};
}

void EMEAGLBookView::drawShadows()
{
    if (m_shadows.count() == 0) return;
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (const SoftShadow& shadow : m_shadows.shadows()) {
        glColorPointer(4, GL_FLOAT, 0, shadow.colors.data());
        glVertexPointer(3, GL_FLOAT, 0, shadow.vertices.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, shadow.vertexCount);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    // What the colour array left as the current colour is undefined.
    glColor4f(1, 1, 1, 1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
}

void EMEAGLBookView::cleanGLContext()
{
    // The contract: the caller made this surface's context current.
    assert(gles::Context::currentContext() == m_context.get());
    m_pagerObservers.clear();
    EMEAGLButtonsCache::sharedCache().unloadTexture();
    EMEAGLMagnifyingGlassTexture::sharedTexture().unloadTexture();
    for (const auto& sheet : m_pages) sheet->cleanGLContext();
    if (m_slider) m_slider->cleanGLContext();
    for (GLuint* framebuffer : { &m_defaultFramebuffer }) {
        if (*framebuffer) gles::glDeleteFramebuffersOES(1, framebuffer);
        *framebuffer = 0;
    }
    for (GLuint* renderbuffer : { &m_colorRenderbuffer, &m_depthRenderbuffer }) {
        if (*renderbuffer) gles::glDeleteRenderbuffersOES(1, renderbuffer);
        *renderbuffer = 0;
    }
    gles::Context::setCurrentContext(nullptr);
    m_context.reset();
    m_openGLFinalized = true;
}

// --- Slider

void EMEAGLBookView::correctSlider()
{
    const int total = m_pager->totalPagesInBook();
    if (total == 0) return;
    int p = m_pager->currentPageInBook();
    if (m_mode == 1 && currentPageIsEarlier()) ++p;
    if (m_pager->loadingComplete()) {
        // A book of one page has nowhere to go: its thumb stays at the start.
        m_slider->setProgress(total > 1 ? float(p - 1) / float(total - 1) : 0);
        m_slider->setAppearance(EMEAGLSlider::Slider);
    } else {
        m_slider->setAppearance(EMEAGLSlider::LoadingBar);
    }
    if (!m_pager->loadingComplete()) return;
    const EMEAGLPageView* hudSheet = m_mode == 1 ? m_leftPage : m_middlePage;
    if (hudSheet && !hudSheet->hudHidden())
        m_slider->setHidden(m_bottomIndicationHidden);
    else
        m_slider->setHidden(true);
}

void EMEAGLBookView::progressChanged(EMEAGLSlider& slider)
{
    if (!m_gesturesPaused) {
        pauseGestureRecognizers();
        dropSelection();
    }
    m_pager->setProgress(slider.progress(), false);
    showCurrentPages(true);
}

void EMEAGLBookView::progressChangeStoped(EMEAGLSlider& slider)
{
    m_pager->setProgress(slider.progress(), true);
    progressChanged(slider);
    unpauseGestureRecognizers();
    repaint();
}

void EMEAGLBookView::pagerLoading(float progress)
{
    m_slider->setProgress(progress);
}

void EMEAGLBookView::pagerLoadingComplete()
{
    correctSlider();
    m_slider->setAppearance(EMEAGLSlider::Slider);
    repaint();
    epubCSSManager::sharedManager().clean();
}

// --- Coordinates

gfx::Point EMEAGLBookView::convertViewPoint(gfx::Point point, const EMEAGLPageView* page) const
{
    return page ? point - page->pageRect().origin : point;
}

gfx::Point EMEAGLBookView::convertPagePoint(gfx::Point point, const EMEAGLPageView* page) const
{
    return page ? point + page->pageRect().origin : point;
}

gfx::Rect EMEAGLBookView::convertViewRect(const gfx::Rect& rect, const EMEAGLPageView* page) const
{
    return { convertViewPoint(rect.origin, page), rect.size };
}

gfx::Rect EMEAGLBookView::convertPageRect(const gfx::Rect& rect, const EMEAGLPageView* page) const
{
    return { convertPagePoint(rect.origin, page), rect.size };
}

gfx::Rect EMEAGLBookView::convertPageTextureRect(const gfx::Rect& rect, const EMEAGLPageView* page) const
{
    const gfx::Point origin = page ? page->pageRect().origin : gfx::Point();
    const double height = page ? page->pageRect().height() : 0;
    return { rect.x() + origin.x, height - (rect.y() + origin.y) - rect.height(), rect.width(), rect.height() };
}

gfx::Rect EMEAGLBookView::convertOpenGLRectToViewRect(const gfx::Rect& rect) const
{
    const double x = m_mode == 1 ? rect.x() + m_scaledFrameWidth / 2 : rect.x();
    return { x, m_scaledFrameHeight - (rect.y() + rect.height()), rect.width(), rect.height() };
}

// --- What the sheets' buttons and links ask

void EMEAGLBookView::forwardButton(
    void (EMBookViewDelegate::*request)(EMEAGLButton&, const gfx::Rect&), EMEAGLButton& button, EMEAGLPageView& page)
{
    if (!m_delegate) return;
    const gfx::Rect r = convertPageTextureRect(button.drawRect(), &page);
    const double s = screenScale();
    (m_delegate->*request)(button, { r.x() / s, r.y() / s, r.width() / s, r.height() / s });
}

void EMEAGLBookView::libraryButton(EMEAGLButton& button, EMEAGLPageView& page)
{
    forwardButton(&EMBookViewDelegate::libraryButtonTapped, button, page);
}

void EMEAGLBookView::contentsButton(EMEAGLButton& button, EMEAGLPageView& page)
{
    forwardButton(&EMBookViewDelegate::contentsButtonTapped, button, page);
}

void EMEAGLBookView::brightnessButton(EMEAGLButton& button, EMEAGLPageView& page)
{
    forwardButton(&EMBookViewDelegate::brightnessButtonTapped, button, page);
}

void EMEAGLBookView::searchButton(EMEAGLButton& button, EMEAGLPageView& page)
{
    forwardButton(&EMBookViewDelegate::searchButtonTapped, button, page);
}

void EMEAGLBookView::fontButton(EMEAGLButton& button, EMEAGLPageView& page)
{
    forwardButton(&EMBookViewDelegate::fontButtonTapped, button, page);
}

void EMEAGLBookView::footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo)
{
    if (!m_delegate) return;
    const gfx::Rect r = convertPageRect(rect, &page);
    const double s = screenScale();
    m_delegate->footnoteTappedInPage(page, { r.x() / s, r.y() / s, r.width() / s, r.height() / s }, linksTo);
}

void EMEAGLBookView::bookmarkButton(EMEAGLButton&, EMEAGLPageView& page)
{
    // The sheet whose button shows the state: the tapped one, or the right-hand one of a spread.
    EMEAGLPageView& shown = m_mode == 1 ? *m_rightPage : page;
    std::vector<std::shared_ptr<epubMark>> marks;
    DIZIdaPageRef first;
    if (m_mode == 1) {
        // A spread's bookmark goes to its earlier page: the left one, or the right one in a right-to-left book.
        first = (m_rightToLeft ? m_rightPage : m_leftPage)->activeIPadPage();
        for (const DIZIdaPageRef& p : { m_leftPage->activeIPadPage(), m_rightPage->activeIPadPage() })
            if (p)
                for (const auto& mark : p->bookmarks()) marks.push_back(mark);
    } else {
        first = page.activeIPadPage();
        if (first) marks = first->bookmarks();
    }
    if (!marks.empty()) {
        for (const auto& mark : marks)
            if (m_delegate) m_delegate->removeMark(mark);
        shown.setBookmarkButtonActive(false);
        return;
    }
    // A page whose chapter is gone cannot say where the bookmark belongs.
    const std::shared_ptr<DIZIdaChapter> chapter = first ? first->chapter() : nullptr;
    if (!chapter) return;
    std::shared_ptr<epubBookmark> bookmark
        = epubBookmark::initWithChapter(*chapter, size_t(first->rangeInChapter().location), fnd::Date::now());
    if (m_delegate) m_delegate->addMark(bookmark);
    shown.setBookmarkButtonActive(true);
}

void EMEAGLBookView::lockButton(EMEAGLButton&, EMEAGLPageView&)
{
    m_interfaceOrientationLocked = !m_interfaceOrientationLocked;
    fnd::NotificationCenter::defaultCenter().post(kNotificationOrientationLockChanged, notificationObject());
}

// --- Selection, the edit menus and the search hit

void EMEAGLBookView::setSearchResult(std::shared_ptr<const SearchHit> hit)
{
    if (hit == m_searchResult) return;
    m_searchResult = std::move(hit);
    for (const auto& sheet : m_pages) sheet->setSearchResult(m_searchResult);
    setNeedsDisplay();
}

bool EMEAGLBookView::performMenuAction(const std::string& action)
{
    return m_menu.performAction(action) || ui::GLView::performMenuAction(action);
}

std::vector<EMEAGLPageView*> EMEAGLBookView::sheets() const
{
    std::vector<EMEAGLPageView*> sheets;
    for (const auto& sheet : m_pages) sheets.push_back(sheet.get());
    return sheets;
}

std::shared_ptr<EMBook> EMEAGLBookView::book() const
{
    return m_pager ? m_pager->book() : nullptr;
}

} // namespace lumentra
