#pragma once
// The event store of the Tally analytics client: an SQLite database under the caches folder holding each recorded
// line until an upload has delivered it, the upload headers that group the staged lines, and one row of client
// state (counters, opt-out flag, last session start, installation id, four custom dimensions).
//
// Every statement runs under one recursive lock and every named transaction (an SQL savepoint) under a second,
// so that a transaction begun on one thread keeps another thread's out until it ends. Failures are reported
// only through results (false, 0 or nothing); nothing is thrown or logged.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "system/SqliteConnection.h"
#include "system/SqliteStatement.h"

namespace lumentra {

class TallyDatabase {
public:
    // "<caches>/.tally" and the database file in it, "tally.sqlite", under the app home in use.
    static std::string tallyDirectoryPath();
    static std::string tallyDatabasePath();

    // The store of the app home in use, created when first asked for there; never destroyed. Any thread.
    static TallyDatabase& sharedTallyDatabase();

    // Opens (creating, moving an earlier installation's store out of the documents folder, or replacing a file
    // that holds no readable database) the store of the app home in use.
    TallyDatabase();
    ~TallyDatabase();
    TallyDatabase(const TallyDatabase&) = delete;
    TallyDatabase& operator=(const TallyDatabase&) = delete;

    // Named transactions: a savepoint that nests inside another. The calling thread holds the transaction lock
    // from a successful begin to the matching release or rollback.
    bool beginTransaction(const std::string& name);
    bool releaseTransaction(const std::string& name);
    bool rollbackTransaction(const std::string& name);

    int64_t schemaVersion();
    std::optional<std::string> installId();
    uint64_t databaseSize() const;
    int64_t eventCount();
    // The database file's creation date, seconds since 1970; 0 when it cannot be read.
    double createdTimestamp() const;
    double lastSessionStartTimestamp();
    bool setLastsessionStartTimestamp(double secondsSince1970);
    bool isOptedOut();
    bool setOptedOut(bool optedOut);
    // Dimensions 0 to 3; nothing for another index or an unset one. A nil value stores NULL.
    std::optional<std::string> customDimension(int index);
    bool setCustomDimension(int index, const std::optional<std::string>& value);

    bool incrementLastUploadNumber(int64_t* number);
    bool incrementLastSessionNumber(int64_t* number);

    bool addEventWithBlobString(const std::string& blob);
    bool addCloseEventWithBlobString(const std::string& blob);
    bool addFlowEventWithBlobString(const std::string& blob);
    bool removeLastCloseAndFlowEvents();

    bool addHeaderWithSequenceNumber(int64_t sequenceNumber, const std::string& blob, int64_t* rowId);
    int64_t unstagedEventCount();
    bool stageEventsForUpload(int64_t sequenceNumber);
    // Each header line followed by the lines staged under it, in sequence order, after the unstaged lines.
    std::string uploadBlobString();
    bool deleteUploadData();

private:
    // A parameter: NULL, an integer, a real or a text.
    using Bound = std::variant<std::monostate, int64_t, double, std::string>;
    bool open();
    bool openChecked();
    void createSchema();
    void upgradeSchema();
    bool runInTransaction(const char* name, const std::initializer_list<const char*>& statements);
    bool exec(const std::string& sql);
    bool execBound(const std::string& sql, std::initializer_list<Bound> values, int64_t* rowId = nullptr);
    std::optional<int64_t> queryInteger(const std::string& sql);
    std::optional<double> queryDouble(const std::string& sql);
    std::optional<std::string> queryText(const std::string& sql);
    bool addMarkedEvent(const char* transaction, const char* markSql, const std::string& blob);
    bool increment(const char* transaction, const char* updateSql, const char* selectSql, int64_t* number);
    sys::SqliteStatement* statement(const std::string& sql);

    std::string m_path;
    std::recursive_mutex m_dbLock;
    std::recursive_mutex m_transactionLock;
    sys::SqliteConnection m_databaseConnection;
    // Prepared once per text: a recorded line costs one step, not a parse.
    std::map<std::string, std::unique_ptr<sys::SqliteStatement>> m_statements;
};

} // namespace lumentra
