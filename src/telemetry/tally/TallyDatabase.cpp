/*
 * Keeps analytics events in a SQLite store until they are uploaded. The constructor sets a damaged
 * file aside, opens the store and settles its schema. Events are inserted without a header number;
 * staging stamps the waiting ones with a sequence number, uploadBlobString joins the stored texts,
 * and deleteUploadData drops what was staged. Apart from the opening check, statements come from a
 * cache keyed by their SQL and run under m_dbLock. m_transactionLock is held from the start of a
 * transaction to its end and is taken before m_dbLock.
 */
#include "telemetry/tally/TallyDatabase.h"

#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"

namespace lumentra {

namespace {

constexpr const char* kDirectoryName = ".tally";
constexpr const char* kBaseName = "tally";

// tally_info holds a single row, inserted here at version 2; the updates further down have no
// WHERE clause and rely on that. New stores already have the columns that kUpgradeSchema adds.
constexpr const char* kCreateSchema[] = {
    "CREATE TABLE upload_headers (sequence_number INTEGER PRIMARY KEY, blob_string TEXT)",
    "CREATE TABLE events (event_id INTEGER PRIMARY KEY AUTOINCREMENT, upload_header INTEGER, blob_string TEXT NOT "
    "NULL)",
    "CREATE TABLE tally_info (schema_version INTEGER PRIMARY KEY, last_upload_number INTEGER, last_session_number "
    "INTEGER, opt_out BOOLEAN, last_close_event INTEGER, last_flow_event INTEGER, last_session_start REAL, "
    "install_id CHAR(40), custom_d0 CHAR(64), custom_d1 CHAR(64), custom_d2 CHAR(64), custom_d3 CHAR(64) )",
    "INSERT INTO tally_info (schema_version, last_upload_number, last_session_number, opt_out) VALUES (2, 0, 0, 0)",
};

constexpr const char* kUpgradeSchema[] = {
    "ALTER TABLE tally_info ADD install_id CHAR(40)",
    "ALTER TABLE tally_info ADD custom_d0 CHAR(64)",
    "ALTER TABLE tally_info ADD custom_d1 CHAR(64)",
    "ALTER TABLE tally_info ADD custom_d2 CHAR(64)",
    "ALTER TABLE tally_info ADD custom_d3 CHAR(64)",
};

// Sorts by sequence number, then by the constant 0 for headers and 1 for events. Header 7 thus
// comes before the events of upload 7, and those before header 8.
constexpr const char* kUploadBlobSql
    = "SELECT * FROM (    SELECT h.blob_string AS 'blob', h.sequence_number as 'seq', 0 FROM upload_headers h   "
      "UNION ALL    SELECT e.blob_string AS 'blob', e.upload_header as 'seq', 1 FROM events e) ORDER BY 2, 3";

// SQLite puts the primary code in the low byte and details above it: 267, an extended form of
// SQLITE_CORRUPT, gives 267 & 0xff = 11. Codes such as busy or locked are not damage, so a store
// that is merely in use is not thrown away.
bool isDamaged(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The database file with what SQLite keeps beside it.
void removeDatabaseFiles(const std::string& path)
{
    // The side files have to go with the database: SQLite could apply a journal or log left behind
    // to the new file of the same name.
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        const std::string file = path + suffix;
        if (fnd::FileManager::defaultManager().fileExistsAtPath(file))
            fnd::FileManager::defaultManager().removeItemAtPath(file);
    }
}

// A store that holds no readable database is kept aside with the files SQLite keeps beside it (its journal and
// log), as the user's unreadable files are, though quietly: it is the application's own. What cannot be set aside
// (an empty file, say) is removed, so that a new store can take the name.
void setAsideDatabaseFiles(const std::string& path)
{
    // The "-shm" file is not kept, as it is just an index that SQLite can rebuild from the log;
    // the removal below takes it.
    for (const char* suffix : { "", "-journal", "-wal" })
        fnd::setAsideUnreadableFile(path + suffix, fnd::SetAside::Quietly);
    removeDatabaseFiles(path);
}

// Anything but a plain file where the store belongs (a FIFO, whose reading would wait for ever; a folder; a
// link) holds no store of ours.
bool isPlainFileOrAbsent(const std::string& path)
{
    struct stat info { };
    // Absence is fine, since SQLite creates the file on opening. Another failure of lstat counts
    // as not plain. lstat looks at a link itself, not at its target.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

} // namespace

std::string TallyDatabase::tallyDirectoryPath()
{
    return fnd::appendingPathComponent(fnd::AppHome::cachesPath(), kDirectoryName);
}

std::string TallyDatabase::tallyDatabasePath()
{
    return fnd::appendingPathComponent(tallyDirectoryPath(), fnd::format("%s.sqlite", kBaseName));
}

TallyDatabase& TallyDatabase::sharedTallyDatabase()
{
    static std::mutex mutex;
    // A home moved (a test's fresh one) has a store of its own. Those left behind are kept, never freed: work
    // queued for them may still run.
    static auto* stores = new std::vector<TallyDatabase*>();
    static uint64_t generation = 0;
    std::lock_guard lock(mutex);
    // Creates the first store, and another one each time the generation of the home has changed.
    // The newest is at the back, and that is the one handed out.
    if (stores->empty() || generation != fnd::AppHome::generation()) {
        generation = fnd::AppHome::generation();
        stores->push_back(new TallyDatabase());
    }
    return *stores->back();
}

TallyDatabase::TallyDatabase()
{
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    const std::string oldDirectory = fnd::appendingPathComponent(fnd::AppHome::documentsPath(), kDirectoryName);
    const std::string directory = tallyDirectoryPath();
    // Moves a store from the documents folder to the caches. If the move fails, the old folder is
    // deleted, so the attempt is not repeated at each start.
    if (files.fileExistsAtPath(oldDirectory) && !files.moveItemAtPath(oldDirectory, directory))
        files.removeItemAtPath(oldDirectory);
    if (!files.fileExistsAtPath(directory)) files.createDirectoryAtPath(directory, fnd::Intermediates::Yes);
    m_path = tallyDatabasePath();

    // In the order every transaction takes them: the schema is made in one.
    std::lock_guard transaction(m_transactionLock);
    // Both locks are taken again further down the call chain, by runInTransaction and execBound,
    // so they have to be recursive.
    std::lock_guard lock(m_dbLock);
    // A file that holds no readable database (an earlier crash, a full disk, a stranger's file) would refuse
    // every record for good: it is set aside and replaced, once, by a new store.
    if (!isPlainFileOrAbsent(m_path)) setAsideDatabaseFiles(m_path);
    if (!openChecked()) {
        // Cached statements belong to the connection and must be finalized before it is closed.
        // The files are moved after that, when they are no longer open here.
        m_statements.clear();
        m_databaseConnection = {};
        setAsideDatabaseFiles(m_path);
        if (!openChecked()) return;
    }
    // Each record is its own transaction, written on the main thread: with a write-ahead log a commit appends
    // to the log without waiting for the disk, and a process killed afterwards still finds it at the next open.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // A new file has no tally_info, so the query fails and the version reads 0. After createSchema
    // it reads 2 and the upgrade is skipped; a store at version 1 goes straight to the upgrade.
    if (schemaVersion() == 0) createSchema();
    if (schemaVersion() <= 1) upgradeSchema();
}

TallyDatabase::~TallyDatabase()
{
    // Done by hand so that the statements go before the connection, whatever the order of the
    // members.
    m_statements.clear();
}

bool TallyDatabase::open()
{
    m_databaseConnection = sys::SqliteConnection::open(m_path);
    if (!m_databaseConnection) return false;
    // Waits up to 30 milliseconds for a lock held by another connection before a statement fails
    // as busy.
    sqlite3_busy_timeout(m_databaseConnection.get(), 30);
    return true;
}

// True means usable, not proven intact: a check that cannot run for a reason other than damage,
// such as a lock, still passes. A sound database answers with one row "ok"; a different first row
// lists a problem and fails. The second step then catches damage met while the check finishes.
bool TallyDatabase::openChecked()
{
    if (!open()) return false;
    sys::SqliteStatement check = sys::SqliteStatement::prepare(m_databaseConnection.get(), "PRAGMA quick_check");
    if (!check) return !isDamaged(m_databaseConnection.errorCode());
    int code = sqlite3_step(check.get());
    if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        const bool healthy = text && std::string_view(text) == "ok";
        if (!healthy) return false;
        code = sqlite3_step(check.get());
    }
    return !isDamaged(code);
}

void TallyDatabase::createSchema()
{
    runInTransaction("create", { kCreateSchema[0], kCreateSchema[1], kCreateSchema[2], kCreateSchema[3] });
}

void TallyDatabase::upgradeSchema()
{
    runInTransaction(
        "upgrade", { kUpgradeSchema[0], kUpgradeSchema[1], kUpgradeSchema[2], kUpgradeSchema[3], kUpgradeSchema[4] });
}

// Runs the statements as a unit and stops at the first that fails, rolling back those before it.
// It uses BEGIN, which SQLite refuses inside an open transaction, so it cannot be nested in
// beginTransaction.
bool TallyDatabase::runInTransaction(const char*, const std::initializer_list<const char*>& statements)
{
    std::lock_guard transaction(m_transactionLock);
    std::lock_guard lock(m_dbLock);
    if (!exec("BEGIN")) return false;
    bool succeeded = true;
    for (const char* sql : statements)
        if (!(succeeded = exec(sql))) break;
    exec(succeeded ? "COMMIT" : "ROLLBACK");
    return succeeded;
}

// Call it with m_dbLock held, and until the result is reset: callers with the same SQL share one
// statement. The cache owns it, so the pointer must not be freed. Null when there is no connection
// or the SQL does not compile; a failure is not cached, so a later call tries again.
sys::SqliteStatement* TallyDatabase::statement(const std::string& sql)
{
    if (!m_databaseConnection) return nullptr;
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) return found->second.get();
    sys::SqliteStatement prepared = sys::SqliteStatement::prepare(m_databaseConnection.get(), sql);
    if (!prepared) return nullptr;
    auto stored = std::make_unique<sys::SqliteStatement>(std::move(prepared));
    sys::SqliteStatement* result = stored.get();
    m_statements.emplace(sql, std::move(stored));
    return result;
}

