/*
 * Steps a prepared SQLite statement row by row and converts the current row's columns to C++
 * values. A set registers itself with its connection when made; next() advances it, and close()
 * resets the statement, lets it go and reports back to the connection. The getters fetch the
 * handle through handle() on each call, so a set that has ended reads as NULL or 0 instead of
 * touching a dead statement. Lookups by name are turned into an index first and then take the same
 * path as lookups by index.
 */
#include "store/db/SQResultSet.h"

#include <sqlite3.h>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "store/db/SQDatabase.h"
#include "store/db/SQStatement.h"

namespace lumentra {

std::shared_ptr<SQResultSet> SQResultSet::resultSetWithStatement(
    std::shared_ptr<SQStatement> statement, SQDatabase* parentDatabase)
{
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<SQResultSet> resultSet(new SQResultSet(std::move(statement), parentDatabase));
    // The connection keeps a raw pointer that does not hold the set alive. It stays valid because
    // the destructor runs close(), which reports the set as closed.
    if (parentDatabase) parentDatabase->m_openResultSets.insert(resultSet.get());
    return resultSet;
}

SQResultSet::SQResultSet(std::shared_ptr<SQStatement> statement, SQDatabase* parentDatabase)
    : m_parentDB(parentDatabase)
    , m_statement(std::move(statement))
{
}

SQResultSet::~SQResultSet()
{
    close();
}

sqlite3_stmt* SQResultSet::handle() const
{
    return m_statement ? m_statement->statement() : nullptr;
}

bool SQResultSet::next()
{
    sqlite3_stmt* statement = handle();
    // A closed or detached set stops here, so calling next() again after the end is harmless and
    // keeps answering false.
    if (!statement || !m_parentDB) return false;
    int rc;
    int64_t retries = 0;
    // Only SQLITE_BUSY is tried again. The count is raised before the test, so the first busy
    // answer asks about retry 1.
    while ((rc = sqlite3_step(statement)) == SQLITE_BUSY) {
        if (m_parentDB->retriesExhausted(++retries)) {
            fnd::logf(fnd::LogLevel::Error, "%s:%d Database busy (%s)", __func__, __LINE__,
                m_parentDB->databasePath().c_str());
            fnd::log(fnd::LogLevel::Error, "Database busy");
            break;
        }
        SQDatabase::waitBeforeRetry();
    }
    if (rc == SQLITE_ROW) {
        SQDatabase::rowStepped();
        return true;
    }
    // SQLITE_DONE is the normal end and a busy database was logged in the loop, so neither is
    // reported here.
    if (rc != SQLITE_DONE && rc != SQLITE_BUSY) {
        const char* kind = rc == SQLITE_ERROR || rc == SQLITE_MISUSE ? "Error" : "Unknown error";
        // The message has to be fetched before close(), which clears m_parentDB.
        fnd::logf(fnd::LogLevel::Error, "%s calling sqlite3_step (%d: %s) rs", kind, rc,
            sqlite3_errmsg(m_parentDB->sqliteHandle()));
    }
    // Each ending closes the set. If the statement were kept, another sqlite3_step after
    // SQLITE_DONE could start the query over from its first row.
    close();
    return false;
}

bool SQResultSet::hasAnotherRow() const
{
    // The code belongs to the connection, not to this set: a call made for another statement in
    // between changes the answer.
    return m_parentDB && m_parentDB->sqliteHandle() && sqlite3_errcode(m_parentDB->sqliteHandle()) == SQLITE_ROW;
}

void SQResultSet::close()
{
    // Reset comes before letting go, because the connection's cache may hold the same statement
    // and run it again; left unreset, it would also keep its read lock.
    if (m_statement) m_statement->reset();
    m_statement.reset();
    // Must run while m_parentDB is still set. A second close(), such as the destructor's, finds
    // both members empty and does nothing.
    if (m_parentDB) m_parentDB->resultSetClosed(this);
    m_parentDB = nullptr;
}

int SQResultSet::columnIndexForName(std::string_view columnName)
{
    sqlite3_stmt* statement = handle();
    // The map is built at the first lookup by name, and only while there is a statement; later
    // lookups reuse it, even after the set has closed.
    if (!m_columnNamesSetup && statement) {
        int count = sqlite3_column_count(statement);
        for (int i = 0; i < count; ++i) {
            // emplace keeps the first entry for a repeated name: in "select a.id, b.id", with both
            // columns named id, the lookup gives 0.
            if (const char* name = sqlite3_column_name(statement, i))
                m_columnNameToIndexMap.emplace(fnd::toLower(name), i);
        }
        m_columnNamesSetup = true;
    }
    auto found = m_columnNameToIndexMap.find(fnd::toLower(columnName));
    if (found != m_columnNameToIndexMap.end()) return found->second;
    // A string_view need not end in a zero byte, so the length is passed along with the pointer.
    fnd::logf(fnd::LogLevel::Warning, "Warning: I could not find the column named '%.*s'.", int(columnName.size()),
        columnName.data());
    // readable() rejects -1, so the getters by name answer none or 0 for an unknown column.
    return -1;
}

std::string SQResultSet::columnNameForIndex(int columnIndex) const
{
    sqlite3_stmt* statement = handle();
    const char* name = statement && columnIndex >= 0 ? sqlite3_column_name(statement, columnIndex) : nullptr;
    return name ? name : "";
}

bool SQResultSet::readable(int columnIndex) const
{
    sqlite3_stmt* statement = handle();
    // SQLite leaves the result undefined for a column index out of range, so the getters check
    // here before they ask for a value.
    return statement && columnIndex >= 0 && columnIndex < sqlite3_column_count(statement);
}

bool SQResultSet::columnIndexIsNull(int columnIndex) const
{
    // An index out of range or an ended set counts as NULL, which lets the optional getters do
    // with this one test.
    return !readable(columnIndex) || sqlite3_column_type(handle(), columnIndex) == SQLITE_NULL;
}

int32_t SQResultSet::intForColumnIndex(int columnIndex) const
{
    return readable(columnIndex) ? sqlite3_column_int(handle(), columnIndex) : 0;
}

int32_t SQResultSet::longForColumnIndex(int columnIndex) const
{
    // Keeps the low 32 bits: 4294967301, which is 2^32 + 5, becomes 5.
    return static_cast<int32_t>(longLongIntForColumnIndex(columnIndex));
}

int64_t SQResultSet::longLongIntForColumnIndex(int columnIndex) const
{
    return readable(columnIndex) ? sqlite3_column_int64(handle(), columnIndex) : 0;
}

bool SQResultSet::boolForColumnIndex(int columnIndex) const
{
    return intForColumnIndex(columnIndex) != 0;
}

double SQResultSet::doubleForColumnIndex(int columnIndex) const
{
    return readable(columnIndex) ? sqlite3_column_double(handle(), columnIndex) : 0.0;
}

const char* SQResultSet::UTF8StringForColumnIndex(int columnIndex) const
{
    if (columnIndexIsNull(columnIndex)) return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(handle(), columnIndex));
}

