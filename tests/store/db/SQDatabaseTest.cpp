// The database wrapper on real files: binding by stored type, the getters, updates and queries that fail, the
// statement cache, transactions and closing.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "DatabaseTestSupport.h"
#include "store/db/SQResultSet.h"
#include "store/db/SQStatement.h"

namespace lumentra {
namespace {

using fnd::NumberType;
using fnd::Value;
using test::LoggedLines;
using test::OpenDatabase;

// How SQLite itself sees a bound argument: its storage class and its literal.
std::string boundAs(SQDatabase& db, const Value& argument)
{
    // Both expressions name ?1, so one bound argument answers for both. A bare parameter has no
    // column affinity, so typeof reports the class it was bound with; a typed column could have
    // converted it first.
    std::shared_ptr<SQResultSet> rs = db.executeQuery("SELECT typeof(?1) || ' ' || quote(?1)", { argument });
    if (!rs || !rs->next()) return "(no row)";
    std::string seen = rs->stringForColumnIndex(0).value_or("(null)");
    // The set is closed by hand because next() ran only once. A set ends by itself only when
    // next() finds no further row, and the text is already held in a string of its own.
    rs->close();
    return seen;
}

TEST(SQDatabaseBinding, EachArgumentBindsByItsStoredType)
{
    OpenDatabase open;
    // Some expected values are derived. The decimal is 999 scaled by ten to the power -2, hence
    // 9.99. Date 0 is the start of 2001, which lies 978307200 seconds after the start of 1970. A
    // one-byte number binds as a truth value, so 7 becomes 1. The largest unsigned 64-bit number
    // does not fit SQLite's signed integer, and as text it keeps all its digits.
    const struct {
        const char* name;
        Value argument;
        const char* expected;
    } rows[] = {
        { "absent", Value(), "null NULL" },
        { "empty string", Value(""), "text ''" },
        { "string with a quote", Value("it's"), "text 'it''s'" },
        { "UTF-8 string", Value("паром"), "text 'паром'" },
        { "boolean yes", Value::boolean(true), "integer 1" },
        { "boolean no", Value::boolean(false), "integer 0" },
        { "one-byte number", Value::character(7), "integer 1" },
        { "one-byte zero", Value::character(0), "integer 0" },
        { "32-bit integer", Value::integer(-7, NumberType::SInt32), "integer -7" },
        { "64-bit integer", Value::integer(int64_t(1) << 40), "integer 1099511627776" },
        { "float", Value::real(2.5, NumberType::Float), "real 2.5" },
        { "double", Value::real(-0.25), "real -0.25" },
        { "decimal", Value::decimal({ 999, -2, false }), "real 9.99" },
        { "16-bit integer", Value::integer(5, NumberType::SInt16), "text '5'" },
        { "unsigned 64-bit", Value::unsignedInteger(std::numeric_limits<uint64_t>::max()),
            "text '18446744073709551615'" },
        { "data", Value::data(fnd::Data { 1, 2, 0xff }), "blob X'0102FF'" },
        { "empty data", Value::data(fnd::Data {}), "blob X''" },
        { "date", Value::date(0), "real 978307200.0" },
        { "URL", Value::url("http://example.invalid/a"), "text 'http://example.invalid/a'" },
    };
    // The trace puts the row's name into a failure message, since every row fails at the same
    // line.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(boundAs(*open.db, row.argument), row.expected);
    }
}

TEST(SQDatabaseBinding, ArgumentsBeyondTheParametersAreIgnoredAndTooFewFailTheStatement)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    db.setLogsErrors(true);
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a, b)"));
    // Three arguments for two parameters: "extra" is dropped and the row goes in. This is the one
    // row the later counts expect.
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?, ?)", { "x", "y", "extra" }));

    // Both modes run because a refused statement has a different fate in each: a fresh one has to
    // be finalized, while with caching on a statement may outlive the call.
    for (bool caching : { false, true }) {
        SCOPED_TRACE(caching ? "cached statements" : "fresh statements");
        db.setShouldCacheStatements(caching);
        LoggedLines log;
        // One argument for two parameters. SQLite itself would run this with the missing parameter
        // as NULL, so the refusal has to come from the wrapper comparing the counts.
        EXPECT_FALSE(db.executeUpdate("INSERT INTO t VALUES (?, ?)", { "only one" }));
        EXPECT_EQ(db.executeQuery("SELECT * FROM t WHERE a = ? AND b = ?", { "x" }), nullptr);
        // The searched text spans two log lines, so the error must be followed directly by the SQL
        // it belongs to. Code 25 is SQLite's SQLITE_RANGE.
        EXPECT_NE(
            log.text().find(
                "DB Error: 25 \"1 argument(s) for 2 parameter(s)\"\nlumentra: DB Query: INSERT INTO t VALUES (?, ?)"),
            std::string::npos);
        EXPECT_FALSE(db.inUse());
        // The refused statement ran nothing, and the connection is free for the next one.
        EXPECT_EQ(db.intForQuery("SELECT count(*) FROM t"), 1);
        // An explicit absent value counts as an argument, so this is two for two and stores NULL
        // in b. The delete below removes that row again, which brings the table back to one row
        // for the second pass.
        EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?, ?)", { "x", Value() }));
        EXPECT_TRUE(db.executeUpdate("DELETE FROM t WHERE b IS NULL"));
    }
    db.setShouldCacheStatements(false);
    // Every refused statement was finalized: nothing keeps the connection from closing at once.
    db.setBusyRetryTimeout(1);
    // A statement left unfinalized would make SQLite report the connection busy and close() answer
    // false.
    EXPECT_TRUE(db.close());
}

