#pragma once
// One prepared statement with its text and how often it was used. The connection keeps these in its statement
// cache, and a result set holds the one it steps; the handle is finalized when the last holder lets go, or by close().
#include <string>

#include "system/SqliteStatement.h"

namespace lumentra {

class SQStatement {
public:
    SQStatement() = default;
    // Takes ownership of the prepared handle.
    explicit SQStatement(sys::SqliteStatement statement, std::string query = {})
        : m_statement(std::move(statement))
        , m_query(std::move(query))
    {
    }
    SQStatement(const SQStatement&) = delete;
    SQStatement& operator=(const SQStatement&) = delete;

    // The handle, or null once closed; never transfers ownership.
    sqlite3_stmt* statement() const { return m_statement.get(); }
    void setStatement(sys::SqliteStatement statement) { m_statement = std::move(statement); }
    const std::string& query() const { return m_query; }
    void setQuery(std::string query) { m_query = std::move(query); }
    long useCount() const { return m_useCount; }
    void setUseCount(long useCount) { m_useCount = useCount; }

    // Finalizes the handle and forgets it; answers SQLite's code, the error of the last step when it failed.
    int close();
    // Resets the handle for another run (nothing without one); answers SQLite's code as close() does.
    int reset();

    // "<SQStatement: ADDRESS> N hit(s) for query TEXT".
    std::string description() const;

private:
    sys::SqliteStatement m_statement;
    std::string m_query;
    long m_useCount = 0;
};

} // namespace lumentra