std::optional<std::string> SQResultSet::stringForColumnIndex(int columnIndex) const
{
    if (columnIndexIsNull(columnIndex)) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(handle(), columnIndex);
    // Ask for the length after the text: the text may have been converted from a number or a blob.
    int length = sqlite3_column_bytes(handle(), columnIndex);
    if (!text) return std::string();
    // The byte count ends the copy, not a terminator, so text with a zero byte inside is kept
    // whole.
    return std::string(reinterpret_cast<const char*>(text), size_t(length));
}

std::optional<fnd::Date> SQResultSet::dateForColumnIndex(int columnIndex) const
{
    if (columnIndexIsNull(columnIndex)) return std::nullopt;
    return fnd::Date::fromTimeIntervalSince1970(sqlite3_column_double(handle(), columnIndex));
}

std::optional<std::span<const uint8_t>> SQResultSet::dataNoCopyForColumnIndex(int columnIndex) const
{
    if (columnIndexIsNull(columnIndex)) return std::nullopt;
    const void* bytes = sqlite3_column_blob(handle(), columnIndex);
    int length = sqlite3_column_bytes(handle(), columnIndex);
    // SQLite gives a null pointer for a blob of length zero. Such a column reads as an empty span,
    // distinct from the nullopt of a NULL column.
    if (!bytes) return std::span<const uint8_t>();
    return std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size_t(length));
}

std::optional<fnd::Data> SQResultSet::dataForColumnIndex(int columnIndex) const
{
    std::optional<std::span<const uint8_t>> bytes = dataNoCopyForColumnIndex(columnIndex);
    if (!bytes) return std::nullopt;
    // Copies the bytes, so the result outlives the next step, unlike the span it is made from.
    return fnd::Data(bytes->begin(), bytes->end());
}

void SQResultSet::kvcMagic(
    const std::function<void(const std::string& key, const std::string& text)>& setValueForKey) const
{
    sqlite3_stmt* statement = handle();
    if (!statement) return;
    // Unlike sqlite3_column_count, this is 0 while no row is current, so nothing is handed over
    // before the first next().
    int count = sqlite3_data_count(statement);
    for (int i = 0; i < count; ++i) {
        if (const char* text = UTF8StringForColumnIndex(i)) setValueForKey(columnNameForIndex(i), text);
    }
}

} // namespace lumentra
