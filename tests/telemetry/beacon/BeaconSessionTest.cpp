// The analytics session: what it records within its limits, its pauses, its archive on disk, the saved records of
// ended sessions, the recovery of a session a killed or crashed run left behind, and the queue of ad-state callbacks.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BeaconTestSupport.h"
#include "foundation/BackgroundWork.h"
#include "foundation/Clock.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"
#include "foundation/UnreadableFile.h"
#include "support/AppHomeTest.h"
#include "telemetry/beacon/BeaconAutoIncrement.h"
#include "telemetry/beacon/BeaconSession.h"

using namespace lumentra;

namespace {

// Each test runs on a virtual clock that starts at 0 and moves only when the test advances it, so
// pauses and page views have exact lengths. The archive is written by a thread of its own, so a
// test that reads the file flushes first, or polls when the timing of the write is what it checks.
class BeaconSessionTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        setenv("LUMENTRA_PASTEBOARD_DIR", m_shared.path().c_str(), 1);
        // The clock is set before any session is made, so that the start times are virtual too.
        fnd::Clock::setVirtual(0);
        BeaconSession::resetForTesting();
        BeaconAutoIncrement::instance().resetAll();
    }
    void TearDown() override
    {
        // Flushing first keeps a waiting write of this test from reaching the disk during the next
        // one. The real clock comes back only after the session is gone.
        BeaconSession::flushPendingWritesForTesting();
        BeaconSession::resetForTesting();
        fnd::Clock::setReal();
        unsetenv("LUMENTRA_PASTEBOARD_DIR");
    }
    static std::shared_ptr<BeaconSession> start() { return BeaconSession::createActiveBeaconSession("KEY", "1.0"); }
    // Reads the file anew at each call, so it shows what is on disk and not what the live session
    // holds. The result is null when the file is missing or cannot be read.
    static std::shared_ptr<BeaconSession> archived()
    {
        std::optional<fnd::Value> root
            = fnd::KeyedUnarchiver::unarchiveObjectWithFile(BeaconSession::currentSessionFilePath());
        return root ? fnd::codedObject<BeaconSession>(*root) : nullptr;
    }
    static fnd::Value parameters(int count)
    {
        fnd::Dictionary items;
        // The keys differ, so the dictionary has exactly `count` entries.
        for (int i = 0; i < count; ++i) items["p" + std::to_string(i)] = fnd::Value("v");
        return fnd::Value::dictionary(items);
    }

    test::TempDir m_shared;
};

} // namespace

