// Alerts as the window shows them: a dimmed window with a panel of title, message and buttons (PNGs on phone
// and tablet at both scales), read and pressed through the test driver, alerts from two threads taking turns,
// and the window knowing that an alert takes every touch.
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AlertRecorder.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/presentation/AlertOverlayView.h"
#include "ui/presentation/AlertView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/View.h"
#include "ui/textinput/TextField.h"

using namespace lumentra;
using namespace lumentra::ui;
using Rgba = std::array<uint8_t, 4>;
using ui::testing::AlertRecorder;

namespace {

// The alert center is shared by the whole process and an alert can outlive the window that showed
// it. A test that stops early at a failed assertion would otherwise leave its alert standing in
// front of the next test.
class AlertDrawingTest : public ::testing::Test {
protected:
    // Taking down one alert lets a waiting one come up, so the loop goes on until none is visible.
    // Index 0 exists on any alert with at least one button.
    void TearDown() override
    {
        while (AlertCenter::defaultCenter().visibleAlert()) AlertCenter::defaultCenter().pressButtonAtIndex(0);
    }
};

// White gives the pixel checks a known ground. The flexible width and height let the view follow
// its window when that changes size.
std::shared_ptr<View> whiteScreen(TestDriver& driver)
{
    auto view = std::make_shared<View>(driver.window().bounds());
    view->setBackgroundColor(gfx::Color::whiteColor());
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    driver.window().addSubview(view);
    return view;
}

// Counts pixels whose red is above 200 in an area given in points. The edges are multiplied by the
// window's scale, so a strip 40 points high is read as 80 pixel rows at scale 2, and the same text
// yields a higher count there. On the dark panel this measures how much light lettering was drawn.
int lightPixels(TestDriver& driver, const gfx::Rect& area)
{
    int count = 0;
    const double scale = driver.window().scale();
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y)
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x)
            if (driver.pixel(x, y)[0] > 200) ++count;
    return count;
}

} // namespace

