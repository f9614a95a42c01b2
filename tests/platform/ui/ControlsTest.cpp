// The plain controls: labels (font, colour, alignment, lines, truncation), buttons (per-state titles and
// colours, actions, the highlighted look) and the activity indicator spinning on the clock.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "text/Font.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

using Rgba = std::array<uint8_t, 4>;

// The window pixels (points, y down) in `area` whose colour is near `color`.
struct Ink {
    int count = 0;
    // The extremes start inverted, so the first matching pixel sets them all. With a count of 0
    // they mean nothing, so check the count before using them.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
};

// Walks the area pixel by pixel, turning points into pixels with the window's scale, and reports
// the extent of the matches back in points. The results can thus be compared with view frames at
// either scale.
Ink inkIn(TestDriver& driver, const gfx::Rect& area, Rgba color)
{
    Ink ink;
    const double scale = driver.window().scale();
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y) {
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x) {
            const Rgba p = driver.pixel(x, y);
            // A channel may differ by up to 59, which admits partly covered edge pixels of glyphs.
            // Alpha is not compared. The bytes are promoted to int before the subtraction, so a
            // negative difference does not wrap.
            if (std::abs(p[0] - color[0]) < 60 && std::abs(p[1] - color[1]) < 60 && std::abs(p[2] - color[2]) < 60) {
                ++ink.count;
                // A pixel reaches from x to x + 1, so the maximum takes its far edge: at scale 2,
                // pixel 41 covers 20.5 to 21 points.
                ink.minX = std::min(ink.minX, x / scale), ink.maxX = std::max(ink.maxX, (x + 1) / scale);
                ink.minY = std::min(ink.minY, y / scale), ink.maxY = std::max(ink.maxY, (y + 1) / scale);
            }
        }
    }
    return ink;
}

double lineHeight(const txt::FontRef& font)
{
    // Rounded up to a whole point, as the label heights compared with it must match exactly.
    return std::ceil(font->ascent() + font->descent() + font->leading());
}

} // namespace

TEST(Label, DrawsItsTextAlignedAndCentredInItsHeight)
{
    struct Row {
        TextAlignment alignment;
        const char* name;
    };
    for (const Row& row : { Row { TextAlignment::Left, "left" }, Row { TextAlignment::Center, "centre" },
             Row { TextAlignment::Right, "right" } }) {
        SCOPED_TRACE(row.name);
        // A fresh driver for each alignment keeps the labels of earlier rows out of the window.
        TestDriver driver(DeviceProfile::phone(2));
        auto label = std::make_shared<Label>(gfx::Rect(20, 100, 280, 60));
        label->setText("Chapter");
        label->setTextColor(gfx::Color::blueColor());
        label->setTextAlignment(row.alignment);
        driver.window().addSubview(label);
        driver.runPending();
        // This point lies 2 points inside the label's top-left corner, well above the centred line
        // of text, so it shows background in all three alignments.
        EXPECT_EQ(driver.pixelAt({ 22, 102 }), (Rgba { 255, 255, 255, 255 })) << "a label starts opaque white";
        const Ink ink = inkIn(driver, label->frame(), { 0, 0, 255, 255 });
        // Stops here when nothing was drawn, since the extents below would still hold their
        // starting values.
        ASSERT_GT(ink.count, 50);
        const double middle = (ink.minX + ink.maxX) / 2;
        if (row.alignment == TextAlignment::Left) {
            // The label spans x from 20 to 300, so left-aligned ink must begin within 4 points of
            // its edge, centred ink has its middle at 160, and right-aligned ink must end within 4
            // points of 300.
            EXPECT_LT(ink.minX, 24);
        } else if (row.alignment == TextAlignment::Center) {
            EXPECT_NEAR(middle, 160, 3);
        } else {
            EXPECT_GT(ink.maxX, 296);
        }
        // The middle of the label is 100 + 60 / 2 = 130. The tolerance allows for ink that does
        // not fill its line evenly, as with the descending "p".
        EXPECT_NEAR((ink.minY + ink.maxY) / 2, 130, 6) << "centred in the label's height";
        EXPECT_LT(ink.maxY - ink.minY, 20) << "upright glyphs of one line";
    }
}

