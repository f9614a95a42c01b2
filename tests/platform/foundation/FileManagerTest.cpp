/*
 * Exercises FileManager on real files in temporary folders: listing, copying, moving, removing,
 * creating, reading, dating and flushing. The tests go through the one shared manager and check
 * what is on disk afterwards; where an operation must fail, they also check the errno value
 * carried by Error. The last test covers which reads are refused, and it depends on the AppHome
 * root, which is shared state: it points the root at its own folder and puts the previous one back
 * at the end.
 */
#include "foundation/FileManager.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/AppHome.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::readFile;
using lumentra::test::TempDir;
using lumentra::test::writeFile;

namespace {

FileManager& fm()
{
    return FileManager::defaultManager();
}

// A tree whose names are created out of order, so that sorting is what puts them in order.
void makeTree(const std::string& root)
{
    // The root itself may not exist yet: a caller passing dir.file("src") relies on this call to
    // create src, b and b/inner together, before any file is written into them.
    fm().createDirectoryAtPath(root + "/b/inner", Intermediates::Yes);
    fm().createDirectoryAtPath(root + "/A", Intermediates::Yes);
    writeFile(root + "/c.txt", "c");
    writeFile(root + "/b/z.txt", "z");
    writeFile(root + "/b/inner/deep.txt", "deep");
    writeFile(root + "/a.txt", "a");
    writeFile(root + "/.hidden", "h");
}

} // namespace

TEST(FileManager, ListsFoldersInNameOrder)
{
    TempDir dir;
    makeTree(dir.path());
    // The expected order agrees with byte values: '.' is 0x2E, 'A' is 0x41 and 'a' is 0x61, so
    // capitals come before small letters. Hidden names are listed, but "." and ".." are not.
    EXPECT_EQ(fm().contentsOfDirectoryAtPath(dir.path()),
        (std::vector<std::string> { ".hidden", "A", "a.txt", "b", "c.txt" }));
    // The walk is depth first with paths relative to the root. A folder comes just before its own
    // contents, so b/inner/deep.txt precedes b/z.txt.
    EXPECT_EQ(fm().enumeratorAtPath(dir.path()),
        (std::vector<std::string> { ".hidden", "A", "a.txt", "b", "b/inner", "b/inner/deep.txt", "b/z.txt", "c.txt" }));

    Error error;
    // An empty list alone could also mean an empty folder, so the error is what tells a missing
    // one apart. It carries the full path that was asked for.
    EXPECT_TRUE(fm().contentsOfDirectoryAtPath(dir.file("missing"), &error).empty());
    EXPECT_EQ(error.domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.userInfo().get(NSFilePathErrorKey).asString(), dir.file("missing"));
    EXPECT_TRUE(fm().enumeratorAtPath(dir.file("missing")).empty());
}

