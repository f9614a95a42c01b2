// The horizontal flip of a modal presentation: the card's grey back narrows away, the sheet opens from its
// middle at its full size (laid out once), and a flipped dismissal runs the other way and takes the views out.
#include <array>
#include <memory>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"
#include "ui/controllers/ViewController.h"

using namespace lumentra;
using namespace lumentra::ui;
using Rgba = std::array<uint8_t, 4>;

namespace {

// Counts its layout passes, which lets the test tell a sheet laid out once at full size from one
// laid out again on each frame of the turn.
class CountingView : public View {
public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

class Sheet : public ViewController {
public:
    void loadView() override
    {
        // Made at 540 by 620, the same size as the frame the test expects, so presenting the sheet
        // gives no reason to resize it.
        auto view = std::make_shared<CountingView>(gfx::Rect(0, 0, 540, 620));
        view->setBackgroundColor(gfx::Color { 0.2, 0.6, 0.2 });
        setView(view);
    }
    // The unchecked cast holds only while loadView() installs a CountingView.
    CountingView& counting() { return static_cast<CountingView&>(view()); }
};

} // namespace

TEST(FlipTransition, AFormSheetTurnsOverInAndOut)
{
    TestDriver driver(DeviceProfile::pad());
    auto shelf = std::make_shared<ViewController>();
    shelf->view().setBackgroundColor(gfx::Color::whiteColor());
    driver.window().setRootViewController(shelf);
    driver.runPending();
    auto sheet = std::make_shared<Sheet>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    sheet->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);
    // The form sheet centred on a 768 by 1024 screen: (768 - 540) / 2 = 114 and (1024 - 620) / 2 =
    // 202.
    const gfx::Rect frame { 114, 202, 540, 620 };
    const gfx::Point middle { frame.midX(), frame.midY() };
    // At x = 144, 240 points left of the middle, so an opening sheet reaches it late and a closing
    // one leaves it early.
    const gfx::Point nearEdge { frame.x() + 30, frame.midY() };

    shelf->presentModalViewController(sheet, true);
    driver.advance(0.05);
    const Rgba back = driver.pixelAt(middle);
    EXPECT_LT(back[0], 120) << "the grey back of the card first";
    EXPECT_LT(std::abs(int(back[0]) - int(back[2])), 40);
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-flip-back.png"));
    driver.advance(0.2);
    EXPECT_GT(driver.pixelAt(middle)[1], 130) << "the sheet opens from its middle";
    // The sheet's own red is 0.2 * 255 = 51, so a red above 100 means the sheet does not cover
    // this point yet.
    EXPECT_GT(driver.pixelAt(nearEdge)[0], 100) << "not yet at its edges";
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-flip-opening.png"));
    const int layouts = sheet->counting().layouts;
    driver.advance(1);
    EXPECT_EQ(sheet->view().frame(), frame);
    EXPECT_EQ(sheet->view().superview(), &driver.window());
    // An exact match, 0.6 * 255 = 153 for green, shows that no shading or blending is left once
    // the turn is over.
    EXPECT_EQ(driver.pixelAt(nearEdge), (Rgba { 51, 153, 51, 255 }));
    EXPECT_LE(sheet->counting().layouts, layouts + 1) << "the sheet kept its size while it turned";

    shelf->dismissModalViewControllerAnimated(true);
    driver.advance(0.25);
    EXPECT_GT(driver.pixelAt(nearEdge)[0], 100) << "closing towards its middle";
    driver.advance(1);
    EXPECT_EQ(shelf->modalViewController(), nullptr);
    EXPECT_EQ(sheet->view().superview(), nullptr);
    EXPECT_EQ(driver.pixelAt(middle), (Rgba { 255, 255, 255, 255 }));
}
