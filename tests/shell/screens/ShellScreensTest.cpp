// The shell's screens as the shelves meet them: the hub and the form, the form's pick button handing pick
// mode to its shelf, and the recording double the shelf tests install.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "foundation/RunLoop.h"
#include "shell/screens/RecordingShellScreens.h"
#include "support/AppHomeTest.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Button.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// A shelf that records what the form asks of it.
class PickingShelf : public ui::ViewController, public BookPickingShelf {
public:
    // Only stores the callback, so a test can see that pick mode is on before any book is tapped.
    void pickBookAndReportTo(BookReport report) override { m_report = std::move(report); }
    void bookChoosen(const std::shared_ptr<EMBook>& book) override { chosen.push_back(book); }
    ui::ViewController& pickingShelfController() override { return *this; }
    // A tap on `book` while pick mode is on.
    bool tapInPickMode(const std::shared_ptr<EMBook>& book)
    {
        // Outside pick mode a tap reports nothing and returns false, so chosen stays as it was.
        if (!m_report) return false;
        // The report serves one tap. It is moved out before the call, so pick mode is already off
        // when the callback runs, and a callback that starts pick mode again would not have its
        // new report cleared afterwards.
        auto report = std::exchange(m_report, nullptr);
        report(book);
        return true;
    }
    bool inPickMode() const { return m_report != nullptr; }

    std::vector<std::shared_ptr<EMBook>> chosen;

private:
    // Set exactly while pick mode is on; inPickMode() has no other state to go by.
    BookReport m_report;
};

// A book made from a record alone: makeBook("Picked") has the id and name "Picked" and the
// filename "Picked.epub", and no such file is written.
std::shared_ptr<EMBook> makeBook(const std::string& name)
{
    fnd::Value record = fnd::Value::dictionary();
    record.set("id", name);
    record.set("name", name);
    record.set("filename", name + ".epub");
    record.set("format", "epub");
    record.set("author", "Someone");
    return EMBook::initWithDictionary(record);
}

// The parameter is true for a tablet and false for a phone. Every test starts with the shelf as
// the root of the window's navigation and with the recording double installed.
class ShellScreensTest : public test::AppHomeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        fnd::RunLoop::setMainThread();
        const bool pad = GetParam();
        driver = std::make_unique<ui::TestDriver>(pad ? ui::DeviceProfile::pad() : ui::DeviceProfile::phone());
        shelf = std::make_shared<PickingShelf>();
        // From here the shelf has two owners, this fixture and the navigation's stack; it dies
        // only when both let go.
        navigation = std::make_shared<ui::NavigationController>(shelf);
        driver->window().setRootViewController(navigation);
        screens = std::make_shared<test::RecordingShellScreens>();
        ShellScreens::install(screens);
        driver->runPending();
    }
    void TearDown() override
    {
        // The installed screens are global to the process, so they are taken out before the next
        // test. The window then drops its root before the fixture's own pointers are reset, and
        // the driver, whose window it is, goes last.
        ShellScreens::install(nullptr);
        driver->window().setRootViewController(nullptr);
        navigation.reset();
        shelf.reset();
        driver.reset();
        test::AppHomeTest::TearDown();
    }
    // The cast shares ownership with the shelf, so this weak pointer expires together with it.
    std::weak_ptr<BookPickingShelf> springboard() const { return std::static_pointer_cast<BookPickingShelf>(shelf); }
    // The shelf's hub, pushed over it as on a phone.
    std::shared_ptr<SettingsHubController> pushHub()
    {
        // Asking through shared() makes the double record the hub as request 0; a form opened from
        // the hub then becomes request 1.
        auto hub = ShellScreens::shared()->makeSettingsController(springboard());
        navigation->pushViewController(hub, false);
        driver->advance(1);
        return hub;
    }

    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<PickingShelf> shelf;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<test::RecordingShellScreens> screens;
};