// Follows one alert from show to dismissal on every profile: what the driver reads, where the
// panel lies, what the pixels show, and that the window is clean again afterwards.
TEST_F(AlertDrawingTest, AnAlertOverADimmedWindowOnEveryProfile)
{
    struct Row {
        const char* name;
        DeviceProfile profile;
    };
    const Row rows[] = {
        { "phone-1x", DeviceProfile::phone(1) },
        { "phone-2x", DeviceProfile::phone(2) },
        { "pad-1x", DeviceProfile::pad(1) },
        { "pad-2x", DeviceProfile::pad(2) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDriver driver(row.profile);
        whiteScreen(driver);
        auto delegate = std::make_shared<AlertRecorder>();
        AlertView::create("Error", "The book could not be opened. It may be damaged or in a format we cannot read.",
            delegate, std::string("Cancel"), { "OK" })
            ->show();
        const auto alert = driver.visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Error");
        EXPECT_EQ(alert->buttonTitles, (std::vector<std::string> { "Cancel", "OK" }));
        ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-alert-" + row.name + ".png"));

        // The window hands out its overlay as a general view; the cast both reaches the panel and
        // proves that the overlay is the alert's.
        auto* overlay = dynamic_cast<AlertOverlayView*>(driver.window().modalOverlay().get());
        ASSERT_TRUE(overlay);
        const gfx::Rect panel = overlay->panel().frame();
        const gfx::Rect screen = driver.window().bounds();
        EXPECT_NEAR(panel.midX(), screen.midX(), 1);
        EXPECT_NEAR(panel.midY(), screen.midY(), 1);
        // White at 60% is 255 × 0.6 = 153; the margin of 2 allows for rounding in the blend.
        EXPECT_NEAR(driver.pixelAt({ 5, 40 })[0], 153, 2) << "white under 40% black";
        EXPECT_EQ(driver.pixelAt({ 5, 5 }), (Rgba { 0, 0, 0, 255 })) << "the status bar stays on top";
        // A point just above the panel's bottom edge shows its own colour, clear of the title and
        // message.
        const Rgba inside = driver.pixelAt({ panel.x() + 8, panel.maxY() - 4 });
        EXPECT_GT(inside[2], inside[0]) << "the panel is dark blue";
        // Looks at the top 40 points of the panel. The limit of 30 is a floor that holds at both
        // scales, not an exact amount of ink.
        EXPECT_GT(lightPixels(driver, { panel.x(), panel.y(), panel.width(), 40 }), 30) << "the title's ink";

        // No button has this title, so the press fails and the alert has to stay up for the next
        // line.
        EXPECT_FALSE(driver.pressButton("Close"));
        EXPECT_TRUE(driver.pressAlertButton("OK"));
        // The cancel button takes index 0, so OK is 1. The click is told first and the dismissal
        // after it, one time each.
        EXPECT_EQ(delegate->calls, (std::vector<std::string> { "clicked Error 1", "dismissed Error 1" }));
        EXPECT_FALSE(driver.visibleAlert());
        EXPECT_FALSE(driver.window().modalOverlay());
        EXPECT_EQ(driver.pixelAt({ 5, 40 }), (Rgba { 255, 255, 255, 255 }));
    }
}

// Forces the hardest fit: three buttons, a message of 40 × 35 = 1400 characters and a landscape
// phone 320 points high. The panel must still lie within the screen.
TEST_F(AlertDrawingTest, ButtonsStackWhenThereAreMoreThanTwoAndLongMessagesAreCut)
{
    TestDriver driver(DeviceProfile::phone(2, InterfaceOrientation::LandscapeLeft));
    whiteScreen(driver);
    auto delegate = std::make_shared<AlertRecorder>();
    std::string message;
    for (int i = 0; i < 40; ++i) message += "A sentence of a very long message. ";
    AlertView::create(
        "Найдено книг: 3. Добавить сейчас?", message, delegate, std::string("Позже"), { "Добавить", "Open" })
        ->show();
    driver.runPending();
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-alert-stacked-landscape.png"));
    auto* overlay = dynamic_cast<AlertOverlayView*>(driver.window().modalOverlay().get());
    ASSERT_TRUE(overlay);
    const gfx::Rect panel = overlay->panel().frame();
    EXPECT_GE(panel.y(), 0);
    EXPECT_LE(panel.maxY(), 320) << "the panel fits the screen";
    // Stacked top to bottom in index order, the cancel button last.
    std::vector<double> tops;
    // Titles are listed in the expected order from top to bottom, so the y values collected have
    // to rise. The first title passed to create, the cancel one, is looked for last.
    for (const char* title : { "Добавить", "Open", "Позже" }) {
        Button* button = driver.findButton(title);
        ASSERT_TRUE(button) << title;
        tops.push_back(button->frame().y());
    }
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);
    EXPECT_TRUE(driver.pressAlertButton("Позже"));
    // Drawn last, the cancel button still has index 0; place and index are separate things. The
    // recorded line is the event, the title and the index.
    EXPECT_EQ(delegate->calls.front(), "clicked Найдено книг: 3. Добавить сейчас? 0");
}

