#pragma once
// A connection to one SQLite database file: queries that answer a result set and updates that answer whether they
// ran, both with their arguments bound by their stored type; transactions; an optional cache of prepared statements
// by their text; and a few single-value queries (the additions, at the end).
//
// A connection is used from one thread at a time. While it prepares, binds or steps an update it refuses to be used
// again (the in-use message), which catches a nested call on the same thread. A busy database (another connection
// holds a lock) is retried every 20 microseconds, at most busyRetryTimeout() times, without end when that is 0.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "system/SqliteConnection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumentra {

class SQResultSet;
class SQStatement;

class SQDatabase {
public:
    // A closed connection on the file at `path`.
    explicit SQDatabase(std::string path);
    static std::shared_ptr<SQDatabase> databaseWithPath(std::string path);
    // Ends the open result sets and cached statements and closes the handle.
    ~SQDatabase();
    SQDatabase(const SQDatabase&) = delete;
    SQDatabase& operator=(const SQDatabase&) = delete;

    // The SQLite library's version, "3.40.1".
    static std::string sqliteLibVersion();

    const std::string& databasePath() const { return m_databasePath; }
    // The raw handle, or null while closed; never transfers ownership.
    sqlite3* sqliteHandle() const { return m_db.get(); }

    // Opens the file, creating it when missing (sqlite3_open); false, with "error opening!: CODE" logged, when it
    // cannot. An open connection stays as it is.
    bool open();
    // The same through sqlite3_open_v2 with SQLITE_OPEN_* flags.
    bool openWithFlags(int flags);
    // Ends every open result set and cached statement, then closes the handle, retrying while the database is busy
    // (bounded by busyRetryTimeout(): false, the handle kept, once it is exceeded). True when closed or never open.
    bool close();
    // Whether the connection is open and reads its schema.
    bool goodConnection();

    // Binds `object` to the 1-based parameter `column` of `statement` by its stored type: null as NULL, data as a
    // blob, a date as its seconds since 1970, a boolean or one-byte number as 1 or 0, 32- and 64-bit integers as
    // integers, floating-point and decimal numbers as doubles, other numbers and everything else as text.
    void bindObject(const fnd::Value& object, int column, sqlite3_stmt* statement);

    // Runs a query with one argument per parameter; the rows come through the result set. None (logged) when the
    // connection is in use, the text does not prepare, the database stays busy, or fewer arguments than
    // parameters are given (extra arguments are ignored).
    std::shared_ptr<SQResultSet> executeQuery(const std::string& sql, const fnd::Array& arguments = {});
    // Runs a statement that yields no rows with one argument per parameter; true when it ran to its end. False
    // (logged) as for a query, when a step fails, or when the statement yields a row.
    bool executeUpdate(const std::string& sql, const fnd::Array& arguments = {});

    bool beginTransaction();
    bool beginDeferredTransaction();
    bool commit();
    bool rollback();

    // Encryption is not supported: both do nothing and answer false.
    bool rekey(const std::string& key);
    bool setKey(const std::string& key);

    void clearCachedStatements();
    std::shared_ptr<SQStatement> cachedStatementForQuery(const std::string& query) const;
    void setCachedStatement(std::shared_ptr<SQStatement> statement, const std::string& query);

    // Logs "The SQDatabase <...> is currently in use."
    void compainAboutInUse() const;
    std::string lastErrorMessage() const;
    int lastErrorCode() const;
    // Whether the last error code is an error (1 to 99).
    bool hadError() const;
    // Whether the last error is SQLITE_BUSY or SQLITE_LOCKED: another connection holds the database locked, which
    // says nothing of the file's health.
    bool lastErrorIsLock() const;
    // The row id of the last insert; 0 while in use.
    int64_t lastInsertRowId() const;
    // Rows changed by the last statement.
    int changes() const;

