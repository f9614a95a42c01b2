// The analytics senders on threads of their own against a loopback /aas.do (tests/peers/beacon_peer.py): what a
// send leaves of the saved records, the network lock, recording while a record is built, and the delivery of
// ad-state callbacks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "peers/HttpPeer.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconAnalytics.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconHTTPEater.h"
#include "telemetry/beacon/BeaconSession.h"
#include "ui/core/Application.h"

using namespace lumentra;

namespace {

// Each test gets a peer process, a request log and a pasteboard directory of its own. The session,
// the auto-increment counters and the server URL are shared by the whole process, so they are put
// back between tests. The senders run on other threads, and the tests judge them by three things:
// the peer's log, the saved records and the ad-state queue.
class BeaconSenderTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        // Both variables are set before the peer is made, because a child process takes its
        // environment as it starts and the peer has to know where to write its log.
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.path().c_str(), 1);
        setenv("BEACON_PEER_LOG", m_shared.file("requests").c_str(), 1);
        BeaconSession::resetForTesting();
        BeaconAutoIncrement::instance().resetAll();
        m_peer = std::make_unique<test::HttpPeer>("beacon_peer.py");
        BeaconAnalytics::setServerURL(m_peer->url("/aas.do"));
    }
    void TearDown() override
    {
        // Pending writes are flushed before the session is reset and the variables go, so that no
        // write of this test is left to land in the next one.
        m_peer.reset();
        BeaconAnalytics::resetForTesting();
        BeaconSession::flushPendingWritesForTesting();
        BeaconSession::resetForTesting();
        unsetenv("BEACON_PEER_LOG");
        unsetenv("LUMENTRA_PASTEBOARD_DIR");
    }
    size_t requestCount() const
    {
        // The log has one line for each report, so its newlines are the count. A log that does not
        // exist yet counts as zero. Posts to /queue and /release are not in it, which lets the
        // tests compare exact counts.
        const std::string log = std::filesystem::exists(m_shared.file("requests"))
            ? test::readFile(m_shared.file("requests"))
            : std::string();
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    void queue(const std::string& reply)
    {
        // Queued replies are used up in the order they were queued, one for each request that
        // comes in. With none queued the peer answers with success.
        EXPECT_TRUE(BeaconHTTPEater::post(m_peer->url("/queue?reply=" + reply), {}).isSuccess());
    }
    // Runs `send` on a detached thread, as the facade does; `whileSending` runs on this thread meanwhile.
    static void sendOnThread(std::function<void()> send, const std::function<void()>& whileSending = {})
    {
        // The flag is shared with the thread instead of living on this stack: if the wait below
        // gives up after 60 s, the thread can still store to it after this function has returned.
        auto done = std::make_shared<std::atomic<bool>>(false);
        fnd::Thread::detachNewThread("beacon test sender", [send = std::move(send), done] {
            send();
            done->store(true);
        });
        // An ASSERT that fails in here leaves only the callback, so the wait for the sender still
        // takes place.
        if (whileSending) whileSending();
        EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return done->load(); }, 60), fnd::RunLoopResult::Finished);
    }
    // Python checks on the reports received, r being their list.
    std::string checkRequests(const std::string& checks)
    {
        // A failed Python assert ends the script before its last print, so the result equals
        // "ok\n" only if the checks all held.
        return test::peerPython("import json\nr = [json.loads(l) for l in open('" + m_shared.file("requests") + "')]\n"
                + checks + "\nprint('ok')\n",
            m_shared.path());
    }
    static std::vector<fnd::Data> saveSessions(int count)
    {
        // The records go straight to the saved list and never become the current session. Their
        // app version "s" sets them apart from the active session's "1.0" in a report.
        for (int i = 0; i < count; ++i) BeaconSession::addToSavedSessions(*BeaconSession::create("KEY", "s"));
        return BeaconSession::savedSessions();
    }

    test::TempDir m_shared;
    std::unique_ptr<test::HttpPeer> m_peer;
};

} // namespace

TEST_F(BeaconSenderTest, ALaunchSendRemovesOnlyTheRecordsItSentAndASendMeanwhileMakesNoRequest)
{
    auto current = BeaconSession::createActiveBeaconSession("KEY", "1.0");
    saveSessions(2);
    // The peer takes the next report but does not answer it until /release is asked for, so the
    // launch send holds the network lock for as long as the callback below runs.
    queue("hold");
    std::vector<fnd::Data> savedMeanwhile;
    sendOnThread(BeaconSession::sendSessionsToServerForAppCircle, [&] {
        // Once the report is in the log, the sender has already taken its copy of the saved
        // records. What is added after this point cannot be part of that report.
        ASSERT_EQ(
            fnd::RunLoop::current().runUntil([&] { return requestCount() == 1; }, 60), fnd::RunLoopResult::Finished);
        // This send runs on the test's own thread and has to come back while the first is still
        // held: if it waited for the lock, /release would never be reached.
        BeaconSession::sendSessionsToServerForEndOfSession();
        for (int i = 0; i < 3; ++i) {
            auto session = BeaconSession::create("KEY", "meanwhile");
            BeaconSession::addToSavedSessions(*session);
            savedMeanwhile.push_back(session->data());
        }
        EXPECT_TRUE(BeaconHTTPEater::get(m_peer->url("/release")).isSuccess());
    });
    EXPECT_EQ(requestCount(), 1u) << "the send that found the network lock held made no request";
    // Two records were saved before the send and three during it. The delivery takes away the two
    // it sent, and the three later ones stay in their order.
    EXPECT_EQ(BeaconSession::savedSessions(), savedMeanwhile);
    EXPECT_TRUE(current->internetAvailable());
    EXPECT_TRUE(BeaconSession::sentSession());
    EXPECT_EQ(checkRequests(R"(
assert len(r[0]['sessions']) == 2 and r[0]['crcOk'], r
assert r[0]['contentType'] == 'application/octet-stream', r
)"),
        "ok\n");
}

TEST_F(BeaconSenderTest, AFailedLaunchSendKeepsTheSavedRecordsAndTheNextRecordSaysSo)
{
    auto current = BeaconSession::createActiveBeaconSession("KEY", "1.0");
    const std::vector<fnd::Data> saved = saveSessions(2);
    // The refused row has no reply to queue, since its request never reaches the peer.
    struct Row {
        const char* what;
        std::string reply;
        bool refused;
    } rows[] = {
        { "a status of 500", "500", false },
        { "garbage", "garbage", false },
        { "a refused port", "", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Set back to true for each row, so that the false expected below comes from this row's
        // failure and not from the one before.
        current->setInternetAvailable(true);
        if (!row.reply.empty()) queue(row.reply);
        if (row.refused) {
            BeaconAnalytics::setServerURL(
                "http://127.0.0.1:" + std::to_string(test::HttpPeer::unusedPort()) + "/aas.do");
        }
        sendOnThread(BeaconSession::sendSessionsToServerForAppCircle);
        // The refused row moved the URL to a port nobody listens on. The pause send after the loop
        // needs the peer again.
        BeaconAnalytics::setServerURL(m_peer->url("/aas.do"));
        EXPECT_EQ(BeaconSession::savedSessions(), saved);
        EXPECT_FALSE(current->internetAvailable());
    }
    EXPECT_FALSE(BeaconSession::sentSession());
    // A pause send adds the current session to the saved ones: 2 saved + 1 current = 3 records,
    // the current one last and carrying the flag the failures left. The log then holds three
    // reports, for the 500, the garbage and this one.
    sendOnThread(BeaconSession::sendSessionsToServerForSessionPause);
    EXPECT_EQ(BeaconSession::savedSessions(), saved) << "a pause send keeps the saved records";
    EXPECT_EQ(checkRequests(R"(
assert len(r) == 3, r
assert len(r[-1]['sessions']) == 3 and r[-1]['sessions'][-1]['internet'] is False, r[-1]
)"),
        "ok\n");

    BeaconAnalytics::setServerURL("");
    sendOnThread(BeaconSession::sendSessionsToServerForAppCircle);
    EXPECT_EQ(requestCount(), 3u) << "without a host nothing is sent";
    EXPECT_EQ(BeaconSession::savedSessions(), saved);
}

// Builds records on one thread while four others change the same session, then checks that no
// event or error was lost.
TEST_F(BeaconSenderTest, RecordingOnManyThreadsWhileRecordsAreBuilt)
{
    BeaconAnalytics::setServerURL("");
    auto session = BeaconSession::createActiveBeaconSession("KEY", "1.0");
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // 4 threads with 200 events each make 800, below the log's limit of 1000, so a
                // missing entry can only be a lost one.
                session->recordEvent("e" + std::to_string(t), fnd::Value::dictionary({ { "i", fnd::Value("v") } }));
                if (i % 50 == 0) session->recordError("id", "message", "text");
                if (i % 20 == 0) session->setUserID("u" + std::to_string(i));
            }
        });
    }
    size_t built = 0;
    // The sizes differ from run to run with what has been recorded so far. They are summed only to
    // show that records came out.
    for (int i = 0; i < 50; ++i) built += session->data().size();
    for (auto& thread : threads) thread.join();
    EXPECT_GT(built, 0u);
    BeaconSession::flushPendingWritesForTesting();
    EXPECT_EQ(session->eventLog().size(), static_cast<size_t>(kThreads * kEach));
    // Each thread records an error at i = 0, 50, 100 and 150, which gives 4 x 4 = 16 = 800 / 50.
    // The total counts them all, though the session keeps only the first ten.
    EXPECT_EQ(session->totalErrorCount(), kThreads * kEach / 50);
}

TEST_F(BeaconSenderTest, EachPauseTaskIsEndedOnceWhenItExpiresAsItsSenderEnds)
{
    BeaconAnalytics::setServerURL("");
    auto& application = ui::Application::sharedApplication();
    // The application object is shared by the process, so the open tasks and the faults are
    // compared with their values from before the session started.
    const size_t open = application.openBackgroundTaskCount();
    const int faults = application.backgroundTaskFaults();
    BeaconAnalytics::startSession("KEY");
    constexpr int kPauses = 40;
    for (int pause = 0; pause < kPauses; ++pause) {
        BeaconAnalytics::pauseSession();
        // The task expires on the main thread while its sender, on its own, ends it: sooner or later by turns. The
        // delay spins on the clock: yielding would hand a busy machine's core away for a time slice at each turn,
        // and a few thousand turns then take minutes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds((pause % 8) * 100);
        while (std::chrono::steady_clock::now() < until) {
        }
        application.expireBackgroundTasks();
        // The next turn starts only when this pause's task is gone, so tasks of two turns never
        // mix.
        EXPECT_EQ(fnd::RunLoop::current().runUntil([&] { return application.openBackgroundTaskCount() == open; }, 60),
            fnd::RunLoopResult::Finished)
            << "pause " << pause;
        BeaconAnalytics::resumeSession();
    }
    EXPECT_EQ(application.backgroundTaskFaults(), faults) << "no task was ended twice";
}

TEST_F(BeaconSenderTest, TheAdditionalInfoSendCarriesTheSavedRecordsOnlyAndKeepsThem)
{
    BeaconSession::createActiveBeaconSession("KEY", "1.0");
    const std::vector<fnd::Data> saved = saveSessions(2);
    // The peer answers with success, and still the saved records stay: only the two of version "s"
    // are sent, without the active session.
    sendOnThread(BeaconSession::sendSessionsToServerForAdditionalInfo);
    EXPECT_EQ(requestCount(), 1u);
    EXPECT_EQ(BeaconSession::savedSessions(), saved) << "its answer is not looked at";
    EXPECT_EQ(checkRequests(R"(
assert len(r) == 1 and r[0]['crcOk'] and r[0]['adMarker'] == 0, r
assert [s['appVersion'] for s in r[0]['sessions']] == ['s', 's'], r
)"),
        "ok\n");
}

namespace {

// Queue entries are compared as whole values, so a test has to get both the URL and the number of
// attempts right.
fnd::Value adStateCallback(const std::string& url, int attempts)
{
    return fnd::Value::dictionary({ { "url", fnd::Value(url) }, { "attempts", fnd::Value::integer(attempts) } });
}

} // namespace

TEST_F(BeaconSenderTest, AnUndeliveredAdStateCallbackIsTriedAfterLaunchSendsWithAdsUntilItsFifthAttempt)
{
    BeaconSession::createActiveBeaconSession("KEY", "1.0");
    const std::string url = m_peer->url("/adstate/done?ad=7");
    // Meant for the callback itself: no report is sent before it, so its first attempt fails.
    queue("503");
    BeaconSession::asyncNotifyAdStateCompleted(url);
    // Its thread queues it with one attempt and writes the queue.
    std::optional<fnd::Value> written;
    // The call hands back nothing to wait on, so the test polls the queue's file until it can be
    // read.
    ASSERT_EQ(fnd::RunLoop::current().runUntil(
                  [&] {
                      written
                          = fnd::KeyedUnarchiver::unarchiveObjectWithFile(BeaconSession::adStateCallbacksFilePath());
                      return written.has_value();
                  },
                  60),
        fnd::RunLoopResult::Finished);
    EXPECT_EQ(*written, fnd::Value::array({ adStateCallback(url, 1) }));
    EXPECT_EQ(BeaconSession::savedAdStateCallbacks(), fnd::Array { adStateCallback(url, 1) });

    sendOnThread(BeaconSession::sendSessionsToServerForAppCircle);
    EXPECT_EQ(BeaconSession::savedAdStateCallbacks().size(), 1u) << "without ads no callback is tried";

    BeaconAnalytics::setVideoAdsEnabled(true);
    // The first attempt was spent above, so the count starts at 2. A failure on attempts 2 to 4
    // puts the callback back with the new count, and the fifth failure drops it.
    for (int attempt = 2; attempt <= 5; ++attempt) {
        // The order matters: the launch send posts its report first and tries the callback after
        // it, and replies are handed out first come, first served.
        queue("200"); // the report
        queue("500"); // the callback
        sendOnThread(BeaconSession::sendSessionsToServerForAppCircle);
        const fnd::Array left = BeaconSession::savedAdStateCallbacks();
        EXPECT_EQ(left, attempt < 5 ? fnd::Array { adStateCallback(url, attempt) } : fnd::Array {})
            << "attempt " << attempt;
        // The file follows the queue at each step. After the fifth attempt it is still there and
        // holds an empty array.
        written = fnd::KeyedUnarchiver::unarchiveObjectWithFile(BeaconSession::adStateCallbacksFilePath());
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, fnd::Value::array(left));
    }
    EXPECT_EQ(test::peerPython("import json, urllib.request\nc = json.load(urllib.request.urlopen('"
                      + m_peer->url("/callbacks") + "'))\nassert c == ['/adstate/done?ad=7'] * 5, c\nprint('ok')\n",
                  m_shared.path()),
        "ok\n");
    // The log holds reports only, five of them: one sent before ads were enabled, with marker 0,
    // and four after, with marker 3.
    EXPECT_EQ(checkRequests("assert [x['adMarker'] for x in r] == [0, 3, 3, 3, 3] and r[1]['adKind'] == 3, r"), "ok\n");
}

TEST_F(BeaconSenderTest, SavedCallbacksAreDeliveredFiveAtATimeEachOnceAndAnEqualOneLeftWaitingIsKept)
{
    BeaconSession::createActiveBeaconSession("KEY", "1.0");
    auto callbacks = [&](int count) {
        fnd::Array made;
        for (int i = 0; i < count; ++i)
            made.push_back(adStateCallback(m_peer->url("/adstate/" + std::to_string(i)), 1));
        return made;
    };
    // The seventh is the first again: it waits while its twin is delivered, and stays.
    fnd::Array queued = callbacks(7);
    queued[6] = queued[0];
    BeaconSession::setSavedAdStateCallbacks(queued);
    sendOnThread(BeaconSession::sendSavedAdStateCallbacks);
    // Entries 0 to 4 are taken and delivered, so 5 and 6 remain. Entry 6 equals the delivered
    // entry 0, so a delivery that removed by value at its end would lose it.
    EXPECT_EQ(BeaconSession::savedAdStateCallbacks(), (fnd::Array { queued[5], queued[6] }));
    std::optional<fnd::Value> written
        = fnd::KeyedUnarchiver::unarchiveObjectWithFile(BeaconSession::adStateCallbacksFilePath());
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, fnd::Value::array({ queued[5], queued[6] }));

    // Two deliveries at once take ten different callbacks between them.
    BeaconSession::setSavedAdStateCallbacks(callbacks(10));
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 2; ++i) {
        fnd::Thread::detachNewThread("beacon test callbacks", [done] {
            BeaconSession::sendSavedAdStateCallbacks();
            ++*done;
        });
    }
    ASSERT_EQ(fnd::RunLoop::current().runUntil([&] { return done->load() == 2; }, 60), fnd::RunLoopResult::Finished);
    // Each delivery takes five, so the queue is empty only if the two took different ones: 2 x 5 =
    // 10.
    EXPECT_TRUE(BeaconSession::savedAdStateCallbacks().empty());
    // The peer lists the callbacks in order of arrival. The first five come from the single
    // delivery, in queue order. The ten after them come from two threads in any order, so they are
    // sorted first, and with one-digit names text order is number order.
    EXPECT_EQ(test::peerPython("import json, urllib.request\nc = json.load(urllib.request.urlopen('"
                      + m_peer->url("/callbacks") + "'))\nassert sorted(c[5:]) == ['/adstate/%d' % i for i in "
                      + "range(10)], c\nassert c[:5] == ['/adstate/%d' % i for i in range(5)], c\nprint('ok')\n",
                  m_shared.path()),
        "ok\n");
}
