// Alerts: the order of their buttons, the two delegate calls of a press, and alerts shown from several threads
// coming up one at a time.
#include "ui/presentation/AlertView.h"

#include <thread>

#include <gtest/gtest.h>

#include "AlertRecorder.h"
#include "foundation/RunLoop.h"
#include "ui/presentation/AlertCenter.h"

namespace lumentra::ui {
namespace {

// Gives each test a clean AlertCenter. The default center is one shared object, so an alert left
// up by one test would still be there when the next one starts; the fixture therefore names the
// main thread before a test and presses away what is left after it.
class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::RunLoop::setMainThread(); }
    // A single press would not do: dismissing the visible alert brings up the next one waiting, so
    // the loop goes on until none is left. Index 0 exists on each alert that question() makes,
    // being Cancel or, without it, One.
    void TearDown() override
    {
        while (center().visibleAlert()) center().pressButtonAtIndex(0);
    }
    static AlertCenter& center() { return AlertCenter::defaultCenter(); }
    // Passing nullopt leaves the cancel button out, which shifts the other indices: One is 1
    // beside Cancel but 0 without it.
    static std::shared_ptr<AlertView> question(
        const std::string& title, const std::shared_ptr<AlertViewDelegate>& delegate, bool withCancel = true)
    {
        return AlertView::create(title, "Message", delegate,
            withCancel ? std::optional<std::string>("Cancel") : std::nullopt, { "One", "Two" });
    }
};

TEST_F(AlertViewTest, TheCancelButtonComesFirstAndTheOthersFollowInOrder)
{
    auto delegate = std::make_shared<testing::AlertRecorder>();
    struct Row {
        bool withCancel;
        std::vector<std::string> titles;
        int cancelIndex;
    };
    const Row rows[] = {
        { true, { "Cancel", "One", "Two" }, 0 },
        { false, { "One", "Two" }, -1 },
    };
    for (const Row& row : rows) {
        auto alert = question("Q", delegate, row.withCancel);
        ASSERT_EQ(alert->numberOfButtons(), int(row.titles.size()));
        for (int i = 0; i < alert->numberOfButtons(); ++i) EXPECT_EQ(alert->buttonTitleAtIndex(i), row.titles[i]);
        // An index just outside either end yields an empty title. The -1 matters in practice,
        // since cancelButtonIndex() returns it for an alert with no cancel button.
        EXPECT_EQ(alert->buttonTitleAtIndex(-1), "");
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->numberOfButtons()), "");
        EXPECT_EQ(alert->cancelButtonIndex(), row.cancelIndex);
    }
}

TEST_F(AlertViewTest, EachButtonReportsThePressThenTheDismissal)
{
    for (const auto& [title, index] : { std::pair { "Cancel", 0 }, std::pair { "One", 1 }, std::pair { "Two", 2 } }) {
        SCOPED_TRACE(title);
        auto delegate = std::make_shared<testing::AlertRecorder>();
        auto alert = question("Q", delegate);
        alert->show();
        ASSERT_TRUE(alert->isVisible());
        // A title that no button bears is refused and leaves the alert up, so the press that
        // follows still has an alert to act on.
        EXPECT_FALSE(center().pressButton("Three"));
        EXPECT_TRUE(alert->isVisible());
        EXPECT_TRUE(center().pressButton(title));
        EXPECT_FALSE(alert->isVisible());
        EXPECT_FALSE(center().visibleAlert());
        const std::string i = std::to_string(index);
        EXPECT_EQ(delegate->calls, (std::vector<std::string> { "clicked Q " + i, "dismissed Q " + i }));
    }
    EXPECT_FALSE(center().pressButton("One")) << "no alert is up";
}

TEST_F(AlertViewTest, AnAlertWhoseDelegateIsGoneStillGoesAway)
{
    auto delegate = std::make_shared<testing::AlertRecorder>();
    auto alert = question("Q", delegate);
    alert->show();
    alert->show();
    // Drops the test's own reference while the alert is up, so the press below must dismiss it
    // without the test keeping a delegate alive.
    delegate.reset();
    EXPECT_EQ(center().waitingCount(), 0u) << "an alert shown twice is shown once";
    EXPECT_TRUE(center().pressButton("One"));
    EXPECT_FALSE(center().visibleAlert());
}

TEST_F(AlertViewTest, AlertsShownFromTwoThreadsComeUpOneAtATime)
{
    auto delegate = std::make_shared<testing::AlertRecorder>();
    // The pointer returned by question() is a temporary that dies when show() returns, so the
    // alert has to be kept alive elsewhere until it has been dismissed.
    std::thread first([&] { question("A", delegate)->show(); });
    std::thread second([&] { question("B", delegate)->show(); });
    first.join();
    second.join();
    // Joining the threads does not prove that both alerts have reached the center, so the main
    // loop runs until one is waiting, which means that the other is up.
    ASSERT_EQ(
        fnd::RunLoop::main().runUntil([] { return center().waitingCount() == 1; }, 30), fnd::RunLoopResult::Finished);

    // Either thread may win, so the expectations are built from whichever alert is up. If that is
    // A, the log must read "clicked A 2", "dismissed A 2", "clicked B 0", "dismissed B 0".
    const std::string up = center().visibleAlert()->title();
    const std::string next = up == "A" ? "B" : "A";
    EXPECT_TRUE(center().pressButton("Two"));
    ASSERT_TRUE(center().visibleAlert());
    EXPECT_EQ(center().visibleAlert()->title(), next);
    EXPECT_TRUE(center().pressButton("Cancel"));
    EXPECT_FALSE(center().visibleAlert());
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> {
            "clicked " + up + " 2", "dismissed " + up + " 2", "clicked " + next + " 0", "dismissed " + next + " 0" }));
}

TEST_F(AlertViewTest, AnAlertShownWhileOneIsDismissedWaitsBehindThoseAlreadyWaiting)
{
    auto delegate = std::make_shared<testing::AlertRecorder>();
    auto follower = question("C", delegate);
    delegate->onDismiss = [&] {
        delegate->onDismiss = nullptr;
        follower->show();
    };
    question("A", delegate)->show();
    question("B", delegate)->show();
    std::vector<std::string> order;
    // The title is read before the press, because the press already brings up the next alert. C is
    // shown during A's dismissal, while B is waiting, and so must come up after B.
    while (auto alert = center().visibleAlert()) {
        order.push_back(alert->title());
        center().pressButtonAtIndex(0);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "A", "B", "C" }));
}

} // namespace
} // namespace lumentra::ui
