/*
 * Scrolls by moving the origin of the view's own bounds. Drags and programmed scrolls both end in
 * applyOffset, which changes the bounds, then calls the subclass hook, then the delegate. At most
 * one scroll animation is held, and a new offset or a new drag cancels it first, so two sources do
 * not compete for the offset.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <utility>

#include "ui/Animation.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/ScrollViewDelegate.h"

namespace lumentra::ui {

namespace {
constexpr double kScrollAnimationDuration = 0.3;
}

ScrollView::ScrollView(const gfx::Rect& frame)
    : View(frame)
    , m_pan(std::make_shared<PanGestureRecognizer>())
{
    setClipsToBounds(true);
    m_pan->setMaximumNumberOfTouches(1);
    m_pan->addTarget([this](GestureRecognizer&) { handlePan(); });
    // Asked when the pan is about to begin, by which time the finger has moved: at (50, 80) after
    // a translation of (0, 12), the point tested is (50, 68).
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
    // The animation's callbacks capture this, so it must not go on running after the view is gone.
    if (m_scrollAnimation) m_scrollAnimation->cancel();
}

void ScrollView::setContentSize(gfx::Size size)
{
    // The current offset stays as it is, even beyond the new size; the next drag clamps it.
    m_contentSize = size;
}

gfx::Point ScrollView::maximumContentOffset() const
{
    // Content of 320 × 1000 in a view of 320 × 480 gives (0, 520). The floor of 0 also keeps the
    // range valid for std::clamp.
    return { std::max(0.0, m_contentSize.width - bounds().width()),
        std::max(0.0, m_contentSize.height - bounds().height()) };
}

gfx::Point ScrollView::clamped(gfx::Point offset) const
{
    const gfx::Point max = maximumContentOffset();
    return { std::clamp(offset.x, 0.0, max.x), std::clamp(offset.y, 0.0, max.y) };
}

void ScrollView::applyOffset(gfx::Point offset)
{
    // An unchanged offset ends here, so neither the hook nor the delegate is called for it.
    if (offset == contentOffset()) return;
    // Passing the same size keeps the frame in place, since setBounds shifts it only by a
    // difference in size.
    setBounds(gfx::Rect(offset, bounds().size));
    contentOffsetDidChange();
    if (m_delegate) m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(gfx::Point offset, bool animated)
{
    // The member is emptied before the cancel, so a completion run by it cannot clear the
    // animation stored below.
    if (m_scrollAnimation) std::exchange(m_scrollAnimation, nullptr)->cancel();
    if (!animated) return applyOffset(offset);
    const gfx::Point from = contentOffset();
    m_scrollAnimation = Animation::start(
        kScrollAnimationDuration, AnimationCurve::EaseInOut,
        [this, from, offset](double t) {
            applyOffset({ from.x + (offset.x - from.x) * t, from.y + (offset.y - from.y) * t });
        },
        [this](bool finished) {
            // Cleared before the delegate is told, so a new animated scroll started from that call
            // is kept.
            m_scrollAnimation.reset();
            if (finished && m_delegate) m_delegate->scrollViewDidEndScrollingAnimation(*this);
        });
}

void ScrollView::scrollRectToVisible(const gfx::Rect& rect, bool animated)
{
    const gfx::Rect visible = bounds();
    gfx::Point offset = visible.origin;
    auto axis = [](double& origin, double length, double from, double to) {
        // Brings the near edge in; a rectangle longer than the view shows its start.
        if (to > origin + length) origin = to - length;
        // Tested last so that the start wins. With origin 0 and length 100, a span of 150 to 180
        // gives 80, while 150 to 300 gives 200 and then 150.
        if (from < origin) origin = from;
    };
    axis(offset.x, visible.width(), rect.minX(), rect.maxX());
    axis(offset.y, visible.height(), rect.minY(), rect.maxY());
    offset = clamped(offset);
    if (!(offset == visible.origin)) setContentOffset(offset, animated);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

bool ScrollView::isScrollAnimating() const
{
    return m_scrollAnimation && m_scrollAnimation->isRunning();
}

bool ScrollView::dragMayBeginAt(gfx::Point)
{
    return true;
}

void ScrollView::handlePan()
{
    switch (m_pan->state()) {
    case GestureRecognizerState::Began:
        if (m_scrollAnimation) std::exchange(m_scrollAnimation, nullptr)->cancel();
        m_dragging = true;
        m_dragStartOffset = contentOffset();
        if (m_delegate) m_delegate->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    case GestureRecognizerState::Changed:
        // Uses the whole translation since the drag began, not steps, so clamping loses nothing:
        // from offset 30, a pull of 50 gives 0, and easing back to 10 gives 20.
        applyOffset(clamped(m_dragStartOffset - m_pan->translationInView(this)));
        break;
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
        m_dragging = false;
        if (m_delegate) m_delegate->scrollViewDidEndDragging(*this, false);
        break;
    default:
        break;
    }
}

} // namespace lumentra::ui
