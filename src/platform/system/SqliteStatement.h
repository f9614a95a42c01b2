#pragma once
// An SQLite prepared statement handle (`sqlite3_stmt*`), owned: finalized when the owner goes away. Binding,
// stepping and reading columns go through the raw handle (get()) with <sqlite3.h> in the user's source.
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace lumentra::sys {

class SqliteStatement {
public:
    // No statement: get() is null.
    SqliteStatement() = default;
    // Takes ownership of `adopted` (which may be null).
    explicit SqliteStatement(sqlite3_stmt* adopted) noexcept
        : m_handle(adopted)
    {
    }
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept
        : m_handle(other.release())
    {
    }
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepares the first statement of `sql` (sqlite3_prepare_v2 over the whole text) on `connection`, which must
    // not be null. Answers no statement when preparing fails or the text holds only white space or comments;
    // `resultCode`, when given, gets SQLite's result code.
    static SqliteStatement prepare(sqlite3* connection, std::string_view sql, int* resultCode = nullptr);

    // The handle, or null; never transfers ownership.
    sqlite3_stmt* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // Gives up ownership: the caller finalizes what this answers.
    sqlite3_stmt* release() noexcept
    {
        sqlite3_stmt* handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

    // Finalizes now and forgets the handle; answers sqlite3_finalize's code, which is the error of the last step
    // when that step failed (SQLITE_OK without a handle).
    int finalize();
    // Resets the statement for another run (bindings stay); answers sqlite3_reset's code (SQLITE_OK without a
    // handle), which, like finalize's, reports a failed last step.
    int reset();

private:
    sqlite3_stmt* m_handle = nullptr;
};

} // namespace lumentra::sys
