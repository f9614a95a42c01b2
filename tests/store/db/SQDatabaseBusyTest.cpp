// A database that another process holds locked: the `sqlite3` shell takes an EXCLUSIVE lock and keeps it until
// told, through its standard input, to let go. Bounded retries give up with "Database busy"; unbounded ones go on
// until the lock is gone.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "store/db/SQResultSet.h"

extern char** environ;

namespace lumentra {
namespace {

// The `sqlite3` shell on a database file, holding an EXCLUSIVE lock on it from its start until release().
class LockHolder {
public:
    explicit LockHolder(const std::string& path)
    {
        int toShell[2], fromShell[2];
        if (pipe(toShell) != 0 || pipe(fromShell) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toShell[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromShell[1], 1);
        posix_spawn_file_actions_addclose(&actions, toShell[1]);
        posix_spawn_file_actions_addclose(&actions, fromShell[0]);
        const char* argv[] = { "sqlite3", "-batch", path.c_str(), nullptr };
        if (posix_spawnp(&m_pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toShell[0]);
        close(fromShell[1]);
        m_in = fdopen(toShell[1], "w");
        m_out = fdopen(fromShell[0], "r");
        say("BEGIN EXCLUSIVE TRANSACTION;\nINSERT INTO t VALUES ('shell');\nSELECT 'locked';\n");
        m_locked = answer() == "locked";
    }
    ~LockHolder()
    {
        if (m_in) fclose(m_in);
        if (m_out) fclose(m_out);
        if (m_pid) waitpid(m_pid, nullptr, 0);
    }

    bool locked() const { return m_locked; }
    // Commits, which lets the lock go, and waits until the shell has done it.
    bool release()
    {
        say("COMMIT;\nSELECT 'released';\n");
        return answer() == "released";
    }

private:
    void say(const char* commands)
    {
        if (!m_in) return;
        fputs(commands, m_in);
        fflush(m_in);
    }
    std::string answer()
    {
        char line[256];
        if (!m_out || !fgets(line, sizeof line, m_out)) return "";
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    pid_t m_pid = 0;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    bool m_locked = false;
};

struct LockedDatabase : test::OpenDatabase {
    LockedDatabase()
    {
        EXPECT_TRUE(db->executeUpdate("CREATE TABLE t (who TEXT)"));
        // Read the schema now, so that statements of this connection prepare under the lock and meet it stepping.
        EXPECT_EQ(db->intForQuery("SELECT count(*) FROM t"), 0);
    }
};

TEST(SQDatabaseBusy, BoundedRetriesGiveUpWithDatabaseBusy)
{
    LockedDatabase locked;
    LockHolder holder(locked.path);
    ASSERT_TRUE(holder.locked()) << "the sqlite3 shell did not take the lock";

    // A connection that has not read the schema meets the lock preparing; the others meet it stepping.
    SQDatabase fresh(locked.path);
    ASSERT_TRUE(fresh.open());
    const struct {
        const char* name;
        SQDatabase& db;
        std::function<bool(SQDatabase&)> run;
    } rows[] = {
        { "update, preparing", fresh, [](SQDatabase& db) { return db.executeUpdate("INSERT INTO t VALUES ('me')"); } },
        { "query, preparing", fresh, [](SQDatabase& db) { return db.executeQuery("SELECT * FROM t") != nullptr; } },
        { "update, stepping", *locked.db,
            [](SQDatabase& db) { return db.executeUpdate("INSERT INTO t VALUES ('me')"); } },
        { "query, stepping", *locked.db,
            [](SQDatabase& db) {
                std::shared_ptr<SQResultSet> rs = db.executeQuery("SELECT * FROM t");
                return rs && rs->next();
            } },
        { "exclusive begin, stepping", *locked.db, [](SQDatabase& db) { return db.beginTransaction(); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.db.setBusyRetryTimeout(50);
        test::LoggedLines log;
        EXPECT_FALSE(row.run(row.db));
        std::string text = log.text();
        EXPECT_NE(text.find("lumentra: Database busy\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Database busy (" + locked.path + ")"), std::string::npos) << text;
        EXPECT_FALSE(row.db.inUse());
        EXPECT_FALSE(row.db.inTransaction());
    }
    ASSERT_TRUE(holder.release());
    // Once the lock is gone the same connections work, and nothing they tried under it was written.
    EXPECT_EQ(fresh.stringForQuery("SELECT group_concat(who) FROM t"), "shell");
    EXPECT_TRUE(locked.db->executeUpdate("INSERT INTO t VALUES ('me')"));
}

TEST(SQDatabaseBusy, UnboundedRetriesWaitUntilTheLockIsGone)
{
    LockedDatabase locked;
    LockHolder holder(locked.path);
    ASSERT_TRUE(holder.locked()) << "the sqlite3 shell did not take the lock";
    ASSERT_EQ(locked.db->busyRetryTimeout(), 0);

    // The lock goes only once the writer has met it and is retrying, however late its thread starts; a writer that
    // ends without retrying opens the gate too, and fails the test rather than hanging it.
    std::mutex gate;
    bool told = false;
    bool retried = false;
    std::promise<void> opened;
    const auto open = [&](bool retrying) {
        std::lock_guard lock(gate);
        if (told) return;
        told = true;
        retried = retrying;
        opened.set_value();
    };
    SQDatabase::setBusyRetryObserverForTesting([&] { open(true); });
    std::future<bool> written = std::async(std::launch::async, [&] {
        const bool ok = locked.db->executeUpdate("INSERT INTO t VALUES ('me')");
        open(false);
        return ok;
    });
    opened.get_future().wait();
    {
        std::lock_guard lock(gate);
        EXPECT_TRUE(retried) << "the writer did not wait for the lock";
    }
    EXPECT_TRUE(holder.release());
    EXPECT_TRUE(written.get());
    SQDatabase::setBusyRetryObserverForTesting(nullptr);
    EXPECT_EQ(locked.db->stringForQuery("SELECT group_concat(who) FROM t"), "shell,me");
}

} // namespace
} // namespace lumentra
