#pragma once
// A scroll view: a window onto content larger than itself. The content offset is the bounds' origin, so the
// subviews (the content) move under the view as it changes. One finger dragging anywhere on the view moves the
// content with it, through the view's own pan recognizer, kept within the content (offsets from 0 to the
// content size less the bounds, 0 when the content is smaller). The drag cancels the touches the content's
// views were tracking. It stops where the finger lifts (no deceleration). Main thread only.
#include <memory>

#include "graphics/Size.h"
#include "ui/View.h"

namespace lumentra::ui {

class Animation;
class PanGestureRecognizer;
class ScrollViewDelegate;

class ScrollView : public View {
public:
    explicit ScrollView(const gfx::Rect& frame = gfx::Rect());
    ~ScrollView() override;

    gfx::Size contentSize() const { return m_contentSize; }
    void setContentSize(gfx::Size size);

    gfx::Point contentOffset() const { return bounds().origin; }
    // Any offset, unchecked, as on the platform; animated it moves there in 0.3 s on the clock.
    void setContentOffset(gfx::Point offset, bool animated = false);
    // Scrolls as little as needed for `rect` (content coordinates) to show, within the content.
    void scrollRectToVisible(const gfx::Rect& rect, bool animated);
    // The largest offset that keeps the content filling the view.
    gfx::Point maximumContentOffset() const;

    // Not owned; null by default.
    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    // True by default; off, the pan recognizer is disabled.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    // True from the start of a drag to the finger's lift.
    bool isDragging() const { return m_dragging; }
    // True while an animated scroll moves.
    bool isScrollAnimating() const;

    PanGestureRecognizer& panGestureRecognizer() { return *m_pan; }

protected:
    // Whether a drag may start at `point` (this view's coordinates); true by default.
    virtual bool dragMayBeginAt(gfx::Point point);
    // After each change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() { }

private:
    void handlePan();
    gfx::Point clamped(gfx::Point offset) const;
    void applyOffset(gfx::Point offset);

    gfx::Size m_contentSize;
    ScrollViewDelegate* m_delegate = nullptr;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<Animation> m_scrollAnimation;
    gfx::Point m_dragStartOffset;
    bool m_scrollEnabled = true;
    bool m_dragging = false;
};

} // namespace lumentra::ui