TEST(FileManager, CopiesMovesAndRemovesTreesWithoutOverwriting)
{
    TempDir dir;
    makeTree(dir.file("src"));
    ASSERT_TRUE(fm().copyItemAtPath(dir.file("src"), dir.file("copy")));
    // Both lists are relative to their own roots, so they can be equal for two places. They
    // compare names only, which is why the deepest file's contents are read next.
    EXPECT_EQ(fm().enumeratorAtPath(dir.file("copy")), fm().enumeratorAtPath(dir.file("src")));
    EXPECT_EQ(readFile(dir.file("copy/b/inner/deep.txt")), "deep");

    Error error;
    EXPECT_FALSE(fm().copyItemAtPath(dir.file("src/a.txt"), dir.file("src/c.txt"), &error));
    EXPECT_EQ(error.code(), EEXIST);
    // The old contents show that the refusal came before anything was written to the destination.
    EXPECT_EQ(readFile(dir.file("src/c.txt")), "c");
    // A plain rename() would silently replace c.txt, so EEXIST here means that a move has to
    // refuse an existing destination itself.
    EXPECT_FALSE(fm().moveItemAtPath(dir.file("src/a.txt"), dir.file("src/c.txt"), &error));
    EXPECT_EQ(error.code(), EEXIST);
    EXPECT_EQ(readFile(dir.file("src/c.txt")), "c");

    ASSERT_TRUE(fm().moveItemAtPath(dir.file("copy"), dir.file("moved")));
    EXPECT_FALSE(fm().fileExistsAtPath(dir.file("copy")));
    // Starts false so that the true expected below can only come from the call.
    bool isDirectory = false;
    EXPECT_TRUE(fm().fileExistsAtPath(dir.file("moved"), &isDirectory));
    EXPECT_TRUE(isDirectory);

    EXPECT_TRUE(fm().removeItemAtPath(dir.file("moved")));
    EXPECT_FALSE(fm().fileExistsAtPath(dir.file("moved")));
    // Removing something already gone is a failure with ENOENT, not a quiet success.
    EXPECT_FALSE(fm().removeItemAtPath(dir.file("moved"), &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_FALSE(fm().copyItemAtPath(dir.file("nothing"), dir.file("x"), &error));
    EXPECT_EQ(error.code(), ENOENT);
}

TEST(FileManager, RemovingALinkKeepsItsTarget)
{
    TempDir dir;
    makeTree(dir.file("real"));
    // The link points at a folder, so a removal that followed it would empty the real tree.
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    EXPECT_TRUE(fm().removeItemAtPath(dir.file("link")));
    EXPECT_EQ(readFile(dir.file("real/a.txt")), "a");
}

TEST(FileManager, CreatesFoldersWithOrWithoutParents)
{
    TempDir dir;
    Error error;
    EXPECT_FALSE(fm().createDirectoryAtPath(dir.file("x/y"), Intermediates::No, &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_TRUE(fm().createDirectoryAtPath(dir.file("x/y"), Intermediates::Yes));
    // With Intermediates::Yes a folder that is already there counts as success; with No the same
    // path gives EEXIST.
    EXPECT_TRUE(fm().createDirectoryAtPath(dir.file("x/y"), Intermediates::Yes));
    EXPECT_FALSE(fm().createDirectoryAtPath(dir.file("x/y"), Intermediates::No, &error));
    EXPECT_EQ(error.code(), EEXIST);
    writeFile(dir.file("file"), "f");
    // Only an existing folder satisfies the request. A regular file of that name is still a
    // failure, even with Intermediates::Yes.
    EXPECT_FALSE(fm().createDirectoryAtPath(dir.file("file"), Intermediates::Yes));
}

TEST(FileManager, ReadsWritesAndDescribesFiles)
{
    TempDir dir;
    const std::string path = dir.file("data.bin");
    // A leading zero and 255 show up any handling of the contents as text, where the data would
    // end at the first byte.
    const Data bytes { 0, 1, 2, 255 };
    ASSERT_TRUE(fm().createFileAtPath(path, bytes));
    EXPECT_EQ(fm().contentsAtPath(path), bytes);
    // A missing file and a folder both give no value, which differs from the empty Data of an
    // empty file.
    EXPECT_FALSE(fm().contentsAtPath(dir.file("missing")));
    EXPECT_FALSE(fm().contentsAtPath(dir.path()));

    // The quarter second shows that fractions survive the trip through the file system; the check
    // below allows a millisecond for rounding.
    ASSERT_TRUE(fm().setModificationDate(path, 100.25));
    auto attributes = fm().attributesOfItemAtPath(path);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->size, 4u);
    EXPECT_NEAR(attributes->modificationDate, 100.25, 1e-3);
    EXPECT_FALSE(attributes->isDirectory);
    EXPECT_TRUE(fm().attributesOfItemAtPath(dir.path())->isDirectory);
    Error error;
    EXPECT_FALSE(fm().attributesOfItemAtPath(dir.file("missing"), &error));
    EXPECT_EQ(error.code(), ENOENT);
}

TEST(FileManager, FlushesTheFileSystemOfAnExistingPathOnly)
{
    TempDir dir;
    makeTree(dir.path());
    EXPECT_TRUE(fm().flushFileSystemHolding(dir.path()));
    // A file serves as well as a folder to name the file system to flush, but the path has to
    // exist.
    EXPECT_TRUE(fm().flushFileSystemHolding(dir.file("c.txt")));
    Error error;
    EXPECT_FALSE(fm().flushFileSystemHolding(dir.file("missing"), &error));
    EXPECT_EQ(error.code(), ENOENT);
}

// Every read goes through one rule: regular files only, opened without waiting on a FIFO, never through a link out
// of the home, never past the reader's cap.
TEST(FileManager, ReadsRegularFilesOfTheHomeOnlyAndNeverPastTheCap)
{
    TempDir outside;
    TempDir home;
    // Kept because the root outlives this test, and others should find it as it was.
    const std::string previousHome = lumentra::fnd::AppHome::root();
    lumentra::fnd::AppHome::setRoot(home.path());
    lumentra::test::writeFile(home.file("plain"), "abc");
    lumentra::test::writeFile(outside.file("secret"), "secret");
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(home.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(home.file("plain").c_str(), home.file("inner-link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("secret").c_str(), home.file("outer-link").c_str()), 0);
    ASSERT_EQ(::mkdir(home.file("folder").c_str(), 0700), 0);
    // Puts the link in the middle of a path: linked-folder/secret ends in a regular file, yet
    // resolves outside the home. Checking only the last component would miss it.
    ASSERT_EQ(::symlink(outside.path().c_str(), home.file("linked-folder").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("secret").c_str(), outside.file("link-elsewhere").c_str()), 0);
    struct Row {
        std::string path;
        // The cap is inclusive: the three bytes of "plain" are read with a cap of 3 and refused as
        // TooLarge with 2, without a shortened result.
        uint64_t cap;
        ReadRefusal refusal;
        // Null where the read must give no value at all.
        const char* bytes;
    } rows[] = {
        { home.file("plain"), kUnboundedRead, ReadRefusal::None, "abc" },
        { home.file("plain"), 3, ReadRefusal::None, "abc" },
        { home.file("plain"), 2, ReadRefusal::TooLarge, nullptr },
        { home.file("fifo"), kUnboundedRead, ReadRefusal::NotARegularFile, nullptr },
        { home.file("folder"), kUnboundedRead, ReadRefusal::NotARegularFile, nullptr },
        { home.file("missing"), kUnboundedRead, ReadRefusal::Unreadable, nullptr },
        { home.file("inner-link"), kUnboundedRead, ReadRefusal::None, "abc" },
        { home.file("outer-link"), kUnboundedRead, ReadRefusal::LinkOutOfHome, nullptr },
        { home.file("linked-folder") + "/secret", kUnboundedRead, ReadRefusal::LinkOutOfHome, nullptr },
        // Outside the home, links are the user's own business.
        { outside.file("link-elsewhere"), kUnboundedRead, ReadRefusal::None, "secret" },
    };
    FileManager& files = FileManager::defaultManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Starts as a refusal, so a successful read has to set None itself to pass.
        ReadRefusal refusal = ReadRefusal::Unreadable;
        std::optional<Data> bytes = files.contentsAtPath(row.path, row.cap, &refusal);
        EXPECT_EQ(refusal, row.refusal);
        // Must stop the test on a mismatch: comparing a std::string with a null row.bytes below
        // would be undefined.
        ASSERT_EQ(bytes.has_value(), row.bytes != nullptr);
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), row.bytes);
        }
    }
    lumentra::fnd::AppHome::setRoot(previousHome);
}
