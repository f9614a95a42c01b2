/*
 * Opens, closes and hands over an SQLite handle so that one owner closes it. Both ways of opening
 * end in adoptOpened(), which alone decides whether a handle is kept. The destructor and move
 * assignment cannot report a failure, so they use sqlite3_close_v2, while close() lets the caller
 * see a busy connection.
 */
#include "system/SqliteConnection.h"

#include <sqlite3.h>

namespace lumentra::sys {

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(m_handle);
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    // Without this check, a self-move would close the handle and then keep the dangling pointer.
    if (this != &other) {
        sqlite3_close_v2(m_handle);
        m_handle = other.release();
    }
    return *this;
}

namespace {

SqliteConnection adoptOpened(int code, sqlite3* handle, int* resultCode)
{
    if (resultCode) *resultCode = code;
    // SQLite hands out a handle even when opening fails (to carry the message); it must still be closed.
    if (code != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return {};
    }
    return SqliteConnection(handle);
}

} // namespace

SqliteConnection SqliteConnection::open(const std::string& path, int* resultCode)
{
    sqlite3* handle = nullptr;
    int code = sqlite3_open(path.c_str(), &handle);
    return adoptOpened(code, handle, resultCode);
}

SqliteConnection SqliteConnection::openWithFlags(const std::string& path, int flags, int* resultCode)
{
    sqlite3* handle = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    return adoptOpened(code, handle, resultCode);
}

int SqliteConnection::close()
{
    if (!m_handle) return SQLITE_OK;
    int code = sqlite3_close(m_handle);
    // Returning before m_handle is cleared leaves the connection usable and still owned here.
    if (code == SQLITE_BUSY) return code;
    if (code != SQLITE_OK) sqlite3_close_v2(m_handle);
    m_handle = nullptr;
    return code;
}

int SqliteConnection::errorCode() const
{
    return m_handle ? sqlite3_errcode(m_handle) : SQLITE_MISUSE;
}

std::string SqliteConnection::errorMessage() const
{
    return m_handle ? sqlite3_errmsg(m_handle) : "";
}

} // namespace lumentra::sys