TEST(SQDatabaseResultSet, GettersReadEachColumnByIndexAndByNameInAnyCase)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (Name TEXT, Count INTEGER, Big INTEGER, Ratio REAL, Stamp REAL, "
                                 "Bytes BLOB, Empty TEXT)"));
    // The second integer is 4294967296 + 5 = 4294967301, too big for 32 bits, so the wide and the
    // narrow getter must give different answers. The last argument leaves Empty as NULL.
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)",
        { "Ночной паром", Value::integer(42), Value::integer((int64_t(1) << 32) + 5), Value::real(0.5),
            Value::date(100), Value::data(fnd::Data { 9, 8 }), Value() }));

    std::shared_ptr<SQResultSet> rs = db.executeQuery("SELECT * FROM t");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    // The table has a single row and it is already the current one, so true here means the set
    // stands on a row, not that another one follows.
    EXPECT_TRUE(rs->hasAnotherRow());
    EXPECT_EQ(rs->stringForColumn("NAME"), "Ночной паром");
    EXPECT_EQ(rs->stringForColumn("name"), "Ночной паром");
    EXPECT_EQ(rs->intForColumn("cOuNt"), 42);
    EXPECT_TRUE(rs->boolForColumn("count"));
    // The column holds an integer; reading it as a string gives its decimal text.
    EXPECT_EQ(rs->stringForColumn("Count"), "42");
    EXPECT_EQ(rs->longLongIntForColumn("big"), (int64_t(1) << 32) + 5);
    // The platform's long was 32 bits wide.
    EXPECT_EQ(rs->longForColumn("big"), 5);
    EXPECT_EQ(rs->doubleForColumn("RATIO"), 0.5);
    EXPECT_EQ(rs->dateForColumn("stamp"), fnd::Date { 100 });
    EXPECT_EQ(rs->dataForColumn("bytes"), (fnd::Data { 9, 8 }));
    ASSERT_TRUE(rs->dataNoCopyForColumn("Bytes"));
    EXPECT_EQ(rs->dataNoCopyForColumn("Bytes")->size(), 2u);
    EXPECT_STREQ(rs->UTF8StringForColumnName("count"), "42");
    // Lookups ignore case, but the name handed back keeps the spelling of the CREATE TABLE.
    EXPECT_EQ(rs->columnNameForIndex(3), "Ratio");

    // A NULL column reads as none or 0 through every getter.
    EXPECT_TRUE(rs->columnIsNull("empty"));
    // None rather than an empty string: callers can tell a NULL from a stored ''.
    EXPECT_EQ(rs->stringForColumn("EMPTY"), std::nullopt);
    EXPECT_EQ(rs->dataForColumn("empty"), std::nullopt);
    EXPECT_EQ(rs->dateForColumn("empty"), std::nullopt);
    EXPECT_EQ(rs->UTF8StringForColumnName("empty"), nullptr);
    EXPECT_EQ(rs->intForColumn("empty"), 0);

    // So does a column that is not there, with a warning.
    {
        LoggedLines log;
        EXPECT_EQ(rs->stringForColumn("missing"), std::nullopt);
        EXPECT_EQ(rs->intForColumn("missing"), 0);
        EXPECT_NE(log.text().find("Warning: I could not find the column named 'missing'."), std::string::npos);
    }

    std::map<std::string, std::string> set;
    rs->kvcMagic([&](const std::string& key, const std::string& text) { set[key] = text; });
    // Seven columns less the NULL one, which is skipped instead of being passed as empty text. The
    // size is checked before the lookup below, because operator[] on a map inserts a missing key.
    EXPECT_EQ(set.size(), 6u);
    EXPECT_EQ(set["Count"], "42");
    EXPECT_EQ(set.count("Empty"), 0u);

    // Running off the end is what releases the statement and the link to the connection. Getters
    // and a further next() must still be harmless afterwards, as the checks below show.
    EXPECT_FALSE(rs->next());
    // The set ended with its last row: it reads nothing more.
    EXPECT_EQ(rs->statement(), nullptr);
    EXPECT_EQ(rs->parentDB(), nullptr);
    EXPECT_EQ(rs->stringForColumnIndex(0), std::nullopt);
    EXPECT_FALSE(rs->next());
}

