// The single-value queries and the schema helpers of SQDatabase.
#include "foundation/Text.h"
#include "store/db/SQDatabase.h"
#include "store/db/SQResultSet.h"

namespace lumentra {

namespace {

// Runs the query and reads column 0 of its first row with `read`; `none` without a row.
template <class T, class Read>
T firstValue(SQDatabase& database, const std::string& sql, const fnd::Array& arguments, T none, Read read)
{
    // A failed query and a query without rows both come back as `none`, so a caller of intForQuery
    // cannot tell a stored 0 from a missing row.
    std::shared_ptr<SQResultSet> resultSet = database.executeQuery(sql, arguments);
    // When next() answers false it has already closed the set, so this early return leaves nothing
    // to reset.
    if (!resultSet || !resultSet->next()) return none;
    // Read before close(): a closed set has no statement, and its getters would answer only none
    // or 0.
    T value = read(*resultSet);
    // Closing here resets the statement at once; rows after the first are never stepped.
    resultSet->close();
    return value;
}

} // namespace

std::optional<std::string> SQDatabase::stringForQuery(const std::string& sql, const fnd::Array& arguments)
{
    // A first row whose column 0 is NULL gives nullopt too, just like no row.
    return firstValue<std::optional<std::string>>(
        *this, sql, arguments, std::nullopt, [](SQResultSet& rs) { return rs.stringForColumnIndex(0); });
}

int32_t SQDatabase::intForQuery(const std::string& sql, const fnd::Array& arguments)
{
    return firstValue<int32_t>(*this, sql, arguments, 0, [](SQResultSet& rs) { return rs.intForColumnIndex(0); });
}

int32_t SQDatabase::longForQuery(const std::string& sql, const fnd::Array& arguments)
{
    // Wider integers lose their upper half in longForColumnIndex: a stored 4294967297 comes back
    // as 1.
    return firstValue<int32_t>(*this, sql, arguments, 0, [](SQResultSet& rs) { return rs.longForColumnIndex(0); });
}

bool SQDatabase::boolForQuery(const std::string& sql, const fnd::Array& arguments)
{
    return firstValue<bool>(*this, sql, arguments, false, [](SQResultSet& rs) { return rs.boolForColumnIndex(0); });
}

double SQDatabase::doubleForQuery(const std::string& sql, const fnd::Array& arguments)
{
    return firstValue<double>(*this, sql, arguments, 0.0, [](SQResultSet& rs) { return rs.doubleForColumnIndex(0); });
}

std::optional<fnd::Data> SQDatabase::dataForQuery(const std::string& sql, const fnd::Array& arguments)
{
    return firstValue<std::optional<fnd::Data>>(
        *this, sql, arguments, std::nullopt, [](SQResultSet& rs) { return rs.dataForColumnIndex(0); });
}

std::optional<fnd::Date> SQDatabase::dateForQuery(const std::string& sql, const fnd::Array& arguments)
{
    return firstValue<std::optional<fnd::Date>>(
        *this, sql, arguments, std::nullopt, [](SQResultSet& rs) { return rs.dateForColumnIndex(0); });
}

bool SQDatabase::tableExists(const std::string& tableName)
{
    // The row's presence is the answer, so the reader ignores the column and returns true. The
    // name is lowered on both sides to match in any case. Views are not matched, and temporary
    // tables are not found, since they are listed in sqlite_temp_master.
    return firstValue<bool>(*this, "select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
        { fnd::Value(fnd::toLower(tableName)) }, false, [](SQResultSet&) { return true; });
}

std::shared_ptr<SQResultSet> SQDatabase::getSchema()
{
    // Both schema tables are joined so that temporary objects are listed too. Within one tbl_name
    // the descending type puts triggers before the table and the table before its indexes.
    return executeQuery("SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL "
                        "SELECT * FROM sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY "
                        "tbl_name, type DESC, name");
}

std::shared_ptr<SQResultSet> SQDatabase::getTableSchema(const std::string& tableName)
{
    return executeQuery("PRAGMA table_info(" + tableName + ")");
}

bool SQDatabase::columnExists(const std::string& tableName, const std::string& columnName)
{
    std::shared_ptr<SQResultSet> resultSet = getTableSchema(tableName);
    if (!resultSet) return false;
    std::string wanted = fnd::toLower(columnName);
    while (resultSet->next()) {
        std::optional<std::string> name = resultSet->stringForColumn("name");
        if (name && fnd::toLower(*name) == wanted) {
            resultSet->close();
            return true;
        }
    }
    // No close() is needed here: the next() that ended the loop has closed the set.
    return false;
}

} // namespace lumentra