TEST_F(BeaconSessionTest, EventsAreRecordedWithinTheirLimits)
{
    // `names` is the number of different event names counted, `logged` the entries in the log, and
    // `complete` whether the log still holds everything that was to be recorded. An event that is
    // refused or not logged makes the log incomplete for good.
    struct Row {
        const char* what;
        std::function<void(BeaconSession&)> record;
        size_t names;
        size_t logged;
        bool complete;
    } rows[] = {
        { "10 parameters", [](BeaconSession& s) { s.recordEvent("e", parameters(10)); }, 1, 1, true },
        { "11 parameters", [](BeaconSession& s) { s.recordEvent("e", parameters(11)); }, 0, 0, false },
        { "an empty name", [](BeaconSession& s) { s.recordEvent(""); }, 0, 0, false },
        { "the 101st name",
            [](BeaconSession& s) {
                // n0 to n99 fill the hundred places. n100 is neither counted nor logged, and the
                // log is marked incomplete.
                for (int i = 0; i < 101; ++i) s.recordEvent("n" + std::to_string(i));
            },
            100, 100, false },
        { "a counted name after the 100th",
            [](BeaconSession& s) {
                // The limit is on different names and not on events: n0 is known already, so its
                // second event is logged as entry 101 and the log stays complete.
                for (int i = 0; i < 100; ++i) s.recordEvent("n" + std::to_string(i));
                s.recordEvent("n0");
            },
            100, 101, true },
        { "the 1001st event",
            [](BeaconSession& s) {
                // One name is far from the limit on names, so it is the log's own limit of 1000
                // entries that stops the last event.
                for (int i = 0; i < 1001; ++i) s.recordEvent("e");
            },
            1, 1000, false },
        { "logging off",
            [](BeaconSession& s) {
                // With logging off the event is still counted under its name, but no entry is made
                // and the log no longer passes for complete.
                s.setEventLoggingEnabled(false);
                s.recordEvent("e");
            },
            1, 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a new session, because names and log entries add up over a session's life.
        auto session = BeaconSession::create("KEY", "1.0");
        row.record(*session);
        EXPECT_EQ(session->eventCounts().size(), row.names);
        EXPECT_EQ(session->eventLog().size(), row.logged);
        EXPECT_EQ(session->eventLogComplete(), row.complete);
    }
    auto session = BeaconSession::create("KEY", "1.0");
    for (int i = 0; i < 1001; ++i) session->recordEvent("e");
    EXPECT_EQ(session->eventCounts().at("e"), 1001) << "counting goes on past the log's end";
}

TEST_F(BeaconSessionTest, ErrorsAgesAndPageViewsKeepTheirLimits)
{
    auto session = start();
    // All eleven are counted and ten are kept. The last one kept has number 10, so numbering
    // starts at 1 and it is the newest error that is left out, not the oldest.
    for (int i = 0; i < 11; ++i) session->recordError("id", "message", "text");
    EXPECT_EQ(session->totalErrorCount(), 11);
    ASSERT_EQ(session->errors().size(), 10u);
    EXPECT_EQ(session->errors()[9].at(0).asInt(), 10) << "sequence numbers";

    auto fresh = BeaconSession::create("KEY", "1.0");
    fresh->recordError(
        "Uncaught", "crash", std::make_exception_ptr(fnd::Exception("NSRangeException", "index 3 beyond bounds")));
    // An empty exception pointer is accepted and recorded as "nil", so a caller need not check for
    // one.
    fresh->recordError("Uncaught", "crash", std::exception_ptr());
    EXPECT_EQ(fresh->errors()[0].at(4).asString(), "NSRangeException: index 3 beyond bounds");
    EXPECT_EQ(fresh->errors()[1].at(4).asString(), "nil");

    // Values outside the range are ignored and not clamped: the age stays unset. 150 is the
    // highest age taken.
    for (int age : { 0, 151, -5 }) {
        session->setAge(age);
        EXPECT_FALSE(session->age()) << age;
    }
    session->setAge(150);
    EXPECT_TRUE(session->age());

    session->maybeIncrementPageView();
    fnd::Clock::advance(0.2);
    session->maybeIncrementPageView();
    EXPECT_EQ(session->pageViewCount(), 1) << "0.2 s apart counts once";
    // This view comes 0.51 s after the one counted and 0.31 s after the one ignored, so it counts.
    fnd::Clock::advance(0.31);
    session->maybeIncrementPageView();
    EXPECT_EQ(session->pageViewCount(), 2);
}

TEST_F(BeaconSessionTest, AnErrorObjectIsRecordedByItsDescriptionAndFailureReason)
{
    // The text is the description, a colon and the failure reason. A missing reason is written as
    // "nil", and so is a missing error as a whole. Without user info the description is made from
    // the domain and the code.
    struct Row {
        const char* what;
        std::optional<fnd::Error> error;
        const char* text;
    } rows[] = {
        { "description and reason",
            fnd::Error("QVErrorDomain", 7,
                fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey, fnd::Value("Книга не открылась") },
                    { "NSLocalizedFailureReason", fnd::Value("файл повреждён") } })),
            "Книга не открылась: файл повреждён" },
        { "no reason",
            fnd::Error("QVErrorDomain", 7,
                fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey, fnd::Value("Книга не открылась") } })),
            "Книга не открылась: nil" },
        { "no user info", fnd::Error("QVErrorDomain", 7),
            "The operation couldn’t be completed. (QVErrorDomain error 7.): nil" },
        { "no error", std::nullopt, "nil" },
    };
    auto session = start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        session->recordError("Open", "Вылет", row.error);
        // In a recorded error, entry 0 is the sequence number, 2 the id, 3 the message and 4 the
        // text.
        const fnd::Value recorded = session->errors().back();
        EXPECT_EQ(recorded.at(2).asString(), "Open");
        EXPECT_EQ(recorded.at(3).asString(), "Вылет");
        EXPECT_EQ(recorded.at(4).asString(), row.text);
    }
    // Nothing is flushed before this read: unlike an event, an error has to be on disk by the time
    // the call returns, since the program may be about to die.
    ASSERT_TRUE(archived());
    EXPECT_EQ(archived()->errors().size(), std::size(rows)) << "an error archives the session at once";
}