TEST(SQDatabaseUpdate, AStatementThatFailsOrYieldsARowAnswersNoAndFreesTheConnection)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    db.setLogsErrors(true);
    // The constraint lets one of the rows below prepare properly and fail only when stepped,
    // unlike the absent table and the syntax error, which fail while being prepared.
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a UNIQUE)"));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (1)"));
    // The first two are valid SQL, refused because an update must finish without yielding a row.
    // The last holds only a comment, for which SQLite prepares no statement yet reports no error,
    // so success in preparing is not enough to go on.
    const struct {
        const char* sql;
        const char* logged;
    } rows[] = {
        { "SELECT * FROM t", "an update yielded a row" },
        { "PRAGMA user_version", "an update yielded a row" },
        { "INSERT INTO t VALUES (1)", "Unknown error calling sqlite3_step (19: UNIQUE constraint failed: t.a) eu" },
        { "INSERT INTO absent VALUES (1)", "DB Error: 1 \"no such table: absent\"" },
        { "not sql at all", "DB Error: 1 \"near \"not\": syntax error\"" },
        { "  -- nothing to run", "DB Error: 21" },
    };
    for (bool caching : { false, true }) {
        db.setShouldCacheStatements(caching);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.sql) + (caching ? " (cached)" : ""));
            LoggedLines log;
            EXPECT_FALSE(db.executeUpdate(row.sql));
            EXPECT_NE(log.text().find(row.logged), std::string::npos);
            EXPECT_FALSE(db.inUse());
            // The count does double duty: it proves that the failed statement added nothing, and
            // that the connection accepts a new query straight away.
            EXPECT_EQ(db.intForQuery("SELECT count(*) FROM t"), 1);
        }
    }
}

TEST(SQDatabaseQuery, AQueryThatCannotRunAnswersNoResultSet)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    db.setLogsErrors(true);
    {
        // A block of its own for each log keeps its lines apart, so the whole text can be compared
        // and not just searched.
        LoggedLines log;
        EXPECT_EQ(db.executeQuery("SELECT * FROM absent"), nullptr);
        EXPECT_EQ(
            log.text(), "lumentra: DB Error: 1 \"no such table: absent\"\nlumentra: DB Query: SELECT * FROM absent\n");
    }
    {
        // Without logsErrors a statement that does not prepare fails quietly.
        db.setLogsErrors(false);
        LoggedLines log;
        EXPECT_EQ(db.executeQuery("SELECT * FROM absent"), nullptr);
        EXPECT_EQ(log.text(), "");
    }
    {
        // A connection in use refuses a second statement.
        db.setInUse(true);
        // The flag was set by hand, with no statement running. The query, the update and the row
        // id lookup are each turned away with one line, hence the message three times; the row id
        // then reads as 0.
        LoggedLines log;
        EXPECT_EQ(db.executeQuery("SELECT 1"), nullptr);
        EXPECT_FALSE(db.executeUpdate("CREATE TABLE t (a)"));
        EXPECT_EQ(db.lastInsertRowId(), 0);
        std::string expected = "lumentra: The SQDatabase " + db.description() + " is currently in use.\n";
        EXPECT_EQ(log.text(), expected + expected + expected);
        // The flag has to be cleared before the table is looked up, so that the answer comes from
        // the database and not from another refusal.
        db.setInUse(false);
        EXPECT_FALSE(db.tableExists("t"));
    }
    // A closed connection runs nothing.
    SQDatabase closed(open.dir.file("other.sqlite"));
    // This object was constructed but never opened, so there is no handle to prepare on.
    EXPECT_EQ(closed.executeQuery("SELECT 1"), nullptr);
    EXPECT_FALSE(closed.executeUpdate("CREATE TABLE t (a)"));
}