// Two buttons decide this test: "Cancel" in the navigation bar and "Yes" in the alert. The alert
// has no cancel button of its own, so a press on "Cancel" can mean just the one in the bar.
TEST_F(AlertDrawingTest, WhileAnAlertIsUpOnlyItsButtonsCanBePressed)
{
    TestDriver driver(DeviceProfile::phone(1));
    int cancels = 0;
    auto shelf = std::make_shared<ViewController>();
    shelf->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [&](BarButtonItem&) { ++cancels; }));
    driver.window().setRootViewController(std::make_shared<NavigationController>(shelf));
    auto delegate = std::make_shared<AlertRecorder>();
    AlertView::create("Question", "", delegate, std::nullopt, { "Yes" })->show();
    ASSERT_TRUE(driver.visibleAlert());
    EXPECT_TRUE(driver.window().modalOverlay()) << "the window knows every touch goes to the alert";
    EXPECT_FALSE(driver.pressButton("Cancel")) << "the bar lies under the alert";
    // Views added while the alert is up stay under it.
    auto late = std::make_shared<View>(gfx::Rect(0, 0, 50, 50));
    driver.window().addSubview(late);
    driver.runPending();
    // The last subview is the topmost one, so the overlay must still be at the end of the list
    // after a view was added behind its back.
    EXPECT_EQ(driver.window().subviews().back(), driver.window().modalOverlay());
    EXPECT_TRUE(driver.pressButton("Yes"));
    // The same press that was refused before now works, and the count of 1 shows that the refused
    // one never reached the action.
    EXPECT_TRUE(driver.pressButton("Cancel"));
    EXPECT_EQ(cancels, 1);
}

// Showing an alert must work from any thread and must not wait for the main one: both threads are
// joined before the driver runs the loop, so a show that waited for it would hang here.
TEST_F(AlertDrawingTest, AlertsFromTwoThreadsShowInTurn)
{
    TestDriver driver(DeviceProfile::pad(1));
    auto delegate = std::make_shared<AlertRecorder>();
    std::thread first([&] { AlertView::create("A", "first", delegate, std::string("Cancel"), {})->show(); });
    std::thread second([&] { AlertView::create("B", "second", delegate, std::string("Cancel"), {})->show(); });
    first.join();
    second.join();
    // One waiting alert means that both requests arrived and the other alert is already up.
    ASSERT_TRUE(driver.runUntil([] { return AlertCenter::defaultCenter().waitingCount() == 1; }, 30));
    const auto up = driver.visibleAlert();
    ASSERT_TRUE(up);
    EXPECT_TRUE(driver.pressAlertButton("Cancel"));
    const auto next = driver.visibleAlert();
    ASSERT_TRUE(next);
    // Which thread comes first is left open, so the test checks that the two alerts differ and
    // that each message belongs to its title.
    EXPECT_NE(next->title, up->title);
    EXPECT_EQ(next->message, next->title == "A" ? "first" : "second");
    EXPECT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_FALSE(driver.visibleAlert());
    // Two alerts, each with one click and one dismissal, make four calls.
    EXPECT_EQ(delegate->calls.size(), 4u);
}

// The first driver lives in an inner block so that its window is gone before the second is made.
// The test keeps no pointer to the alert, which therefore has to be kept by something that
// outlasts the window.
TEST_F(AlertDrawingTest, AnAlertFollowsARotationAndANewKeyWindow)
{
    auto delegate = std::make_shared<AlertRecorder>();
    {
        TestDriver driver(DeviceProfile::pad(1));
        AlertView::create("Turn", "", delegate, std::string("OK"), {})->show();
        driver.runPending();
        ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
        driver.runPending();
        auto* overlay = dynamic_cast<AlertOverlayView*>(driver.window().modalOverlay().get());
        ASSERT_TRUE(overlay);
        // A tablet turned on its side is 1024 × 768, so the panel's middle must move to 512.
        EXPECT_EQ(overlay->frame().size, gfx::Size(1024, 768));
        EXPECT_NEAR(overlay->panel().frame().midX(), 512, 1);
    }
    // The alert outlives its window and comes up on the next key window.
    TestDriver driver(DeviceProfile::phone(1));
    const auto alert = driver.visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Turn");
    EXPECT_TRUE(driver.pressAlertButton("OK"));
}

