// The scroll view: a one-finger drag moves the content within its bounds, tells the delegate when it starts,
// cancels what the content was tracking; scrollRectToVisible scrolls as little as needed.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls/Button.h"
#include "ui/controls/ScrollView.h"
#include "ui/controls/ScrollViewDelegate.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Counts the delegate's calls; the flag passed at the end of a drag is left aside here.
struct Recorder : ScrollViewDelegate {
    int willBegin = 0, didScroll = 0, didEnd = 0, animationEnds = 0;
    void scrollViewWillBeginDragging(ScrollView&) override { ++willBegin; }
    void scrollViewDidScroll(ScrollView&) override { ++didScroll; }
    void scrollViewDidEndDragging(ScrollView&, bool) override { ++didEnd; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++animationEnds; }
};

} // namespace

TEST(ScrollView, AOneFingerDragMovesTheContentWithinItsSize)
{
    TestDriver driver;
    auto scroll = std::make_shared<ScrollView>(gfx::Rect(0, 20, 320, 400));
    scroll->setContentSize({ 320, 1000 });
    Recorder recorder;
    scroll->setDelegate(&recorder);
    driver.window().addSubview(scroll);
    driver.drag({ 160, 400 }, { 160, 250 });
    // The finger rose 150 points and the content followed one for one. The check comes before time
    // advances, so no glide is included.
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, 150));
    EXPECT_EQ(recorder.willBegin, 1);
    EXPECT_EQ(recorder.didEnd, 1);
    // The offset follows the finger in several steps and not in one jump at the end.
    EXPECT_GT(recorder.didScroll, 1);
    EXPECT_FALSE(scroll->isDragging());
    // Without bouncing the content stops at its ends under the finger.
    scroll->setBounces(false);
    driver.drag({ 160, 400 }, { 160, 30 }, 0.5, 10);
    // One drag covers 370 points, from 150 to 520 at least, so a second is needed to push against
    // the limit of 1000 − 400 = 600. The way back needs two for the same reason.
    driver.drag({ 160, 400 }, { 160, 30 }, 0.5, 10);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, 600)) << "no further than the content's end";
    driver.drag({ 160, 30 }, { 160, 400 }, 0.5, 10);
    driver.drag({ 160, 30 }, { 160, 400 }, 0.5, 10);
    EXPECT_EQ(scroll->contentOffset(), gfx::Point(0, 0));
}

TEST(ScrollView, ADragCancelsTheContentsButtonAndATapStillPressesIt)
{
    TestDriver driver;
    auto scroll = std::make_shared<ScrollView>(gfx::Rect(0, 20, 320, 400));
    scroll->setContentSize({ 320, 1000 });
    // In the window the button spans y 120 to 220, so the drag starts on it. The content moves
    // along with the finger, which is therefore still over the button when it lifts; without a
    // cancelled touch that would count as a tap.
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, gfx::Rect(60, 100, 200, 100));
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    scroll->addSubview(button);
    driver.window().addSubview(scroll);
    driver.drag({ 160, 200 }, { 160, 120 });
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(scroll->contentOffset().y, 80);
    // The cancelled touch must also take the pressed look away.
    EXPECT_FALSE(button->isHighlighted());
    driver.tap({ 160, 20 + 150 - 80 }); // the button's middle, scrolled up by 80
    EXPECT_EQ(taps, 1);
}

TEST(ScrollView, ScrollRectToVisibleMovesAsLittleAsNeeded)
{
    TestDriver driver;
    auto scroll = std::make_shared<ScrollView>(gfx::Rect(0, 20, 320, 400));
    scroll->setContentSize({ 320, 1000 });
    Recorder recorder;
    scroll->setDelegate(&recorder);
    driver.window().addSubview(scroll);
    // The rectangle ends at 550 and the view is 400 tall, so an offset of 150 just shows it. The
    // window onto the content is then 150 to 550, which already holds the next rectangle, 200 to
    // 250.
    scroll->scrollRectToVisible({ 0, 500, 10, 50 }, false);
    EXPECT_EQ(scroll->contentOffset().y, 150) << "the rectangle's bottom at the view's bottom";
    scroll->scrollRectToVisible({ 0, 200, 10, 50 }, false);
    EXPECT_EQ(scroll->contentOffset().y, 150) << "already shown";
    scroll->scrollRectToVisible({ 0, 0, 1, 1 }, true);
    // An animated scroll has not moved anything yet when the call returns; the offset changes as
    // time advances.
    EXPECT_EQ(scroll->contentOffset().y, 150);
    driver.advance(0.15);
    EXPECT_GT(scroll->contentOffset().y, 0);
    driver.advance(0.2);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // The scrolls without animation before it reported no end.
    EXPECT_EQ(recorder.animationEnds, 1);
    // Showing the bottom at 1040 would take an offset of 640, beyond the limit of 600.
    scroll->scrollRectToVisible({ 0, 990, 10, 50 }, false);
    EXPECT_EQ(scroll->contentOffset().y, 600) << "kept within the content";
}
