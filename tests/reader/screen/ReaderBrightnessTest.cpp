// The reading screen dims itself: the shade shows at the stored level while the screen is up and not after,
// and the phone's brightness button opens the panel over the book, whose slider dims the composed frame.
#include <gtest/gtest.h>

#include "ReaderScreenSupport.h"
#include "reader/brightness/ShadingWindow.h"
#include "reader/brightness/epubFullscreenBrightness.h"
#include "renderer/hud/EMEAGLButton.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "ui/core/Animation.h"
#include "ui/gestures/GestureRecognizer.h"
#include "ui/controls/Slider.h"
#include "ui/core/Window.h"

namespace lumentra {
namespace {

// Drives one phone reader from opening to dismissal and checks the shade twice over: by the
// numbers ShadingWindow reports and by the pixels of the composed frame. The panel, the reader and
// the assertions all meet in the one shared ShadingWindow, so its level is set to 1 before the
// reader is pushed and put back after the test.
class ReaderBrightnessTest : public test::ReaderTest {
protected:
    void TearDown() override
    {
        ShadingWindow::sharedInstance().setBrightness(1);
        ShadingWindow::sharedInstance().setShaderVisible(false, false);
        test::ReaderTest::TearDown();
    }
};

// Answers the first panel among the direct subviews, or null when none is up. The pointer is
// borrowed from the view and must not be used once the panel has closed.
epubFullscreenBrightness* shownPanel(EMEAGLBookView& view)
{
    for (const auto& subview : view.subviews())
        if (auto* panel = dynamic_cast<epubFullscreenBrightness*>(subview.get())) return panel;
    return nullptr;
}

TEST_F(ReaderBrightnessTest, ThePhonePanelDimsTheBookAndClosesOnATouchOutside)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    test::OpenBook book = test::openBook(test::sampleBookPath());
    ShadingWindow& shading = ShadingWindow::sharedInstance();
    shading.setBrightness(1);
    test::Reading reading = test::pushReader(driver, book);
    ASSERT_TRUE(test::settle(driver, *reading.reader));
    EXPECT_TRUE(shading.visible());
    EXPECT_EQ(shading.shader().alpha(), 0);
    EMEAGLBookView& view = *reading.reader->bookView();
    // The undimmed reference, taken while the shade's alpha is 0; the same point is read again
    // under the shade.
    const auto bright = driver.pixelAt({ 300, 470 });

    EMEAGLPageView& sheet = *view.middlePage();
    sheet.brightnessButton()->perform(sheet);
    epubFullscreenBrightness* panel = shownPanel(view);
    ASSERT_TRUE(panel);
    for (const auto& recognizer : view.gestureRecognizers()) EXPECT_FALSE(recognizer->isEnabled());
    ui::Slider& slider = *panel->slider();
    const gfx::Rect thumb = slider.thumbRect();
    const gfx::Point at = slider.convertPointToView({ thumb.midX(), thumb.midY() }, nullptr);
    // The drag starts on the thumb's centre in window coordinates and runs 300 points left, far
    // enough to reach the zero end.
    driver.drag(at, { at.x - 300, at.y }, 0.3, 3);
    EXPECT_EQ(shading.brightness(), 0);
    EXPECT_DOUBLE_EQ(shading.shader().alpha(), 0.75);
    driver.runPending();
    driver.snapshot(test::artifactsDir() + "/reader-brightness-panel.png");
    const auto dim = driver.pixelAt({ 300, 470 });
    // At alpha 0.75 a quarter of the light remains: a channel of 200 should read about 50. The 1.5
    // leaves room for rounding to whole bytes.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dim[c], bright[c] / 4.0, 1.5);

    const test::Place place = test::shownPlace(*reading.reader);
    driver.tap({ 160, 300 });
    EXPECT_EQ(shownPanel(view), nullptr);
    for (const auto& recognizer : view.gestureRecognizers()) EXPECT_TRUE(recognizer->isEnabled());
    EXPECT_EQ(test::shownPlace(*reading.reader).offset, place.offset) << "the closing touch turns no page";

    reading.reader->viewWillDisappear(false);
    EXPECT_FALSE(shading.visible());
    EXPECT_EQ(shading.shader().alpha(), 0);
}

} // namespace
} // namespace lumentra
