// Modal presentation: full screen on a phone with the presenter's side disappearing, sheets over a dimmed
// window on a tablet, a dismissal asked while the presentation runs, dismissal passed up from the presented
// side, nested presentations, and a presenter that goes away.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ControllerRecorder.h"
#include "support/TestSupport.h"
#include "ui/core/Animation.h"
#include "ui/controllers/NavigationController.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"

using namespace lumentra;
using namespace lumentra::ui;
using namespace lumentra::ui::testing;
using Calls = std::vector<std::string>;
using Rgba = std::array<uint8_t, 4>;

namespace {

// A recorder whose view has a solid background, so that a single pixel tells which controller's
// view is on screen.
std::shared_ptr<RecordingController> coloured(
    const std::string& name, const std::shared_ptr<Log>& log, gfx::Color color)
{
    auto controller = recorder(name, log);
    controller->view().setBackgroundColor(color);
    return controller;
}

} // namespace

TEST(ModalPresentation, FullScreenOnAPhoneCoversThePresentersSide)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto log = std::make_shared<Log>();
    auto reader = coloured("reader", log, gfx::Color::whiteColor());
    // The reader presents while it sits inside a navigation controller, so the view that must
    // leave the window is the navigation controller's, not just the reader's own.
    auto navigation = std::make_shared<NavigationController>(reader);
    driver.window().setRootViewController(navigation);
    auto tool = coloured("tool", log, gfx::Color::blueColor());
    // A sheet style is asked on purpose: on a phone it must make no difference to the final frame.
    tool->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // Drops what was logged while the window was set up, so the next comparison sees only the
    // presentation.
    log->clear();

    reader->presentModalViewController(tool, true);
    // Both "will" calls come inside the present call, before any time has passed, and the
    // presented side hears first.
    EXPECT_EQ(*log, (Calls { "tool viewWillAppear animated", "reader viewWillDisappear animated" }))
        << "the presenter's side hears it through its navigation controller";
    EXPECT_EQ(reader->modalViewController(), tool);
    EXPECT_EQ(tool->presentingViewController(), reader.get());

    // A dismissal asked while the presentation runs is ignored, as on the platform.
    driver.advance(0.15);
    // Part way up the slide: y runs from 480, the bottom edge of the screen, to 20, just under the
    // status bar. Only the range is checked, so the test does not depend on the timing curve.
    const double y = tool->view().frame().y();
    EXPECT_GT(y, 20);
    EXPECT_LT(y, 480);
    reader->dismissModalViewControllerAnimated(true);
    log->clear();
    driver.advance(0.3);
    // 0.45 seconds have passed in total and the presentation is over. The "did" calls come now,
    // with the presenter first, the reverse of the "will" order.
    EXPECT_EQ(*log, (Calls { "reader viewDidDisappear animated", "tool viewDidAppear animated" }));
    EXPECT_EQ(reader->modalViewController(), tool) << "still presented";
    EXPECT_EQ(tool->view().frame(), gfx::Rect(0, 20, 320, 460)) << "full screen whatever the style asks";
    EXPECT_EQ(navigation->view().superview(), nullptr) << "the covered views leave the window";
    EXPECT_EQ(driver.pixelAt({ 160, 300 }), (Rgba { 0, 0, 255, 255 }));

    // The presented controller's own dismissal goes to its presenter.
    log->clear();
    tool->dismissModalViewControllerAnimated(true);
    EXPECT_EQ(*log, (Calls { "tool viewWillDisappear animated", "reader viewWillAppear animated" }));
    // The covered views return to the window when the dismissal starts, not when it ends, since
    // the sliding tool uncovers them.
    EXPECT_EQ(navigation->view().superview(), &driver.window());
    driver.advance(0.5);
    // The log was not cleared after the "will" calls, so this checks the order of the whole
    // dismissal.
    EXPECT_EQ(*log,
        (Calls { "tool viewWillDisappear animated", "reader viewWillAppear animated", "tool viewDidDisappear animated",
            "reader viewDidAppear animated" }));
    EXPECT_EQ(reader->modalViewController(), nullptr);
    EXPECT_EQ(tool->presentingViewController(), nullptr);
    EXPECT_EQ(tool->view().superview(), nullptr);
    EXPECT_EQ(navigation->view().frame(), gfx::Rect(0, 20, 320, 460));
    EXPECT_EQ(driver.pixelAt({ 160, 300 }), (Rgba { 255, 255, 255, 255 }));
}