bool TallyDatabase::exec(const std::string& sql)
{
    return execBound(sql, {});
}

// Binds the values in order to the question marks of the SQL and runs a single step, which is
// enough for a statement that returns no rows. Null, integer, real and text each take their own
// bind call.
bool TallyDatabase::execBound(const std::string& sql, std::initializer_list<Bound> values, int64_t* rowId)
{
    std::lock_guard lock(m_dbLock);
    sys::SqliteStatement* prepared = statement(sql);
    if (!prepared) return false;
    sqlite3_stmt* handle = prepared->get();
    sqlite3_clear_bindings(handle);
    // SQLite counts parameters from 1.
    int index = 1;
    for (const Bound& value : values) {
        if (const auto* integer = std::get_if<int64_t>(&value))
            sqlite3_bind_int64(handle, index, *integer);
        else if (const auto* real = std::get_if<double>(&value))
            sqlite3_bind_double(handle, index, *real);
        else if (const auto* text = std::get_if<std::string>(&value))
            sqlite3_bind_text(handle, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(handle, index);
        ++index;
    }
    const int code = sqlite3_step(handle);
    // The statement goes back to the cache, so it must be reset on success and failure alike; one
    // left in mid-step could hold its lock on the database. Clearing the bindings also keeps old
    // values out of the next use.
    prepared->reset();
    sqlite3_clear_bindings(handle);
    if (code != SQLITE_DONE && code != SQLITE_ROW) return false;
    // The connection's last insert, so it has meaning just after an INSERT. m_dbLock is still
    // held, which keeps an insert by another thread from slipping in between.
    if (rowId) *rowId = sqlite3_last_insert_rowid(m_databaseConnection.get());
    return true;
}

// Reads the first column of the first row. No row, a NULL and a failed statement all give nullopt,
// so callers choose one default for the three.
std::optional<int64_t> TallyDatabase::queryInteger(const std::string& sql)
{
    std::lock_guard lock(m_dbLock);
    sys::SqliteStatement* prepared = statement(sql);
    if (!prepared) return std::nullopt;
    std::optional<int64_t> result;
    if (sqlite3_step(prepared->get()) == SQLITE_ROW && sqlite3_column_type(prepared->get(), 0) != SQLITE_NULL)
        result = sqlite3_column_int64(prepared->get(), 0);
    prepared->reset();
    return result;
}

// Unlike queryInteger, a NULL here gives 0.0, which is how SQLite converts it; nullopt means no
// row or a failed statement.
std::optional<double> TallyDatabase::queryDouble(const std::string& sql)
{
    std::lock_guard lock(m_dbLock);
    sys::SqliteStatement* prepared = statement(sql);
    if (!prepared) return std::nullopt;
    std::optional<double> result;
    if (sqlite3_step(prepared->get()) == SQLITE_ROW) result = sqlite3_column_double(prepared->get(), 0);
    prepared->reset();
    return result;
}

std::optional<std::string> TallyDatabase::queryText(const std::string& sql)
{
    std::lock_guard lock(m_dbLock);
    sys::SqliteStatement* prepared = statement(sql);
    if (!prepared) return std::nullopt;
    std::optional<std::string> result;
    if (sqlite3_step(prepared->get()) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared->get(), 0));
        // The length comes from SQLite and not from a terminator, so text with a zero byte inside
        // is kept whole. The copy is needed because the reset ends the life of SQLite's buffer.
        if (text) result = std::string(text, static_cast<size_t>(sqlite3_column_bytes(prepared->get(), 0)));
    }
    prepared->reset();
    return result;
}

