/*
 * Scrolls by moving the origin of the view's bounds, and carries a drag through to rest. The pan's
 * states reach handlePan, which turns the finger's translation into an offset and on release has
 * settle choose between staying, moving to a page or back into range, and gliding.
 * m_scrollAnimation runs moves asked for in code, m_deceleration those that follow a drag; a new
 * drag or setContentOffset stops both first. The delegate is called along the way and may scroll
 * from inside its calls, so state is updated before it is told.
 */
#include "ui/controls/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/core/Animation.h"
#include "ui/gestures/PanGestureRecognizer.h"
#include "ui/controls/ScrollViewDelegate.h"

namespace lumentra::ui {

namespace {
constexpr double kScrollAnimationDuration = 0.3;
// A paged view goes on to the next page when the finger lifts faster than this (points a second)...
constexpr double kPageFlickSpeed = 250;
// ...and gliding content stops below this speed.
constexpr double kRestingSpeed = 5;
} // namespace

// The scroll view's own pan: a finger coming down stops the content settling.
class ScrollViewPanGestureRecognizer : public PanGestureRecognizer {
public:
    explicit ScrollViewPanGestureRecognizer(ScrollView& scrollView)
        : m_scrollView(scrollView)
    {
    }

protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        // Done at the touch itself and not when the pan begins, so a finger that never moves still
        // stops a glide.
        m_scrollView.fingerDown();
        PanGestureRecognizer::touchesBegan(touches, event);
    }

private:
    ScrollView& m_scrollView;
};

ScrollView::ScrollView(const gfx::Rect& frame)
    : View(frame)
    , m_pan(std::make_shared<ScrollViewPanGestureRecognizer>(*this))
{
    setClipsToBounds(true);
    m_pan->setMaximumNumberOfTouches(1);
    m_pan->addTarget([this](GestureRecognizer&) { handlePan(); });
    // A finger now at (50, 80) after a translation of (0, 12) came down at (50, 68), and that is
    // the point dragMayBeginAt is asked about.
    m_pan->setShouldBegin([this](GestureRecognizer& recognizer) {
        // Where the finger came down: the drag belongs to it.
        const gfx::Point start
            = recognizer.locationInView(this) - static_cast<PanGestureRecognizer&>(recognizer).translationInView(this);
        return dragMayBeginAt(start);
    });
    addGestureRecognizer(m_pan);
}

ScrollView::~ScrollView()
{
    // The animations' callbacks capture this, so neither may outlive the view.
    if (m_scrollAnimation) m_scrollAnimation->cancel();
    if (m_deceleration) m_deceleration->cancel();
}

void ScrollView::setContentSize(gfx::Size size)
{
    // The offset stays as it is; the range is worked out afresh from this size whenever it is
    // needed.
    m_contentSize = size;
}

gfx::Point ScrollView::minimumContentOffset() const
{
    // A top inset of 20 lets the content rest 20 points down, at offset -20.
    return { -m_contentInset.left, -m_contentInset.top };
}

gfx::Point ScrollView::maximumContentOffset() const
{
    const gfx::Point min = minimumContentOffset();
    // Content 1000 high with a bottom inset of 50 in a view 480 high ends at 570. Content shorter
    // than the view would put the end before the start, which clamp must not be given, so the
    // range shrinks to the minimum.
    return { std::max(min.x, m_contentSize.width + m_contentInset.right - bounds().width()),
        std::max(min.y, m_contentSize.height + m_contentInset.bottom - bounds().height()) };
}

gfx::Point ScrollView::clamped(gfx::Point offset) const
{
    const gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    return { std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y) };
}

// True when the range has any length, or when bouncing is on and asked for even without one. An
// axis that does not scroll keeps its offset through a drag and gets no speed afterwards.
bool ScrollView::scrollsHorizontally() const
{
    return maximumContentOffset().x > minimumContentOffset().x || (m_bounces && m_alwaysBounceHorizontal);
}

bool ScrollView::scrollsVertically() const
{
    return maximumContentOffset().y > minimumContentOffset().y || (m_bounces && m_alwaysBounceVertical);
}

// Code, drags, page moves and glides all change the offset through here. An unchanged offset
// returns early, so the delegate hears only of real moves.
void ScrollView::applyOffset(gfx::Point offset)
{
    if (offset == contentOffset()) return;
    setBounds(gfx::Rect(offset, bounds().size));
    setNeedsLayout();
    contentOffsetDidChange();
    if (m_delegate) m_delegate->scrollViewDidScroll(*this);
}

