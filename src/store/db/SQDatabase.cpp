/*
 * Runs SQL on one SQLite handle and keeps track of what depends on that handle. Queries and
 * updates share prepareAndBind, which raises m_inUse, takes a statement from the cache or prepares
 * one, and binds the arguments; on success the flag stays up, and executeQuery or executeUpdate
 * lowers it. A query hands its statement to a result set that steps it later, while an update
 * steps its statement to the end at once. Closing goes in a fixed order: result sets, then cached
 * statements, then the handle, because SQLite reports busy while a statement is left on it.
 */
#include "store/db/SQDatabase.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include <sqlite3.h>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "store/db/SQResultSet.h"
#include "store/db/SQStatement.h"

namespace lumentra {

SQDatabase::SQDatabase(std::string path)
    : m_databasePath(std::move(path))
{
}

std::shared_ptr<SQDatabase> SQDatabase::databaseWithPath(std::string path)
{
    return std::make_shared<SQDatabase>(std::move(path));
}

SQDatabase::~SQDatabase()
{
    // No busy retries here: whatever still holds the handle, the owned handle's own end closes it once that lets go.
    closeOpenResultSets();
    // m_db is the first member declared, so it is destroyed last, after the cache and the set of
    // result sets.
    clearCachedStatements();
}

std::string SQDatabase::sqliteLibVersion()
{
    return sqlite3_libversion();
}

namespace {

std::mutex g_busyRetryObserverMutex;
std::function<void()> g_busyRetryObserver;

} // namespace

void SQDatabase::setBusyRetryObserverForTesting(std::function<void()> observer)
{
    std::lock_guard lock(g_busyRetryObserverMutex);
    g_busyRetryObserver = std::move(observer);
}

namespace {

// Lets rowStepped() skip the mutex on every row while no observer is set.
std::atomic<bool> g_rowObserved = false;
std::mutex g_rowObserverMutex;
std::shared_ptr<const std::function<void()>> g_rowObserver;

} // namespace

void SQDatabase::setRowObserverForTesting(std::function<void()> observer)
{
    std::lock_guard lock(g_rowObserverMutex);
    // The flag is read from the observer before the next line moves it away; a moved-from function
    // may test either way.
    g_rowObserved = static_cast<bool>(observer);
    g_rowObserver = observer ? std::make_shared<const std::function<void()>>(std::move(observer)) : nullptr;
}

void SQDatabase::rowStepped()
{
    // Relaxed order is enough, because the observer itself is read under the mutex; a stale flag
    // at worst misses a row or finds a null pointer.
    if (!g_rowObserved.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const std::function<void()>> observer;
    {
        std::lock_guard lock(g_rowObserverMutex);
        // The copied pointer keeps the function alive if another thread replaces the observer
        // while it runs.
        observer = g_rowObserver;
    }
    // Called outside the lock: the observer may hold this thread while others read.
    if (observer) (*observer)();
}

void SQDatabase::waitBeforeRetry()
{
    {
        std::lock_guard lock(g_busyRetryObserverMutex);
        // Unlike the row observer, this one runs with the lock held: it must not set or remove the
        // observer itself, which would deadlock, and a slow one holds up other connections that
        // are retrying.
        if (g_busyRetryObserver) g_busyRetryObserver();
    }
    // The retry bound is a count and not a time: 50000 retries of 20 microseconds make about one
    // second of pauses, plus the time of the tries.
    usleep(20);
}

std::string SQDatabase::description() const
{
    return fnd::format("<SQDatabase: %p>", static_cast<const void*>(this));
}

bool SQDatabase::open()
{
    if (m_db) return true;
    int code = SQLITE_OK;
    m_db = sys::SqliteConnection::open(m_databasePath, &code);
    if (!m_db) fnd::logf(fnd::LogLevel::Error, "error opening!: %d", code);
    return bool(m_db);
}

bool SQDatabase::openWithFlags(int flags)
{
    // The flags are not compared with those of the open handle: a connection opened for writing
    // answers true to a read-only request.
    if (m_db) return true;
    int code = SQLITE_OK;
    m_db = sys::SqliteConnection::openWithFlags(m_databasePath, flags, &code);
    if (!m_db) fnd::logf(fnd::LogLevel::Error, "error opening!: %d", code);
    return bool(m_db);
}

void SQDatabase::closeOpenResultSets()
{
    // Takes the first entry afresh on each turn and erases it before ending the result set, so no
    // iterator is held across calls that could change the set.
    while (!m_openResultSets.empty()) {
        SQResultSet* resultSet = *m_openResultSets.begin();
        m_openResultSets.erase(m_openResultSets.begin());
        resultSet->detachFromParent();
        resultSet->close();
    }
}

bool SQDatabase::close()
{
    // A result set not read to its end still holds its statement, which would keep the database busy for ever.
    closeOpenResultSets();
    clearCachedStatements();
    if (!m_db) return true;
    int64_t retries = 0;
    for (;;) {
        int rc = m_db.close();
        if (rc == SQLITE_OK) break;
        if (rc != SQLITE_BUSY) {
            fnd::logf(fnd::LogLevel::Error, "error closing!: %d", rc);
            break;
        }
        // With a bound of 3, the first three busy answers each lead to a pause and the fourth
        // gives up. The result sets and cached statements are gone by then, but the handle is
        // kept, so close() can be called again.
        if (retriesExhausted(++retries)) {
            fnd::logf(fnd::LogLevel::Error, "%s:%d", __func__, __LINE__);
            fnd::log(fnd::LogLevel::Error, "Database busy, unable to close");
            return false;
        }
        waitBeforeRetry();
    }
    return true;
}

bool SQDatabase::goodConnection()
{
    if (!m_db) return false;
    // No row is read: when the query is freshly prepared, that alone makes SQLite read the schema.
    // The answer is also false while the connection is in use, since executeQuery then refuses.
    std::shared_ptr<SQResultSet> resultSet = executeQuery("select name from sqlite_master where type='table'");
    if (!resultSet) return false;
    resultSet->close();
    return true;
}

void SQDatabase::clearCachedStatements()
{
    if (!m_cachedStatements) return;
    // Closed one by one because a result set may share a statement, and dropping the map's
    // reference would not end it. The emptied map stays, so caching goes on.
    for (auto& [query, statement] : *m_cachedStatements) statement->close();
    m_cachedStatements->clear();
}

std::shared_ptr<SQStatement> SQDatabase::cachedStatementForQuery(const std::string& query) const
{
    // Null stands both for no cache and for no entry. The key is the exact text, so "select 1" and
    // "SELECT 1" are two entries.
    if (!m_cachedStatements) return nullptr;
    auto found = m_cachedStatements->find(query);
    return found == m_cachedStatements->end() ? nullptr : found->second;
}

void SQDatabase::setCachedStatement(std::shared_ptr<SQStatement> statement, const std::string& query)
{
    if (!m_cachedStatements || !statement) return;
    statement->setQuery(query);
    (*m_cachedStatements)[query] = std::move(statement);
}

void SQDatabase::setShouldCacheStatements(bool shouldCacheStatements)
{
    m_shouldCacheStatements = shouldCacheStatements;
    if (shouldCacheStatements && !m_cachedStatements) m_cachedStatements.emplace();
    if (!shouldCacheStatements && m_cachedStatements) {
        // Result sets over cached statements hold them still; the statements end with the last of those.
        m_cachedStatements.reset();
    }
}

bool SQDatabase::rekey(const std::string&)
{
    return false;
}

bool SQDatabase::setKey(const std::string&)
{
    return false;
}

void SQDatabase::compainAboutInUse() const
{
    fnd::logf(fnd::LogLevel::Warning, "The SQDatabase %s is currently in use.", description().c_str());
}

std::string SQDatabase::lastErrorMessage() const
{
    return m_db.errorMessage();
}

int SQDatabase::lastErrorCode() const
{
    // A closed connection reports SQLITE_OK, so hadError() and lastErrorIsLock() are false for it,
    // even after a failed open.
    return m_db ? m_db.errorCode() : SQLITE_OK;
}

bool SQDatabase::hadError() const
{
    int code = lastErrorCode();
    return code > SQLITE_OK && code < SQLITE_ROW;
}

bool SQDatabase::lastErrorIsLock() const
{
    // The low byte holds the primary code, so extended codes count as well: SQLITE_BUSY_SNAPSHOT
    // is 517 (0x205), which gives 5, SQLITE_BUSY.
    const int code = lastErrorCode() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

int64_t SQDatabase::lastInsertRowId() const
{
    if (m_inUse) {
        compainAboutInUse();
        return 0;
    }
    return m_db ? sqlite3_last_insert_rowid(m_db.get()) : 0;
}

int SQDatabase::changes() const
{
    // SQLite updates this count on INSERT, UPDATE and DELETE, so after a COMMIT it still tells of
    // the earlier change.
    return m_db ? sqlite3_changes(m_db.get()) : 0;
}

void SQDatabase::bindObject(const fnd::Value& object, int column, sqlite3_stmt* statement)
{
    switch (object.type()) {
    case fnd::ValueType::Null:
        sqlite3_bind_null(statement, column);
        return;
    case fnd::ValueType::Data: {
        const fnd::Data& bytes = object.asData();
        // An empty blob is still a blob: SQLite takes a null pointer for NULL.
        static const uint8_t none = 0;
        // SQLITE_TRANSIENT makes SQLite copy the bytes now. The copy is needed because a result
        // set steps the statement after executeQuery has returned, when the caller's arguments may
        // be gone.
        sqlite3_bind_blob(statement, column, bytes.empty() ? &none : bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case fnd::ValueType::Date:
        sqlite3_bind_double(statement, column, object.asDate() + fnd::kTimeIntervalBetween1970AndReferenceDate);
        return;
    case fnd::ValueType::Bool:
        sqlite3_bind_int(statement, column, object.asBool() ? 1 : 0);
        return;
    case fnd::ValueType::Number:
        switch (object.numberType()) {
        case fnd::NumberType::Char:
        case fnd::NumberType::SInt8:
            // The number itself is not kept: a one-byte 5 is stored as 1.
            sqlite3_bind_int(statement, column, object.asBool() ? 1 : 0);
            return;
        case fnd::NumberType::SInt32:
        case fnd::NumberType::SInt64:
            sqlite3_bind_int64(statement, column, object.asInt());
            return;
        case fnd::NumberType::Float:
        case fnd::NumberType::Double:
        case fnd::NumberType::Decimal:
            sqlite3_bind_double(statement, column, object.asDouble());
            return;
        // These two leave the switch and are bound as text below. A column of INTEGER affinity
        // turns '5' back into 5, but a column without a type keeps the text, which does not equal
        // the number 5.
        case fnd::NumberType::SInt16:
        case fnd::NumberType::UInt64:
            break;
        }
        break;
    default:
        break;
    }
    std::string text = object.isString() ? object.asString() : object.description();
    sqlite3_bind_text(statement, column, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

std::shared_ptr<SQStatement> SQDatabase::prepareAndBind(
    const std::string& sql, const fnd::Array& arguments, const char* kind)
{
    // The flag belongs to the outer call here, so it stays up; the other ways out with null lower
    // it, as this call raised it.
    if (m_inUse) {
        compainAboutInUse();
        return nullptr;
    }
    m_inUse = true;
    if (m_traceExecution) fnd::logf(fnd::LogLevel::Warning, "%s %s: %s", description().c_str(), kind, sql.c_str());

    std::shared_ptr<SQStatement> statement;
    if (m_shouldCacheStatements) statement = cachedStatementForQuery(sql);
    if (!statement) {
        if (!m_db) {
            if (m_logsErrors)
                fnd::logf(fnd::LogLevel::Error, "DB Error: %d \"%s\"", SQLITE_MISUSE, "database not open");
            m_inUse = false;
            return nullptr;
        }
        int64_t retries = 0;
        int rc;
        sys::SqliteStatement prepared;
        // Tries again only on SQLITE_BUSY; a prepared statement or any other code ends the loop.
        while (!(prepared = sys::SqliteStatement::prepare(m_db.get(), sql, &rc)) && rc == SQLITE_BUSY) {
            if (retriesExhausted(++retries)) {
                fnd::logf(fnd::LogLevel::Error, "%s:%d Database busy (%s)", __func__, __LINE__, m_databasePath.c_str());
                fnd::log(fnd::LogLevel::Error, "Database busy");
                m_inUse = false;
                return nullptr;
            }
            waitBeforeRetry();
        }
        if (!prepared) {
            if (m_logsErrors) {
                // A text of nothing but white space or comments prepares to no statement at all.
                if (rc == SQLITE_OK) rc = SQLITE_MISUSE;
                fnd::logf(fnd::LogLevel::Error, "DB Error: %d \"%s\"", rc,
                    m_db.errorCode() == SQLITE_OK ? "not an SQL statement" : m_db.errorMessage().c_str());
                fnd::logf(fnd::LogLevel::Error, "DB Query: %s", sql.c_str());
            }
            m_inUse = false;
            return nullptr;
        }
        statement = std::make_shared<SQStatement>(std::move(prepared), sql);
    }

    sqlite3_stmt* handle = statement->statement();
    // SQLite answers the highest parameter number, not how many are written: a text with only ?3
    // needs three arguments.
    int parameters = sqlite3_bind_parameter_count(handle);
    if (size_t(parameters) > arguments.size()) {
        // Running it would bind NULL where the caller meant a value (or read past the arguments): refuse it.
        fnd::logf(fnd::LogLevel::Error, "DB Error: %d \"%d argument(s) for %d parameter(s)\"", SQLITE_RANGE,
            int(arguments.size()), parameters);
        fnd::logf(fnd::LogLevel::Error, "DB Query: %s", sql.c_str());
        // A statement prepared just now is closed, while one from the cache stays there for the
        // next call.
        if (statement != cachedStatementForQuery(sql)) statement->close();
        m_inUse = false;
        return nullptr;
    }
    for (int i = 0; i < parameters; ++i) {
        if (m_traceExecution) fnd::logf(fnd::LogLevel::Warning, "obj: %s", arguments[size_t(i)].description().c_str());
        // Arguments count from 0 and SQLite parameters from 1, so argument 0 goes to parameter 1.
        bindObject(arguments[size_t(i)], i + 1, handle);
    }
    return statement;
}

std::shared_ptr<SQResultSet> SQDatabase::executeQuery(const std::string& sql, const fnd::Array& arguments)
{
    std::shared_ptr<SQStatement> statement = prepareAndBind(sql, arguments, "executeQuery");
    if (!statement) return nullptr;
    // Cached only once binding has succeeded, so a call refused for too few arguments adds nothing
    // to the cache.
    if (m_shouldCacheStatements && !cachedStatementForQuery(sql)) setCachedStatement(statement, sql);
    std::shared_ptr<SQResultSet> resultSet = SQResultSet::resultSetWithStatement(statement, this);
    resultSet->setQuery(sql);
    statement->setUseCount(statement->useCount() + 1);
    // Lowered before any row is stepped, so other statements can run on this connection while the
    // caller reads the result set.
    m_inUse = false;
    return resultSet;
}

bool SQDatabase::executeUpdate(const std::string& sql, const fnd::Array& arguments)
{
    std::shared_ptr<SQStatement> statement = prepareAndBind(sql, arguments, "executeUpdate");
    if (!statement) return false;
    sqlite3_stmt* handle = statement->statement();
    int64_t retries = 0;
    int rc;
    while ((rc = sqlite3_step(handle)) == SQLITE_BUSY) {
        if (retriesExhausted(++retries)) {
            fnd::logf(fnd::LogLevel::Error, "%s:%d Database busy (%s)", __func__, __LINE__, m_databasePath.c_str());
            fnd::log(fnd::LogLevel::Error, "Database busy");
            break;
        }
        waitBeforeRetry();
    }
    if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE) {
        fnd::logf(fnd::LogLevel::Error, "Error calling sqlite3_step (%d: %s) %s", rc, m_db.errorMessage().c_str(),
            rc == SQLITE_ERROR ? "SQLITE_ERROR" : "SQLITE_MISUSE");
        fnd::logf(fnd::LogLevel::Error, "DB Query: %s", sql.c_str());
    } else if (rc == SQLITE_ROW) {
        // An update that answers rows was meant as a query: its rows are not read, and it has not run to its end.
        fnd::logf(fnd::LogLevel::Error, "Error calling sqlite3_step (%d: an update yielded a row) eu", rc);
        fnd::logf(fnd::LogLevel::Error, "DB Query: %s", sql.c_str());
    } else if (rc != SQLITE_DONE && rc != SQLITE_BUSY) {
        // SQLITE_BUSY is kept out of this branch because the retry loop has already logged it.
        fnd::logf(
            fnd::LogLevel::Error, "Unknown error calling sqlite3_step (%d: %s) eu", rc, m_db.errorMessage().c_str());
        fnd::logf(fnd::LogLevel::Error, "DB Query: %s", sql.c_str());
    }

    if (m_shouldCacheStatements && !cachedStatementForQuery(sql)) setCachedStatement(statement, sql);
    int ended;
    // A cached statement is reset so that it can run again; one outside the cache has no further
    // use and is closed.
    if (statement == cachedStatementForQuery(sql)) {
        ended = statement->reset();
        statement->setUseCount(statement->useCount() + 1);
    } else {
        ended = statement->close();
    }
    m_inUse = false;
    // Both tests count: after an unexpected row the reset can succeed, and it is rc, still
    // SQLITE_ROW, that makes the answer false.
    return ended == SQLITE_OK && rc == SQLITE_DONE;
}

bool SQDatabase::beginTransaction()
{
    // EXCLUSIVE takes the lock at once, so waiting for other connections happens here. The flag
    // follows these four methods alone: a BEGIN passed straight to executeUpdate does not raise
    // it.
    bool began = executeUpdate("BEGIN EXCLUSIVE TRANSACTION;");
    if (began) m_inTransaction = true;
    return began;
}

bool SQDatabase::beginDeferredTransaction()
{
    // DEFERRED takes no lock until the first read or write, so a busy database shows up at that
    // later statement.
    bool began = executeUpdate("BEGIN DEFERRED TRANSACTION;");
    if (began) m_inTransaction = true;
    return began;
}

bool SQDatabase::commit()
{
    bool committed = executeUpdate("COMMIT TRANSACTION;");
    // A COMMIT that ends busy leaves the transaction open in SQLite, so the flag stays up and the
    // caller can commit again or roll back.
    if (committed) m_inTransaction = false;
    return committed;
}

bool SQDatabase::rollback()
{
    bool rolledBack = executeUpdate("ROLLBACK TRANSACTION;");
    if (rolledBack) m_inTransaction = false;
    return rolledBack;
}

} // namespace lumentra