TEST_F(BeaconSessionTest, AdImpressionsKeepOneEntryPerImpressionUpToTheirLimitEachOnItsLog)
{
    auto session = start();
    const fnd::Data first { 1, 2, 3, 4 };
    const fnd::Data second { 5, 6, 7, 8 };
    session->recordAdImpression(first);
    session->recordAdImpression(second);
    // The same bytes as the first impression: the log keeps two entries in their old order instead
    // of growing to three.
    session->recordAdImpression(first);
    EXPECT_EQ(session->adLog(), (std::vector<fnd::Data> { first, second })) << "an equal one takes its place";
    EXPECT_TRUE(session->appSpotAdLog().empty());
    BeaconSession::flushPendingWritesForTesting();
    ASSERT_TRUE(archived());
    EXPECT_EQ(archived()->adLog(), session->adLog()) << "an impression archives the session";

    // The loop runs until the log is full, so each impression has to be new. The two bytes are the
    // high and low half of i: 300 becomes 0x01, 0x2C. Equal bytes would add nothing and the loop
    // might not end.
    for (int i = 0; session->appSpotAdLog().size() < BeaconSession::kMaxAdImpressions; ++i) {
        session->recordAppSpotAdImpression({ static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i) });
    }
    // Three bytes long, so it cannot equal one of the two-byte entries and be taken for a repeat.
    session->recordAppSpotAdImpression({ 0xFF, 0xFF, 0xFF });
    EXPECT_EQ(session->appSpotAdLog().size(), static_cast<size_t>(BeaconSession::kMaxAdImpressions));
    EXPECT_NE(session->appSpotAdLog().back(), fnd::Data({ 0xFF, 0xFF, 0xFF })) << "the full log took no more";
    session->recordAdImpression({ 9 });
    EXPECT_EQ(session->adLog().size(), 3u) << "the other log has room of its own";
}

TEST_F(BeaconSessionTest, PausesAddUpAndAResumeWithoutPauseChangesNothing)
{
    auto session = start();
    // No pause has begun, so there is nothing to add.
    session->resumeSession();
    EXPECT_EQ(session->totalPauseIntervalMillis(), 0);
    session->pauseSession();
    fnd::Clock::advance(10);
    session->resumeSession();
    // The first resume clears the pause time, so the second finds no pause and does not add the
    // ten seconds again.
    session->resumeSession();
    EXPECT_EQ(session->totalPauseIntervalMillis(), 10000);
    EXPECT_FALSE(session->pauseTime());
    // The writer's thread writes it at once, off the calling thread.
    BeaconSession::flushPendingWritesForTesting();
    ASSERT_TRUE(archived());
    EXPECT_EQ(archived()->totalPauseIntervalMillis(), 10000) << "a resume archives the session";
}

TEST_F(BeaconSessionTest, TheArchiveKeepsEveryFieldAndRefusesANewerFormat)
{
    auto session = start();
    // Cyrillic names and values make sure that text which is not ASCII comes back unchanged.
    session->recordEvent("Открыта книга", fnd::Value::dictionary({ { "Название", fnd::Value("Война и мир") } }));
    session->recordEvent("timed", fnd::Value(), true);
    session->setUserID("user");
    session->setGender("f");
    session->setAge(30);
    session->setLatitude(55.75123, 37.61789, 10, 20);
    session->recordError("id", "message", "text");
    session->recordAdImpression({ 0xA1, 0xA2 });
    session->recordAppSpotAdImpression({ 0xB1 });
    BeaconSession::flushPendingWritesForTesting();
    std::shared_ptr<BeaconSession> read = archived();
    ASSERT_TRUE(read);
    // The record is built from the session's fields, so equal bytes cover many of them at once.
    // The checks below look at some fields by themselves.
    EXPECT_EQ(read->data(), session->data()) << "the record made from the archive is the session's";
    EXPECT_EQ(read->eventLog().size(), 2u);
    EXPECT_EQ(read->adLog(), std::vector<fnd::Data> { fnd::Data({ 0xA1, 0xA2 }) });
    EXPECT_EQ(read->appSpotAdLog(), std::vector<fnd::Data> { fnd::Data({ 0xB1 }) });
    EXPECT_EQ(read->userID(), "user");
    // The gender is given as text and kept as a number: "f" is 0.
    EXPECT_EQ(read->gender(), 0);
    EXPECT_DOUBLE_EQ(read->eventLog()[0].started.secondsSinceReferenceDate,
        session->eventLog()[0].started.secondsSinceReferenceDate);
}

TEST_F(BeaconSessionTest, EventsReachTheArchiveThroughTheCoalescedWriteButNeverAfterTheSessionLeft)
{
    auto session = start();
    session->recordEvent("e");
    BeaconSession::flushPendingWritesForTesting();
    ASSERT_TRUE(archived());
    EXPECT_EQ(archived()->eventLog().size(), 1u);

    // This event asks for a coalesced write, and saveSession() then ends the session, perhaps
    // before the write was made. The flush gives such a write its chance, and the file still must
    // not come back.
    session->recordEvent("late");
    session->saveSession();
    BeaconSession::flushPendingWritesForTesting();
    EXPECT_FALSE(std::filesystem::exists(BeaconSession::currentSessionFilePath()))
        << "a write still pending does not bring the ended session back";
    EXPECT_FALSE(BeaconSession::currentSession());
    // The ended session has moved to the saved list as one record, so its current archive is no
    // longer needed.
    EXPECT_EQ(BeaconSession::savedSessions().size(), 1u);
}

// The writer is a thread the program started: named and listed, so a crash log or a debugger can tell it apart,
// with the alternate stack the crash handler runs on.
TEST_F(BeaconSessionTest, TheArchiveIsWrittenOnANamedListedThread)
{
    auto session = start();
    session->recordEvent("first");
    // Gives 0 while there is no readable archive, so the loop below can poll from the first
    // moment.
    auto logged = [] {
        std::shared_ptr<BeaconSession> read = archived();
        return read ? read->eventLog().size() : size_t(0);
    };
    // The limit is taken from the system's steady clock, because the program's own clock is
    // virtual here and stands still. Nothing is flushed: the test needs the writer to do its work
    // unasked.
    const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (logged() < 1 && std::chrono::steady_clock::now() < written)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(logged(), 1u);
    // Within the span of the write just made, the next one waits on the writer's thread until the span ends (or the
    // session is flushed), so the thread is there to be seen, not merely hoped for.
    session->recordEvent("second");
    auto writerListed = [] {
        const std::vector<fnd::Thread::Record> threads = fnd::Thread::liveThreads();
        return std::any_of(threads.begin(), threads.end(),
            [](const fnd::Thread::Record& thread) { return thread.name == "beacon session writer"; });
    };
    // The thread lists itself as it starts, which may be a moment after the recording.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polling ends with the first sighting. The 20 s are spent only when the thread does not
    // appear.
    while (!writerListed() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(writerListed());
}

// At the end of a run the program stops its background work and waits for it: a write still waiting for the end
// of its span is written then, not lost with the process.
TEST_F(BeaconSessionTest, AWriteWaitingForItsSpanIsWrittenWhenTheProgramStopsItsBackgroundWork)
{
    auto session = start();
    session->recordEvent("first");
    auto logged = [] {
        std::shared_ptr<BeaconSession> read = archived();
        return read ? read->eventLog().size() : size_t(0);
    };
    // The first write has to be on disk before the second event is recorded, since it is that
    // write which starts the span the second one waits in.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (logged() < 1 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(logged(), 1u);

    // Within the span of the write just made: this one waits.
    session->recordEvent("second");
    // The stop is asked for before the wait, as it is what tells the writer not to sit out the
    // rest of its span. No flush is called, so nothing else in the test hurries the second write.
    fnd::BackgroundWork::requestStop();
    ASSERT_TRUE(fnd::BackgroundWork::waitUntilIdle(20));
    // The first event was there before, so 2 means that the waiting write was made.
    EXPECT_EQ(logged(), 2u);
}

TEST_F(BeaconSessionTest, ASessionAKilledRunLeftIsSavedAsCrashedAtTheNextStart)
{
    {
        auto session = start();
        session->recordEvent("before the kill");
        BeaconSession::flushPendingWritesForTesting();
        // Drops the session from memory without ending it. Its archive stays on disk, just as a
        // killed process would leave it.
        BeaconSession::resetForTesting();
    }
    // The start finds the archive left behind, turns it into a saved record and then writes an
    // archive for its own session.
    auto next = start();
    const std::vector<fnd::Data> saved = BeaconSession::savedSessions();
    ASSERT_EQ(saved.size(), 1u);
    // The record's length field (after the version, the app version "1.0" and the start) is -1: no end.
    const size_t lengthAt = 2 + 2 + 3 + 8;
    // The field is eight bytes long and begins at byte 15. Eight bytes of ff are -1 as a signed
    // number.
    EXPECT_EQ(test::hexOf(fnd::Data(saved[0].begin() + lengthAt, saved[0].begin() + lengthAt + 8)), "ffffffffffffffff");
    ASSERT_TRUE(archived());
    EXPECT_FALSE(archived()->crashed()) << "the new session's archive replaced the old one";
    EXPECT_TRUE(archived()->eventLog().empty());
}

TEST_F(BeaconSessionTest, AnUnreadableCurrentArchiveIsDroppedAndAnUnreadableSavedListIsKeptBeside)
{
    auto session = start();
    session->recordEvent("e");
    BeaconSession::flushPendingWritesForTesting();
    const std::string currentPath = BeaconSession::currentSessionFilePath();
    const std::string savedPath = BeaconSession::sessionsFilePath();
    // A good archive, from which the second row makes one that ends too early.
    const std::string whole = test::readFile(currentPath);
    // The length of the random bytes is given because they contain a zero byte, where a plain C
    // string would end: 4 + 7 + 2 = 13.
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        { "random bytes", std::string("\x8f\x03\xff\x10garbage\x00\x01", 13) },
        { "cut in half", whole.substr(0, whole.size() / 2) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The old session has to be gone before the damaged bytes are written, or it could still
        // write over them. The saved list is removed as well, so that an entry found below could
        // only come from this row.
        BeaconSession::resetForTesting();
        std::filesystem::remove(savedPath);
        test::writeFile(currentPath, row.bytes);
        auto next = start();
        // A session that cannot be read leaves no record behind, not even one marked as crashed.
        EXPECT_TRUE(BeaconSession::savedSessions().empty());
        ASSERT_TRUE(archived()) << "the damaged file gave way to the new session's";
    }

    // Two damaged lists in a row: each is kept beside, neither over the other, and the reader is not told.
    fnd::takeFilesSetAside();
    // Each read moves the damaged list out of the way, so the second one is written to a free path
    // and has to find a name of its own beside the first.
    for (const char* bytes : { "not an archive", "nor this" }) {
        test::writeFile(savedPath, bytes);
        EXPECT_TRUE(BeaconSession::savedSessions().empty());
    }
    // A set, because a directory is listed in no fixed order. The two texts differ, so both are in
    // it only if neither file replaced the other.
    std::set<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(savedPath).parent_path())) {
        const std::string path = entry.path().string();
        if (path.starts_with(savedPath + ".unreadable-")) kept.insert(test::readFile(path));
    }
    EXPECT_EQ(kept, (std::set<std::string> { "not an archive", "nor this" }));
    EXPECT_TRUE(fnd::takeFilesSetAside().empty());
    // Ending the session started by the last row writes a new list with one record, as the damaged
    // ones no longer stand at that path.
    BeaconSession::currentSession()->saveSession();
    EXPECT_EQ(BeaconSession::savedSessions().size(), 1u) << "the list starts again";
}

TEST_F(BeaconSessionTest, SavedRecordsAreTrimmedOldestFirstAndADeliveryRemovesOnlyWhatItSent)
{
    // With room for three, the fourth record pushes out the first: "0" goes, and "1", "2" and "3"
    // stay in order.
    BeaconSession::setMaxSessions(3);
    std::vector<fnd::Data> records;
    for (int i = 0; i < 4; ++i) {
        auto session = BeaconSession::create("KEY", std::to_string(i));
        BeaconSession::addToSavedSessions(*session);
        records.push_back(session->data());
    }
    EXPECT_EQ(BeaconSession::savedSessions(), std::vector<fnd::Data>(records.begin() + 1, records.end()));

    const std::vector<fnd::Data> sent = BeaconSession::savedSessions();
    auto meanwhile = BeaconSession::create("KEY", "meanwhile");
    // The list is full, so this record pushes out "1", which is also among those sent. The removal
    // then has to cope with a record that is already gone: it takes out "2" and "3" and leaves
    // only the new one.
    BeaconSession::addToSavedSessions(*meanwhile);
    BeaconSession::removeDeliveredSessions(sent);
    EXPECT_EQ(BeaconSession::savedSessions(), std::vector<fnd::Data> { meanwhile->data() });
}

TEST_F(BeaconSessionTest, FilesAreNamedByTheKeysHashAndKeepAnOlderNameThatExists)
{
    // The file names depend on the key, which is set by starting a session.
    start();
    EXPECT_EQ(BeaconSession::apiKeyHash(""), "-2128831035");
    // The hash is written as a signed decimal, so a minus sign can be part of a file name: for the
    // key "a" the saved list would be ".beaconStored-468965076_75.archive".
    EXPECT_EQ(BeaconSession::apiKeyHash("a"), "-468965076");
    const std::string hash = BeaconSession::apiKeyHash("KEY");
    EXPECT_EQ(BeaconSession::sessionsFilePath(), caches() + "/.beaconStored" + hash + "_75.archive");
    EXPECT_EQ(BeaconSession::initialTimestampFilePath(), caches() + "/.initialTimestamp" + hash + ".archive");
    // The older name has no leading dot. An empty file is enough, since only its existence
    // decides, and the path is looked up anew at each call.
    test::writeFile(caches() + "/beaconStored" + hash + "_75.archive", "");
    EXPECT_EQ(BeaconSession::sessionsFilePath(), caches() + "/beaconStored" + hash + "_75.archive");
    EXPECT_FALSE(std::filesystem::exists(fnd::AppHome::documentsPath() + "/.beaconCurrent" + hash + "_75.archive"));

    EXPECT_FALSE(BeaconSession::sentSession());
    BeaconSession::setSentSession();
    EXPECT_TRUE(BeaconSession::sentSession());
    const fnd::Date first = BeaconSession::initialTimestamp();
    fnd::Clock::advance(100);
    // The reset clears what is in memory, so the equal time below was read back from the file
    // although the clock has moved on by 100 s.
    BeaconSession::resetForTesting();
    start();
    EXPECT_EQ(BeaconSession::initialTimestamp(), first);
}