// On success it returns with m_transactionLock held, so each true result needs exactly one
// releaseTransaction or rollbackTransaction, on the same thread. On false the lock is already
// given back and neither may be called. The name is spliced into the SQL and has to be a plain
// identifier.
bool TallyDatabase::beginTransaction(const std::string& name)
{
    // The transaction lock is taken before the statement lock, as every statement inside a transaction takes
    // them: the other order lets a thread beginning a transaction wait on one that waits for its statement.
    m_transactionLock.lock();
    bool begun = false;
    {
        std::lock_guard lock(m_dbLock);
        begun = exec("SAVEPOINT " + name);
    }
    if (!begun) m_transactionLock.unlock();
    return begun;
}

// Ends the savepoint and gives back the lock that beginTransaction took, also when the statement
// fails; otherwise the other threads would wait for ever.
bool TallyDatabase::releaseTransaction(const std::string& name)
{
    bool released = false;
    {
        std::lock_guard lock(m_dbLock);
        released = exec("RELEASE SAVEPOINT " + name);
    }
    m_transactionLock.unlock();
    return released;
}

bool TallyDatabase::rollbackTransaction(const std::string& name)
{
    bool rolledBack = false;
    {
        std::lock_guard lock(m_dbLock);
        rolledBack = exec("ROLLBACK TO SAVEPOINT " + name);
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it is released as well.
        // The exec stands first in the expression so that it runs even when the rollback failed.
        rolledBack = exec("RELEASE SAVEPOINT " + name) && rolledBack;
    }
    m_transactionLock.unlock();
    return rolledBack;
}

