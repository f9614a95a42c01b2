/*
 * Builds a database, an uploader and a session made from both before a test, with the virtual
 * clock at 1000. A test calls start() to hand over the key and open the session, then moves the
 * clock itself. Afterwards the upload in flight is awaited and the three are released, the session
 * first because it was given the other two.
 */
#pragma once
// A Tally client of its own over a fresh home's store, on the virtual clock.
#include <memory>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/AppHomeTest.h"
#include "telemetry/tally/TallyDatabase.h"
#include "telemetry/tally/TallySession.h"
#include "telemetry/tally/UploaderThread.h"

namespace lumentra::test {

inline constexpr const char* kTallyKey = "9e3z0b67d93-k1h4-3e4t";

class TallySessionFixture : public AppHomeTest {
protected:
    void SetUp() override
    {
        AppHomeTest::SetUp();
        fnd::Clock::setVirtual(1000);
        database = std::make_unique<TallyDatabase>();
        uploader = std::make_unique<UploaderThread>();
        session = std::make_unique<TallySession>(*database, uploader.get());
    }
    void TearDown() override
    {
        finishUpload();
        session.reset();
        uploader.reset();
        database.reset();
        // The clock is shared by the process, so later tests need the real one back.
        fnd::Clock::setReal();
        AppHomeTest::TearDown();
    }
    void start()
    {
        session->acceptApplicationKey(kTallyKey);
        session->open();
    }
    // Waits for the upload in flight, if any, to be answered.
    void finishUpload()
    {
        if (uploader) {
            EXPECT_EQ(fnd::RunLoop::main().runUntil([&] { return !uploader->isUploading(); }, 30),
                fnd::RunLoopResult::Finished);
        }
        // Work still queued on the main loop runs here, while the session exists.
        fnd::RunLoop::main().runPending();
    }
    std::string store() const { return TallyDatabase::tallyDatabasePath(); }

    std::unique_ptr<TallyDatabase> database;
    std::unique_ptr<UploaderThread> uploader;
    std::unique_ptr<TallySession> session;
};

} // namespace lumentra::test