TEST_F(BeaconSessionTest, TheAdStateQueueKeepsAnOlderFileNameAndHoldsAHundredCallbacks)
{
    start();
    auto callback = [](const std::string& url, int attempts) {
        return fnd::Value::dictionary({ { "url", fnd::Value(url) }, { "attempts", fnd::Value::integer(attempts) } });
    };
    const std::string hash = BeaconSession::apiKeyHash("KEY");
    // No file exists yet, so the name with the dot is given. Once the older file is there, the
    // same call answers with that one.
    EXPECT_EQ(BeaconSession::adStateCallbacksFilePath(), caches() + "/.beaconAdStateCallbacks" + hash + ".archive");
    const std::string older = caches() + "/beaconAdStateCallbacks" + hash + ".archive";
    ASSERT_TRUE(fnd::KeyedArchiver::archiveRootObjectToFile(
        fnd::Value::array({ callback("http://a", 1), callback("http://b", 2) }), older));
    EXPECT_EQ(BeaconSession::adStateCallbacksFilePath(), older);
    EXPECT_EQ(BeaconSession::savedAdStateCallbacks(), (fnd::Array { callback("http://a", 1), callback("http://b", 2) }))
        << "read from the older file";

    for (int i = 0; i < 99; ++i) BeaconSession::addToSavedAdStateCallbacks(callback("http://n" + std::to_string(i), 0));
    fnd::Array queued = BeaconSession::savedAdStateCallbacks();
    ASSERT_EQ(queued.size(), static_cast<size_t>(BeaconSession::kMaxSavedAdStateCallbacks));
    EXPECT_EQ(queued.front(), callback("http://b", 2)) << "the oldest went";
    EXPECT_EQ(queued.back(), callback("http://n98", 0));

    // An entry is removed only if its URL and its attempts both match. The result tells whether
    // this call removed it, so of two callers asking for the same entry only one gets true.
    EXPECT_TRUE(BeaconSession::removeAdStateCallbackIfExists(callback("http://b", 2)));
    EXPECT_FALSE(BeaconSession::removeAdStateCallbackIfExists(callback("http://b", 2)));
    EXPECT_FALSE(BeaconSession::removeAdStateCallbackIfExists(callback("http://n0", 1))) << "attempts differ";
    std::optional<fnd::Value> written = fnd::KeyedUnarchiver::unarchiveObjectWithFile(older);
    ASSERT_TRUE(written && written->isArray()) << "the removal is written to the older file";
    EXPECT_EQ(written->count(), 99u);
    EXPECT_EQ(written->at(0), callback("http://n0", 0));
    EXPECT_FALSE(std::filesystem::exists(caches() + "/.beaconAdStateCallbacks" + hash + ".archive"));
}

