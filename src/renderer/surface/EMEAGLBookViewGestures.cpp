// The reading surface's gestures and touches: the recognizers it installs, what taps, swipes and long presses
// do, and the page drag that folds a sheet from its outer edge. Locations are view points times the screen
// scale; a point handed to a sheet is converted into it.
#include <cmath>

#include "engine/book/ScreenScale.h"
#include "engine/settings/SettingsManager.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "renderer/surface/epubBookSwipeRecognizer.h"
#include "renderer/surface/epubBookTapRecognizer.h"
#include "ui/gestures/LongPressGestureRecognizer.h"
#include "ui/core/Touch.h"

namespace lumentra {

namespace {

// Durations of the turns (seconds) and the extra radius of their arcs.
constexpr double kDragTurnDuration = 0.3;
constexpr double kSwipeTurnDuration = 0.5;
constexpr double kForwardSwipeRadius = 0.5;
constexpr double kBackwardRadius = 100;
// A drag released nearer than this (points) to where it began falls back.
constexpr double kTurnThreshold = 100;
// The band at the top of the view (points) where, with the HUD shown, no drag starts is twice this.
constexpr double kPhoneTopBand = 35;
constexpr double kTabletTopBand = 45;
// The single tap's band at the foot, kept for the slider while the HUD is shown (points).
constexpr double kTapBottomCap = 50;
constexpr double kLongPressDuration = 0.4;
// A touch this close (pixels) around the slider's thumb takes the thumb.
constexpr double kThumbMargin = 25;

gfx::Point scaled(gfx::Point p, double s)
{
    return { p.x * s, p.y * s };
}

} // namespace

void EMEAGLBookView::createGestureRecognizers()
{
    for (const auto& recognizer : std::vector(gestureRecognizers())) removeGestureRecognizer(recognizer.get());
    const double s = screenScale();
    const double edge = edgeZoneWidth();

    auto single = std::make_shared<epubBookTapRecognizer>([this](ui::GestureRecognizer& r) { singleTap(r); });
    single->setDelaysTouchesBegan(true);
    single->setBookView(this);
    single->setBottomCap(kTapBottomCap * s);
    single->setTopCap(0);

    auto twoFingers = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& r) { twoFingerTap(r); });
    twoFingers->setNumberOfTouchesRequired(2);

    auto twoTaps = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& r) { doubleTap(r); });
    twoTaps->setNumberOfTapsRequired(2);

    auto swipe = [&](ui::SwipeGestureRecognizerDirection direction, void (EMEAGLBookView::*turn)()) {
        auto r = std::make_shared<epubBookSwipeRecognizer>([this, turn](ui::GestureRecognizer&) { (this->*turn)(); });
        r->setDirection(direction);
        r->setCancelsTouchesInView(false);
        r->setDelaysTouchesBegan(false);
        r->setDelaysTouchesEnded(false);
        // A single page leaves its left edge to swipes: only its right edge starts a drag.
        r->setLeftCap(m_mode == 1 ? edge : 0);
        r->setRightCap(edge);
        r->requireGestureRecognizerToFail(single);
        return r;
    };
    auto left = swipe(ui::SwipeGestureRecognizerDirection::Left, &EMEAGLBookView::swipeLeft);
    auto right = swipe(ui::SwipeGestureRecognizerDirection::Right, &EMEAGLBookView::swipeRight);

    auto press = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& r) { longTap(r); });
    press->setMinimumPressDuration(kLongPressDuration);
    press->setCancelsTouchesInView(false);
    press->requireGestureRecognizerToFail(left);
    press->requireGestureRecognizerToFail(right);

    for (std::shared_ptr<ui::GestureRecognizer> r : std::initializer_list<std::shared_ptr<ui::GestureRecognizer>> {
             single, twoFingers, twoTaps, left, right, press })
        addGestureRecognizer(std::move(r));
}

void EMEAGLBookView::pauseGestureRecognizers()
{
    for (const auto& recognizer : gestureRecognizers()) recognizer->setEnabled(false);
    m_gesturesPaused = true;
}

void EMEAGLBookView::unpauseGestureRecognizers()
{
    for (const auto& recognizer : gestureRecognizers()) recognizer->setEnabled(true);
    m_gesturesPaused = false;
}

gfx::Point EMEAGLBookView::scaledLocation(const ui::Touch& touch) const
{
    return scaled(touch.locationInView(this), screenScale());
}

double EMEAGLBookView::edgeZoneWidth() const
{
    return frame().width() * screenScale() / 8;
}

// --- Taps

