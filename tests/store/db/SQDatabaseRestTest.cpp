// The rest of the wrapper, which the catalog does not call: the single-value queries, the schema, the handle and
// error accessors, as one table over one database.
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "DatabaseTestSupport.h"
#include "store/db/SQResultSet.h"
#include "store/db/SQStatement.h"

namespace lumentra {
namespace {

using fnd::Value;

// Gives truth values a text form, so that every row of the table below can be compared as a string
// whatever its operation returns.
std::string text(bool b)
{
    return b ? "YES" : "NO";
}

// Takes the optional results. The branches are chosen while compiling, which they must be, since a
// date has no size() and a block of bytes cannot be returned as a string. Bytes are shown by their
// number alone, as in "3 bytes".
template <class T> std::string text(const std::optional<T>& value)
{
    // Keeps a missing value apart from an empty text, which comes out as an empty string.
    if (!value) return "nil";
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else if constexpr (std::is_same_v<T, fnd::Date>)
        return std::to_string(value->timeIntervalSince1970());
    else
        return std::to_string(value->size()) + " bytes";
}

// The rows of a result set as "a|b;c|d", closing it.
std::string rows(const std::shared_ptr<SQResultSet>& rs, std::initializer_list<const char*> columns)
{
    if (!rs) return "nil";
    std::string out;
    // Steps until no row is left, so a set passed in here cannot be read again afterwards.
    while (rs->next()) {
        if (!out.empty()) out += ";";
        bool first = true;
        for (const char* column : columns) {
            // A column that is NULL or absent shows as "nil" instead of vanishing, so the number
            // of fields in a row stays fixed.
            out += (first ? "" : "|") + rs->stringForColumn(column).value_or("nil");
            first = false;
        }
    }
    return out;
}

// The rows share one connection and run from top to bottom, so their order counts. The row that
// looks for a cached statement while caching is off stands before the one that turns it on, the
// row that clears the cache needs what that one stored, crash-on-errors is set after the row that
// fails on purpose, and the connection is closed near the end. A new row belongs where the state
// left by those above suits it.
TEST(SQDatabaseRest, EveryOtherOperationAnswersAsItSays)
{
    test::OpenDatabase open;
    SQDatabase& db = *open.db;
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE Books (Id INTEGER PRIMARY KEY, Title TEXT, Price REAL, Cover BLOB, "
                                 "Added REAL, Big INTEGER)"));
    // Id is left out, so SQLite numbers the first row 1. Big is 3 * 2^32 + 7 = 12884901895, whose
    // low 32 bits are 7, the answer expected where the value is narrowed. The date is 10 seconds
    // after the reference date, so reading it as seconds since 1970 adds the interval between the
    // two.
    ASSERT_TRUE(db.executeUpdate("INSERT INTO Books (Title, Price, Cover, Added, Big) VALUES (?, ?, ?, ?, ?)",
        { "Salt Roads", Value::real(2.5), Value::data(fnd::Data { 1, 2, 3 }), Value::date(10),
            Value::integer((int64_t(3) << 32) + 7) }));
    // Gives the schema an entry that is not a table, so that listing the schema shows both kinds
    // and tableExists has to tell them apart.
    ASSERT_TRUE(db.executeUpdate("CREATE INDEX ByTitle ON Books (Title)"));

