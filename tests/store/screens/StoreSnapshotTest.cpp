// Every store screen drawn on a phone and a tablet, at one and two pixels a point, as PNGs to look at: the
// category list, a category's items with the search bar in, and an item's screen.
#include <string>

#include <gtest/gtest.h>

#include "StoreScreensFixture.h"
#include "foundation/Bundle.h"
#include "ui/controls/SearchBar.h"

namespace lumentra {
namespace {

struct Device {
    const char* name;
    ui::DeviceProfile profile;
};

class StoreSnapshotTest : public test::StoreScreensTest, public ::testing::WithParamInterface<Device> { };

TEST_P(StoreSnapshotTest, EveryScreenIsDrawn)
{
    const Device& device = GetParam();
    start(device.profile);
    showCategories();
    const double scale = device.profile.scale;
    ASSERT_TRUE(driver->snapshot(snapshotPath(std::string("categories-") + device.name)));
    // Under the bar, the first row: "all" in dark type on white.
    EXPECT_EQ(driver->pixelAt({ 300, 20 + 44 + 40 })[0], 255);

    ASSERT_TRUE(driver->pressButton("Search"));
    driver->advance(1);
    ASSERT_TRUE(driver->typeText("e"));
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(driver->snapshot(snapshotPath(std::string("search-") + device.name)));
    // The search bar's black ground just under the navigation bar.
    const auto bar = driver->pixelAt({ 2, 20 + 44 + 2 });
    EXPECT_LT(bar[0] + bar[1] + bar[2], 60) << "the bar is tinted black";
    EXPECT_EQ(driver->pixel(int(2 * scale), int((20 + 44 + 2) * scale)), bar);

    list->searchBar()->resignEditing();
    driver->runPending();
    const gfx::Rect row
        = list->tableView()->convertRectToView(list->tableView()->rectForRowAtIndexPath({ 0, 0 }), nullptr);
    driver->tap({ row.midX(), row.midY() });
    driver->advance(1);
    auto details = top<epubShopMerchandiseDetailsViewController>();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(driver->snapshot(snapshotPath(std::string("details-") + device.name)));
    const gfx::Rect button = details->buyButton->convertRectToView(details->buyButton->bounds(), nullptr);
    EXPECT_GE(button.width(), 150);
    // No picture: the name, author and button take the picture's column too.
    EXPECT_TRUE(details->bookThumb->isHidden());
    const gfx::Rect name = details->bookName->convertRectToView(details->bookName->bounds(), nullptr);
    const gfx::Rect screen = details->view().convertRectToView(details->view().bounds(), nullptr);
    EXPECT_EQ(name.minX(), screen.minX() + 10);
    EXPECT_EQ(name.maxX(), screen.maxX() - 10);
    EXPECT_EQ(button.minX(), screen.minX() + 10);
    EXPECT_NE(driver->findButton(fnd::localizedString("STRING_DOWNLOAD_FOR_FREE")), nullptr);
}

using StoreShippedCatalogTest = test::StoreScreensTest;

// What a reader sees before the store server ever answers: the bundle's seed.
TEST_F(StoreShippedCatalogTest, TheShippedCatalogShowsInTheStore)
{
    epubShopManager::Configuration shipped = epubShopManager::Configuration::fromBundle();
    shipped.storeAddress.clear();
    start(ui::DeviceProfile::phone(2), shipped);
    showCategories();
    ASSERT_GE(categoriesScreen->categories().size(), 2u);
    EXPECT_EQ(categoriesScreen->categories().front()->categoryId(), "all");
    ASSERT_TRUE(driver->snapshot(snapshotPath("shipped-categories")));
    tapRow(*categoriesScreen->tableView(), 0);
    auto list = top<epubShopMerchandisesController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), int(catalog->merchandises().size()));
    ASSERT_TRUE(driver->snapshot(snapshotPath("shipped-items")));
}

INSTANTIATE_TEST_SUITE_P(Devices, StoreSnapshotTest,
    ::testing::Values(Device { "phone", ui::DeviceProfile::phone(1) },
        Device { "phone2x", ui::DeviceProfile::phone(2) }, Device { "tablet", ui::DeviceProfile::pad(1) },
        Device { "tablet2x", ui::DeviceProfile::pad(2) }),
    [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumentra
