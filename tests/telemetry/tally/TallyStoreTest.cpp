// The event store's file as the sqlite3 shell reads and writes it: a fresh store, one left in the documents folder
// by an earlier installation, files that hold no readable database, and values stored as they are.
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "TallyTestSupport.h"
#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "telemetry/tally/TallyDatabase.h"

namespace lumentra {
namespace {

// There is no session here; each test makes its own TallyDatabase, whose constructor finds, moves
// or replaces the file.
class TallyStoreTest : public test::AppHomeTest { };

// The files kept aside in place of the store at `path`.
std::vector<std::string> setAside(const std::string& path)
{
    // The match is on the store's full name plus ".unreadable-", which leaves out the store itself
    // and its -wal, -shm and -journal files. The folder must exist, or the iterator throws.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(fnd::deletingLastPathComponent(path)))
        if (entry.path().filename().string().starts_with(fnd::lastPathComponent(path) + ".unreadable-"))
            found.push_back(entry.path().string());
    return found;
}

TEST_F(TallyStoreTest, AFreshHomeHoldsTheThreeTablesAndTheStateRow)
{
    TallyDatabase database;
    const std::string path = fnd::AppHome::cachesPath() + "/.tally/tally.sqlite";
    EXPECT_EQ(TallyDatabase::tallyDatabasePath(), path);
    // The order of rowid is the order of creation. The name filter hides SQLite's own tables, such
    // as the one AUTOINCREMENT brings with it.
    EXPECT_EQ(test::sqliteShell(path,
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                  "ORDER BY rowid"),
        "upload_headers\nevents\ntally_info\n");
    // typeof is asked because the shell prints NULL and an empty text alike.
    EXPECT_EQ(test::sqliteShell(path,
                  "SELECT schema_version, last_upload_number, last_session_number, opt_out, typeof(install_id), "
                  "typeof(custom_d3) FROM tally_info"),
        "2|0|0|0|null|null\n");
    EXPECT_EQ(database.schemaVersion(), 2);
    EXPECT_EQ(database.uploadBlobString(), "");
}

TEST_F(TallyStoreTest, AStoreLeftInTheDocumentsFolderMovesToTheCachesWithItsRows)
{
    const std::string old = fnd::AppHome::documentsPath() + "/.tally";
    ASSERT_TRUE(fnd::FileManager::defaultManager().createDirectoryAtPath(old, fnd::Intermediates::Yes));
    // A version 1 store: tally_info has neither install_id nor the custom columns. Upload number
    // 4, session number 7 and one event are what the move must preserve.
    test::sqliteShell(old + "/tally.sqlite",
        "CREATE TABLE upload_headers (sequence_number INTEGER PRIMARY KEY, blob_string TEXT);"
        "CREATE TABLE events (event_id INTEGER PRIMARY KEY AUTOINCREMENT, upload_header INTEGER, blob_string TEXT "
        "NOT NULL);"
        "CREATE TABLE tally_info (schema_version INTEGER PRIMARY KEY, last_upload_number INTEGER, "
        "last_session_number INTEGER, opt_out BOOLEAN, last_close_event INTEGER, last_flow_event INTEGER, "
        "last_session_start REAL);"
        "INSERT INTO tally_info VALUES (1, 4, 7, 0, NULL, NULL, 0);"
        "INSERT INTO events (blob_string) VALUES ('{\"dt\":\"e\"}\n');");
    // Construction alone does the move, and the whole old folder is gone afterwards, not just the
    // file in it.
    TallyDatabase database;
    EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(old));
    EXPECT_EQ(database.eventCount(), 1);
    EXPECT_EQ(database.uploadBlobString(), "{\"dt\":\"e\"}\n");
    int64_t sessionNumber = 0;
    EXPECT_TRUE(database.incrementLastSessionNumber(&sessionNumber));
    // The stored 7 plus one: numbering carries on from the old store instead of starting over.
    EXPECT_EQ(sessionNumber, 8);
    // The version 1 store gained the later columns.
    EXPECT_TRUE(database.setCustomDimension(0, "kept"));
    // Read with the shell to show that the new column and the old upload number stand in the same
    // row, in the file at its new place.
    EXPECT_EQ(
        test::sqliteShell(TallyDatabase::tallyDatabasePath(), "SELECT custom_d0, last_upload_number FROM tally_info"),
        "kept|4\n");
}

TEST_F(TallyStoreTest, AFileWithoutAReadableDatabaseGivesANewStoreThatRecords)
{
    const std::string path = TallyDatabase::tallyDatabasePath();
    // A real store to cut in half: enough rows that its pages run past the first.
    {
        TallyDatabase database;
        // A line is 218 bytes, so 400 of them make some 87,000 bytes, far over the 8,192 asked for
        // below.
        for (int i = 0; i < 400; ++i)
            database.addEventWithBlobString("{\"dt\":\"e\",\"n\":\"" + std::string(200, 'x') + "\"}\n");
    }
    // Closed, the store holds every page in its one file.
    const std::string full = test::readFile(path);
    ASSERT_GT(full.size(), 8192u);
    std::string noise;
    // Arithmetic instead of a random source gives the same bytes on every run. For i = 0 the byte
    // is 0 and for i = 1 it is 187, so the file does not begin with SQLite's signature.
    for (size_t i = 0; i < 8192; ++i) noise += static_cast<char>((i * 2654435761u) >> 13);
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The noise fails at the file's header. The half store still begins with a valid header but
    // lacks pages, so looking at the first bytes would not reveal the damage.
    const Row rows[] = {
        { "random bytes", noise },
        { "a store cut to half", full.substr(0, full.size() / 2) },
        { "an empty file", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::writeFile(path, row.bytes);
        // SQLite finds these side files by name and could apply them to whatever database lies at
        // the path, so leftovers must not survive beside a new store.
        for (const char* beside : { "-journal", "-wal", "-shm" }) test::writeFile(path + beside, "left over");
        TallyDatabase database;
        EXPECT_EQ(database.schemaVersion(), 2);
        EXPECT_TRUE(database.addEventWithBlobString("{\"dt\":\"e\"}\n"));
        // The shell must find a sound file with exactly the one event just added, and nothing
        // salvaged from the old bytes.
        EXPECT_EQ(test::sqliteShell(
                      path, "PRAGMA quick_check; SELECT count(*) FROM events; SELECT schema_version FROM tally_info"),
            "ok\n1\n2\n");
        EXPECT_FALSE(fnd::FileManager::defaultManager().fileExistsAtPath(path + "-journal"));
        // The new store may keep a -wal of its own while it is open, so the content is checked and
        // not whether the file exists.
        EXPECT_NE(test::readFile(path + "-wal"), "left over");
        // What held something is kept aside, whole, beside the new store.
        const std::vector<std::string> aside = setAside(path);
        // An empty file has nothing worth keeping and is simply replaced, without a copy set
        // aside.
        if (row.bytes.empty()) {
            EXPECT_TRUE(aside.empty());
        } else {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(test::readFile(aside[0]), row.bytes);
            // Removed so that the next row again finds only what it set aside itself.
            fnd::FileManager::defaultManager().removeItemAtPath(aside[0]);
        }
    }
}

// A FIFO where the store belongs, whose reading would wait for ever, is set aside unread and a new store records.
TEST_F(TallyStoreTest, AFifoWhereTheStoreBelongsIsSetAsideUnread)
{
    const std::string path = TallyDatabase::tallyDatabasePath();
    // No database has been opened in this home yet, so the folder is made by hand; mkfifo does not
    // create parents.
    ASSERT_TRUE(fnd::FileManager::defaultManager().createDirectoryAtPath(
        TallyDatabase::tallyDirectoryPath(), fnd::Intermediates::Yes));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    TallyDatabase database;
    EXPECT_TRUE(database.addEventWithBlobString("{\"dt\":\"e\"}\n"));
    EXPECT_EQ(test::sqliteShell(path, "SELECT count(*) FROM events"), "1\n");
    const std::vector<std::string> aside = setAside(path);
    ASSERT_EQ(aside.size(), 1u);
    struct stat info { };
    // lstat looks at the entry without opening it, which could block on a FIFO. The mode proves
    // that the FIFO itself was moved and not replaced by a regular file.
    ASSERT_EQ(::lstat(aside[0].c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(TallyStoreTest, ADimensionIsStoredAsItIsWhateverItHolds)
{
    TallyDatabase database;
    // Pasted into a statement, this text would end its string and drop the events table. Counting
    // the events afterwards shows that the table is still there.
    const std::string value = "x\"); DROP TABLE events; --";
    const std::string quoted = "it's \"quoted\"";
    ASSERT_TRUE(database.setCustomDimension(1, value));
    ASSERT_TRUE(database.setCustomDimension(2, quoted));
    EXPECT_EQ(database.customDimension(1), value);
    EXPECT_EQ(database.customDimension(2), quoted);
    EXPECT_EQ(test::sqliteShell(
                  TallyDatabase::tallyDatabasePath(), "SELECT custom_d1 FROM tally_info; SELECT count(*) FROM events"),
        value + "\n0\n");
    // nullopt clears a dimension, which then reads like one that was never set. Index 4 lies past
    // the last column, custom_d3: reading gives nothing and writing is refused.
    ASSERT_TRUE(database.setCustomDimension(1, std::nullopt));
    EXPECT_EQ(database.customDimension(1), std::nullopt);
    EXPECT_EQ(database.customDimension(4), std::nullopt);
    EXPECT_FALSE(database.setCustomDimension(4, "x"));
}

TEST_F(TallyStoreTest, StagedLinesFollowTheirHeaderInSequenceOrderAfterTheUnstagedOnes)
{
    TallyDatabase database;
    int64_t first = 0, second = 0;
    ASSERT_TRUE(database.addEventWithBlobString("a\n"));
    ASSERT_TRUE(database.incrementLastUploadNumber(&first));
    ASSERT_TRUE(database.addHeaderWithSequenceNumber(first, "h1\n", nullptr));
    // Staging ties the lines not yet staged to this header, so none are left unstaged until the
    // next one is added.
    ASSERT_TRUE(database.stageEventsForUpload(first));
    EXPECT_EQ(database.unstagedEventCount(), 0);
    ASSERT_TRUE(database.addCloseEventWithBlobString("b\n"));
    ASSERT_TRUE(database.addFlowEventWithBlobString("c\n"));
    ASSERT_TRUE(database.incrementLastUploadNumber(&second));
    ASSERT_TRUE(database.addHeaderWithSequenceNumber(second, "h2\n", nullptr));
    ASSERT_TRUE(database.stageEventsForUpload(second));
    ASSERT_TRUE(database.addEventWithBlobString("d\n"));
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(int64_t { 1 }, int64_t { 2 }));
    // "d" has no header and comes first; then "h1" with its "a", and "h2" with "b" and "c".
    EXPECT_EQ(database.uploadBlobString(), "d\nh1\na\nh2\nb\nc\n");
    // The last close and flow lines go; a later delete takes every staged line and header, not "d".
    ASSERT_TRUE(database.removeLastCloseAndFlowEvents());
    EXPECT_EQ(database.uploadBlobString(), "d\nh1\na\nh2\n");
    ASSERT_TRUE(database.deleteUploadData());
    EXPECT_EQ(database.uploadBlobString(), "d\n");
    EXPECT_EQ(test::sqliteShell(TallyDatabase::tallyDatabasePath(), "SELECT count(*) FROM upload_headers"), "0\n");
}

TEST_F(TallyStoreTest, ARolledBackTransactionLeavesTheStoreAsItWas)
{
    TallyDatabase database;
    // The rollback must name the same transaction. Adding the flow line completes in between, and
    // its success must not make it outlast the outer rollback.
    ASSERT_TRUE(database.beginTransaction("outer"));
    ASSERT_TRUE(database.addEventWithBlobString("kept?\n"));
    // A transaction inside another, as a flow line written while an upload stages.
    ASSERT_TRUE(database.addFlowEventWithBlobString("inner\n"));
    ASSERT_TRUE(database.rollbackTransaction("outer"));
    EXPECT_EQ(database.eventCount(), 0);
    // Writing a flow line also notes it in last_flow_event. That note has to be undone with the
    // line, or it would point to an event that no longer exists.
    EXPECT_EQ(test::sqliteShell(TallyDatabase::tallyDatabasePath(), "SELECT typeof(last_flow_event) FROM tally_info"),
        "null\n");
}

} // namespace
} // namespace lumentra