// Sends real touches by position, where other tests press by title, so it covers the path a finger
// takes through the overlay.
TEST_F(AlertDrawingTest, FingersReachOnlyTheAlert)
{
    TestDriver driver(DeviceProfile::phone(1));
    int underneath = 0;
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, gfx::Rect(10, 30, 300, 60));
    button->setTitle("Below");
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++underneath; });
    driver.window().addSubview(button);
    auto delegate = std::make_shared<AlertRecorder>();
    AlertView::create("Question", "", delegate, std::string("No"), { "Yes" })->show();
    driver.runPending();
    // The button spans x 10 to 310 and y 30 to 90, which puts (160, 60) at its centre.
    driver.tap({ 160, 60 });
    EXPECT_EQ(underneath, 0) << "the dimmed window takes the touch";
    EXPECT_TRUE(driver.visibleAlert());

    // A finger on the alert's button, by its place on the screen.
    Button* yes = driver.findButton("Yes");
    ASSERT_TRUE(yes);
    driver.tap(yes->convertPointToView({ yes->bounds().midX(), yes->bounds().midY() }, nullptr));
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "clicked Question 1", "dismissed Question 1" }));
    // Repeating the first tap proves that its point was right and that the overlay alone had kept
    // it from the button.
    driver.tap({ 160, 60 });
    EXPECT_EQ(underneath, 1) << "with the alert gone the button below is reached";
}

// Views added to an alert before it is shown keep their frames relative to the box. The test
// follows them from lookup by tag through placing and drawing to typed text.
TEST_F(AlertDrawingTest, ViewsInsideTheBoxAtTheirFramesFoundByTagAndTakingTyping)
{
    TestDriver driver(DeviceProfile::phone(1));
    whiteScreen(driver);
    auto delegate = std::make_shared<AlertRecorder>();
    auto alert = AlertView::create("Enter the code:\n\n\n\n\n", "\n", delegate, std::string("Cancel"), { "OK" });
    auto picture = std::make_shared<View>(gfx::Rect { 12, 45, 130, 50 });
    picture->setBackgroundColor(gfx::Color { 1, 0, 0, 1 });
    auto field = std::make_shared<TextField>(gfx::Rect { 12, 110, 260, 25 });
    field->setBackgroundColor(gfx::Color::whiteColor());
    field->setTag(33);
    alert->addSubview(picture);
    alert->addSubview(field);
    // The lookup has to work before the alert is on any window; a tag that no view carries gives
    // null.
    EXPECT_EQ(alert->viewWithTag(33), field.get());
    EXPECT_EQ(alert->viewWithTag(34), nullptr);
    alert->show();
    ASSERT_TRUE(driver.visibleAlert());

    auto* overlay = dynamic_cast<const AlertOverlayView*>(driver.window().modalOverlay().get());
    ASSERT_NE(overlay, nullptr);
    const gfx::Rect box = overlay->panel().frame();
    const gfx::Rect pictureInWindow = picture->convertRectToView(picture->bounds(), nullptr);
    // The picture's frame starts at (12, 45), so in window coordinates it must lie exactly that
    // far from the box's corner.
    EXPECT_EQ(pictureInWindow.minX(), box.minX() + 12);
    EXPECT_EQ(pictureInWindow.minY(), box.minY() + 45);
    // The field ends 110 + 25 = 135 below the top of the box, and the box has to reach at least
    // that far or the field would stick out.
    EXPECT_GE(box.maxY(), field->convertRectToView(field->bounds(), nullptr).maxY());
    EXPECT_EQ(driver.pixelAt({ pictureInWindow.midX(), pictureInWindow.midY() }), (Rgba { 255, 0, 0, 255 }));
    EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-alert-with-views.png"));

    const gfx::Rect fieldInWindow = field->convertRectToView(field->bounds(), nullptr);
    // The tap must pass the overlay, reach the field and make it first responder; the typing that
    // follows depends on that focus.
    driver.tap({ fieldInWindow.midX(), fieldInWindow.midY() });
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(driver.typeText("abc"));
    // The cast is valid because tag 33 was given to the text field; reading through the alert
    // shows that the typed text is found the way a delegate would look for it.
    EXPECT_EQ(static_cast<TextField*>(alert->viewWithTag(33))->text(), "abc");
    EXPECT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "clicked Enter the code:\n\n\n\n\n 1",
                                   "dismissed Enter the code:\n\n\n\n\n 1" }));
}