TEST(Label, LinesAndTruncation)
{
    // The labels below are never given a font, so the exact height comparisons rely on their
    // default one measuring the same as this.
    const txt::FontRef font = systemFontOfSize(17);
    const double line = lineHeight(font);
    const std::string text = "It was the best of times, it was the worst of times, it was the age of wisdom";
    struct Row {
        const char* name;
        size_t lines;
        double expectedHeight;
    };
    // A line count of 0 means no limit, so the last row expects the height of the whole text
    // wrapped at 150 points.
    const Row rows[] = {
        { "one line", 1, line },
        { "two lines", 2, 2 * line },
        { "as many as needed", 0, sizeWithFont(text, font, { 150, 1e6 }).height },
    };
    // Makes sure the text needs more than two lines at this width; otherwise the two-line limit
    // would cut nothing and the row would prove little.
    ASSERT_GT(rows[2].expectedHeight, 2 * line);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Label label;
        label.setText(text);
        label.setNumberOfLines(row.lines);
        // The height of 0 passed here does not limit the result; only the width and the number of
        // lines do.
        const gfx::Size size = label.sizeThatFits({ 150, 0 });
        EXPECT_EQ(size.height, row.expectedHeight);
        EXPECT_LE(size.width, 150);
    }
    // A cut line fills the width up to its "…" rather than ending at the last whole word.
    const gfx::Size cut = sizeWithFont(text, font, { 150, 1000 }, 1, LineBreakMode::TailTruncation);
    // The same text, width and single line, differing only in the break mode, so the comparison
    // below shows the effect of the truncation alone.
    const gfx::Size wrapped = sizeWithFont(text, font, { 150, 1000 }, 1, LineBreakMode::WordWrap);
    EXPECT_LE(cut.width, 150);
    EXPECT_GT(cut.width, wrapped.width);

    Label fit;
    fit.setText("Short");
    fit.sizeToFit();
    // With nothing to wrap or cut, the fitted frame equals the text's own size measured in
    // practically unlimited room.
    EXPECT_EQ(fit.frame().size, sizeWithFont("Short", fit.font(), { 1e6, 1e6 }));
}

TEST(Button, TitlesAndColoursComeFromTheStateOrTheNormalOne)
{
    Button button(ButtonType::Custom);
    button.setTitle("Normal");
    button.setTitle("Pressed", ControlStateHighlighted);
    // Only the disabled state gets a colour of its own and only the highlighted one a title, so
    // each lookup below can fall back independently of the other.
    button.setTitleColor(gfx::Color::redColor(), ControlStateDisabled);
    struct Row {
        uint32_t state;
        const char* title;
        gfx::Color color;
    };
    // The combined highlighted and selected state has no title set, yet it yields "Pressed"
    // through its highlighted part. Selected alone has neither title nor colour and takes the
    // normal ones.
    const Row rows[] = {
        { ControlStateNormal, "Normal", gfx::Color::whiteColor() },
        { ControlStateHighlighted, "Pressed", gfx::Color::whiteColor() },
        { ControlStateDisabled, "Normal", gfx::Color::redColor() },
        { ControlStateHighlighted | ControlStateSelected, "Pressed", gfx::Color::whiteColor() },
        { ControlStateSelected, "Normal", gfx::Color::whiteColor() },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(button.titleForState(ControlState(row.state)), row.title);
        EXPECT_EQ(button.titleColorForState(ControlState(row.state)), row.color);
    }
    // The current title is looked up from the live state, so highlighting the button changes it
    // without another setTitle.
    EXPECT_EQ(button.currentTitle(), "Normal");
    button.setHighlighted(true);
    EXPECT_EQ(button.currentTitle(), "Pressed");
    EXPECT_EQ(button.state(), uint32_t(ControlStateHighlighted));
}