// Takes the offset as given, even outside the range; scrollRectToVisible clamps before it calls
// this.
void ScrollView::setContentOffset(gfx::Point offset, bool animated)
{
    stopDeceleration();
    // The member is emptied before the cancel, so the old animation's completion has nothing of a
    // newer one to reset.
    if (m_scrollAnimation) std::exchange(m_scrollAnimation, nullptr)->cancel();
    if (!animated) return applyOffset(offset);
    const gfx::Point from = contentOffset();
    m_scrollAnimation = Animation::start(
        kScrollAnimationDuration, AnimationCurve::EaseInOut,
        [this, from, offset](double t) {
            applyOffset({ from.x + (offset.x - from.x) * t, from.y + (offset.y - from.y) * t });
        },
        [this](bool finished) {
            // Let go before the delegate is told, so an animated scroll started from that call is
            // not dropped afterwards.
            m_scrollAnimation.reset();
            if (finished && m_delegate) m_delegate->scrollViewDidEndScrollingAnimation(*this);
        });
}

void ScrollView::scrollRectToVisible(const gfx::Rect& rect, bool animated)
{
    const gfx::Rect visible = bounds();
    gfx::Point offset = visible.origin;
    // With 100 to 580 in sight, a rectangle from 600 to 650 moves the origin to 650 - 480 = 170.
    auto axis = [](double& origin, double length, double from, double to) {
        // Brings the near edge in; a rectangle longer than the view shows its start.
        if (to > origin + length) origin = to - length;
        // Tested second so that it wins: a rectangle from 600 to 1200 first gives 720, then 600.
        if (from < origin) origin = from;
    };
    axis(offset.x, visible.width(), rect.minX(), rect.maxX());
    axis(offset.y, visible.height(), rect.minY(), rect.maxY());
    offset = clamped(offset);
    if (!(offset == visible.origin)) setContentOffset(offset, animated);
}

// Turns off only dragging; setContentOffset still moves the content.
void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

bool ScrollView::canCancelContentTouches() const
{
    return m_pan->cancelsTouchesInView();
}

void ScrollView::setCanCancelContentTouches(bool cancels)
{
    m_pan->setCancelsTouchesInView(cancels);
}

// Covers moves asked for in code; the motion after a drag runs in m_deceleration and does not
// count.
bool ScrollView::isScrollAnimating() const
{
    return m_scrollAnimation && m_scrollAnimation->isRunning();
}

bool ScrollView::dragMayBeginAt(gfx::Point)
{
    return true;
}

// Stops only the motion after a drag. A scroll asked for in code runs on until a drag begins.
void ScrollView::fingerDown()
{
    stopDeceleration();
}

// Works from the offset at the start of the drag and the whole translation, so errors do not add
// up over the moves. Pulling 60 points down from offset 0 wants -60 and, with a minimum of 0,
// gives -30 when bouncing and 0 when not.
gfx::Point ScrollView::draggedOffset(gfx::Point translation) const
{
    const gfx::Point wanted = m_dragStartOffset - translation;
    const gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    auto axis = [this](bool scrolls, double start, double want, double lo, double hi) {
        if (!scrolls) return start;
        if (!m_bounces) return std::clamp(want, lo, hi);
        // Past the range the content follows at half the finger's pace.
        if (want < lo) return lo - (lo - want) / 2;
        if (want > hi) return hi + (want - hi) / 2;
        return want;
    };
    return { axis(scrollsHorizontally(), m_dragStartOffset.x, wanted.x, min.x, max.x),
        axis(scrollsVertically(), m_dragStartOffset.y, wanted.y, min.y, max.y) };
}

void ScrollView::handlePan()
{
    switch (m_pan->state()) {
    case GestureRecognizerState::Began:
        if (m_scrollAnimation) std::exchange(m_scrollAnimation, nullptr)->cancel();
        stopDeceleration();
        m_dragging = true;
        // Read after both animations are stopped, as the drag is measured from this offset.
        m_dragStartOffset = contentOffset();
        if (m_delegate) m_delegate->scrollViewWillBeginDragging(*this);
        // The translation made before the pan was recognised is applied at once.
        [[fallthrough]];
    case GestureRecognizerState::Changed:
        applyOffset(draggedOffset(m_pan->translationInView(this)));
        break;
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
        m_dragging = false;
        // The content moves against the finger.
        const gfx::Point velocity = gfx::Point() - m_pan->velocityInView(this);
        settle(velocity);
        break;
    }
    default:
        break;
    }
}

// Picks the page to rest on. With pages of 320 and a drag from page 1 let go at 400 (1.25 pages),
// a quick flick forward goes to page 2, a quick flick back to page 1, and a slow release to the
// nearest, page 1.
gfx::Point ScrollView::pageTarget(gfx::Point velocity) const
{
    auto axis = [](double offset, double start, double page, double speed, double lo, double hi) {
        // A view without size has no pages to divide by.
        if (page <= 0) return std::clamp(offset, lo, hi);
        // The page the drag started from limits a flick to one page on: from page 1, a flick at
        // 2.2 pages goes to 2, not 3. A slow release has no such limit.
        const double at = offset / page, from = std::round(start / page);
        double target;
        if (speed > kPageFlickSpeed)
            target = std::min(std::floor(at) + 1, from + 1);
        else if (speed < -kPageFlickSpeed)
            target = std::max(std::ceil(at) - 1, from - 1);
        else
            target = std::round(at);
        return std::clamp(target * page, lo, hi);
    };
    const gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
    const gfx::Point offset = contentOffset();
    return { scrollsHorizontally() ? axis(offset.x, m_dragStartOffset.x, bounds().width(), velocity.x, min.x, max.x)
                                   : offset.x,
        scrollsVertically() ? axis(offset.y, m_dragStartOffset.y, bounds().height(), velocity.y, min.y, max.y)
                            : offset.y };
}

