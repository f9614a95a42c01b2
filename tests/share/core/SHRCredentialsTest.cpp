// Stored logins, in a Secret Service of the test's own (the program runs inside tests/peers/keyring_session.sh) or,
// with no session bus, in the home's keychain file. LUMENTRA_TEST_KEYRING names the store the run expects.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"
#include "share/core/SHRCredentials.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "system/Keychain.h"

using namespace lumentra;

namespace {

std::string expectedStore()
{
    const char* store = std::getenv("LUMENTRA_TEST_KEYRING");
    return store ? store : "";
}

class SHRCredentialsStore : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        const std::string expected = expectedStore();
        if (expected.empty()) GTEST_SKIP() << "run by ctest in a keyring session or without a bus";
        const auto store = sys::Keychain::store();
        ASSERT_EQ(store == sys::Keychain::Store::SecretService ? "secret" : "file", expected);
    }
    bool secretService() const { return expectedStore() == "secret"; }
};

std::string output(const std::string& command)
{
    std::string out;
    EXPECT_EQ(test::run(command, &out), 0) << command << ": " << out;
    return out;
}

} // namespace

TEST_F(SHRCredentialsStore, SetsReadsAndRemovesALogin)
{
    EXPECT_EQ(SHRCredentials::serviceFor("SHREvernote"), "SHR_AUTH_SHREvernote");
    ASSERT_TRUE(SHRCredentials::setAuthValue("first", "username", "SHREvernote"));
    ASSERT_TRUE(SHRCredentials::setAuthValue("reader ё", "username", "SHREvernote"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("username", "SHREvernote"), "reader ё");
    EXPECT_FALSE(SHRCredentials::setAuthValue(std::nullopt, "username", "SHREvernote")) << "nothing stores nothing";
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("username", "SHREvernote"), "reader ё");

    if (secretService()) {
        EXPECT_EQ(output("secret-tool lookup service SHR_AUTH_SHREvernote account username"), "reader ё");
        // Set twice: one item.
        std::string found = output("secret-tool search --all service SHR_AUTH_SHREvernote account username 2>&1");
        size_t items = 0;
        for (size_t at = found.find("secret = "); at != std::string::npos; at = found.find("secret = ", at + 1)) ++items;
        EXPECT_EQ(items, 1u) << found;
        EXPECT_EQ(output("/usr/bin/python3 -c '\n"
                         "import secretstorage\n"
                         "bus = secretstorage.dbus_init()\n"
                         "item = next(secretstorage.search_items(bus, {\"service\": \"SHR_AUTH_SHREvernote\", "
                         "\"account\": \"username\"}))\n"
                         "print(item.get_secret().decode())'"),
            "reader ё\n");
    } else {
        struct stat info {};
        ASSERT_EQ(::stat(sys::Keychain::filePath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    // Another process of this program reads what this one stored.
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    EXPECT_EQ(test::run("LUMENTRA_TEST_HOME=" + test::shellQuote(fnd::AppHome::root()) + " " + self
            + " --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_PrintsTheStoredLogin' >/dev/null"),
        0);

    EXPECT_TRUE(SHRCredentials::setAuthValue("", "password", "SHREvernote"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("password", "SHREvernote"), std::nullopt) << "empty reads as none";

    EXPECT_TRUE(SHRCredentials::removeAuthValueForKey("username", "SHREvernote"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("username", "SHREvernote"), std::nullopt);
    EXPECT_FALSE(SHRCredentials::removeAuthValueForKey("username", "SHREvernote"));
    fnd::Error error;
    EXPECT_FALSE(SSKeychain::setPassword("x", "", "username", &error));
    EXPECT_EQ(error.code(), SSKeychain::SSKeychainErrorBadArguments);
}

// Each failing call names its status in an error of the wrapper's own domain, without user info; a call that
// succeeds leaves the caller's error as it was.
TEST_F(SHRCredentialsStore, FailuresAreErrorsOfTheWrappersDomainWithTheStatusAsCode)
{
    const std::string service = SHRCredentials::serviceFor("SHRErrors");
    const fnd::Error untouched("untouched", 7);
    const struct {
        const char* call;
        std::function<bool(fnd::Error*)> run; // whether the call succeeded
        long code; // 0: it succeeds
    } rows[] = {
        { "store without a password",
            [&](fnd::Error* e) { return SSKeychain::setPassword(std::nullopt, service, "username", e); },
            SSKeychain::SSKeychainErrorBadArguments },
        { "store without a service", [&](fnd::Error* e) { return SSKeychain::setPassword("x", "", "username", e); },
            SSKeychain::SSKeychainErrorBadArguments },
        { "read without an account",
            [&](fnd::Error* e) { return SSKeychain::passwordForService(service, "", e).has_value(); },
            SSKeychain::SSKeychainErrorBadArguments },
        { "delete without a service",
            [&](fnd::Error* e) { return SSKeychain::deletePasswordForService("", "username", e); },
            SSKeychain::SSKeychainErrorBadArguments },
        { "read what is not there",
            [&](fnd::Error* e) { return SSKeychain::passwordForService(service, "username", e).has_value(); },
            sys::errSecItemNotFound },
        { "delete what is not there",
            [&](fnd::Error* e) { return SSKeychain::deletePasswordForService(service, "username", e); },
            sys::errSecItemNotFound },
        { "list a service without items",
            [&](fnd::Error* e) { return SSKeychain::accountsForService(service, e).has_value(); },
            sys::errSecItemNotFound },
        { "store", [&](fnd::Error* e) { return SSKeychain::setPassword("reader", service, "username", e); }, 0 },
        { "read", [&](fnd::Error* e) { return SSKeychain::passwordForService(service, "username", e) == "reader"; },
            0 },
        { "list", [&](fnd::Error* e) { return SSKeychain::accountsForService(service, e).has_value(); }, 0 },
        { "delete", [&](fnd::Error* e) { return SSKeychain::deletePasswordForService(service, "username", e); }, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        fnd::Error error = untouched;
        EXPECT_EQ(row.run(&error), row.code == 0);
        if (row.code == 0) {
            EXPECT_EQ(error.domain(), "untouched");
            continue;
        }
        EXPECT_EQ(error.domain(), SSKeychain::SSKeychainErrorDomain);
        EXPECT_EQ(error.code(), row.code);
        EXPECT_TRUE(error.userInfo().isNull());
        EXPECT_EQ(row.run(nullptr), false) << "the form without an error fails alike";
    }
}

TEST_F(SHRCredentialsStore, ListsTheAccountsOfAServiceOrOfEveryService)
{
    const auto attributes = [](const std::string& service, const std::string& account) {
        fnd::Value item = fnd::Value::dictionary();
        item.set(SSKeychain::SSKeychainClassKey, fnd::Value(SSKeychain::SSKeychainClassGenericPassword));
        item.set(SSKeychain::SSKeychainServiceKey, fnd::Value(service));
        item.set(SSKeychain::SSKeychainAccountKey, fnd::Value(account));
        return item;
    };
    // Only this test's services: a keyring session holds what the program's other tests stored.
    const auto listed = [](const std::optional<std::vector<fnd::Value>>& accounts) {
        std::vector<fnd::Value> ours;
        for (const fnd::Value& item : accounts.value_or(std::vector<fnd::Value> {}))
            if (fnd::hasPrefix(item.get(SSKeychain::SSKeychainServiceKey).asString(), "SHR_AUTH_SHRListed"))
                ours.push_back(item);
        return ours;
    };
    const std::string first = SHRCredentials::serviceFor("SHRListedA");
    const std::string second = SHRCredentials::serviceFor("SHRListedB");
    ASSERT_TRUE(SHRCredentials::setAuthValue("reader", "username", "SHRListedA"));
    ASSERT_TRUE(SHRCredentials::setAuthValue("secret", "password", "SHRListedA"));
    ASSERT_TRUE(SHRCredentials::setAuthValue("key", "accessKey", "SHRListedB"));
    ASSERT_TRUE(SHRCredentials::setAuthValue("again", "username", "SHRListedA")) << "a replaced value is one item";
    if (secretService()) {
        // Another program's item with the same attributes is not one of ours.
        EXPECT_EQ(test::run("printf other | secret-tool store --label=other service " + first + " account foreign"), 0);
    }

    const std::vector<fnd::Value> ofFirst
        = { attributes(first, "password"), attributes(first, "username") };
    const std::vector<fnd::Value> ofBoth = { attributes(first, "password"), attributes(first, "username"),
        attributes(second, "accessKey") };
    fnd::Error error("untouched", 7);
    EXPECT_EQ(SSKeychain::accountsForService(first, &error), ofFirst);
    EXPECT_EQ(SSKeychain::accountsForService(first), ofFirst);
    EXPECT_EQ(SSKeychain::accountsForService(second), std::vector<fnd::Value> { attributes(second, "accessKey") });
    EXPECT_EQ(listed(SSKeychain::allAccounts()), ofBoth);
    EXPECT_EQ(listed(SSKeychain::allAccounts(&error)), ofBoth);
    EXPECT_EQ(listed(SSKeychain::accountsForService(std::nullopt)), ofBoth) << "no service: every service";
    EXPECT_EQ(listed(SSKeychain::accountsForService("")), ofBoth);
    EXPECT_EQ(error.domain(), "untouched");

    ASSERT_TRUE(SHRCredentials::removeAuthValueForKey("accessKey", "SHRListedB"));
    EXPECT_EQ(SSKeychain::accountsForService(second, &error), std::nullopt);
    EXPECT_EQ(error.domain(), SSKeychain::SSKeychainErrorDomain);
    EXPECT_EQ(error.code(), sys::errSecItemNotFound);
    EXPECT_EQ(listed(SSKeychain::allAccounts()), ofFirst);
    SHRCredentials::removeAuthValueForKey("username", "SHRListedA");
    SHRCredentials::removeAuthValueForKey("password", "SHRListedA");
    if (secretService()) test::run("secret-tool clear service " + first + " account foreign");
}

// Run by the test above in a process of its own.
TEST(SHRCredentialsOtherProcess, DISABLED_PrintsTheStoredLogin)
{
    const char* home = std::getenv("LUMENTRA_TEST_HOME");
    ASSERT_NE(home, nullptr);
    fnd::AppHome::setRoot(home);
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("username", "SHREvernote"), "reader ё");
}

TEST_F(SHRCredentialsStore, FileKeepsTheOldValueWhenAReplaceFailsAndStaysPrivate)
{
    if (secretService()) GTEST_SKIP() << "the Secret Service replaces in place";
    ASSERT_TRUE(SHRCredentials::setAuthValue("old", "accessKey", "SHRTwitter"));
    ASSERT_TRUE(SHRCredentials::setAuthValue("kept", "accessSecret", "SHRTwitter"));
    const std::string path = sys::Keychain::filePath();
    const std::string folder = fnd::deletingLastPathComponent(path);
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    // The write fails before the rename.
    sys::Keychain::setFileWriteFaultForTesting(0);
    EXPECT_FALSE(SHRCredentials::setAuthValue("new", "accessKey", "SHRTwitter"));
    fnd::Error error;
    EXPECT_FALSE(SSKeychain::setPassword("new", "SHR_AUTH_SHRTwitter", "accessKey", &error));
    sys::Keychain::setFileWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(error.domain(), SSKeychain::SSKeychainErrorDomain);
    EXPECT_EQ(error.code(), sys::errSecIO);
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "old");
    // The disk fills part-way through the new file, at its start, its middle and its last byte.
    const size_t size = std::filesystem::file_size(path); // "new" is as long as "old"
    for (size_t bytes : { size_t(0), size_t(8), size / 2, size - 1 }) {
        sys::Keychain::setFileWriteFaultForTesting(bytes);
        EXPECT_FALSE(SHRCredentials::setAuthValue("new", "accessKey", "SHRTwitter")) << bytes;
        sys::Keychain::setFileWriteFaultForTesting(std::nullopt);
        EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "old") << bytes;
        EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessSecret", "SHRTwitter"), "kept") << bytes;
        EXPECT_EQ(entries(), before) << "no part-written file is left behind";
    }
    ASSERT_TRUE(SHRCredentials::setAuthValue("new", "accessKey", "SHRTwitter"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "new");

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a wider file is narrowed";
}

// A keychain file that cannot be read holds logins the user may still recover: a new login must not write over it.
TEST_F(SHRCredentialsStore, FileThatCannotBeReadIsSetAsideBeforeANewLoginIsStored)
{
    if (secretService()) GTEST_SKIP() << "the keychain file's own case";
    const std::string path = sys::Keychain::filePath();
    fnd::takeFilesSetAside();
    test::writeFile(path, "bplist00 cut short");
    ASSERT_TRUE(SHRCredentials::setAuthValue("new", "accessKey", "SHRTwitter"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "new");
    const std::vector<std::string> setAside = fnd::takeFilesSetAside();
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(test::readFile(setAside[0]), "bplist00 cut short");
}

TEST_F(SHRCredentialsStore, FileKeepsEveryKeyOfTwoProcessesWritingAtOnce)
{
    if (secretService()) GTEST_SKIP() << "the file store's own lock";
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            bool ok = true;
            for (int k = 0; k < 100; ++k)
                ok = sys::Keychain::setPassword("SHR_AUTH_Writer", std::to_string(w) + "-" + std::to_string(k), "v")
                        == sys::errSecSuccess
                    && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int kept = 0;
    for (int w = 0; w < 2; ++w)
        for (int k = 0; k < 100; ++k)
            kept += sys::Keychain::copyPassword("SHR_AUTH_Writer", std::to_string(w) + "-" + std::to_string(k)) == "v";
    EXPECT_EQ(kept, 200);
}

namespace {

// How many descriptors of this process are open on `path`.
int openDescriptorsOn(const std::string& path)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code failed;
        count += std::filesystem::read_symlink(entry.path(), failed) == path;
    }
    return count;
}

} // namespace

// A caller kept waiting for the file's lock gives up once the longest wait passes with nothing done under it, but
// not while others take the lock in turn and finish their changes: under load a writer loses the lock to them
// again and again, and their slow writes add up past the longest wait.
TEST_F(SHRCredentialsStore, FileLockWaitGivesUpOnlyWhenTheStoreStandsStill)
{
    if (secretService()) GTEST_SKIP() << "the file store's own lock";
    const struct {
        const char* name;
        bool othersChangeTheStore;
        int32_t status;
    } rows[] = {
        { "a holder that never lets go", false, sys::errSecInteractionNotAllowed },
        { "others changing the store meanwhile", true, sys::errSecSuccess },
    };
    const std::string path = sys::Keychain::filePath();
    ASSERT_EQ(sys::Keychain::setPassword("SHR_AUTH_Other", "account", "first"), sys::errSecSuccess);
    const std::string lockPath = std::filesystem::weakly_canonical(path + ".lock");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fnd::Clock::setVirtual(0);
        const int held = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        std::future<int32_t> waiting = std::async(std::launch::async,
            [] { return sys::Keychain::setPassword("SHR_AUTH_Waiter", "account", "value"); });
        // The waiter reads the clock before it opens the lock file: once its descriptor is open, its wait has begun.
        while (openDescriptorsOn(lockPath) < 2) std::this_thread::yield();
        fnd::Clock::advance(4);
        if (row.othersChangeTheStore) {
            // Another process's finished change: a new file renamed over the store.
            std::filesystem::copy_file(path, path + ".next");
            std::filesystem::rename(path + ".next", path);
        }
        fnd::Clock::advance(4);
        // Past the longest wait: a waiter that gives up has done so before the lock is let go.
        if (!row.othersChangeTheStore) {
            EXPECT_EQ(waiting.get(), row.status);
        }
        ::close(held);
        if (row.othersChangeTheStore) {
            EXPECT_EQ(waiting.get(), row.status);
        }
        EXPECT_EQ(sys::Keychain::copyPassword("SHR_AUTH_Waiter", "account") == "value",
            row.status == sys::errSecSuccess);
        sys::Keychain::deletePassword("SHR_AUTH_Waiter", "account");
        fnd::Clock::setReal();
    }
}

namespace {

// Whether the system lists a lock request blocked on the file with inode `inode` ("->" lines of /proc/locks).
bool blockedOnLock(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    const std::string suffix = ":" + std::to_string(inode);
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") == std::string::npos) continue;
        std::istringstream fields(line);
        for (std::string field; fields >> field;)
            if (field.size() > suffix.size() && field.compare(field.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
    }
    return false;
}

} // namespace

// A caller kept from the file's lock waits on the lock itself, as the system lists it, and has it once its holder
// lets go; while the holder keeps it, the caller gives up at the longest wait.
TEST_F(SHRCredentialsStore, FileLockWaiterBlocksOnTheLockUntilItIsLetGoOrTheWaitEnds)
{
    if (secretService()) GTEST_SKIP() << "the file store's own lock";
    const struct {
        const char* name;
        bool holderLetsGo;
        double longestWait;
        int32_t status;
    } rows[] = {
        { "a holder that lets go", true, 30, sys::errSecSuccess },
        { "a holder that never lets go", false, 0.1, sys::errSecInteractionNotAllowed },
    };
    const std::string path = sys::Keychain::filePath();
    ASSERT_EQ(sys::Keychain::setPassword("SHR_AUTH_Other", "account", "first"), sys::errSecSuccess);
    struct stat lockFile {};
    ASSERT_EQ(::stat((path + ".lock").c_str(), &lockFile), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sys::Keychain::setLongestWaitForTesting(row.longestWait);
        // Another open file description of the lock file, as another process would hold it.
        const int held = ::open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        std::future<int32_t> waiting = std::async(std::launch::async,
            [] { return sys::Keychain::setPassword("SHR_AUTH_Waiter", "account", "value"); });
        if (row.holderLetsGo) {
            while (!blockedOnLock(lockFile.st_ino)
                && waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                std::this_thread::yield();
            EXPECT_NE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready)
                << "the waiter ended while the lock was held";
            ::close(held);
            EXPECT_EQ(waiting.get(), row.status);
        } else {
            EXPECT_EQ(waiting.get(), row.status);
            ::close(held);
        }
        sys::Keychain::setLongestWaitForTesting(std::nullopt);
        EXPECT_EQ(sys::Keychain::copyPassword("SHR_AUTH_Waiter", "account") == "value",
            row.status == sys::errSecSuccess);
        sys::Keychain::deletePassword("SHR_AUTH_Waiter", "account");
    }
}

// Screens on the main thread and senders on their own read and store logins at once: every value is kept.
TEST_F(SHRCredentialsStore, ThreadsStoringAndReadingAtOnceKeepEveryLogin)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int k = 0; k < kEach; ++k) {
                const std::string key = std::to_string(t) + "-" + std::to_string(k);
                EXPECT_TRUE(SHRCredentials::setAuthValue("v" + key, key, "SHRThreads"));
                EXPECT_EQ(SHRCredentials::getAuthValueForKey(key, "SHRThreads"), "v" + key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    int kept = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kEach; ++k) {
            const std::string key = std::to_string(t) + "-" + std::to_string(k);
            kept += SHRCredentials::getAuthValueForKey(key, "SHRThreads") == "v" + key;
            SHRCredentials::removeAuthValueForKey(key, "SHRThreads");
        }
    }
    EXPECT_EQ(kept, kThreads * kEach);
}

// A writer killed part-way leaves its temporary file behind. It must not stop a later process (one that may have the
// same process id) from storing a login, and it goes once its writer is gone or it has stood for minutes.
TEST_F(SHRCredentialsStore, FileLeftoversOfKilledWritersNeitherBlockALoginNorStay)
{
    if (secretService()) GTEST_SKIP() << "the keychain file's own case";
    const std::string folder = fnd::deletingLastPathComponent(sys::Keychain::filePath());
    const pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    const std::string self = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid()); // running, and not this process
    struct Leftover {
        std::string name;
        bool old;
        bool kept;
    };
    const std::vector<Leftover> leftovers = {
        { ".Keychain.plist." + self + ".tmp", false, true }, // this process's id, as a leftover of an earlier one
        { ".Keychain.plist." + std::to_string(gone) + ".tmp", false, false },
        { ".Keychain.plist." + std::to_string(gone) + ".0123abcd.tmp", false, false },
        { ".Keychain.plist." + parent + ".4567cdef.tmp", true, false },
        { ".Keychain.plist." + parent + ".89abcdef.tmp", false, true }, // a writer still at work
        { ".Other.plist." + std::to_string(gone) + ".tmp", true, true }, // not the store's
    };
    for (const Leftover& leftover : leftovers) {
        const std::string path = folder + "/" + leftover.name;
        test::writeFile(path, "part of an old store");
        if (leftover.old) {
            const timespec times[2] = { { ::time(nullptr) - 600, 0 }, { ::time(nullptr) - 600, 0 } };
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }
    ASSERT_TRUE(SHRCredentials::setAuthValue("stored", "accessKey", "SHRTwitter"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "stored");
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(std::filesystem::exists(folder + "/" + leftover.name), leftover.kept) << leftover.name;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        const bool known = std::any_of(leftovers.begin(), leftovers.end(), [&](const Leftover& l) { return l.name == name; });
        EXPECT_TRUE(known || !fnd::hasSuffix(name, ".tmp")) << "a write of this process left " << name;
    }
}

// The keychain file's name may hold a link (put there by another program): neither narrowing the file's mode nor
// rewriting it reaches the file the link points at.
TEST_F(SHRCredentialsStore, FileInPlaceOfALinkNeverReachesTheLinksTarget)
{
    if (secretService()) GTEST_SKIP() << "the keychain file's own case";
    test::TempDir outside;
    const std::string target = outside.file("elsewhere.plist");
    test::writeFile(target, "someone else's file");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const std::string path = sys::Keychain::filePath();
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), std::nullopt);
    ASSERT_TRUE(SHRCredentials::setAuthValue("stored", "accessKey", "SHRTwitter"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "stored");

    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the target's mode is left as it was";
    EXPECT_EQ(test::readFile(target), "someone else's file");
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A Secret Service that answers but cannot store the item (no keyring it can write): the login is not lost but kept
// in the file only the user may read, and found there; a later store that the Secret Service takes leaves no older
// secret in the file.
TEST_F(SHRCredentialsStore, ALoginTheSecretServiceCannotStoreIsKeptInThePrivateFile)
{
    if (!secretService()) GTEST_SKIP() << "the Secret Service's own case";
    sys::Keychain::setSecretServiceStoreFaultForTesting(true);
    const bool stored = SHRCredentials::setAuthValue("kept", "accessKey", "SHRTwitter");
    sys::Keychain::setSecretServiceStoreFaultForTesting(false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "kept");
    struct stat info {};
    ASSERT_EQ(::stat(sys::Keychain::filePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(sys::Keychain::copyItems("SHR_AUTH_SHRTwitter"),
        (std::vector<sys::Keychain::Item> { { "SHR_AUTH_SHRTwitter", "accessKey" } }));

    ASSERT_TRUE(SHRCredentials::setAuthValue("newer", "accessKey", "SHRTwitter"));
    EXPECT_EQ(output("secret-tool lookup service SHR_AUTH_SHRTwitter account accessKey"), "newer");
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), "newer");
    EXPECT_EQ(sys::Keychain::copyItems("SHR_AUTH_SHRTwitter").size(), 1u);
    EXPECT_TRUE(SHRCredentials::removeAuthValueForKey("accessKey", "SHRTwitter"));
    EXPECT_EQ(SHRCredentials::getAuthValueForKey("accessKey", "SHRTwitter"), std::nullopt);
}