TEST(Button, ActionsRunForTheirEventsInOrderAndNotWhenDisabled)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, gfx::Rect(10, 30, 100, 40));
    driver.window().addSubview(button);
    std::vector<std::string> calls;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { calls.push_back("first"); });
    // The returned token is kept because removeTarget needs it later. One registration covers both
    // events through the combined mask.
    const auto second = button->addTarget(
        ControlEventTouchUpInside | ControlEventTouchDown, [&](Control&) { calls.push_back("second"); });
    button->addTarget(ControlEventValueChanged, [&](Control&) { calls.push_back("value"); });
    // An action that takes the button out of its window and drops the last reference to it.
    std::shared_ptr<Button> held = button;
    button->addTarget(ControlEventTouchUpInside, [&](Control& control) {
        calls.push_back("removing");
        control.removeFromSuperview();
        held.reset();
    });
    // After the reset the button is owned by its superview and by held alone, so the removing
    // action really gives up the last outside reference. The raw pointer is good only until that
    // action has run.
    Button* raw = button.get();
    button.reset();

    raw->sendActionsForControlEvents(ControlEventTouchDown);
    // Only the registration whose mask includes touch-down answers; the others wait for their own
    // events.
    EXPECT_EQ(calls, (std::vector<std::string> { "second" }));
    calls.clear();
    raw->setEnabled(false);
    raw->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_TRUE(calls.empty()) << "a disabled control sends nothing";
    raw->setEnabled(true);
    // Removed while the button is enabled again, so its absence from the next list is due to the
    // removal and not to the disabled state.
    raw->removeTarget(second);
    raw->sendActionsForControlEvents(ControlEventTouchUpInside);
    // The actions run in the order they were added, and the value-changed one stays silent.
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "removing" }));
    // The action got past removeFromSuperview to its last statement, so taking the button out of
    // the window did not cut it short.
    EXPECT_FALSE(held);
}

TEST(Button, TheHighlightedLookAndTheDriversTap)
{
    TestDriver driver(DeviceProfile::phone(2));
    driver.window().setBackgroundColor(gfx::Color::whiteColor());
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, gfx::Rect(60, 200, 200, 44));
    button->setTitle("Open");
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control&) { ++taps; });
    driver.window().addSubview(button);
    driver.runPending();
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-button.png"));
    // This point is 10 points inside the left edge at mid-height, clear of the centred title, so
    // it shows the button's fill. The same point is read again once the button is highlighted.
    EXPECT_EQ(driver.pixelAt({ 70, 222 }), (Rgba { 255, 255, 255, 255 }));
    EXPECT_GT(inkIn(driver, button->frame(), { 51, 79, 133, 255 }).count, 40) << "the blue title";
    button->setHighlighted(true);
    driver.runPending();
    const Rgba pressed = driver.pixelAt({ 70, 222 });
    // Wide limits rather than exact values: strong blue and little red tell the highlighted fill
    // from the white at rest, where red is 255.
    EXPECT_GT(pressed[2], 200);
    EXPECT_LT(pressed[0], 60);
    button->setHighlighted(false);

    // The driver finds a button by its title and reports whether it could press it; a full press
    // leaves the button no longer highlighted.
    EXPECT_TRUE(driver.pressButton("Open"));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(driver.pressButton("Close"));
    button->setHidden(true);
    EXPECT_FALSE(driver.pressButton("Open")) << "a hidden button cannot be tapped";
    button->setHidden(false);
    button->setEnabled(false);
    EXPECT_FALSE(driver.pressButton("Open")) << "nor a disabled one";
    // The count is still 1, so the refused presses ran no action either.
    EXPECT_EQ(taps, 1);
}

TEST(ActivityIndicator, SpinsOnTheClockWhileAnimating)
{
    TestDriver driver(DeviceProfile::phone(2));
    driver.window().setBackgroundColor(gfx::Color::blackColor());
    struct Row {
        ActivityIndicatorViewStyle style;
        double side;
    };
    // The style alone sets the size, as no frame is passed: 37 points square for the large one and
    // 20 for the gray.
    for (const Row& row :
        { Row { ActivityIndicatorViewStyle::WhiteLarge, 37 }, Row { ActivityIndicatorViewStyle::Gray, 20 } }) {
        auto spinner = std::make_shared<ActivityIndicatorView>(row.style);
        EXPECT_EQ(spinner->frame().size, gfx::Size(row.side, row.side));
        EXPECT_TRUE(spinner->isHidden()) << "hidden while stopped";
    }

    // The white style on the black window lets inkIn pick out the spokes by colour.
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setCenter({ 160, 240 });
    driver.window().addSubview(spinner);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    driver.runPending();
    // A copy of the whole frame, taken before the clock moves, to compare with the frame after
    // three steps.
    const std::vector<uint8_t> first = driver.window().frame().rgbaBytes();
    ASSERT_GT(inkIn(driver, spinner->frame(), { 255, 255, 255, 255 }).count, 30);
    const int start = spinner->leadingSpoke();
    // The spinner makes 12 steps a second, so 3.0 / 12 is three of them. The extra millisecond
    // takes the clock safely past the third instead of ending on its edge.
    driver.advance(3.0 / 12 + 0.001);
    // Taken modulo 12 because the spokes form a ring: starting from 10, three steps lead to 1.
    EXPECT_EQ(spinner->leadingSpoke(), (start + 3) % 12);
    EXPECT_NE(driver.window().frame().rgbaBytes(), first) << "the brightest spoke moved";
    ASSERT_TRUE(driver.snapshot(test::artifactsDir() + "/ui-activity-indicator.png"));

    spinner->stopAnimating();
    const int stopped = spinner->leadingSpoke();
    // A full second would be a whole turn, which ends on the same spoke; the steps between are not
    // looked at here.
    driver.advance(1);
    EXPECT_EQ(spinner->leadingSpoke(), stopped);
    EXPECT_TRUE(spinner->isHidden());
    // Takes effect on a spinner that is already stopped, which shows again at once.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());

    // A spinner that goes away while it spins leaves nothing running.
    spinner->startAnimating();
    spinner->removeFromSuperview();
    spinner.reset();
    // Runs the clock for a second after the last reference is gone, so a step still scheduled for
    // the spinner would come due here.
    driver.advance(1);
}