TEST_F(BeaconSessionTest, ARunKilledOrDeadOfAnUncaughtExceptionIsReportedByTheNextStart)
{
    // The virtual clock holds only in this process, and the sessions here are made by another one.
    fnd::Clock::setReal();
    // No session has been started in this process yet, and the class has to be known before the
    // polling below can decode the probe's archive.
    BeaconSession::registerArchiveClass();
    const std::string probe = LUMENTRA_SESSION_PROBE_PATH;
    // The path is put together by hand because the key is not set yet. Calling start() to set it
    // would make a session in the very home directory the probe is about to use.
    const std::string current = caches() + "/.beaconCurrent" + BeaconSession::apiKeyHash("KEY") + "_75.archive";
    pid_t child = 0;
    // The argument list must end with a null pointer and takes char*, hence the casts. The process
    // is spawned directly because its id is needed to kill it.
    std::vector<char*> arguments { const_cast<char*>(probe.c_str()), const_cast<char*>(m_home.path().c_str()),
        const_cast<char*>("kill"), nullptr };
    ASSERT_EQ(posix_spawn(&child, probe.c_str(), nullptr, nullptr, arguments.data(), environ), 0);
    // The event reaches the disk through the coalesced write, without anything else happening.
    const auto written = [&] {
        std::optional<fnd::Value> root = fnd::KeyedUnarchiver::unarchiveObjectWithFile(current);
        std::shared_ptr<BeaconSession> session = root ? fnd::codedObject<BeaconSession>(*root) : nullptr;
        return session && session->eventLog().size() == 1;
    };
    // The result is kept and checked later, so that the child is killed and waited for even when
    // the event never reached the disk.
    const bool onDisk = fnd::RunLoop::current().runUntil(written, 30) == fnd::RunLoopResult::Finished;
    // SIGKILL cannot be caught, so the probe gets no chance to tidy up. Waiting for it makes sure
    // it is dead before this process takes up its archive.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(onDisk);
    start();
    std::vector<fnd::Data> saved = BeaconSession::savedSessions();
    ASSERT_EQ(saved.size(), 1u);
    const fnd::Data killed = saved[0];
    // Clears the ground for the second run: the current session is ended, the saved records are
    // emptied and the state in memory is dropped. The single record expected after the next start
    // can then only be the thrown run's.
    BeaconSession::currentSession()->saveSession();
    BeaconSession::setSavedSessions({});
    BeaconSession::resetForTesting();

    // The probe has to die of its exception, so a normal exit with 0 would mean that the case was
    // not tested.
    EXPECT_NE(test::run(test::shellQuote(probe) + " " + test::shellQuote(m_home.path()) + " throw"), 0);
    start();
    saved = BeaconSession::savedSessions();
    ASSERT_EQ(saved.size(), 1u);
    test::writeFile(m_shared.file("killed"), std::string(killed.begin(), killed.end()));
    test::writeFile(m_shared.file("thrown"), std::string(saved[0].begin(), saved[0].end()));
    // Both records have the same single event and the length -1, for no end. Only the thrown run
    // has an error, recorded on its way down with the exception's name and reason. The reader must
    // also stop exactly at the end of each record, so a surplus byte fails the test.
    EXPECT_EQ(test::peerPython(R"(
from beacon_peer import Reader, read_session
def read(name):
    r = Reader(open(')"
                      + m_shared.path() + R"(/' + name, 'rb').read())
    s = read_session(r)
    assert r.at_end(), name
    return s
k, t = read('killed'), read('thrown')
for s in (k, t):
    assert s['length'] == -1 and [e['name'] for e in s['events']] == ['Открыта книга'], s
assert k['errors'] == [], k
e = t['errors'][0]
assert (e['id'], e['message'], e['exception']) == ('Uncaught', 'Вылет приложения',
    'NSRangeException: index 5 beyond bounds'), t
print('ok')
)",
                  m_shared.path()),
        "ok\n");
}
