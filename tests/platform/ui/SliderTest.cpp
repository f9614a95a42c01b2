// The slider: the thumb dragged by a finger that starts on it, value changes sent during the drag (or once at
// the end when not continuous), the range clamped, and a finger on the bare track ignored.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/controls/Slider.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

struct Fixture {
    TestDriver driver;
    std::shared_ptr<Slider> slider = std::make_shared<Slider>(gfx::Rect(44, 100, 212, 30));
    std::vector<double> sent;

    explicit Fixture(double value)
    {
        auto panel = std::make_shared<View>(gfx::Rect(0, 20, 320, 460));
        panel->setBackgroundColor(gfx::Color::whiteColor());
        driver.window().addSubview(panel);
        driver.window().addSubview(slider);
        slider->setValue(value);
        // The handler holds a pointer to this fixture, so the fixture must stay where it was built
        // while the slider can still send. The start value is set before the handler is added and
        // so can never appear in the list.
        slider->addTarget(
            ControlEventValueChanged, [this](Control& c) { sent.push_back(static_cast<Slider&>(c).value()); });
        driver.runPending();
    }
    gfx::Point thumbCentre() const
    {
        // The thumb's rectangle is in the slider's coordinates; adding the slider's origin, 44 and
        // 100, gives the window point that the driver needs.
        const gfx::Rect r = slider->thumbRect();
        return { 44 + r.midX(), 100 + r.midY() };
    }
};

} // namespace

TEST(Slider, DraggingTheThumbSendsEachChangeWhileTheFingerMoves)
{
    Fixture f(0.5);
    const gfx::Point from = f.thumbCentre();
    f.driver.snapshot(test::artifactsDir() + "/slider-half.png");
    // The thumb travels 189 points over the whole range, less than the slider's width of 212. A
    // quarter of that, 47.25 points, takes the value from 0.5 to 0.75, and the five steps give
    // five values.
    f.driver.drag(from, { from.x + 189 * 0.25, from.y }, 0.5, 5);
    ASSERT_EQ(f.sent.size(), 5u);
    for (size_t i = 1; i < f.sent.size(); ++i) EXPECT_GT(f.sent[i], f.sent[i - 1]);
    EXPECT_NEAR(f.slider->value(), 0.75, 0.01);
    EXPECT_NEAR(f.thumbCentre().x, from.x + 189 * 0.25, 1);
}

TEST(Slider, ValueStaysInItsRange)
{
    struct Row {
        double dx;
        double expected;
    };
    // Dragging 400 points goes past either end of the track, so the result must be exactly 1 or 0.
    for (const Row row : { Row { 400, 1 }, Row { -400, 0 } }) {
        SCOPED_TRACE(row.dx);
        Fixture f(0.5);
        const gfx::Point from = f.thumbCentre();
        f.driver.drag(from, { from.x + row.dx, from.y });
        EXPECT_EQ(f.slider->value(), row.expected);
        EXPECT_EQ(f.sent.back(), row.expected);
    }
    Fixture f(0);
    f.slider->setValue(7);
    EXPECT_EQ(f.slider->value(), 1);
    EXPECT_TRUE(f.sent.empty()) << "a value set in code sends nothing";
}

TEST(Slider, AFingerOnTheBareTrackMovesNothing)
{
    Fixture f(0);
    // At value 0 the thumb is at the left end, near x 44, so a finger landing at 200 misses it.
    f.driver.drag({ 200, 115 }, { 250, 115 });
    EXPECT_EQ(f.slider->value(), 0);
    EXPECT_TRUE(f.sent.empty());
}

TEST(Slider, ADiscreteSliderSendsOnceOnLifting)
{
    Fixture f(0.2);
    f.slider->setContinuous(false);
    const gfx::Point from = f.thumbCentre();
    // Sixty points are about a third of the travel, so several values are passed on the way, yet
    // only the final one may be sent.
    f.driver.drag(from, { from.x + 60, from.y });
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_GT(f.sent[0], 0.2);
}