// MAX over an empty table is NULL, so a table without its row reads 0, the same as a missing
// table.
int64_t TallyDatabase::schemaVersion()
{
    return queryInteger("SELECT MAX(schema_version) FROM tally_info").value_or(0);
}

std::optional<std::string> TallyDatabase::installId()
{
    return queryText("SELECT install_id FROM tally_info");
}

// The size of the main file alone: records still in the write-ahead log beside it are not counted.
uint64_t TallyDatabase::databaseSize() const
{
    const auto attributes = fnd::FileManager::defaultManager().attributesOfItemAtPath(m_path);
    return attributes ? attributes->size : 0;
}

int64_t TallyDatabase::eventCount()
{
    return queryInteger("SELECT count(*) FROM events").value_or(0);
}

double TallyDatabase::createdTimestamp() const
{
    const auto attributes = fnd::FileManager::defaultManager().attributesOfItemAtPath(m_path);
    return attributes ? fnd::Date { attributes->creationDate }.timeIntervalSince1970() : 0;
}

double TallyDatabase::lastSessionStartTimestamp()
{
    return queryDouble("SELECT last_session_start FROM tally_info").value_or(0);
}

bool TallyDatabase::setLastsessionStartTimestamp(double secondsSince1970)
{
    return execBound("UPDATE tally_info SET last_session_start = ?", { secondsSince1970 });
}

