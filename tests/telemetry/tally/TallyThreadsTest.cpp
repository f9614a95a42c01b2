// Events tagged on four threads while the main thread closes, resumes and uploads: each is recorded once, in the
// store or in what the service received.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TallySessionFixture.h"
#include "TallyTestSupport.h"

namespace lumentra {
namespace {

class TallyThreadsTest : public test::TallySessionFixture { };

TEST_F(TallyThreadsTest, EventsTaggedOnOtherThreadsAreEachStoredOnceWhileTheMainThreadClosesResumesAndUploads)
{
    test::TallyPeer peer;
    TallySession& tally = *session;
    tally.setUploadAddress(peer.address());
    start();

    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    // Each thread adds to this only after its last tagEvent, so the main thread's loop ends once
    // all 1000 events have been tagged.
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&tally, &finished, t] {
            // Names run from "t0-0" to "t3-249", so no two events share one and a name counted
            // twice is one event recorded twice.
            for (int i = 0; i < kEach; ++i) tally.tagEvent("t" + std::to_string(t) + "-" + std::to_string(i));
            ++finished;
        });
    fnd::RunLoop& loop = fnd::RunLoop::main();
    while (finished.load() < kThreads) {
        tally.close();
        tally.resume();
        tally.upload();
        // Waits for this round's upload to end, so that the next close and resume do not run into
        // it; the workers keep tagging all the while.
        loop.runUntil([&] { return !uploader->isUploading(); }, 30);
    }
    for (std::thread& thread : threads) thread.join();
    // Work still queued on the main loop is run before the last close and upload.
    loop.runPending();
    tally.close();
    tally.upload();
    finishUpload();

    std::map<std::string, int> seen;
    auto count = [&](const std::vector<test::TallyRecord>& records) {
        for (const test::TallyRecord& record : records)
            if (test::textOf(record, "dt") == "e") ++seen[test::textOf(record, "n")];
    };
    for (const test::TallyUpload& upload : peer.received()) {
        EXPECT_EQ(upload.problems, std::vector<std::string> {});
        count(upload.records);
    }
    // Whatever the last upload left in the store counts too, so an event is found wherever it
    // ended up.
    count(test::loadTallyRecords(database->uploadBlobString()));
    // 4 * 250 = 1000 names show that none was lost; the loop below shows that none came twice.
    EXPECT_EQ(seen.size(), size_t { kThreads * kEach });
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
}

} // namespace
} // namespace lumentra
