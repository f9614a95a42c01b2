#pragma once
// The rows of one query, read forward: next() steps to each row in turn and the getters read the current one, by
// column index or by name (any case). The set ends at its last row, at an error, or by close(); an ended set reads
// nothing. It names its connection without owning it: the connection ends its open sets when it closes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Date.h"
#include "foundation/Value.h"

struct sqlite3_stmt;

namespace lumentra {

class SQDatabase;
class SQStatement;

class SQResultSet {
public:
    // A set over a prepared statement of `parentDatabase`, which must stay open while the set does (it does: the
    // connection ends its sets when it closes or goes away).
    static std::shared_ptr<SQResultSet> resultSetWithStatement(
        std::shared_ptr<SQStatement> statement, SQDatabase* parentDatabase);
    ~SQResultSet();
    SQResultSet(const SQResultSet&) = delete;
    SQResultSet& operator=(const SQResultSet&) = delete;

    // Steps to the next row: true while there is one. The last row, an error or a busy database past the
    // connection's retry bound ends the set (false).
    bool next();
    // Whether the connection's last step gave a row.
    bool hasAnotherRow() const;
    // Resets and lets go of the statement and forgets the connection; later getters read nothing.
    void close();

    SQDatabase* parentDB() const { return m_parentDB; }
    const std::shared_ptr<SQStatement>& statement() const { return m_statement; }
    const std::string& query() const { return m_query; }
    void setQuery(std::string query) { m_query = std::move(query); }

    // The index of the column of that name in any case; -1 (with a warning) when there is none.
    int columnIndexForName(std::string_view columnName);
    std::string columnNameForIndex(int columnIndex) const;

    // Getters by index. A NULL column or a negative index reads as none (the optional getters) or 0.
    int32_t intForColumnIndex(int columnIndex) const;
    // The 64-bit integer narrowed to 32 bits, as the platform's long was.
    int32_t longForColumnIndex(int columnIndex) const;
    int64_t longLongIntForColumnIndex(int columnIndex) const;
    bool boolForColumnIndex(int columnIndex) const;
    double doubleForColumnIndex(int columnIndex) const;
    std::optional<std::string> stringForColumnIndex(int columnIndex) const;
    // The column's number as seconds since 1970.
    std::optional<fnd::Date> dateForColumnIndex(int columnIndex) const;
    std::optional<fnd::Data> dataForColumnIndex(int columnIndex) const;
    // The blob's own bytes: valid until the next step or the end of the set.
    std::optional<std::span<const uint8_t>> dataNoCopyForColumnIndex(int columnIndex) const;
    // The column's own UTF-8 text, or null: valid until the next step or the end of the set.
    const char* UTF8StringForColumnIndex(int columnIndex) const;
    bool columnIndexIsNull(int columnIndex) const;

    // The same by column name.
    int32_t intForColumn(std::string_view columnName) { return intForColumnIndex(columnIndexForName(columnName)); }
    int32_t longForColumn(std::string_view columnName) { return longForColumnIndex(columnIndexForName(columnName)); }
    int64_t longLongIntForColumn(std::string_view columnName)
    {
        return longLongIntForColumnIndex(columnIndexForName(columnName));
    }
    bool boolForColumn(std::string_view columnName) { return boolForColumnIndex(columnIndexForName(columnName)); }
    double doubleForColumn(std::string_view columnName) { return doubleForColumnIndex(columnIndexForName(columnName)); }
    std::optional<std::string> stringForColumn(std::string_view columnName)
    {
        return stringForColumnIndex(columnIndexForName(columnName));
    }
    std::optional<fnd::Date> dateForColumn(std::string_view columnName)
    {
        return dateForColumnIndex(columnIndexForName(columnName));
    }
    std::optional<fnd::Data> dataForColumn(std::string_view columnName)
    {
        return dataForColumnIndex(columnIndexForName(columnName));
    }
    std::optional<std::span<const uint8_t>> dataNoCopyForColumn(std::string_view columnName)
    {
        return dataNoCopyForColumnIndex(columnIndexForName(columnName));
    }
    const char* UTF8StringForColumnName(std::string_view columnName)
    {
        return UTF8StringForColumnIndex(columnIndexForName(columnName));
    }
    bool columnIsNull(std::string_view columnName) { return columnIndexIsNull(columnIndexForName(columnName)); }

    // Hands each column of the current row that has text to `setValueForKey` (column name, text).
    void kvcMagic(const std::function<void(const std::string& key, const std::string& text)>& setValueForKey) const;

private:
    SQResultSet(std::shared_ptr<SQStatement> statement, SQDatabase* parentDatabase);
    friend class SQDatabase;
    // Forgets the connection without touching it again (the connection is closing the set itself).
    void detachFromParent() { m_parentDB = nullptr; }
    sqlite3_stmt* handle() const;
    bool readable(int columnIndex) const;

    SQDatabase* m_parentDB = nullptr;
    std::shared_ptr<SQStatement> m_statement;
    std::string m_query;
    std::map<std::string, int> m_columnNameToIndexMap;
    bool m_columnNamesSetup = false;
};

} // namespace lumentra