bool TallyDatabase::isOptedOut()
{
    // An optional without a value never equals 1, so a failed query or a NULL counts as not opted
    // out.
    return queryInteger("SELECT opt_out FROM tally_info") == 1;
}

bool TallyDatabase::setOptedOut(bool optedOut)
{
    return execBound("UPDATE tally_info SET opt_out = ?", { int64_t { optedOut ? 1 : 0 } });
}

std::optional<std::string> TallyDatabase::customDimension(int index)
{
    // The index becomes part of a column name, so it is limited to custom_d0 to custom_d3.
    if (index < 0 || index > 3) return std::nullopt;
    return queryText(fnd::format("select custom_d%i from tally_info", index));
}

// A missing value is stored as NULL, which customDimension gives back as nullopt.
bool TallyDatabase::setCustomDimension(int index, const std::optional<std::string>& value)
{
    if (index < 0 || index > 3) return false;
    // Bound, not spliced into the statement: a value is stored as it is, quotes and all.
    return execBound(fnd::format("update tally_info SET custom_d%i = ?", index),
        { value ? Bound(*value) : Bound(std::monostate {}) });
}

// Updates and reads within one savepoint, so the number is the one this call produced: from 4, it
// stores and reports 5, and a second thread gets 6. The output is set after the release succeeds,
// so a failed call leaves it untouched.
bool TallyDatabase::increment(const char* transaction, const char* updateSql, const char* selectSql, int64_t* number)
{
    if (!beginTransaction(transaction)) return false;
    std::optional<int64_t> value;
    if (exec(updateSql)) value = queryInteger(selectSql);
    if (!value) {
        rollbackTransaction(transaction);
        return false;
    }
    if (!releaseTransaction(transaction)) return false;
    if (number) *number = *value;
    return true;
}

bool TallyDatabase::incrementLastUploadNumber(int64_t* number)
{
    return increment("increment_upload_number", "UPDATE tally_info SET last_upload_number = (last_upload_number + 1)",
        "SELECT last_upload_number FROM tally_info", number);
}

bool TallyDatabase::incrementLastSessionNumber(int64_t* number)
{
    return increment("increment_session_number",
        "UPDATE tally_info SET last_session_number = (last_session_number + 1)",
        "SELECT last_session_number FROM tally_info", number);
}

// A single insert commits by itself. upload_header stays NULL, which is what marks the event as
// waiting to be staged.
bool TallyDatabase::addEventWithBlobString(const std::string& blob)
{
    return execBound("INSERT INTO events (blob_string) VALUES (?)", { blob });
}