bool EMEAGLBookView::turnForTapAt(double x)
{
    const double edge = edgeZoneWidth(), W = m_scaledFrameWidth;
    const bool inLeft = x<edge, inRight = x> W - edge;
    if (!inLeft && !inRight) return false;
    if (inLeft && (m_mode == 1 || !inRight))
        swipeRight();
    else
        swipeLeft();
    return true;
}

void EMEAGLBookView::toggleHUD()
{
    setHUDHidden(!m_hudHidden);
    setNeedsDisplay();
}

void EMEAGLBookView::singleTap(ui::GestureRecognizer& recognizer)
{
    const gfx::Point at = scaled(recognizer.locationInView(this), screenScale());
    if (EMEAGLPageView* sheet = pageForPoint(at)) {
        const gfx::Point onSheet = convertViewPoint(at, sheet);
        const bool inSelection = sheet->pointIsInSelection(onSheet);
        if (sheet->tapAtPoint(onSheet)) return;
        if (inSelection) {
            sheet->showSelectionMenu();
            return;
        }
    }
    if (dropSelection()) return;
    if (turnForTapAt(at.x)) return;
    if (SettingsManager::manager().doubleTapIsEnable()) return;
    toggleHUD();
}

void EMEAGLBookView::doubleTap(ui::GestureRecognizer& recognizer)
{
    if (m_draggingPage || m_draggingSlider) return;
    const gfx::Point at = scaled(recognizer.locationInView(this), screenScale());
    EMEAGLPageView* sheet = pageForPoint(at);
    if (m_mode == 1) {
        EMEAGLPageView* other = sheet == m_leftPage ? m_rightPage : m_leftPage;
        if (other) other->dropSelection();
    }
    if (sheet) sheet->doubleTapAtPoint(convertViewPoint(at, sheet));
    if (turnForTapAt(at.x)) return;
    if (SettingsManager::manager().doubleTapIsEnable()) toggleHUD();
}

void EMEAGLBookView::twoFingerTap(ui::GestureRecognizer& recognizer)
{
    if (m_draggingPage || m_draggingSlider || recognizer.numberOfTouches() < 2) return;
    dropSelection();
    const double s = screenScale();
    const gfx::Point p0 = scaled(recognizer.locationOfTouch(0, this), s);
    const gfx::Point p1 = scaled(recognizer.locationOfTouch(1, this), s);
    if (m_mode == 0) {
        if (m_middlePage)
            m_middlePage->twoFingerTapAtPoint(convertViewPoint(p0, m_middlePage), convertViewPoint(p1, m_middlePage));
        return;
    }
    if (!m_leftPage || !m_rightPage) return;
    const double half = m_scaledFrameWidth / 2;
    if (p0.x < half && p1.x < half) {
        m_rightPage->dropSelection();
        m_leftPage->twoFingerTapAtPoint(p0, p1);
    } else if (p0.x >= half && p1.x >= half) {
        m_leftPage->dropSelection();
        m_rightPage->twoFingerTapAtPoint(convertViewPoint(p0, m_rightPage), convertViewPoint(p1, m_rightPage));
    } else {
        // One finger on each page: the selection runs from the left finger to the right one across the spine.
        const gfx::Point onLeft = p0.x < half ? p0 : p1, onRight = p0.x < half ? p1 : p0;
        m_leftPage->setIsPartialSelection(true);
        m_rightPage->setIsPartialSelection(true);
        m_leftPage->twoFingerTapAtPoint(convertViewPoint(onLeft, m_leftPage), PageSelection::TapPoint::pageEndPoint());
        m_rightPage->twoFingerTapAtPoint({}, convertViewPoint(onRight, m_rightPage));
        if (!m_leftPage->isSelectionActive() || !m_rightPage->isSelectionActive()) {
            m_leftPage->setIsPartialSelection(false);
            m_rightPage->setIsPartialSelection(false);
        }
    }
}

void EMEAGLBookView::longTap(ui::GestureRecognizer& recognizer)
{
    if (m_draggingPage || m_draggingSlider || recognizer.state() != ui::GestureRecognizerState::Began) return;
    const gfx::Point at = scaled(recognizer.locationInView(this), screenScale());
    EMEAGLPageView* sheet = m_mode == 1 ? pageForPoint(at) : m_middlePage;
    if (m_mode == 1) {
        EMEAGLPageView* other = sheet == m_leftPage ? m_rightPage : m_leftPage;
        if (other) other->dropSelection();
    }
    if (sheet) sheet->longTapAtPoint(convertViewPoint(at, sheet));
}

// --- Turns by swipes and taps

