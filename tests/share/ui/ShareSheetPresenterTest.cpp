// What the reader shares reaches the share sheet only with a connection; without one an alert says so.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "share/book/BookShareElement.h"
#include "share/ui/ShareSheetPresenter.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

// Checks that an element handed to the presenter ends in an alert, with no share sheet, while the
// reachability flags report no connection. FlagsOverride fakes those flags for the length of a
// scope, and its destructor clears them even when a failed ASSERT returns early. The test
// therefore runs offline in an inner scope first and only then sets flags that count as connected.
struct FlagsOverride {
    explicit FlagsOverride(uint32_t flags) { sys::ReachabilityTarget::setTestFlags(flags); }
    ~FlagsOverride() { sys::ReachabilityTarget::setTestFlags(std::nullopt); }
};

} // namespace

TEST(ShareSheetPresenter, WithoutAConnectionAnAlertAndNoSheet)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    auto view = std::make_shared<ui::View>(driver.window().bounds());
    driver.window().addSubview(view);
    ShareSheetPresenter presenter;
    {
        // No flag set, so the Reachable bit is missing; the later override sets just that bit.
        FlagsOverride offline(0);
        EXPECT_FALSE(ShareSheetPresenter::connected());
        presenter.presentElement(BookShareElement::elementWithText(u"a passage", nullptr), *view);
        auto alert = driver.visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "Нет соединения");
        EXPECT_EQ(alert->message, "Вы не подключены к Интернет.");
        EXPECT_EQ(alert->buttonTitles, std::vector<std::string> { "Ok" });
        EXPECT_FALSE(driver.visibleActionSheet());
        ASSERT_TRUE(driver.pressAlertButton("Ok"));
        EXPECT_FALSE(driver.visibleAlert());
    }
    FlagsOverride online(sys::kSCNetworkReachabilityFlagsReachable);
    EXPECT_TRUE(ShareSheetPresenter::connected());
}