TEST(ModalPresentation, ARotationUnderAFullScreenToolReachesThePresenterWhenItReturns)
{
    TestDriver driver(DeviceProfile::phone(1));
    // With animations off the "did" calls arrive without advancing the driver. The log still says
    // "animated", because that word follows the flag passed by the caller.
    Animation::setAnimationsEnabled(false);
    auto log = std::make_shared<Log>();
    auto reader = recorder("reader", log);
    driver.window().setRootViewController(reader);
    auto tool = recorder("tool", log);
    // The tool has to agree to landscape for the rotation to happen. The reader is left at its
    // default and, as the logs show, is not asked even when it returns.
    tool->allowsLandscape = true;
    reader->presentModalViewController(tool, true);
    log->clear();
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(*log,
        (Calls { "tool shouldAutorotate left", "tool willRotate left 3", "tool willAnimateRotation left",
            "tool didRotate portrait" }))
        << "the covered presenter is not asked nor told";
    log->clear();
    reader->dismissModalViewControllerAnimated(true);
    // The reader catches up with the rotation before its viewWillAppear, so it is already in
    // landscape when it hears that it is coming back. It gets no willAnimateRotation.
    EXPECT_EQ(*log,
        (Calls { "tool viewWillDisappear animated", "reader willRotate left 0", "reader didRotate portrait",
            "reader viewWillAppear animated", "tool viewDidDisappear animated", "reader viewDidAppear animated" }));
    // The landscape screen is 480 by 320, less the 20-point status bar: a height of 300.
    EXPECT_EQ(reader->view().frame(), gfx::Rect(0, 20, 480, 300));
}