    // True while a statement is being prepared, bound or stepped, or a transaction is open.
    bool inUse() const { return m_inUse || m_inTransaction; }
    void setInUse(bool inUse) { m_inUse = inUse; }
    bool inTransaction() const { return m_inTransaction; }
    void setInTransaction(bool inTransaction) { m_inTransaction = inTransaction; }
    bool logsErrors() const { return m_logsErrors; }
    void setLogsErrors(bool logsErrors) { m_logsErrors = logsErrors; }
    // Kept and reported only: errors never end the process.
    bool crashOnErrors() const { return m_crashOnErrors; }
    void setCrashOnErrors(bool crashOnErrors) { m_crashOnErrors = crashOnErrors; }
    bool traceExecution() const { return m_traceExecution; }
    void setTraceExecution(bool traceExecution) { m_traceExecution = traceExecution; }
    bool checkedOut() const { return m_checkedOut; }
    void setCheckedOut(bool checkedOut) { m_checkedOut = checkedOut; }
    int32_t busyRetryTimeout() const { return m_busyRetryTimeout; }
    void setBusyRetryTimeout(int32_t busyRetryTimeout) { m_busyRetryTimeout = busyRetryTimeout; }
    // Called on the retrying thread at every pause between two tries of a busy database, by every connection, so
    // that a test can see a connection wait for a lock; an empty function removes it.
    static void setBusyRetryObserverForTesting(std::function<void()> observer);
    // Called on the reading thread at every row a result set steps to, by every connection, so that a test can see
    // which thread reads a table (or hold it there); an empty function removes it.
    static void setRowObserverForTesting(std::function<void()> observer);
    bool shouldCacheStatements() const { return m_shouldCacheStatements; }
    // Turning it on makes an empty cache when there is none; turning it off drops the cache.
    void setShouldCacheStatements(bool shouldCacheStatements);

    // "<SQDatabase: ADDRESS>".
    std::string description() const;

    // The additions: single values and the schema. Each runs its query with the arguments and reads column 0 of
    // the first row, then ends the set; without a row it answers none, 0 or false.
    std::optional<std::string> stringForQuery(const std::string& sql, const fnd::Array& arguments = {});
    int32_t intForQuery(const std::string& sql, const fnd::Array& arguments = {});
    int32_t longForQuery(const std::string& sql, const fnd::Array& arguments = {});
    bool boolForQuery(const std::string& sql, const fnd::Array& arguments = {});
    double doubleForQuery(const std::string& sql, const fnd::Array& arguments = {});
    std::optional<fnd::Data> dataForQuery(const std::string& sql, const fnd::Array& arguments = {});
    std::optional<fnd::Date> dateForQuery(const std::string& sql, const fnd::Array& arguments = {});
    // Whether a table of that name exists, in any case.
    bool tableExists(const std::string& tableName);
    // The rows of sqlite_master and sqlite_temp_master but the internal ones: type, name, tbl_name, rootpage, sql.
    std::shared_ptr<SQResultSet> getSchema();
    // PRAGMA table_info of the table: one row per column (cid, name, type, notnull, dflt_value, pk).
    std::shared_ptr<SQResultSet> getTableSchema(const std::string& tableName);
    // Whether the table has a column of that name, in any case.
    bool columnExists(const std::string& tableName, const std::string& columnName);

private:
    friend class SQResultSet;
    // Prepares `sql` and binds the arguments, or answers null (logged) with the in-use flag cleared.
    std::shared_ptr<SQStatement> prepareAndBind(const std::string& sql, const fnd::Array& arguments, const char* kind);
    // Whether the retry count `retries`, just raised, is past the bound.
    bool retriesExhausted(int64_t retries) const { return m_busyRetryTimeout && retries > m_busyRetryTimeout; }
    // The pause between two tries of a busy database.
    static void waitBeforeRetry();
    // A result set stepped to a row.
    static void rowStepped();
    void resultSetClosed(SQResultSet* resultSet) { m_openResultSets.erase(resultSet); }
    void closeOpenResultSets();

    sys::SqliteConnection m_db;
    std::string m_databasePath;
    bool m_logsErrors = false;
    bool m_crashOnErrors = false;
    bool m_inUse = false;
    bool m_inTransaction = false;
    bool m_traceExecution = false;
    bool m_checkedOut = false;
    int32_t m_busyRetryTimeout = 0;
    bool m_shouldCacheStatements = false;
    std::optional<std::map<std::string, std::shared_ptr<SQStatement>>> m_cachedStatements;
    // The result sets not yet ended, which a close ends first: they name this connection and hold its statements.
    std::set<SQResultSet*> m_openResultSets;
};

} // namespace lumentra