TEST(SQDatabaseCache, CachedStatementsAreReusedByTheirTextAndCountTheirUses)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a, b)"));
    // Looking a statement up does not prepare it, and the CREATE above ran with caching off, so
    // nothing is found.
    EXPECT_EQ(db.cachedStatementForQuery("INSERT INTO t VALUES (?, ?)"), nullptr);

    db.setShouldCacheStatements(true);
    const std::string insert = "INSERT INTO t VALUES (?, ?)";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.executeUpdate(insert, { Value::integer(i), "row" }));
    std::shared_ptr<SQStatement> cached = db.cachedStatementForQuery(insert);
    ASSERT_TRUE(cached);
    // The run that first prepares the statement counts as a use too: three inserts give 3, not 2.
    EXPECT_EQ(cached->useCount(), 3);
    EXPECT_EQ(cached->query(), insert);
    EXPECT_NE(cached->description().find("> 3 hit(s) for query " + insert), std::string::npos);

    const std::string select = "SELECT a FROM t WHERE a >= ? ORDER BY a";
    // The table holds 0, 1 and 2. From 1 the query yields 1 and 2, that is 3 - 1 = 2 rows; from 2
    // it yields 3 - 2 = 1 row. A second pass that kept the first argument or position would give a
    // wrong size or first value.
    for (int from : { 1, 2 }) {
        std::shared_ptr<SQResultSet> rs = db.executeQuery(select, { Value::integer(from) });
        ASSERT_TRUE(rs);
        // The set works on the cached statement itself, not on a copy. Here the set is read to its
        // end before the same text runs again.
        EXPECT_EQ(rs->statement(), db.cachedStatementForQuery(select));
        std::vector<int> seen;
        while (rs->next()) seen.push_back(rs->intForColumn("a"));
        EXPECT_EQ(seen.size(), size_t(3 - from));
        EXPECT_EQ(seen.front(), from);
    }
    EXPECT_EQ(db.cachedStatementForQuery(select)->useCount(), 2);

    // Turning caching off drops the cache, and the statements with it.
    db.setShouldCacheStatements(false);
    EXPECT_EQ(db.cachedStatementForQuery(insert), nullptr);
    EXPECT_TRUE(db.executeUpdate(insert, { Value::integer(9), "row" }));
    EXPECT_EQ(db.cachedStatementForQuery(insert), nullptr);

    // Closing ends the cached statements: the connection closes at once.
    db.setShouldCacheStatements(true);
    ASSERT_TRUE(db.executeUpdate(insert, { Value::integer(10), "row" }));
    // Holding the pointer past close() lets the test see that the wrapped statement was really
    // ended, not merely dropped from the cache.
    cached = db.cachedStatementForQuery(insert);
    db.setBusyRetryTimeout(1);
    EXPECT_TRUE(db.close());
    EXPECT_EQ(cached->statement(), nullptr);
    EXPECT_EQ(db.cachedStatementForQuery(insert), nullptr);
}

TEST(SQDatabaseTransaction, BeginCommitAndRollbackTrackTheTransaction)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a)"));

    EXPECT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.inTransaction());
    // Beginning a transaction marks the connection in use as well, yet the insert below runs. Set
    // without a transaction, the same flag makes the connection refuse statements.
    EXPECT_TRUE(db.inUse());
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (1)"));
    // A transaction open alone does not refuse statements; a second begin fails and changes nothing.
    test::LoggedLines log;
    EXPECT_FALSE(db.beginDeferredTransaction());
    EXPECT_TRUE(db.inTransaction());
    EXPECT_TRUE(db.rollback());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_FALSE(db.inUse());
    // The row inserted before the rollback is gone, so it was undone in the database and not only
    // in the flags.
    EXPECT_EQ(db.intForQuery("SELECT count(*) FROM t"), 0);

    EXPECT_TRUE(db.beginDeferredTransaction());
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(db.commit());
    EXPECT_FALSE(db.inTransaction());
    // With no transaction open, both commit and rollback answer false.
    EXPECT_FALSE(db.commit());
    EXPECT_FALSE(db.rollback());

    // A second connection to the same file sees only what was committed. It reads 2, as the row
    // holding 1 was rolled back.
    SQDatabase again(open.path);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.intForQuery("SELECT a FROM t"), 2);
}

