// What the grid shows on a phone and a tablet at scales 1 and 2: labelled cells at rest (each on its slot to
// the pixel), in edit mode (delete buttons, the shake at its extreme) and mid-drag (a lifted, shadowed cell
// over the others). The pictures go to the test artifacts folder.
#include <array>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "GridFixture.h"
#include "support/TestSupport.h"
#include "ui/core/Layer.h"

using namespace lumentra;
using namespace lumentra::library;
using namespace lumentra::library::testing;

namespace {

bool isItemColour(const std::array<uint8_t, 4>& p)
{
    return p[0] == 200 && p[1] == 220 && p[2] == 250;
}

bool isWhite(const std::array<uint8_t, 4>& p)
{
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

} // namespace

TEST(GridSnapshot, RestEditModeAndMidDragOnPhoneAndTablet)
{
    struct Case {
        const char* name;
        ui::DeviceProfile device;
    };
    const Case cases[] = {
        { "phone-1x", ui::DeviceProfile::phone(1) },
        { "phone-2x", ui::DeviceProfile::phone(2) },
        { "pad-1x", ui::DeviceProfile::pad(1) },
        { "pad-2x", ui::DeviceProfile::pad(2) },
    };
    const std::string dir = test::artifactsDir() + "/grid";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridStage s(c.device, 60);
        const double scale = c.device.scale;
        ASSERT_TRUE(s.driver.snapshot(dir + "/" + c.name + "-rest.png"));
        // Each cell's corner pixels are its own, the pixels just outside them the grid's.
        int checked = 0;
        for (const auto& cell : s.grid->itemSubviews()) {
            const gfx::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
            if (r.maxX() > s.driver.window().bounds().width()) continue;
            const int x0 = int(r.minX() * scale), y0 = int(r.minY() * scale);
            const int x1 = int(r.maxX() * scale) - 1, y1 = int(r.maxY() * scale) - 1;
            EXPECT_TRUE(isItemColour(s.driver.pixel(x0, y0)));
            EXPECT_TRUE(isItemColour(s.driver.pixel(x1, y1)));
            EXPECT_TRUE(isWhite(s.driver.pixel(x0 - 1, y0)));
            EXPECT_TRUE(isWhite(s.driver.pixel(x0, y0 - 1)));
            EXPECT_TRUE(isWhite(s.driver.pixel(x1 + 1, y1)));
            EXPECT_TRUE(isWhite(s.driver.pixel(x1, y1 + 1)));
            ++checked;
        }
        EXPECT_GE(checked, 6);

        s.grid->setEditing(true);
        // The shake's far swing, 0.13 s in.
        ASSERT_TRUE(s.driver.snapshotAfter(0.13, dir + "/" + c.name + "-edit.png"));
        s.grid->setEditing(false);

        s.driver.pressAndDrag(s.middleOf(0), 0.3, s.middleOf(1), 0.3, 6, false);
        ASSERT_NE(s.grid->sortMovingItem(), nullptr);
        s.grid->sortMovingItem()->layer().setShadowOpacity(0.6);
        s.driver.touchMove({ s.middleOf(1).x + 20, s.middleOf(1).y + 30 });
        ASSERT_TRUE(s.driver.snapshotAfter(0.05, dir + "/" + c.name + "-drag.png"));
        s.driver.touchUp();
        s.driver.advance(0.5);
    }
}
