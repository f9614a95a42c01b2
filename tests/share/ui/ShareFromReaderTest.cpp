// Sharing from the reading screen of a real book, through the application's presenter: a passage chosen from
// the text menu reaches the share sheet, or, without a connection, the alert that says so.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "reader/screen/ReaderScreenSupport.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "share/book/BookSharePresenter.h"
#include "share/ui/ShareSheetPresenter.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

namespace lumentra {
namespace {

// Runs the reading screen with the application's share sheet presenter installed and reachability
// set by hand, so the connection the share code sees does not depend on the machine. The test
// opens a book, selects a passage with long presses and presses the text menu's share command. The
// presenter and the flags are set through static calls, so TearDown takes both back before the
// reader fixture closes.
class ShareFromReaderTest : public test::ReaderTest {
protected:
    void SetUp() override
    {
        test::ReaderTest::SetUp();
        BookSharePresenter::install(std::make_shared<ShareSheetPresenter>());
        sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    }
    void TearDown() override
    {
        sys::ReachabilityTarget::setTestFlags(std::nullopt);
        BookSharePresenter::install(nullptr);
        test::ReaderTest::TearDown();
    }

    static bool selectAPassage(ui::TestDriver& driver, EMBookViewController& reader)
    {
        const gfx::Rect frame = reader.bookView()->convertRectToView(reader.bookView()->bounds(), nullptr);
        // Steps of 23 points look for a line of text, as the page's middle may fall on a gap. On a
        // page from 0 to 480 the presses go from 120 to 396, thirteen at most.
        for (double y = frame.minY() + 120; y < frame.maxY() - 80; y += 23) {
            driver.longPress({ frame.midX(), y });
            driver.advance(0.3);
            if (driver.visibleMenu() && !reader.bookView()->selectedText().empty()) return true;
            driver.tap({ frame.midX(), frame.maxY() - 30 });
            driver.advance(0.5);
        }
        return false;
    }
};

TEST_F(ShareFromReaderTest, WithoutAConnectionThePassageMeetsTheAlertAndNoSheet)
{
    const std::string path = test::corpusBook("war-and-peace-1.epub");
    if (path.empty()) GTEST_SKIP() << "../shared/corpus/epub/war-and-peace-1.epub is absent";
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    test::OpenBook book = test::openBook(path);
    test::Reading reading = test::pushReader(driver, book);
    EMBookViewController& reader = *reading.reader;
    ASSERT_TRUE(test::settle(driver, reader));

    // Replaces the reachable flags from SetUp once the book has settled, before the share command
    // is pressed. With zero flags the command has to end in the alert, with no sheet behind it.
    sys::ReachabilityTarget::setTestFlags(0);
    ASSERT_TRUE(selectAPassage(driver, reader));
    ASSERT_TRUE(driver.pressMenuItem(fnd::localizedString("STRING_SHARE")));
    const auto alert = driver.visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Нет соединения");
    EXPECT_EQ(alert->message, "Вы не подключены к Интернет.");
    EXPECT_EQ(alert->buttonTitles, std::vector<std::string> { "Ok" });
    EXPECT_FALSE(driver.visibleActionSheet());
    ASSERT_TRUE(driver.pressAlertButton("Ok"));
}

} // namespace
} // namespace lumentra