TEST_P(ShellScreensTest, ScreensAreTitledAndKeepTheirRequests)
{
    // Takes the double's place for this test; TearDown's install(nullptr) removes this one as
    // well.
    ShellScreens::install(std::make_shared<AppShellScreens>());
    auto hub = ShellScreens::shared()->makeSettingsController(springboard());
    EXPECT_EQ(hub->title(), fnd::localizedString("STRING_ABOUT"));
    auto book = makeBook("Attached");
    auto form = ShellScreens::shared()->makeFeedbackController(book, springboard());
    EXPECT_EQ(form->title(), fnd::localizedString("STRING_FEEDBACK"));
    auto* feedback = dynamic_cast<FeedbackController*>(form.get());
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->book(), book);
    EXPECT_EQ(feedback->springBoard().lock(), springboard().lock());
    EXPECT_EQ(ShellScreens::shared()->makeSettingsViewController()->title(), fnd::localizedString("STRING_SETTINGS"));
}

TEST_P(ShellScreensTest, HubShowsAFormWithoutABookInItsOwnNavigation)
{
    auto hub = pushHub();
    hub->showFeedback();
    driver->advance(1);
    // The hub and then the form; the assertion also guards the index below.
    ASSERT_EQ(screens->requests.size(), 2u);
    const auto& request = screens->requests[1];
    EXPECT_EQ(request.screen, test::RecordingShellScreens::Screen::Feedback);
    EXPECT_EQ(request.book, nullptr);
    EXPECT_EQ(request.springboard.lock(), springboard().lock());
    // The hub presents the form inside a navigation controller of its own, so the form is that
    // controller's first screen and not the modal screen itself.
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(hub->modalViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(presented->viewControllers().front(), request.controller.lock());
}

TEST_P(ShellScreensTest, PickButtonHandsPickModeToTheShelfAndClosesTheForm)
{
    auto hub = pushHub();
    hub->showFeedback();
    driver->advance(1);
    ASSERT_TRUE(driver->pressButton(fnd::localizedString("FEEDBACK_BOOK")));
    driver->advance(1);
    EXPECT_TRUE(shelf->inPickMode());
    EXPECT_EQ(hub->modalViewController(), nullptr);
    // On a phone the shelf's navigation goes back to the shelf; on a tablet the hub was a sheet of its own.
    EXPECT_EQ(navigation->topViewController(), GetParam() ? static_cast<ui::ViewController*>(hub.get()) : shelf.get());

    auto book = makeBook("Picked");
    // The tap runs the report that the form left with the shelf, and that report ends in the
    // shelf's bookChoosen, which fills chosen.
    ASSERT_TRUE(shelf->tapInPickMode(book));
    ASSERT_EQ(shelf->chosen.size(), 1u);
    EXPECT_EQ(shelf->chosen[0], book);
    EXPECT_FALSE(shelf->inPickMode());
}

TEST_P(ShellScreensTest, DoubleStartsPickModeForARecordedForm)
{
    // Holding the form here keeps the recorded weak pointer alive, so startPickMode goes through
    // FeedbackController::startPicking and not through its fallback for a form that is gone.
    auto form = screens->makeFeedbackController(nullptr, springboard());
    // Only request 0 exists, so index 5 is refused before the shelf is touched.
    EXPECT_FALSE(screens->startPickMode(5));
    ASSERT_TRUE(screens->startPickMode(0));
    EXPECT_TRUE(shelf->inPickMode());
    EXPECT_EQ(screens->count(test::RecordingShellScreens::Screen::Feedback), 1u);
    EXPECT_EQ(screens->count(test::RecordingShellScreens::Screen::Settings), 0u);
    // Both owners have to release the shelf. The form is still alive, so the false below comes
    // from the expired shelf alone.
    shelf.reset();
    navigation->setViewControllers({});
    EXPECT_FALSE(screens->startPickMode(0));
}

INSTANTIATE_TEST_SUITE_P(PhoneAndTablet, ShellScreensTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tablet" : "Phone"; });

} // namespace
} // namespace lumentra
