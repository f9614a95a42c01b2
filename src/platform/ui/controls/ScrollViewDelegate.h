#pragma once
// What a scroll view tells its delegate. Every call has a default that does nothing.
namespace lumentra::ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView&) { }
    // When a finger starts to drag the content.
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // When the finger lifts; `willDecelerate` when the content settles on after it.
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    // When the content starts settling after a drag, and when it has come to rest (not when a finger or a new
    // offset stopped it).
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // When an animated scroll (setContentOffset, scrollRectToVisible) has arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

} // namespace lumentra::ui
