// A label truncated in the middle keeps the start and the end of its text around "…" within its width (an
// address stays recognisable at both ends); a tail-truncated one keeps only the start.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "text/Font.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using namespace lumentra::ui;

namespace {

// Dark pixels of the label's frame between x0 and x1 (points from its left edge).
int inkBetween(TestDriver& driver, const Label& label, double x0, double x1)
{
    const double s = driver.window().scale();
    const gfx::Rect f = label.frame();
    int count = 0;
    for (int y = int(f.minY() * s); y < int(f.maxY() * s); ++y)
        for (int x = int((f.minX() + x0) * s); x < int((f.minX() + x1) * s); ++x)
            if (driver.pixel(x, y)[0] < 128) ++count;
    return count;
}

} // namespace

TEST(LabelMiddleTruncation, TheEndOfTheTextStaysVisibleAndTheLineFitsItsWidth)
{
    const std::string text = "http://" + std::string(120, '.') + "WWWW";
    for (double scale : { 1.0, 2.0 }) {
        SCOPED_TRACE(scale);
        TestDriver driver(DeviceProfile::phone(scale));
        std::shared_ptr<Label> labels[2];
        const LineBreakMode modes[2] = { LineBreakMode::MiddleTruncation, LineBreakMode::TailTruncation };
        for (int i = 0; i < 2; ++i) {
            labels[i] = std::make_shared<Label>(gfx::Rect(10, 40 + 40 * i, 200, 24));
            labels[i]->setText(text);
            labels[i]->setLineBreakMode(modes[i]);
            driver.window().addSubview(labels[i]);
            const gfx::Size size = sizeWithFont(text, labels[i]->font(), { 200, 100 }, 1, modes[i]);
            EXPECT_LE(size.width, 200);
            EXPECT_GT(size.width, 150);
        }
        driver.runPending();
        // Both start with "http"; only the middle-truncated line ends in the dense "WWWW".
        EXPECT_GT(inkBetween(driver, *labels[0], 0, 30), 40 * scale);
        EXPECT_GT(inkBetween(driver, *labels[1], 0, 30), 40 * scale);
        const int middleEnd = inkBetween(driver, *labels[0], 140, 200);
        const int tailEnd = inkBetween(driver, *labels[1], 140, 200);
        EXPECT_GT(middleEnd, 3 * tailEnd);
        EXPECT_TRUE(
            driver.snapshot(test::artifactsDir() + "/label-truncation-" + std::to_string(int(scale)) + "x.png"));
    }
    // Text that fits is drawn whole in either mode.
    Label label;
    label.setText("short");
    label.setLineBreakMode(LineBreakMode::MiddleTruncation);
    EXPECT_EQ(label.sizeThatFits({ 200, 0 }), sizeWithFont("short", label.font(), { 200, 100 }));
}

// A label that shrinks its font to fit shows the whole of a text too wide for it (the end included), down to its
// smallest size; one that does not keeps its font and cuts the text.
TEST(LabelShrinkToFit, TheWholeTextShowsInASmallerFont)
{
    TestDriver driver(DeviceProfile::phone(1));
    const std::string text = "Shortening URL... WWWW";
    struct Case {
        const char* name;
        bool adjusts;
        double minimum;
        bool fits;
    };
    const Case cases[] = {
        { "shrinks", true, 0, true },
        { "keeps its font", false, 0, false },
        { "stops at its smallest size", true, 30, false },
    };
    double y = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = std::make_shared<Label>(gfx::Rect(10, y, 136, 40));
        y += 50;
        label->setFont(boldSystemFontOfSize(40));
        label->setText(text);
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumFontSize(c.minimum);
        driver.window().addSubview(label);
        driver.runPending();
        const txt::FontRef drawn = label->fontToDraw();
        EXPECT_EQ(sizeWithFont(text, drawn).width <= 136, c.fits) << drawn->size();
        if (!c.adjusts) {
            EXPECT_EQ(drawn->size(), 40);
        }
        if (c.minimum > 0) {
            EXPECT_EQ(drawn->size(), c.minimum);
        }
        // The last "W" is drawn when the text fits; a cut text ends in "…", whose dots sit on the baseline: ink in
        // the upper half of the label's last 20 points.
        int upperInk = 0;
        const gfx::Rect f = label->frame();
        for (double py = f.minY() + 5; py < f.midY(); ++py)
            for (double px = f.maxX() - 20; px < f.maxX(); ++px) upperInk += driver.pixelAt({ px, py })[0] < 128;
        EXPECT_EQ(upperInk > 0, c.fits) << upperInk;
    }
}
