#pragma once
// What the database tests share: a fresh database file with a table, the log lines written meanwhile, and the rows
// read on each thread.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "store/db/SQDatabase.h"
#include "support/TestSupport.h"
#include "support/ThreadGate.h"

namespace lumentra::test {

// Captures standard error, with warnings and errors written, from its start to text().
class LoggedLines {
public:
    LoggedLines()
        : m_saved(fnd::logLevel())
    {
        fnd::setLogLevel(fnd::LogLevel::Warning);
        testing::internal::CaptureStderr();
    }
    ~LoggedLines()
    {
        if (!m_taken) testing::internal::GetCapturedStderr();
        fnd::setLogLevel(m_saved);
    }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    // What was written; ends the capture.
    std::string text()
    {
        m_taken = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    fnd::LogLevel m_saved;
    bool m_taken = false;
};

// Counts the rows that result sets step to, on the main thread and on others, from its start to its end. One that
// holds stops every other thread at its first row until opened (or gone), so that a test can look while a table is
// surely being read there.
class RowGate {
public:
    enum class Holds { No, Yes };
    explicit RowGate(Holds holds = Holds::No)
    {
        SQDatabase::setRowObserverForTesting([state = m_state, holds] {
            if (fnd::RunLoop::isMainThread()) {
                ++state->onMain;
                return;
            }
            ++state->elsewhere;
            if (holds == Holds::Yes) state->gate.holdHere();
        });
    }
    ~RowGate()
    {
        open();
        SQDatabase::setRowObserverForTesting({});
    }
    RowGate(const RowGate&) = delete;
    RowGate& operator=(const RowGate&) = delete;

    int onMain() const { return m_state->onMain; }
    int elsewhere() const { return m_state->elsewhere; }
    // Waits, at most a minute, until a thread is held; true when one is.
    bool waitUntilHeld() { return m_state->gate.waitUntilHeld(std::chrono::minutes(1)); }
    void open() { m_state->gate.open(); }

private:
    struct State {
        std::atomic<int> onMain = 0;
        std::atomic<int> elsewhere = 0;
        ThreadGate gate;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// An open connection on "db.sqlite" in a fresh folder.
struct OpenDatabase {
    TempDir dir;
    std::string path = dir.file("db.sqlite");
    std::shared_ptr<SQDatabase> db = SQDatabase::databaseWithPath(path);
    OpenDatabase() { EXPECT_TRUE(db->open()); }
};

} // namespace lumentra::test
