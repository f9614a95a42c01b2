// The owned SQLite handles: what each one's end frees, and the result codes their early ends answer, on real files.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/TestSupport.h"
#include "system/SqliteConnection.h"
#include "system/SqliteStatement.h"

namespace lumentra {
namespace {

using sys::SqliteConnection;
using sys::SqliteStatement;

// Runs every statement in the text, up to the first that fails, and keeps only the result code;
// rows and the error text are dropped.
int exec(const SqliteConnection& connection, const char* sql)
{
    return sqlite3_exec(connection.get(), sql, nullptr, nullptr, nullptr);
}

TEST(SqliteHandleTest, OpeningCreatesTheFileAndAFailedOpenLeavesNoHandle)
{
    test::TempDir dir;
    // No SQLite result is -1, so a code that was never written would show.
    int code = -1;
    SqliteConnection made = SqliteConnection::open(dir.file("new.sqlite"), &code);
    EXPECT_EQ(code, SQLITE_OK);
    ASSERT_TRUE(made);
    EXPECT_EQ(exec(made, "CREATE TABLE t (x)"), SQLITE_OK);
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.sqlite")));

    // SQLite counts its memory for the whole process. The first connection is still open and is
    // part of this figure, so only the failed open can change it.
    sqlite3_int64 before = sqlite3_memory_used();
    SqliteConnection missing = SqliteConnection::open(dir.file("no/such/folder.sqlite"), &code);
    EXPECT_EQ(code, SQLITE_CANTOPEN);
    EXPECT_FALSE(missing);
    // The handle SQLite makes to carry the failure is closed at once.
    EXPECT_EQ(sqlite3_memory_used(), before);

    // Read-only opening may not create the file, so an absent one is an error and must stay
    // absent.
    SqliteConnection readOnly = SqliteConnection::openWithFlags(dir.file("absent.sqlite"), SQLITE_OPEN_READONLY, &code);
    EXPECT_EQ(code, SQLITE_CANTOPEN);
    EXPECT_FALSE(readOnly);
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent.sqlite")));
}

TEST(SqliteHandleTest, ClosingWithALiveStatementIsBusyAndKeepsTheConnection)
{
    test::TempDir dir;
    SqliteConnection connection = SqliteConnection::open(dir.file("db.sqlite"));
    ASSERT_TRUE(connection);
    SqliteStatement statement = SqliteStatement::prepare(connection.get(), "SELECT 1");
    ASSERT_TRUE(statement);

    // SQLite refuses to close while a statement is unfinalized. The owner must then keep its
    // handle, or nobody could close it later.
    EXPECT_EQ(connection.close(), SQLITE_BUSY);
    ASSERT_TRUE(connection);
    EXPECT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);

    EXPECT_EQ(statement.finalize(), SQLITE_OK);
    EXPECT_FALSE(statement);
    EXPECT_EQ(connection.close(), SQLITE_OK);
    EXPECT_FALSE(connection);
    // Closing an owner that holds nothing succeeds, so a repeated close does no harm.
    EXPECT_EQ(connection.close(), SQLITE_OK);
}

TEST(SqliteHandleTest, EveryEndFreesItsHandleWhateverTheOrder)
{
    test::TempDir dir;
    sqlite3_int64 before = sqlite3_memory_used();
    {
        // The connection ends first, while its statement lives on: the statement still finalizes on its own end.
        SqliteStatement statement;
        {
            // This inner scope ends the connection first. Unlike close(), which answers busy, its
            // destructor must let go while leaving the statement able to step.
            SqliteConnection connection = SqliteConnection::open(dir.file("a.sqlite"));
            statement = SqliteStatement::prepare(connection.get(), "SELECT 1");
            ASSERT_TRUE(statement);
        }
        EXPECT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    }
    {
        // Assigning over a handle ends the one held before; a moved-from owner holds nothing.
        SqliteConnection first = SqliteConnection::open(dir.file("a.sqlite"));
        SqliteStatement statement = SqliteStatement::prepare(first.get(), "SELECT 1");
        statement = SqliteStatement::prepare(first.get(), "SELECT 2");
        // The connection replaced here still has "SELECT 2" prepared on it, so its memory can go
        // only when that statement ends with the block.
        first = SqliteConnection::open(dir.file("b.sqlite"));
        SqliteConnection second = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
    }
    // Both blocks are over, so a single handle left unfreed would make the figure larger.
    EXPECT_EQ(sqlite3_memory_used(), before);
}

TEST(SqliteHandleTest, FinalizeAndResetReportTheFailedStep)
{
    test::TempDir dir;
    SqliteConnection connection = SqliteConnection::open(dir.file("db.sqlite"));
    // The table already holds 1 in a unique column, so each attempt to insert 1 again must fail.
    ASSERT_EQ(exec(connection, "CREATE TABLE t (x UNIQUE); INSERT INTO t VALUES (1)"), SQLITE_OK);

    SqliteStatement insert = SqliteStatement::prepare(connection.get(), "INSERT INTO t VALUES (1)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(sqlite3_step(insert.get()), SQLITE_CONSTRAINT);
    // Reset repeats the error of the last step and also readies the statement to run again, which
    // the next step does.
    EXPECT_EQ(insert.reset(), SQLITE_CONSTRAINT);
    EXPECT_EQ(sqlite3_step(insert.get()), SQLITE_CONSTRAINT);
    EXPECT_EQ(insert.finalize(), SQLITE_CONSTRAINT);
    // The handle is gone after the first finalize, so the old error is not repeated.
    EXPECT_EQ(insert.finalize(), SQLITE_OK);
    EXPECT_EQ(insert.reset(), SQLITE_OK);

    int code = -1;
    EXPECT_FALSE(SqliteStatement::prepare(connection.get(), "SELECT FROM nothing", &code));
    EXPECT_EQ(code, SQLITE_ERROR);
    // SQLite keeps the last error on the connection until another call replaces it, so it is read
    // straight after the failed prepare.
    EXPECT_EQ(connection.errorCode(), SQLITE_ERROR);
    EXPECT_NE(connection.errorMessage().find("syntax error"), std::string::npos);
    EXPECT_EQ(SqliteConnection().errorMessage(), "");
}

} // namespace
} // namespace lumentra