TEST(SQDatabaseClose, ClosingEndsTheResultSetsStillOpen)
{
    OpenDatabase open;
    SQDatabase& db = *open.db;
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a)"));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (1), (2)"));

    // Two stages are covered: a set that was never stepped, and one standing on a row with more to
    // come. Both hold a live statement that SQLite would count against closing.
    std::shared_ptr<SQResultSet> unread = db.executeQuery("SELECT a FROM t");
    std::shared_ptr<SQResultSet> halfRead = db.executeQuery("SELECT a FROM t");
    ASSERT_TRUE(unread && halfRead);
    ASSERT_TRUE(halfRead->next());
    db.setBusyRetryTimeout(1);
    {
        LoggedLines log;
        EXPECT_TRUE(db.close());
        // The empty log shows that closing never had to report a busy database.
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(db.sqliteHandle(), nullptr);
    EXPECT_FALSE(unread->next());
    EXPECT_EQ(halfRead->intForColumn("a"), 0);
    EXPECT_FALSE(halfRead->next());
    // Closing a connection that is already closed counts as success.
    EXPECT_TRUE(db.close());

    // A connection that goes away first leaves its sets ended, not naming it.
    auto shortLived = SQDatabase::databaseWithPath(open.path);
    ASSERT_TRUE(shortLived->open());
    std::shared_ptr<SQResultSet> outliving = shortLived->executeQuery("SELECT a FROM t");
    ASSERT_TRUE(outliving && outliving->next());
    // Dropping the last owner destroys the connection while the set lives on, so the set must not
    // keep a pointer to it.
    shortLived.reset();
    EXPECT_EQ(outliving->parentDB(), nullptr);
    EXPECT_FALSE(outliving->next());
    EXPECT_FALSE(outliving->hasAnotherRow());

    // A statement made on the raw handle is not the connection's to end: closing stays busy within its bound.
    SQDatabase raw(open.path);
    ASSERT_TRUE(raw.open());
    sys::SqliteStatement foreign = sys::SqliteStatement::prepare(raw.sqliteHandle(), "SELECT 1");
    raw.setBusyRetryTimeout(2);
    {
        LoggedLines log;
        EXPECT_FALSE(raw.close());
        EXPECT_NE(log.text().find("lumentra: Database busy, unable to close\n"), std::string::npos);
    }
    // A failed close keeps the handle, so it can be tried again once the foreign statement is
    // finalized.
    EXPECT_NE(raw.sqliteHandle(), nullptr);
    foreign.finalize();
    EXPECT_TRUE(raw.close());
    EXPECT_EQ(raw.sqliteHandle(), nullptr);
}

TEST(SQDatabaseOpen, OpeningCreatesTheFileAndAFailedOpenIsLogged)
{
    test::TempDir dir;
    SQDatabase created(dir.file("made.sqlite"));
    EXPECT_EQ(created.sqliteHandle(), nullptr);
    // The flags are joined into one check: a single one that starts out true fails it.
    EXPECT_FALSE(created.logsErrors() || created.crashOnErrors() || created.traceExecution() || created.checkedOut()
        || created.shouldCacheStatements() || created.inUse());
    EXPECT_EQ(created.busyRetryTimeout(), 0);
    ASSERT_TRUE(created.open());
    EXPECT_TRUE(std::filesystem::exists(dir.file("made.sqlite")));
    // Opening a connection that is already open succeeds.
    EXPECT_TRUE(created.open());

    // SQLite creates a missing file but not missing folders, so this path cannot be opened.
    SQDatabase unreachable(dir.file("no/such/folder.sqlite"));
    LoggedLines log;
    EXPECT_FALSE(unreachable.open());
    EXPECT_FALSE(unreachable.openWithFlags(SQLITE_OPEN_READWRITE));
    // Both ways of opening log one line each. Code 14 is SQLite's SQLITE_CANTOPEN.
    EXPECT_EQ(log.text(), "lumentra: error opening!: 14\nlumentra: error opening!: 14\n");
    // SQLite usually hands out a handle even when opening fails; none may remain here, or the
    // object would look open.
    EXPECT_EQ(unreachable.sqliteHandle(), nullptr);
    EXPECT_FALSE(unreachable.goodConnection());
}

} // namespace
} // namespace lumentra