    // The expected texts are worked out while this table is built, but the functions run only in
    // the loop at the end, each seeing what the earlier ones did.
    const struct {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    } table[] = {
        { "sqliteLibVersion", [] { return SQDatabase::sqliteLibVersion(); }, sqlite3_libversion() },
        { "databasePath", [&] { return db.databasePath(); }, open.path },
        { "sqliteHandle", [&] { return text(db.sqliteHandle() != nullptr); }, "YES" },
        { "goodConnection", [&] { return text(db.goodConnection()); }, "YES" },
        { "rekey", [&] { return text(db.rekey("secret")); }, "NO" },
        { "setKey", [&] { return text(db.setKey("secret")); }, "NO" },
        { "lastInsertRowId", [&] { return std::to_string(db.lastInsertRowId()); }, "1" },
        { "changes after an update",
            [&] {
                // Sets the price to itself and still counts 1, since SQLite counts the rows an
                // update touches, not the values that differ.
                db.executeUpdate("UPDATE Books SET Price = Price");
                return std::to_string(db.changes());
            },
            "1" },
        { "error of a failed statement",
            [&] {
                // The statement fails while it is prepared, because the table does not exist. The
                // error stays on the connection, so the code, the message and the flag are read
                // before another statement replaces them.
                db.executeQuery("SELECT * FROM Absent");
                return std::to_string(db.lastErrorCode()) + " " + db.lastErrorMessage() + " " + text(db.hadError());
            },
            "1 no such table: Absent YES" },
        { "no error after a good one",
            [&] {
                // Runs right after the failing row on the same connection: one good statement is
                // enough to turn hadError back to NO.
                db.intForQuery("SELECT 1");
                return text(db.hadError());
            },
            "NO" },
        { "stringForQuery",
            [&] { return text(db.stringForQuery("SELECT Title FROM Books WHERE Id = ?", { Value::integer(1) })); },
            "Salt Roads" },
        { "stringForQuery without a row",
            [&] { return text(db.stringForQuery("SELECT Title FROM Books WHERE Id = 5")); }, "nil" },
        { "intForQuery", [&] { return std::to_string(db.intForQuery("SELECT count(*) FROM Books")); }, "1" },
        { "intForQuery without a row", [&] { return std::to_string(db.intForQuery("SELECT Id FROM Books WHERE 0")); },
            "0" },
        { "longForQuery narrows to 32 bits", [&] { return std::to_string(db.longForQuery("SELECT Big FROM Books")); },
            "7" },
        { "boolForQuery", [&] { return text(db.boolForQuery("SELECT Price > ? FROM Books", { Value::integer(2) })); },
            "YES" },
        { "boolForQuery without a row", [&] { return text(db.boolForQuery("SELECT 1 FROM Books WHERE 0")); }, "NO" },
        { "doubleForQuery", [&] { return std::to_string(db.doubleForQuery("SELECT Price FROM Books")); }, "2.500000" },
        { "doubleForQuery without a row", [&] { return std::to_string(db.doubleForQuery("SELECT 1.5 WHERE 0")); },
            "0.000000" },
        { "dataForQuery", [&] { return text(db.dataForQuery("SELECT Cover FROM Books")); }, "3 bytes" },
        { "dataForQuery of NULL", [&] { return text(db.dataForQuery("SELECT NULL")); }, "nil" },
        { "dateForQuery", [&] { return text(db.dateForQuery("SELECT Added FROM Books")); },
            std::to_string(10 + fnd::kTimeIntervalBetween1970AndReferenceDate) },
        { "dateForQuery without a row", [&] { return text(db.dateForQuery("SELECT 1 WHERE 0")); }, "nil" },
        { "tableExists in another case", [&] { return text(db.tableExists("bOOKS")); }, "YES" },
        { "tableExists of an index", [&] { return text(db.tableExists("ByTitle")); }, "NO" },
        { "tableExists of nothing", [&] { return text(db.tableExists("Shelves")); }, "NO" },
        { "getSchema",
            [&] {
                return rows(db.getSchema(), { "type", "name", "tbl_name" });
            },
            "table|Books|Books;index|ByTitle|Books" },
        { "getTableSchema",
            [&] {
                return rows(db.getTableSchema("Books"), { "name", "TYPE" });
            },
            "Id|INTEGER;Title|TEXT;Price|REAL;Cover|BLOB;Added|REAL;Big|INTEGER" },
        { "columnExists in another case", [&] { return text(db.columnExists("books", "TITLE")); }, "YES" },
        { "columnExists of nothing", [&] { return text(db.columnExists("Books", "Author")); }, "NO" },
        { "cachedStatementForQuery while not caching",
            [&] { return text(db.cachedStatementForQuery("SELECT 1") != nullptr); }, "NO" },
        { "setCachedStatement names it by its query",
            [&] {
                // Caching stays on for the rows after this one. The statement is an empty handle,
                // which will do because it is only stored and looked up, not run. It starts out
                // named "before" and must come back named by the query it was stored under.
                db.setShouldCacheStatements(true);
                auto statement = std::make_shared<SQStatement>(sys::SqliteStatement(), "before");
                db.setCachedStatement(statement, "SELECT 2");
                return db.cachedStatementForQuery("SELECT 2")->query();
            },
            "SELECT 2" },
        { "clearCachedStatements",
            [&] {
                db.clearCachedStatements();
                // Clearing drops the stored statements but leaves the setting alone, hence NO for
                // the lookup and YES for caching.
                return text(db.cachedStatementForQuery("SELECT 2") != nullptr) + " " + text(db.shouldCacheStatements());
            },
            "NO YES" },
        { "hasAnotherRow while reading",
            [&] {
                auto rs = db.executeQuery("SELECT Id FROM Books");
                // The table has a single row, so YES here means that the last step gave a row, not
                // that another one follows it.
                bool during = rs->next() && rs->hasAnotherRow();
                // This step finds the end of the set, after which hasAnotherRow answers NO.
                rs->next();
                return text(during) + " " + text(rs->hasAnotherRow());
            },
            "YES NO" },
        { "resultSetWithStatement",
            [&] {
                // The statement is prepared directly on the connection's handle and then wrapped,
                // so this set does not come from executeQuery and has to read its rows all the
                // same.
                auto rs = SQResultSet::resultSetWithStatement(
                    std::make_shared<SQStatement>(sys::SqliteStatement::prepare(db.sqliteHandle(), "SELECT 'made'")),
                    &db);
                // SQLite names a column that has no alias after the text of its expression, so the
                // single quotes are part of the name looked up here.
                return rows(rs, { "'made'" });
            },
            "made" },
        { "flags are plain values",
            [&] {
                // These are set and read back with no statement run in between or later, so they
                // change no other row. The answers are joined without a separator: YES, YES, NO
                // and 12 make "YESYESNO12".
                db.setCrashOnErrors(true);
                db.setCheckedOut(true);
                db.setTraceExecution(false);
                db.setBusyRetryTimeout(12);
                return text(db.crashOnErrors()) + text(db.checkedOut()) + text(db.traceExecution())
                    + std::to_string(db.busyRetryTimeout());
            },
            "YESYESNO12" },
        { "close", [&] { return text(db.close()); }, "YES" },
        { "goodConnection once closed", [&] { return text(db.goodConnection()); }, "NO" },
    };
    for (const auto& row : table) {
        // Names the row in a failure, since all rows are compared at the same line.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(), row.expected);
    }
}

TEST(SQDatabaseRest, TracingLogsEachStatementAndItsArguments)
{
    test::OpenDatabase open;
    SQDatabase& db = *open.db;
    db.setTraceExecution(true);
    test::LoggedLines log;
    db.executeUpdate("CREATE TABLE t (a, b)");
    // The result set is dropped without being stepped, so what is logged comes from executeQuery
    // itself. Its arguments follow the statement, one to a line and in order: x, then 3.
    db.executeQuery("SELECT ?, ?", { "x", Value::integer(3) });
    std::string d = db.description();
    // Compares the whole capture, so one extra, missing or reordered line fails. The CREATE
    // statement has no arguments and therefore leaves a single line.
    EXPECT_EQ(log.text(),
        "lumentra: " + d + " executeUpdate: CREATE TABLE t (a, b)\nlumentra: " + d
            + " executeQuery: SELECT ?, ?\nlumentra: obj: x\nlumentra: obj: 3\n");
}

} // namespace
} // namespace lumentra