void ScrollView::settle(gfx::Point velocity)
{
    const gfx::Point offset = contentOffset();
    // Speed across an axis that does not scroll must not start a glide.
    if (!scrollsHorizontally()) velocity.x = 0;
    if (!scrollsVertically()) velocity.y = 0;
    enum class Way { Rest, Move, Glide } way = Way::Rest;
    gfx::Point target = offset;
    if (m_pagingEnabled) {
        target = pageTarget(velocity);
        if (!(target == offset)) way = Way::Move;
    } else if (!(clamped(offset) == offset)) {
        // Content pulled past its range goes back first, however fast the finger was.
        target = clamped(offset);
        way = Way::Move;
    } else if (std::hypot(velocity.x, velocity.y) >= kRestingSpeed) {
        way = Way::Glide;
    }
    if (m_delegate) m_delegate->scrollViewDidEndDragging(*this, way != Way::Rest);
    if (way == Way::Rest) return;
    // Set before the delegate is told: a setContentOffset from that call clears it through
    // stopDeceleration, and the check below then leaves the delegate's move alone.
    m_decelerating = true;
    if (m_delegate) m_delegate->scrollViewWillBeginDecelerating(*this);
    // The delegate may have moved the content itself.
    if (!m_decelerating) return;
    if (way == Way::Move)
        moveTo(target);
    else
        startDeceleration(velocity);
}

void ScrollView::moveTo(gfx::Point target)
{
    const gfx::Point from = contentOffset();
    m_deceleration = Animation::start(
        kScrollAnimationDuration, AnimationCurve::EaseOut,
        [this, from, target](double t) {
            applyOffset({ from.x + (target.x - from.x) * t, from.y + (target.y - from.y) * t });
        },
        [this](bool finished) {
            // A move that was cut short reports no end.
            if (finished) endDeceleration();
        });
}

void ScrollView::startDeceleration(gfx::Point velocity)
{
    // Speed falls by the rate each millisecond: v(t) = v0 r^(1000 t); the way gone is its integral.
    const double rate = std::clamp(m_decelerationRate, 0.5, 0.9999);
    // The clamp above keeps the rate off 1, where k would be 0 and the divisions below fail, and
    // off 0, whose logarithm is infinite.
    const double k = -1000 * std::log(rate);
    const double speed = std::hypot(velocity.x, velocity.y);
    // The time until the speed falls to kRestingSpeed; settle glides only at that speed or more,
    // so it is not negative. At a rate of 0.998, k is about 2, and 1000 points a second takes
    // about 2.6 seconds and covers some 497 points.
    const double duration = std::log(speed / kRestingSpeed) / k;
    const gfx::Point from = contentOffset();
    // Linear because the exponential in the step already does the slowing; an easing curve would
    // slow it twice.
    m_deceleration = Animation::start(
        duration, AnimationCurve::Linear,
        [this, from, velocity, k, duration](double fraction) {
            const double gone = (1 - std::exp(-k * fraction * duration)) / k;
            const gfx::Point want(from.x + velocity.x * gone, from.y + velocity.y * gone);
            // A glide stops at the edge and does not run past it, even when bouncing is on.
            const gfx::Point at = clamped(want);
            applyOffset(at);
            // At the end of the range there is nowhere left to glide.
            if (!(at == want) && m_deceleration) {
                const gfx::Point min = minimumContentOffset(), max = maximumContentOffset();
                // Both axes have to be done: a diagonal glide that has met the bottom still goes
                // on sideways.
                const bool xDone = velocity.x == 0 || at.x == min.x || at.x == max.x;
                const bool yDone = velocity.y == 0 || at.y == min.y || at.y == max.y;
                // Finished and not cancelled, since reaching the edge is a proper end.
                // m_deceleration was tested after applyOffset because the delegate may have
                // stopped the glide from there.
                if (xDone && yDone) std::exchange(m_deceleration, nullptr)->finish();
            }
        },
        [this](bool finished) {
            if (finished) endDeceleration();
        });
}

// Ends the motion silently: with the flag cleared first, endDeceleration would not tell the
// delegate even if the completion reached it.
void ScrollView::stopDeceleration()
{
    m_decelerating = false;
    if (m_deceleration) std::exchange(m_deceleration, nullptr)->cancel();
}

// The natural end of a page move or glide. Both members are cleared before the delegate is told,
// so it may start a new scroll from that call.
void ScrollView::endDeceleration()
{
    m_deceleration.reset();
    if (!m_decelerating) return;
    m_decelerating = false;
    if (m_delegate) m_delegate->scrollViewDidEndDecelerating(*this);
}

} // namespace lumentra::ui