void EMEAGLBookView::moveSpareSheetBeneath()
{
    if (m_mode != 0 || m_bottomPage) return;
    m_bottomPage = m_topPage;
    m_topPage = nullptr;
    if (m_bottomPage) m_bottomPage->setPageOrigin({ 0, 0 });
}

void EMEAGLBookView::swipeLeft()
{
    if (m_draggingPage || m_draggingSlider || m_touchedPage) return;
    for (EMEAGLPageView* sheet : { m_middlePage, m_leftPage, m_rightPage })
        if (sheet && sheet->isSelectionActive()) return;
    m_touchedPage = nullptr;
    const double W = m_scaledFrameWidth;
    EMEAGLPageView* sheet = m_mode == 1 ? m_rightPage : m_middlePage;
    if (m_mode == 0) moveSpareSheetBeneath();
    m_draggingPage = sheet;
    if (!sheet || !prepareForDragging()) return;
    const gfx::Point from = convertViewPoint({ W, 0 }, sheet);
    const gfx::Point to = convertViewPoint({ m_mode == 1 ? 0 : -W, 0 }, sheet);
    sheet->flipPageWithStartPoint(from, from, to, kSwipeTurnDuration, kForwardSwipeRadius);
}

void EMEAGLBookView::swipeRight()
{
    if (m_draggingPage || m_draggingSlider || m_touchedPage) return;
    for (EMEAGLPageView* sheet : { m_middlePage, m_leftPage, m_rightPage })
        if (sheet && sheet->isSelectionActive()) return;
    m_touchedPage = nullptr;
    const double W = m_scaledFrameWidth, H = m_scaledFrameHeight;
    if (m_mode == 1) {
        m_draggingPage = m_leftPage;
        if (!m_leftPage || !prepareForDragging()) return;
        const gfx::Point from = convertViewPoint({ 0, 0 }, m_leftPage);
        m_leftPage->flipPageWithStartPoint(
            from, from, convertViewPoint({ W, 0 }, m_leftPage), kSwipeTurnDuration, kBackwardRadius);
        return;
    }
    if (!m_topPage) {
        m_topPage = m_bottomPage;
        m_bottomPage = nullptr;
        if (m_topPage) {
            // The top slot's sheet lies turned away to the left, out of sight, even when no turn comes of it.
            m_topPage->setPageOrigin({ -W, 0 });
            m_topPage->initCoordsForActiveSide(1);
        }
    }
    m_draggingPage = m_topPage;
    if (!m_topPage || !prepareForDragging()) return;
    // The sheet starts turned over to the left and comes back over the page: a flip that ends where it began,
    // so the sheet keeps its side.
    EMEAGLPageView& top = *m_topPage;
    const gfx::Point rest = convertViewPoint({ W, H }, &top);
    top.flipPageWithStartPoint(rest, convertViewPoint({ -W, H }, &top), rest, kSwipeTurnDuration, kBackwardRadius);
    top.flipStep();
}

bool EMEAGLBookView::turnPage(ui::PageSide side)
{
    if (m_gesturesPaused) return true;
    // A press while a page is still turning ends that turn where it was going and turns on from there: every
    // press turns a page, however fast they come.
    if (m_draggingInProgress && m_draggingPage) m_draggingPage->finishAnimation();
    dropSelection();
    // A spread turns the sheet on the key's side, which in a right-to-left book goes on in the book from the
    // left. A single page turns on leftward, so there the right-to-left book's keys swap to go on with Left too.
    bool leftward = side == ui::PageSide::Right;
    if (m_mode == 0 && bookPagesRunRightToLeft()) leftward = !leftward;
    if (leftward)
        swipeLeft();
    else
        swipeRight();
    return true;
}

// --- The page drag

EMEAGLPageView* EMEAGLBookView::sheetUnderStart() const
{
    return m_mode == 1 ? pageForPoint(m_start) : m_middlePage;
}

void EMEAGLBookView::touchesBegan(const ui::TouchSet& touches, const ui::Event&)
{
    if (m_draggingPage || m_draggingSlider || touches.empty()) return;
    const double s = screenScale();
    m_start = scaledLocation(*touches.front());

    if (m_slider && !m_slider->hidden()) {
        const gfx::Rect thumb = m_slider->thumbRect().insetBy(-kThumbMargin, -kThumbMargin);
        if (convertOpenGLRectToViewRect(thumb).contains(m_start)) {
            m_draggingSlider = true;
            m_slider->touchesBegan({ m_start.x / s, m_start.y / s });
            return;
        }
    }

    m_touchedPage = pageForPoint(m_start);
    if (m_touchedPage) {
        m_touchedPage->touchesBeganAtPoint(convertViewPoint(m_start, m_touchedPage));
        if (m_touchedPage->isDraggingMarker()) return;
    }
    m_touchedPage = nullptr;

    const double band = isTablet() ? kTabletTopBand : kPhoneTopBand;
    if (!m_hudHidden && m_start.y <= 2 * band * s) return;
    const double edge = edgeZoneWidth();
    if (!(m_start.x > m_scaledFrameWidth - edge || (m_mode == 1 && m_start.x < edge))) return;

    EMEAGLPageView* page = pageForPoint(m_start);
    if (!page) return;
    // The drag is measured from the sheet's outer edge.
    m_start.x = page->pageOrigin().x + (page->activeSide() == 0 ? page->pageRect().width() : 0);
    m_draggingPage = page;
    moveSpareSheetBeneath();
    prepareForDragging();
}

