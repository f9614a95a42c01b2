#include "foundation/AtomicFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "support/TestSupport.h"

using namespace lumentra::fnd;
using lumentra::test::readFile;
using lumentra::test::TempDir;
using lumentra::test::writeFile;

namespace {

const std::string kOld = "old content that must survive whole";
const std::string kNew = "new content, longer than the old one so that a torn write would show: 0123456789";

class AtomicFileFaults : public ::testing::Test {
protected:
    void SetUp() override { setLogLevel(LogLevel::Off); }
    void TearDown() override
    {
        setAtomicWriteFaultForTesting(0);
        setFlushesToDisk(true);
        setLogLevel(LogLevel::Info);
    }

    // How many system calls one clean write over an existing file makes.
    int callsOfOneWrite(const std::string& path)
    {
        writeFile(path, kOld);
        setAtomicWriteFaultForTesting(0);
        EXPECT_TRUE(writeFileAtomically(path, kNew));
        return atomicWriteCallCountForTesting();
    }

    std::vector<std::string> folderListing()
    {
        return FileManager::defaultManager().contentsOfDirectoryAtPath(m_dir.path());
    }

    TempDir m_dir;
};

} // namespace

TEST_F(AtomicFileFaults, AFailureAtAnyCallLeavesTheOldOrTheNewContentWholeAndNoTemporaryFile)
{
    const std::string path = m_dir.file("target");
    const int flushedCalls = callsOfOneWrite(path);
    ASSERT_GE(flushedCalls, 7); // open, mode, write, fsync, close, rename, folder open and fsync
    // Without flushing (a scratch home) the file's fsync and the folder's open and fsync are left out, and the
    // write is as whole as ever.
    for (bool flushes : { true, false }) {
        setFlushesToDisk(flushes);
        const int calls = callsOfOneWrite(path);
        EXPECT_EQ(calls, flushes ? flushedCalls : flushedCalls - 3);
        for (int n = 1; n <= calls + 1; ++n) {
            SCOPED_TRACE(testing::Message() << (flushes ? "flushing, " : "not flushing, ") << "failing call " << n);
            writeFile(path, kOld);
            setAtomicWriteFaultForTesting(n, AtomicWriteFault::Fail);
            bool ok = writeFileAtomically(path, kNew);
            setAtomicWriteFaultForTesting(0);
            std::string content = readFile(path);
            EXPECT_TRUE(content == kOld || content == kNew) << content;
            if (ok) {
                EXPECT_EQ(content, kNew);
            }
            // Before the rename the old file stands; a failure there is reported.
            if (content == kOld) {
                EXPECT_FALSE(ok);
            }
            EXPECT_EQ(n > calls, ok);
            EXPECT_EQ(folderListing(), std::vector<std::string> { "target" });
        }
    }
    setFlushesToDisk(true);
}

TEST_F(AtomicFileFaults, InterruptedAndShortCallsAreRetriedToTheEnd)
{
    const std::string path = m_dir.file("target");
    const int calls = callsOfOneWrite(path);
    for (auto kind : { AtomicWriteFault::Interrupt, AtomicWriteFault::ShortWrite }) {
        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE(
                testing::Message() << (kind == AtomicWriteFault::Interrupt ? "EINTR at " : "short from ") << n);
            writeFile(path, kOld);
            setAtomicWriteFaultForTesting(n, kind);
            EXPECT_TRUE(writeFileAtomically(path, kNew));
            setAtomicWriteFaultForTesting(0);
            EXPECT_EQ(readFile(path), kNew);
            EXPECT_EQ(folderListing(), std::vector<std::string> { "target" });
        }
    }
}

TEST_F(AtomicFileFaults, AnImpossibleTargetFailsCleanly)
{
    // A folder where the file should go, and a folder that does not exist.
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath(m_dir.file("taken/inner"), Intermediates::Yes));
    EXPECT_FALSE(writeFileAtomically(m_dir.file("taken"), kNew));
    EXPECT_FALSE(writeFileAtomically(m_dir.file("absent/file"), kNew));
    EXPECT_FALSE(writeFileAtomically(m_dir.path() + "/", kNew));
    EXPECT_EQ(folderListing(), std::vector<std::string> { "taken" });
}

TEST_F(AtomicFileFaults, AnUnwritableFolderKeepsTheOldFile)
{
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string folder = m_dir.file("locked");
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath(folder, Intermediates::No));
    writeFile(folder + "/settings.plist", kOld);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(writeFileAtomically(folder + "/settings.plist", kNew));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(readFile(folder + "/settings.plist"), kOld);
    EXPECT_EQ(
        FileManager::defaultManager().contentsOfDirectoryAtPath(folder), std::vector<std::string> { "settings.plist" });
}

TEST_F(AtomicFileFaults, AReplacedFileKeepsItsMode)
{
    const std::string path = m_dir.file("secret");
    writeFile(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(path, kNew));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(path), kNew);
    // An empty file is a file too.
    ASSERT_TRUE(writeFileAtomically(path, std::string_view()));
    EXPECT_EQ(readFile(path), "");
}
