// The application's background tasks: fresh identifiers, ends that find no open task counted as faults, and the
// expiration handlers run on the main thread once each, when a test expires the tasks or the program ends.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "ui/core/Application.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;
using lumentra::ui::Application;

namespace {

// The application object is shared and its counts run on from test to test, so SetUp notes the
// open tasks and the faults so far, and the tests compare against those figures instead of zero.
class BackgroundTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::setLogLevel(fnd::LogLevel::Off);
        m_open = app().openBackgroundTaskCount();
        m_faults = app().backgroundTaskFaults();
    }
    void TearDown() override { fnd::setLogLevel(fnd::LogLevel::Warning); }
    static Application& app() { return Application::sharedApplication(); }
    size_t m_open = 0;
    int m_faults = 0;
};

} // namespace

TEST_F(BackgroundTaskTest, EachTaskHasAFreshIdentifierAndIsOpenUntilEnded)
{
    // Kept across the rounds, so an identifier handed out again after its task ended is caught
    // too: insert() reports false for a value already seen, and three rounds must yield six
    // different ones.
    std::set<int64_t> seen;
    for (int round = 0; round < 3; ++round) {
        const int64_t first = app().beginBackgroundTask([] {});
        // A task may be begun with an empty handler.
        const int64_t second = app().beginBackgroundTask({});
        EXPECT_GT(first, 0);
        EXPECT_NE(first, Application::kBackgroundTaskInvalid);
        EXPECT_TRUE(seen.insert(first).second) << "reused " << first;
        EXPECT_TRUE(seen.insert(second).second) << "reused " << second;
        EXPECT_EQ(app().openBackgroundTaskCount(), m_open + 2);
        // The later task is ended first: tasks need not end in the order they began.
        app().endBackgroundTask(second);
        app().endBackgroundTask(first);
        EXPECT_EQ(app().openBackgroundTaskCount(), m_open);
    }
    EXPECT_EQ(app().backgroundTaskFaults(), m_faults);
}

TEST_F(BackgroundTaskTest, AnEndThatFindsNoOpenTaskIsAFault)
{
    const int64_t ended = app().beginBackgroundTask({});
    app().endBackgroundTask(ended);
    // Begins a task that stays open during the cases, and keeps an identifier 1000 above its own.
    // If the task gets 5, never is 1005, and the test later ends the task as never - 1000.
    const int64_t never = app().beginBackgroundTask({}) + 1000;
    struct Case {
        std::string what;
        int64_t task;
    };
    const std::vector<Case> cases {
        { "a second end", ended },
        { "an id never begun", never },
        { "the invalid id", Application::kBackgroundTaskInvalid },
        { "0", 0 },
    };
    int expected = m_faults;
    for (const Case& c : cases) {
        app().endBackgroundTask(c.task);
        // The expected count rises before the comparison, so each case must add exactly one fault.
        EXPECT_EQ(app().backgroundTaskFaults(), ++expected) << c.what;
    }
    app().endBackgroundTask(never - 1000);
    EXPECT_EQ(app().backgroundTaskFaults(), expected) << "an open task ends without a fault";
    EXPECT_EQ(app().openBackgroundTaskCount(), m_open);
}

TEST_F(BackgroundTaskTest, ExpiringRunsEachOpenTasksHandlerOnceOnTheMainThread)
{
    std::vector<int64_t> expired;
    int64_t ignoring = 0;
    // This task is ended before the expiry. Were its handler still to run, -1 would turn up in the
    // list.
    const int64_t ended = app().beginBackgroundTask([&] { expired.push_back(-1); });
    app().endBackgroundTask(ended);
    // Declared ahead of the call because the handler needs the identifier, which is known only
    // once beginBackgroundTask() has returned. The handler captures the variable by reference and
    // reads it at expiry, when it is set.
    int64_t first = 0;
    first = app().beginBackgroundTask([&] {
        EXPECT_TRUE(fnd::RunLoop::isMainThread());
        expired.push_back(first);
        app().endBackgroundTask(first);
    });
    // Records its run but leaves the task open, unlike the handler before it, so the count after
    // the expiry stays one above the start.
    ignoring = app().beginBackgroundTask([&] { expired.push_back(ignoring); });

    app().expireBackgroundTasks();
    EXPECT_EQ(expired, (std::vector<int64_t> { first, ignoring })) << "only the open tasks, in the order begun";
    EXPECT_EQ(app().openBackgroundTaskCount(), m_open + 1) << "a handler that does not end its task leaves it open";
    // The ignoring task is still open here, but its handler has had its run, so a second expiry
    // adds nothing to the list.
    app().expireBackgroundTasks();
    EXPECT_EQ(expired.size(), 2u) << "each handler runs once";
    // An expired task that was left open can still be ended in the ordinary way, without a fault.
    app().endBackgroundTask(ignoring);
    EXPECT_EQ(app().openBackgroundTaskCount(), m_open);
    EXPECT_EQ(app().backgroundTaskFaults(), m_faults);
}

TEST_F(BackgroundTaskTest, TheProgramEndingWithATaskOpenExpiresIt)
{
    ui::TestDriver driver;
    int64_t task = 0;
    int expirations = 0;
    // The handler ends its own task, so after the close the open count is back at its starting
    // value and no fault has been added.
    task = app().beginBackgroundTask([&] {
        ++expirations;
        app().endBackgroundTask(task);
    });
    // Minimizing sends the program to the background, which must leave the task running; closing
    // the window is what expires it.
    driver.minimizeWindow();
    EXPECT_EQ(expirations, 0) << "the background is no end";
    driver.closeWindow();
    EXPECT_EQ(expirations, 1);
    EXPECT_EQ(app().openBackgroundTaskCount(), m_open);
    EXPECT_EQ(app().backgroundTaskFaults(), m_faults);
}
