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
    // When the finger lifts.
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    // When an animated scroll (setContentOffset, scrollRectToVisible) has arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

} // namespace lumentra::ui
