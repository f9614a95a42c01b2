#pragma once
// An SQLite connection handle (`sqlite3*`), owned: the handle is closed when the owner goes away, so class code
// never calls a close function by hand. The statements prepared on it are SqliteStatement. Users that step and bind
// include <sqlite3.h> in their sources and reach the raw handle through get(); this header keeps it out of theirs.
#include <string>

struct sqlite3;

namespace lumentra::sys {

class SqliteConnection {
public:
    // No connection: get() is null.
    SqliteConnection() = default;
    // Takes ownership of `adopted` (which may be null).
    explicit SqliteConnection(sqlite3* adopted) noexcept
        : m_handle(adopted)
    {
    }
    // Closes the handle; statements still unfinalized keep it alive until they are finalized (sqlite3_close_v2).
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept
        : m_handle(other.release())
    {
    }
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (creating it when missing, as sqlite3_open does) the database file at `path`. On failure answers no
    // connection and the handle SQLite made is closed; `resultCode`, when given, gets SQLite's result code either way.
    static SqliteConnection open(const std::string& path, int* resultCode = nullptr);
    // The same through sqlite3_open_v2 with the SQLITE_OPEN_* `flags`.
    static SqliteConnection openWithFlags(const std::string& path, int flags, int* resultCode = nullptr);

    // The handle, or null; never transfers ownership.
    sqlite3* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // Gives up ownership: the caller closes what this answers.
    sqlite3* release() noexcept
    {
        sqlite3* handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

    // Closes now through sqlite3_close and answers its code (SQLITE_OK without a handle). SQLITE_BUSY (statements
    // are still unfinalized) keeps the handle, so the caller may finalize them and try again; after any other code
    // the handle is gone (a connection that fails to close for another reason is handed to sqlite3_close_v2).
    int close();

    // The connection's last error code and message; SQLITE_MISUSE and "" without a handle.
    int errorCode() const;
    std::string errorMessage() const;

private:
    sqlite3* m_handle = nullptr;
};

} // namespace lumentra::sys