TEST(Button, AFingerIsTrackedFromTouchDownToLiftingInsideOrOutside)
{
    TestDriver driver(DeviceProfile::phone(1));
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, gfx::Rect(60, 200, 200, 44));
    button->setTitle("Open");
    driver.window().addSubview(button);
    std::vector<std::string> events;
    // One target is added per event, so the recorded names give the order in which the button
    // sends its events rather than the order of registration.
    const std::pair<uint32_t, const char*> names[] = {
        { ControlEventTouchDown, "down" },
        { ControlEventTouchDragInside, "drag-inside" },
        { ControlEventTouchDragOutside, "drag-outside" },
        { ControlEventTouchDragEnter, "enter" },
        { ControlEventTouchDragExit, "exit" },
        { ControlEventTouchUpInside, "up-inside" },
        { ControlEventTouchUpOutside, "up-outside" },
        { ControlEventTouchCancel, "cancel" },
    };
    // The name is copied into the lambda because the loop's bindings end with each pass, while the
    // actions run much later.
    for (const auto& [event, name] : names)
        button->addTarget(event, [&events, name = std::string(name)](Control&) { events.push_back(name); });

    struct Row {
        const char* name;
        std::vector<gfx::Point> moves;
        bool cancel;
        std::vector<std::string> expected;
    };
    // The button covers x 60 to 260 and y 200 to 244, and tracking allows 70 points more on each
    // side: -10 to 330 and 130 to 314. So (300, 250) still counts as inside, while (160, 400) is
    // outside. On crossing the border the drag event comes before the enter or exit event.
    const Row rows[] = {
        { "a tap", {}, false, { "down", "up-inside" } },
        { "a slip within the margin", { { 300, 250 } }, false, { "down", "drag-inside", "up-inside" } },
        { "out and back", { { 160, 400 }, { 160, 230 } }, false,
            { "down", "drag-outside", "exit", "drag-inside", "enter", "up-inside" } },
        { "lifted outside", { { 160, 400 } }, false, { "down", "drag-outside", "exit", "up-outside" } },
        { "cancelled", {}, true, { "down", "cancel" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        // The centre of the button, so each row starts from a touch that is plainly inside.
        driver.touchDown({ 160, 222 });
        EXPECT_TRUE(button->isHighlighted());
        for (const gfx::Point& move : row.moves) {
            driver.touchMove(move);
            // The highlight must follow the finger in and out. The negative inset widens the
            // bounds by the 70-point margin, and the null view means that the point is given in
            // window coordinates.
            EXPECT_EQ(button->isHighlighted(),
                button->bounds().insetBy(-70, -70).contains(button->convertPointFromView(move, nullptr)));
        }
        if (row.cancel) {
            driver.touchesCancel();
        } else {
            driver.touchUp();
        }
        // Holds for each way a touch can end here: lifted inside, lifted outside or cancelled.
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_EQ(events, row.expected);
    }
    // A disabled button tracks nothing.
    events.clear();
    button->setEnabled(false);
    // A real touch through the window, not a direct call, so the disabled state must stop the
    // tracking itself; even touch-down is not sent.
    driver.tap({ 160, 222 });
    EXPECT_TRUE(events.empty());
}
