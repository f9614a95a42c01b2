#include "foundation/AtomicFile.h"

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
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

// A private file (a secret, or what the user wrote) is the owner's alone from the moment it is made, whatever the
// umask lets through, and a wider file it replaces is narrowed; a shared one keeps the mode it had.
TEST_F(AtomicFileFaults, APrivateFileIsTheOwnersAloneFromTheMomentItIsMade)
{
    const mode_t umaskBefore = ::umask(022);
    struct Case {
        FileAccess access;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    const Case cases[] = {
        { FileAccess::Private, std::nullopt, 0600 },
        { FileAccess::Private, 0644, 0600 },
        { FileAccess::Private, 0640, 0600 },
        { FileAccess::Private, 0400, 0400 },
        { FileAccess::Shared, std::nullopt, 0644 },
        { FileAccess::Shared, 0640, 0640 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.access == FileAccess::Private ? "private" : "shared") << " over "
                                        << (c.existing ? std::to_string(*c.existing) : "nothing"));
        const std::string path = m_dir.file("target");
        ::unlink(path.c_str());
        if (c.existing) {
            writeFile(path, kOld);
            ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);
        }
        ASSERT_TRUE(writeFileAtomically(path, kNew, c.access));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.expected);
    }
    // A write whose last step fails has put the new file in place already: it is private all the same.
    const std::string path = m_dir.file("fresh");
    setAtomicWriteFaultForTesting(0);
    ASSERT_TRUE(writeFileAtomically(m_dir.file("counted"), kNew, FileAccess::Private));
    const int calls = atomicWriteCallCountForTesting();
    setAtomicWriteFaultForTesting(calls, AtomicWriteFault::Fail);
    EXPECT_FALSE(writeFileAtomically(path, kNew, FileAccess::Private));
    setAtomicWriteFaultForTesting(0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(umaskBefore);
}

namespace {

// Values of about 200 KB, so that a kill often lands inside a write.
Value bigList(const std::string& word)
{
    Value list = Value::array();
    for (int i = 0; i < 8000; ++i) list.append(Value(word + std::to_string(i)));
    return list;
}

} // namespace

// A process killed (SIGKILL) at any moment of its saves leaves the old file or the new one, whole: a child saves
// two contents by turns and tells each save on a pipe; the parent kills it after a few, many times over. The
// temporary files the kills leave are removed by the next start's sweep, and nothing else is.
TEST(AtomicFileKills, AProcessKilledWhileSavingLeavesAFileThatParsesAndTheSweepTakesItsLeftovers)
{
    TempDir dir;
    const std::string path = dir.file("library.plist");
    const Value first = bigList("first ");
    const Value second = bigList("second ");
    ASSERT_TRUE(writePropertyListFile(path, first, PropertyListFormat::XML));
    writeFile(dir.file(".kept.tmp"), "not a save's");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(told[0]);
            for (int n = 0;; ++n) {
                writePropertyListFile(path, n % 2 ? first : second, n % 3 ? PropertyListFormat::XML
                                                                            : PropertyListFormat::Binary);
                if (::write(told[1], "s", 1) != 1) ::_exit(0);
            }
        }
        ::close(told[1]);
        // Saves counted, then the kill falls wherever the next one has got to.
        char byte;
        for (int saves = 0; saves < 1 + round % 3; ++saves) ASSERT_EQ(::read(told[0], &byte, 1), 1);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(told[0]);
        std::optional<Value> saved = readPropertyListFile(path);
        ASSERT_TRUE(saved);
        EXPECT_TRUE(*saved == first || *saved == second);
    }
    removeLeftoverTemporaryFiles(dir.path());
    std::vector<std::string> left = FileManager::defaultManager().contentsOfDirectoryAtPath(dir.path());
    EXPECT_EQ(left, (std::vector<std::string> { ".kept.tmp", "library.plist" }));
}

// The sweep takes only what another process's atomic write leaves: ".NAME.PID.N.tmp".
TEST(AtomicFileKills, TheSweepRemovesOnlyTheTemporaryFilesOfOtherProcesses)
{
    TempDir dir;
    const std::string own = format(".marks.plist.%d.7.tmp", static_cast<int>(::getpid()));
    const std::vector<std::string> kept { ".a.1.tmp", ".copy.x.2.tmp", ".plist.1.2", "a.epub", "b.12.3.tmp", own };
    const std::vector<std::string> swept { ".Books.plist.4242.1.tmp", ".copy.17.3.tmp", ".a.b.c.99.100.tmp" };
    for (const auto& name : kept) writeFile(dir.file(name), "x");
    for (const auto& name : swept) writeFile(dir.file(name), "x");
    ::mkdir(dir.file(".folder.1.2.tmp").c_str(), 0755);
    EXPECT_EQ(removeLeftoverTemporaryFiles(dir.path()), swept.size());
    for (const auto& name : kept) EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(dir.file(name))) << name;
    for (const auto& name : swept) EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(dir.file(name))) << name;
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(dir.file(".folder.1.2.tmp")));
}