void EMEAGLBookView::foldDraggedSheet(gfx::Point location)
{
    EMEAGLPageView* sheet = sheetUnderStart();
    if (!sheet) return;
    sheet->bendOverWithStartPoint(convertViewPoint(m_start, sheet), convertViewPoint(location, sheet));
    if (sheet->bended())
        m_shadows.addFold(sheet->turn().fold(), { float(sheet->pageOrigin().x), float(sheet->pageOrigin().y) });
    turnMoved();
}

void EMEAGLBookView::releaseDraggedSheet(gfx::Point location, bool giveUp)
{
    const double s = screenScale();
    if (giveUp || std::hypot(location.x - m_start.x, location.y - m_start.y) < kTurnThreshold * s) {
        if (EMEAGLPageView* sheet = sheetUnderStart())
            sheet->cancelFlipPageWithStartPoint(
                convertViewPoint(m_start, sheet), convertViewPoint(location, sheet), kDragTurnDuration);
        return;
    }
    EMEAGLPageView& sheet = *m_draggingPage;
    const gfx::Rect r = sheet.pageRect();
    double endX = r.x() - r.width();
    if (sheet.activeSide() != 0) endX = m_mode == 1 ? r.x() + 2 * r.width() : r.x() + r.width();
    sheet.flipPageWithStartPoint(convertViewPoint(m_start, &sheet), convertViewPoint(location, &sheet),
        convertViewPoint({ endX, m_start.y }, &sheet), kDragTurnDuration, kBackwardRadius);
}

void EMEAGLBookView::touchesMoved(const ui::TouchSet& touches, const ui::Event&)
{
    m_shadows.clear();
    if (touches.empty()) return;
    const gfx::Point at = scaledLocation(*touches.front());
    if (m_draggingPage && !m_draggingInProgress) {
        foldDraggedSheet(at);
    } else if (m_draggingSlider) {
        const double s = screenScale();
        m_slider->touchesMoved({ at.x / s, at.y / s });
    } else if (m_touchedPage) {
        EMEAGLPageView* sheet = pageForPoint(at);
        if (sheet && sheet != m_touchedPage) {
            // A marker dragged over the spine carries the selection on to the other page.
            const bool partial = !sheet->isPartialSelection();
            sheet->setIsPartialSelection(partial);
            m_touchedPage->setIsPartialSelection(partial);
            m_touchedPage->touchDidExitPageRect();
            sheet->touchDidEnterPageRectAtPoint(convertViewPoint(at, sheet));
            m_touchedPage = sheet;
        } else {
            m_touchedPage->touchesMovedToPoint(convertViewPoint(at, m_touchedPage));
        }
    }
}

void EMEAGLBookView::touchesEnded(const ui::TouchSet& touches, const ui::Event&)
{
    if (touches.empty()) return;
    const gfx::Point at = scaledLocation(*touches.front());
    if (m_draggingPage && !m_draggingInProgress) {
        releaseDraggedSheet(at, false);
    } else if (m_draggingSlider) {
        const double s = screenScale();
        m_slider->touchesEnded({ at.x / s, at.y / s });
        m_draggingSlider = false;
    } else if (m_touchedPage) {
        m_touchedPage->touchesEndedAtPoint(convertViewPoint(at, m_touchedPage));
        m_touchedPage = nullptr;
    }
}

void EMEAGLBookView::touchesCancelled(const ui::TouchSet& touches, const ui::Event&)
{
    if (m_draggingPage && !m_draggingInProgress) {
        releaseDraggedSheet(touches.empty() ? m_start : scaledLocation(*touches.front()), true);
    } else if (m_draggingSlider) {
        m_slider->touchesCancelled();
        m_draggingSlider = false;
    } else if (m_touchedPage) {
        m_touchedPage->touchesCancelled();
        m_touchedPage = nullptr;
    }
}

} // namespace lumentra
