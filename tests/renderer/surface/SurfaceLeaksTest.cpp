// A surface opened, drawn, cleaned and released again and again leaves nothing allocated; checked while the GL
// driver is still loaded, so that what it keeps can be told apart.
#include <gtest/gtest.h>

#include "renderer/support/RendererTestSupport.h"
#include "support/LeakCheck.h"

namespace lumentra {
namespace {

class SurfaceLeaks : public test::RendererTest { };

TEST_F(SurfaceLeaks, OpeningDrawingCleaningAndReleasingThreeTimesLeavesNothing)
{
    ui::TestDriver driver(ui::DeviceProfile::pad(2, ui::InterfaceOrientation::LandscapeLeft));
    {
        test::OpenBook book = test::openBook(test::sampleBookPath());
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            test::ShownSurface shown(driver, book);
            ASSERT_TRUE(shown.ok());
            shown.view().setHUDHidden(round % 2 == 0);
            shown.goToPage(3);
            driver.runPending();
        }
    }
    driver.runPending();
    EXPECT_TRUE(test::noLeaks());
}

} // namespace
} // namespace lumentra
