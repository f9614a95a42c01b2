// The application's own shell services record the Tally client's sessions: the launch under the test driver with
// a loopback analytics service as host, a book opened, the application sent to the background and back.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "library/service/ShellScreens.h"
#include "share/core/SHRConfiguration.h"
#include "shell/launch/AppShellServices.h"
#include "shell/launch/epubAppDelegate.h"
#include "shell/screens/AppShellScreens.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "telemetry/tally/TallyDatabase.h"
#include "telemetry/tally/TallyTestSupport.h"
#include "telemetry/tally/UploaderThread.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationMain.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

using test::TallyRecord;

class TallyLaunchTest : public test::AppHomeTest {
protected:
    void TearDown() override
    {
        ShellScreens::install(nullptr);
        SHRConfiguration::forgetSharedInstanceForTesting();
        delegate.reset();
        driver.reset();
        test::AppHomeTest::TearDown();
    }
    // Every record the service has received so far, in order.
    std::vector<TallyRecord> receivedRecords() const
    {
        std::vector<TallyRecord> records;
        for (const test::TallyUpload& upload : peer.received()) {
            EXPECT_EQ(upload.problems, std::vector<std::string> {});
            records.insert(records.end(), upload.records.begin(), upload.records.end());
        }
        return records;
    }
    // Waits until the service has received `count` uploads and the uploader has taken the last reply: an upload
    // asked for while one is still going is left for the next one, so the next step must not start before.
    void awaitUploads(int count)
    {
        ASSERT_TRUE(driver->runUntil(
            [&] { return peer.arrived() >= count && !UploaderThread::sharedUploaderThread().isUploading(); }, 60))
            << count << " uploads";
        driver->runPending();
    }

    test::TallyPeer peer;
    std::unique_ptr<ui::TestDriver> driver = std::make_unique<ui::TestDriver>();
    std::shared_ptr<epubAppDelegate> delegate;
};

TEST_F(TallyLaunchTest, ABookOpenedThenTheBackgroundAndBackAfterTwentySecondsRecordTwoSessions)
{
    LUMENTRA_REQUIRE_CORPUS();
    const std::vector<std::filesystem::path> books = test::corpusBooks("epub");
    if (books.empty()) GTEST_SKIP() << "the corpus holds no EPUB book";
    ShellScreens::install(std::make_shared<AppShellScreens>());
    SHRConfiguration::forgetSharedInstanceForTesting();
    AppShellServices services(peer.address());
    delegate = std::make_shared<epubAppDelegate>(services, driver->windowRef(), ShellConfiguration());
    ui::ApplicationMain(delegate, fnd::Value(), [] { return 0; });
    awaitUploads(1);

    ui::Application::sharedApplication().deliverOpenURL("file://" + books.front().string());
    ASSERT_TRUE(driver->runUntil(
        [&] {
            return TallyDatabase::sharedTallyDatabase().uploadBlobString().find("Открыта книга") != std::string::npos;
        },
        120));
    driver->minimizeWindow();
    awaitUploads(2);
    driver->advance(20);
    driver->restoreWindow();
    awaitUploads(3);
    driver->minimizeWindow();
    awaitUploads(4);

    const std::vector<TallyRecord> records = receivedRecords();
    // Launch; the book handed over and opened, then the background; back as a new session; the background again,
    // with no flow in a session without events.
    EXPECT_EQ(test::kindsOf(records), "hs/heecf/hs/hc");
    ASSERT_EQ(records.size(), 11u);
    EXPECT_EQ(test::textOf(records[3], "n"), "Скачали новую книгу");
    EXPECT_EQ(test::fieldOf(records[3], "attrs"), "");
    EXPECT_EQ(test::textOf(records[4], "n"), "Открыта книга");
    const TallyRecord attributes = test::entriesOf(test::fieldOf(records[4], "attrs"));
    EXPECT_EQ(test::keysOf(attributes), (std::vector<std::string> { "Автор", "Название" }));
    EXPECT_NE(test::textOf(attributes, "Название"), "");
    EXPECT_EQ(test::fieldOf(records[1], "nth"), "1");
    EXPECT_EQ(test::fieldOf(records[8], "nth"), "2");
    EXPECT_NE(test::textOf(records[8], "u"), test::textOf(records[1], "u"));
    EXPECT_EQ(test::textOf(records[10], "su"), test::textOf(records[8], "u"));
}

} // namespace
} // namespace lumentra
