#pragma once
// A scroll view: a window onto content larger than itself. The content offset is the bounds' origin, so the
// subviews (the content) move under the view as it changes, and every change asks for layout. The content
// inset adds room around the content: offsets run from (−left, −top) to the content size plus the right and
// bottom insets less the bounds (never below the least offset).
//
// One finger dragging anywhere on the view moves the content with it, through the view's own pan recognizer.
// Along an axis whose content does not fill the view the content stays, unless the view always bounces on that
// axis. Past the offsets' range a bouncing view follows the finger at half its pace; one that does not bounce
// stops at the range. When the finger lifts, the view settles on the clock (decelerating):
// - paging on: onto the page (a multiple of the bounds' size) the content was dragged toward — the next one
//   when the finger lifted moving fast enough, else the nearest — in 0.3 s;
// - beyond the range: back into it, in 0.3 s;
// - moving: the content glides on at the finger's speed, slowing by decelerationRate each millisecond, until
//   it is nearly still or reaches the end of the range.
// A finger coming down on a decelerating view stops it there. The drag cancels the touches the content's views
// were tracking, unless canCancelContentTouches is off. Main thread only.
#include <memory>

#include "graphics/Size.h"
#include "ui/core/EdgeInsets.h"
#include "ui/core/View.h"

namespace lumentra::ui {

class Animation;
class PanGestureRecognizer;
class ScrollViewDelegate;

class ScrollView : public View {
public:
    // The platform's deceleration rates, per millisecond.
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;

    explicit ScrollView(const gfx::Rect& frame = gfx::Rect());
    ~ScrollView() override;

    gfx::Size contentSize() const { return m_contentSize; }
    void setContentSize(gfx::Size size);
    // None by default. Setting it leaves the offset where it is.
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset) { m_contentInset = inset; }

    gfx::Point contentOffset() const { return bounds().origin; }
    // Any offset, unchecked, as on the platform; animated it moves there in 0.3 s on the clock. Either way a
    // running deceleration stops.
    void setContentOffset(gfx::Point offset, bool animated = false);
    // Scrolls as little as needed for `rect` (content coordinates) to show, within the content.
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);
    // The least and the largest offset that keep the content (with its inset) filling the view.
    gfx::Point minimumContentOffset() const;
    gfx::Point maximumContentOffset() const;

    // Not owned; null by default.
    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    // True by default; off, the pan recognizer is disabled.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    // Off by default.
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    // On by default.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // Off by default: a bouncing view then lets a finger move the content along an axis the content does not
    // fill.
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    // On by default.
    bool canCancelContentTouches() const;
    void setCanCancelContentTouches(bool cancels);
    // kDecelerationRateNormal unless set.
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }

    // True from the start of a drag to the finger's lift.
    bool isDragging() const { return m_dragging; }
    // True while the content settles after a drag.
    bool isDecelerating() const { return m_decelerating; }
    // True while an animated scroll moves.
    bool isScrollAnimating() const;

    // The view's own pan recognizer, one finger unless set; attached to this view.
    PanGestureRecognizer& panGestureRecognizer() { return *m_pan; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizerRef() const { return m_pan; }

protected:
    // Whether a drag may start at `point` (this view's coordinates); true by default.
    virtual bool dragMayBeginAt(gfx::Point point);
    // After each change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() { }

private:
    friend class ScrollViewPanGestureRecognizer;
    void handlePan();
    void fingerDown();
    gfx::Point clamped(gfx::Point offset) const;
    // Where a drag by `translation` from the drag's start puts the content.
    gfx::Point draggedOffset(gfx::Point translation) const;
    gfx::Point pageTarget(gfx::Point velocity) const;
    void settle(gfx::Point velocity);
    void startDeceleration(gfx::Point velocity);
    void moveTo(gfx::Point target);
    void stopDeceleration();
    void endDeceleration();
    void applyOffset(gfx::Point offset);
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

    gfx::Size m_contentSize;
    EdgeInsets m_contentInset;
    ScrollViewDelegate* m_delegate = nullptr;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<Animation> m_scrollAnimation;
    std::shared_ptr<Animation> m_deceleration;
    gfx::Point m_dragStartOffset;
    double m_decelerationRate = kDecelerationRateNormal;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_dragging = false;
    bool m_decelerating = false;
};

} // namespace lumentra::ui