TEST(ModalPresentation, SheetsOnATabletOverADimmedWindow)
{
    struct Row {
        const char* name;
        ModalPresentationStyle style;
        InterfaceOrientation orientation;
        gfx::Rect frame;
    };
    // Form sheets are centred on the whole screen: in portrait (768 - 540) / 2 = 114 and (1024 -
    // 620) / 2 = 202, in landscape 242 and 74. The page sheet keeps the portrait width of 768, so
    // x is (1024 - 768) / 2 = 128, and it fills the height below the status bar, 768 - 20 = 748.
    const Row rows[] = {
        { "form-sheet-portrait", ModalPresentationStyle::FormSheet, InterfaceOrientation::Portrait,
            { 114, 202, 540, 620 } },
        { "form-sheet-landscape", ModalPresentationStyle::FormSheet, InterfaceOrientation::LandscapeLeft,
            { 242, 74, 540, 620 } },
        { "page-sheet-landscape", ModalPresentationStyle::PageSheet, InterfaceOrientation::LandscapeRight,
            { 128, 20, 768, 748 } },
        { "full-screen", ModalPresentationStyle::FullScreen, InterfaceOrientation::Portrait, { 0, 20, 768, 1004 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new driver for each row, started in the row's orientation, so no rotation calls get
        // into the log.
        TestDriver driver(DeviceProfile::pad(1, row.orientation));
        auto log = std::make_shared<Log>();
        auto shelf = coloured("shelf", log, gfx::Color::whiteColor());
        driver.window().setRootViewController(shelf);
        auto sheet = coloured("sheet", log, gfx::Color { 0.9, 0.9, 0.9 });
        sheet->setModalPresentationStyle(row.style);
        log->clear();
        shelf->presentModalViewController(sheet, true);
        driver.advance(1);
        EXPECT_EQ(sheet->view().frame(), row.frame);
        // Full screen on a tablet acts as on a phone: the presenter is told that it disappears.
        // The dimming checks below apply to sheets only.
        if (row.style == ModalPresentationStyle::FullScreen) {
            EXPECT_EQ(*log,
                (Calls { "sheet viewWillAppear animated", "shelf viewWillDisappear animated",
                    "shelf viewDidDisappear animated", "sheet viewDidAppear animated" }));
            continue;
        }
        EXPECT_EQ(*log, (Calls { "sheet viewWillAppear animated", "sheet viewDidAppear animated" }))
            << "the presenter stays on screen";
        EXPECT_EQ(shelf->view().window(), &driver.window());
        // x = 50 lies left of both kinds of sheet, which start at 114 or further right, so this
        // pixel shows the dimmed shelf.
        const Rgba dimmed = driver.pixelAt({ 50, 500 });
        // 255 * 0.6 = 153, with a tolerance of 2 for rounding.
        EXPECT_NEAR(dimmed[0], 153, 2) << "white under 40% black";
        if (row.style == ModalPresentationStyle::FormSheet) {
            // The pixel at the frame's corner shows the dimmed window through, while the middle of
            // the top edge has the sheet's own colour, 0.9 * 255 rounded to 230.
            EXPECT_EQ(driver.pixelAt(row.frame.origin), dimmed) << "rounded corner";
            EXPECT_EQ(driver.pixelAt({ row.frame.midX(), row.frame.y() }), (Rgba { 230, 230, 230, 255 }));
            ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-modal-" + row.name + ".png"));
        }
        // An unanimated dismissal needs no time to pass: running the pending work is enough for
        // both the sheet and the dimming to be gone.
        shelf->dismissModalViewControllerAnimated(false);
        driver.runPending();
        EXPECT_EQ(driver.pixelAt({ 50, 500 }), (Rgba { 255, 255, 255, 255 }));
    }
}

TEST(ModalPresentation, NestedPresentationsAndRefusals)
{
    TestDriver driver(DeviceProfile::phone(1));
    // Each presentation must be finished before the next call, as b presents c right after being
    // presented itself.
    Animation::setAnimationsEnabled(false);
    auto log = std::make_shared<Log>();
    auto a = recorder("a", log), b = recorder("b", log), c = recorder("c", log);
    driver.window().setRootViewController(a);
    a->presentModalViewController(b, true);
    b->presentModalViewController(c, true);
    // Refused: a second presentation by the same presenter, one already presented, the presenter itself, and
    // a presenter whose view is in no window.
    auto d = recorder("d", log);
    // The four calls follow the order of the cases above: a already presents b, b is already
    // presented by a, c names itself, and e's view was not added to a window.
    a->presentModalViewController(d, false);
    c->presentModalViewController(b, false);
    c->presentModalViewController(c, false);
    recorder("e", log)->presentModalViewController(d, false);
    // Covers both attempts to present d, the one by a and the one by e.
    EXPECT_EQ(d->presentingViewController(), nullptr);
    EXPECT_EQ(c->modalViewController(), nullptr);

    // Dismissing from the bottom takes both away.
    log->clear();
    a->dismissModalViewControllerAnimated(true);
    EXPECT_EQ(a->modalViewController(), nullptr);
    EXPECT_EQ(b->modalViewController(), nullptr);
    EXPECT_EQ(c->view().superview(), nullptr);
    EXPECT_EQ(b->view().superview(), nullptr);
    EXPECT_EQ(a->view().superview(), &driver.window());
    // The log line lacks "animated" although the dismissal asked for it: c is taken away without
    // animation, and the flag reaches only the bottom pair.
    EXPECT_EQ(log->front(), "c viewWillDisappear") << "the top one goes first, at once";
    EXPECT_EQ(log->back(), "a viewDidAppear animated");

    // A child of a presented navigation controller dismisses it.
    auto child = recorder("child", log);
    auto navigation = std::make_shared<NavigationController>(child);
    a->presentModalViewController(navigation, false);
    EXPECT_EQ(a->modalViewController(), navigation);
    // The child presents nothing and was not presented itself, so the request has to climb through
    // its navigation controller to a. It also shows that a can present again after the nested
    // dismissal.
    child->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(a->modalViewController(), nullptr);
}

TEST(ModalPresentation, APresenterThatGoesAwayTakesItsPresentedViewsWithIt)
{
    TestDriver driver(DeviceProfile::pad(1));
    auto log = std::make_shared<Log>();
    auto shelf = recorder("shelf", log);
    driver.window().setRootViewController(shelf);
    auto host = recorder("host", log);
    // The host is not the root controller. Its view is in the window only through the shelf's
    // view, which is enough for it to present.
    shelf->view().addSubview(host->viewRef());
    auto sheet = recorder("sheet", log);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    host->presentModalViewController(sheet, true);
    driver.advance(0.1);
    // Counted while the sheet and its dimming view are direct subviews of the window.
    const size_t before = driver.window().subviews().size();
    // The view is taken out first, then the test's reference to the host is dropped. The sheet
    // outlives it through the test's own pointer, so its link to the presenter must be cleared.
    host->view().removeFromSuperview();
    host.reset();
    // Checked before time moves on: the two views must go together with the presenter, not at the
    // end of an animation.
    EXPECT_EQ(driver.window().subviews().size(), before - 2) << "the sheet and its dimming view";
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    // Lets whatever is left of the presentation run out with its presenter gone. The step has no
    // check of its own; it has to finish without touching the destroyed host.
    driver.advance(1);
}
