#pragma once
// What the database tests share: a fresh database file with a table, and the log lines written meanwhile.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "store/db/SQDatabase.h"
#include "support/TestSupport.h"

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

// An open connection on "db.sqlite" in a fresh folder.
struct OpenDatabase {
    TempDir dir;
    std::string path = dir.file("db.sqlite");
    std::shared_ptr<SQDatabase> db = SQDatabase::databaseWithPath(path);
    OpenDatabase() { EXPECT_TRUE(db->open()); }
};

} // namespace lumentra::test