// Inserts the event and records its id in tally_info in one savepoint, so there is no event
// without its mark and no mark without its event. event_id is the table's INTEGER PRIMARY KEY and
// therefore the rowid that the insert reports.
bool TallyDatabase::addMarkedEvent(const char* transaction, const char* markSql, const std::string& blob)
{
    if (!beginTransaction(transaction)) return false;
    int64_t rowId = 0;
    const bool added
        = execBound("INSERT INTO events (blob_string) VALUES (?)", { blob }, &rowId) && execBound(markSql, { rowId });
    if (!added) {
        rollbackTransaction(transaction);
        return false;
    }
    return releaseTransaction(transaction);
}

bool TallyDatabase::addCloseEventWithBlobString(const std::string& blob)
{
    return addMarkedEvent("add_close_event",
        "UPDATE tally_info SET last_close_event = (SELECT event_id FROM events WHERE rowid = ?)", blob);
}

bool TallyDatabase::addFlowEventWithBlobString(const std::string& blob)
{
    return addMarkedEvent("add_flow_event",
        "UPDATE tally_info SET last_flow_event = (SELECT event_id FROM events WHERE rowid = ?)", blob);
}

bool TallyDatabase::removeLastCloseAndFlowEvents()
{
    // A mark that is NULL matches no event. The marks are not cleared, and need not be:
    // AUTOINCREMENT does not hand out an id twice, so an old mark cannot hit a later event.
    return exec("DELETE FROM events WHERE event_id = (SELECT last_close_event FROM tally_info) OR event_id = (SELECT "
                "last_flow_event FROM tally_info)");
}

// sequence_number is the primary key, so using one twice fails and returns false. For the same
// reason the reported row id equals the sequence number.
bool TallyDatabase::addHeaderWithSequenceNumber(int64_t sequenceNumber, const std::string& blob, int64_t* rowId)
{
    int64_t inserted = 0;
    if (!execBound("INSERT INTO upload_headers (sequence_number, blob_string) VALUES (?, ?)", { sequenceNumber, blob },
            &inserted))
        return false;
    if (rowId) *rowId = inserted;
    return true;
}

int64_t TallyDatabase::unstagedEventCount()
{
    return queryInteger("SELECT COUNT(*) FROM events WHERE UPLOAD_HEADER IS NULL").value_or(0);
}

// Takes the events waiting at this moment. Those added later keep a NULL header and wait for the
// next upload; those staged before keep their number.
bool TallyDatabase::stageEventsForUpload(int64_t sequenceNumber)
{
    return execBound("UPDATE events SET upload_header = ? WHERE upload_header IS NULL", { sequenceNumber });
}

// Joins the texts with nothing between them, so separators have to be part of the stored blobs. An
// empty store and a failed statement both give "".
std::string TallyDatabase::uploadBlobString()
{
    std::lock_guard lock(m_dbLock);
    sys::SqliteStatement* prepared = statement(kUploadBlobSql);
    if (!prepared) return "";
    std::string text;
    while (sqlite3_step(prepared->get()) == SQLITE_ROW) {
        const auto* blob = reinterpret_cast<const char*>(sqlite3_column_text(prepared->get(), 0));
        if (blob) text.append(blob, static_cast<size_t>(sqlite3_column_bytes(prepared->get(), 0)));
    }
    prepared->reset();
    return text;
}

// Deletes staged events and headers together or not at all, so a failure cannot leave events whose
// header is gone. Events that are not staged stay for a later upload.
bool TallyDatabase::deleteUploadData()
{
    if (!beginTransaction("delete_upload_data")) return false;
    if (!exec("DELETE FROM events WHERE upload_header IS NOT NULL") || !exec("DELETE FROM upload_headers")) {
        rollbackTransaction("delete_upload_data");
        return false;
    }
    return releaseTransaction("delete_upload_data");
}

} // namespace lumentra
