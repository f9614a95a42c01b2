/*
 * Prepares, resets and finalizes an SQLite statement under a single owner. Finalizing a null
 * handle is a harmless no-op in SQLite, so the destructor, move assignment and finalize() need no
 * null check.
 */
#include "system/SqliteStatement.h"

#include <climits>

#include <sqlite3.h>

namespace lumentra::sys {

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_handle);
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_handle);
        m_handle = other.release();
    }
    return *this;
}

SqliteStatement SqliteStatement::prepare(sqlite3* connection, std::string_view sql, int* resultCode)
{
    sqlite3_stmt* handle = nullptr;
    // The length is passed as an int, so longer text is refused before the cast could overflow.
    // Passing it also means sql needs no terminating zero.
    int code = sql.size() > INT_MAX ? SQLITE_TOOBIG
                                    : sqlite3_prepare_v2(connection, sql.data(), int(sql.size()), &handle, nullptr);
    if (resultCode) *resultCode = code;
    if (code != SQLITE_OK) {
        sqlite3_finalize(handle);
        return {};
    }
    return SqliteStatement(handle);
}

int SqliteStatement::finalize()
{
    int code = sqlite3_finalize(m_handle);
    m_handle = nullptr;
    return code;
}

int SqliteStatement::reset()
{
    return m_handle ? sqlite3_reset(m_handle) : SQLITE_OK;
}

} // namespace lumentra::sys
