#include "system/Keychain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <ctime>
#include <tuple>
#include <unistd.h>

// The search by D-Bus paths (libsecret's unstable part): a search that makes item objects leaks inside libsecret.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/UnreadableFile.h"

namespace lumentra::sys {

namespace {

constexpr auto kLongestWait = std::chrono::seconds(5);
constexpr double kLongestWaitSeconds = std::chrono::duration<double>(kLongestWait).count();

const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = {
        "org.lumentra.Credential",
        SECRET_SCHEMA_NONE,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &schema;
}

// Cancels the cancellables of calls that run past the longest wait, so that a keyring that never answers (or
// waits for a prompt) cannot hold the caller. One thread for the process, started on first use and never ended:
// a thread per call would cost a read more than the keyring's answer does.
class Watchdog {
public:
    static Watchdog& shared()
    {
        static Watchdog* watchdog = new Watchdog();
        return *watchdog;
    }
    uint64_t arm(GCancellable* cancellable)
    {
        std::lock_guard lock(m_mutex);
        const uint64_t id = ++m_lastId;
        m_armed.emplace(id, Armed { std::chrono::steady_clock::now() + kLongestWait, g_object_ref(cancellable) });
        m_changed.notify_all();
        return id;
    }
    void disarm(uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_armed.find(id);
        if (found == m_armed.end()) return;
        g_object_unref(found->second.cancellable);
        m_armed.erase(found);
    }

private:
    struct Armed {
        std::chrono::steady_clock::time_point deadline;
        GCancellable* cancellable;
    };
    Watchdog()
    {
        m_thread = fnd::Thread::startJoinable("keychain watchdog", [this] { watch(); });
    }
    void watch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_armed.empty()) {
                m_changed.wait(lock);
                continue;
            }
            // Calls end in the order they start, near enough: the first armed is the first due.
            // A copy: the entry may be disarmed while this waits.
            const auto firstDeadline = m_armed.begin()->second.deadline;
            if (m_changed.wait_until(lock, firstDeadline) == std::cv_status::timeout) {
                for (auto it = m_armed.begin(); it != m_armed.end();) {
                    if (it->second.deadline > std::chrono::steady_clock::now()) break;
                    g_cancellable_cancel(it->second.cancellable);
                    g_object_unref(it->second.cancellable);
                    it = m_armed.erase(it);
                }
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<uint64_t, Armed> m_armed;
    uint64_t m_lastId = 0;
    // Never joined: the watchdog lives as long as the process.
    fnd::Thread::Joinable m_thread;
};

// The cancellable of one call, watched for as long as the call runs.
class Deadline {
public:
    Deadline()
        : m_cancellable(g_cancellable_new())
        , m_id(Watchdog::shared().arm(m_cancellable))
    {
    }
    ~Deadline()
    {
        Watchdog::shared().disarm(m_id);
        g_object_unref(m_cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    GCancellable* cancellable() const { return m_cancellable; }

private:
    GCancellable* m_cancellable;
    uint64_t m_id;
};

struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder()
    {
        if (error) g_error_free(error);
    }
    std::string message() const { return error ? error->message : ""; }
};

int32_t statusOf(const GErrorHolder& holder)
{
    if (!holder.error) return errSecSuccess;
    if (g_error_matches(holder.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return errSecInteractionNotAllowed;
    return errSecNotAvailable;
}

Keychain::Store probe()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string reason;
    if (!bus || !*bus) {
        reason = "there is no session bus";
    } else {
        Deadline deadline;
        GErrorHolder failure;
        gchar* found = secret_password_lookup_sync(credentialSchema(), deadline.cancellable(), &failure.error,
            "service", "", "account", "", nullptr);
        if (found) secret_password_free(found);
        if (!failure.error) return Keychain::Store::SecretService;
        reason = failure.message();
    }
    fnd::logf(fnd::LogLevel::Info, "Credentials: no Secret Service answers (%s); logins are kept in %s",
        reason.c_str(), Keychain::filePath().c_str());
    return Keychain::Store::File;
}

// The file store.

// Narrows a file that others may read to the owner alone. The file itself, never what a link in its place points
// at: the mode is changed through the opened file, and a link is not opened.
void narrowMode(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
}

constexpr const char* kTemporarySuffix = ".tmp";
// Temporary files of a writer that is still running are left alone for this long; past it, or once their
// writer is gone, they are leftovers of a write that never ended.
constexpr double kLeftoverAge = 5 * 60;

std::string temporaryPrefix()
{
    return "." + fnd::lastPathComponent(Keychain::filePath()) + ".";
}

// The writer's process id in a temporary file's name ".Keychain.plist.PID[.RANDOM].tmp".
std::optional<pid_t> writerOfTemporary(const std::string& name, const std::string& prefix)
{
    if (!fnd::hasPrefix(name, prefix) || !fnd::hasSuffix(name, kTemporarySuffix)) return std::nullopt;
    size_t end = prefix.size();
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    if (end == prefix.size() || end - prefix.size() > 9) return std::nullopt;
    return static_cast<pid_t>(std::stol(name.substr(prefix.size(), end - prefix.size())));
}

// Removes the temporary files that writers killed part-way left beside the store. Once per home a process uses.
void removeLeftovers()
{
    static std::mutex mutex;
    static std::string sweptFolder;
    const std::string folder = fnd::deletingLastPathComponent(Keychain::filePath());
    {
        std::lock_guard lock(mutex);
        if (sweptFolder == folder) return;
        sweptFolder = folder;
    }
    const std::string prefix = temporaryPrefix();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    timespec nowSpec {};
    ::clock_gettime(CLOCK_REALTIME, &nowSpec);
    const double now = static_cast<double>(nowSpec.tv_sec) + nowSpec.tv_nsec / 1e9;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::optional<pid_t> writer = writerOfTemporary(name, prefix);
        if (!writer) continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const bool writerGone = *writer <= 0 || (::kill(*writer, 0) != 0 && errno == ESRCH);
        const double age = now - (static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9);
        if ((writerGone || age > kLeftoverAge) && ::unlink(path.c_str()) == 0)
            fnd::logf(fnd::LogLevel::Info, "Credentials: removed %s, left by a write that did not end", path.c_str());
    }
    ::closedir(dir);
}

// A new temporary file beside the store, only the owner's; its name is one no other file has, a leftover included.
int openTemporary(const std::string& folder, std::string& temporary)
{
    static std::mutex mutex;
    static std::mt19937_64 random { std::random_device {}() };
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t suffix;
        {
            std::lock_guard lock(mutex);
            suffix = random();
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(suffix));
        temporary = folder + "/" + temporaryPrefix() + std::to_string(::getpid()) + "." + hex + kTemporarySuffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The lock that every process of the home takes around a read or a rewrite of the file. Not a bare wait: once the
// longest wait passes with the lock held and the store unchanged, the caller gives up. Others that take the lock
// in turn and finish their changes start the wait afresh, so a caller is not turned away while the store moves on
// (a polling waiter may lose the lock to them many times over, the more so when their writes are slow to reach the
// disk). Timed by the program's clock, which tests drive.
class FileLock {
public:
    explicit FileLock(int operation)
    {
        removeLeftovers();
        std::string path = Keychain::filePath();
        double giveUp = fnd::Clock::now() + kLongestWaitSeconds;
        StoreState seen = stateOf(path);
        m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        for (;;) {
            if (::flock(m_fd, operation | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            const StoreState now = stateOf(path);
            if (now != seen) {
                seen = now;
                giveUp = fnd::Clock::now() + kLongestWaitSeconds;
            } else if (fnd::Clock::now() >= giveUp) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return m_locked; }

private:
    // What a finished change leaves behind: every rewrite renames a new file over the store.
    struct StoreState {
        ino_t inode = 0;
        timespec modified {};
        off_t size = -1;
        bool operator!=(const StoreState& other) const
        {
            return inode != other.inode || size != other.size || modified.tv_sec != other.modified.tv_sec
                || modified.tv_nsec != other.modified.tv_nsec;
        }
    };
    static StoreState stateOf(const std::string& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return {};
        return { info.st_ino, info.st_mtim, info.st_size };
    }

    int m_fd = -1;
    bool m_locked = false;
};

fnd::Value readItems()
{
    const std::string path = Keychain::filePath();
    narrowMode(path);
    auto items = fnd::readPropertyListFile(path);
    return items && items->isDictionary() ? *items : fnd::Value::dictionary();
}

// The items a change starts from. A store that cannot be read is set aside first, so that the change does not
// write the user's other logins away; false when it is still in the way.
bool readItemsForChange(fnd::Value& items)
{
    const std::string path = Keychain::filePath();
    narrowMode(path);
    auto read = fnd::readPropertyListFile(path);
    if (read && read->isDictionary()) {
        items = *read;
        return true;
    }
    items = fnd::Value::dictionary();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size == 0) return true;
    return fnd::setAsideUnreadableFile(path).has_value();
}

// Bytes a write may put down before it fails (tests); negative: no fault.
std::atomic<int64_t> g_writeFault { -1 };

bool writeAll(int fd, const fnd::Data& bytes)
{
    const int64_t fault = g_writeFault.load();
    const size_t allowed = fault < 0 ? bytes.size() : std::min(bytes.size(), static_cast<size_t>(fault));
    size_t done = 0;
    while (done < bytes.size()) {
        if (done >= allowed) {
            errno = ENOSPC;
            return false;
        }
        ssize_t n = ::write(fd, bytes.data() + done, allowed - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Written whole to a temporary file that only the owner may read, then renamed over the store.
int32_t writeItems(const fnd::Value& items)
{
    const std::string path = Keychain::filePath();
    auto bytes = fnd::dataFromPropertyList(items, fnd::PropertyListFormat::Binary);
    if (!bytes) return errSecParam;
    const std::string folder = fnd::deletingLastPathComponent(path);
    std::string temporary;
    int fd = openTemporary(folder, temporary);
    if (fd < 0) return errSecIO;
    bool ok = writeAll(fd, *bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return errSecIO;
    }
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return errSecSuccess;
}

// The file store's own calls, under its lock.
std::optional<std::string> fileCopyPassword(const std::string& service, const std::string& account, int32_t& result)
{
    FileLock lock(LOCK_SH);
    if (!lock.locked()) {
        result = errSecInteractionNotAllowed;
        return std::nullopt;
    }
    const fnd::Value items = readItems();
    const fnd::Value* value = items.find(service) ? items.find(service)->find(account) : nullptr;
    if (!value || !value->isData()) {
        result = errSecItemNotFound;
        return std::nullopt;
    }
    result = errSecSuccess;
    return std::string(value->asData().begin(), value->asData().end());
}

int32_t fileSetPassword(const std::string& service, const std::string& account, const std::string& password)
{
    FileLock lock(LOCK_EX);
    if (!lock.locked()) return errSecInteractionNotAllowed;
    fnd::Value items;
    if (!readItemsForChange(items)) return errSecIO;
    fnd::Value accounts = items.get(service);
    if (!accounts.isDictionary()) accounts = fnd::Value::dictionary();
    accounts.set(account, fnd::Value::data(password.data(), password.size()));
    items.set(service, accounts);
    return writeItems(items);
}

int32_t fileDeletePassword(const std::string& service, const std::string& account)
{
    FileLock lock(LOCK_EX);
    if (!lock.locked()) return errSecInteractionNotAllowed;
    fnd::Value items;
    if (!readItemsForChange(items)) return errSecIO;
    fnd::Value accounts = items.get(service);
    if (!accounts.contains(account)) return errSecItemNotFound;
    accounts.remove(account);
    if (accounts.count() == 0)
        items.remove(service);
    else
        items.set(service, accounts);
    return writeItems(items);
}

int32_t fileItems(const std::optional<std::string>& service, std::vector<Keychain::Item>& items)
{
    FileLock lock(LOCK_SH);
    if (!lock.locked()) return errSecInteractionNotAllowed;
    const fnd::Value stored = readItems();
    for (const auto& [storedService, accounts] : stored.asDictionary()) {
        if (service && storedService != *service) continue;
        if (!accounts.isDictionary()) continue;
        for (const auto& [account, value] : accounts.asDictionary())
            if (value.isData()) items.push_back({ storedService, account });
    }
    return errSecSuccess;
}

// Whether the file holds logins: those a Secret Service that could not store them left there.
bool fileInUse()
{
    struct stat info {};
    return ::lstat(Keychain::filePath().c_str(), &info) == 0;
}

std::atomic<bool> g_secretStoreFault { false };

} // namespace

Keychain::Store Keychain::store()
{
    static const Store chosen = probe();
    return chosen;
}

std::string Keychain::filePath()
{
    return fnd::AppHome::libraryPath() + "/Keychain.plist";
}

void Keychain::setFileWriteFaultForTesting(std::optional<size_t> bytes)
{
    g_writeFault.store(bytes ? static_cast<int64_t>(*bytes) : -1);
}

std::optional<std::string> Keychain::copyPassword(const std::string& service, const std::string& account, int32_t* status)
{
    int32_t result = errSecItemNotFound;
    std::optional<std::string> password;
    if (store() == Store::SecretService) {
        Deadline deadline;
        GErrorHolder failure;
        gchar* found = secret_password_lookup_sync(credentialSchema(), deadline.cancellable(), &failure.error,
            "service", service.c_str(), "account", account.c_str(), nullptr);
        if (found) {
            password = found;
            secret_password_free(found);
            result = errSecSuccess;
        } else if (failure.error) {
            result = statusOf(failure);
        }
        // A login the Secret Service could not store was kept in the file.
        if (!password && fileInUse()) {
            int32_t fileResult = errSecItemNotFound;
            password = fileCopyPassword(service, account, fileResult);
            if (password) result = errSecSuccess;
        }
    } else {
        password = fileCopyPassword(service, account, result);
    }
    if (status) *status = result;
    return password;
}

int32_t Keychain::setPassword(const std::string& service, const std::string& account, const std::string& password)
{
    if (store() == Store::SecretService) {
        Deadline deadline;
        GErrorHolder failure;
        const std::string label = service + " " + account;
        if (g_secretStoreFault.load()) {
            g_set_error_literal(&failure.error, G_IO_ERROR, G_IO_ERROR_FAILED, "the keyring refused the item");
        } else {
            secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                deadline.cancellable(), &failure.error, "service", service.c_str(), "account", account.c_str(),
                nullptr);
        }
        const int32_t result = statusOf(failure);
        if (result != errSecNotAvailable) {
            // The file must not keep an older secret that a later read would take for this one.
            if (result == errSecSuccess && fileInUse()) fileDeletePassword(service, account);
            return result;
        }
        // A Secret Service that answers but cannot store (no default keyring, a keyring it cannot write): the
        // login is kept in the file rather than lost.
        fnd::logf(fnd::LogLevel::Warning, "Credentials: the Secret Service could not store a login (%s); it is kept in %s",
            failure.message().c_str(), filePath().c_str());
        return fileSetPassword(service, account, password);
    }
    return fileSetPassword(service, account, password);
}

std::vector<Keychain::Item> Keychain::copyItems(const std::optional<std::string>& service, int32_t* status)
{
    std::vector<Item> items;
    int32_t result = errSecSuccess;
    if (store() == Store::SecretService) {
        Deadline deadline;
        GErrorHolder failure;
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        if (service) g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service->c_str()));
        // The schema's name is matched too, so that only items of ours are listed. Locked items are listed as well:
        // their attributes can be read without unlocking them.
        SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), &failure.error);
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        if (secrets) {
            secret_service_search_for_dbus_paths_sync(
                secrets, credentialSchema(), attributes, deadline.cancellable(), &unlocked, &locked, &failure.error);
            GDBusProxy* proxy = G_DBUS_PROXY(secrets);
            for (gchar** paths : { unlocked, locked }) {
                for (gchar** path = paths; path && *path && !failure.error; ++path) {
                    GVariant* reply = g_dbus_connection_call_sync(g_dbus_proxy_get_connection(proxy),
                        g_dbus_proxy_get_name(proxy), *path, "org.freedesktop.DBus.Properties", "Get",
                        g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), G_VARIANT_TYPE("(v)"),
                        G_DBUS_CALL_FLAGS_NONE, -1, deadline.cancellable(), &failure.error);
                    if (!reply) {
                        // An item deleted since the search is no longer there to list.
                        if (!g_error_matches(failure.error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                            g_clear_error(&failure.error);
                        continue;
                    }
                    GVariant* itemAttributes = nullptr;
                    g_variant_get(reply, "(v)", &itemAttributes);
                    const char* itemService = nullptr;
                    const char* itemAccount = nullptr;
                    if (g_variant_is_of_type(itemAttributes, G_VARIANT_TYPE("a{ss}"))
                        && g_variant_lookup(itemAttributes, "service", "&s", &itemService)
                        && g_variant_lookup(itemAttributes, "account", "&s", &itemAccount))
                        items.push_back({ itemService, itemAccount });
                    g_variant_unref(itemAttributes);
                    g_variant_unref(reply);
                }
            }
            g_strfreev(unlocked);
            g_strfreev(locked);
            g_object_unref(secrets);
        }
        g_hash_table_unref(attributes);
        result = statusOf(failure);
        if (result == errSecSuccess && fileInUse()) result = fileItems(service, items);
    } else {
        result = fileItems(service, items);
    }
    if (result != errSecSuccess) {
        items.clear();
    } else {
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return std::tie(a.service, a.account) < std::tie(b.service, b.account);
        });
        items.erase(std::unique(items.begin(), items.end()), items.end());
        if (items.empty()) result = errSecItemNotFound;
    }
    if (status) *status = result;
    return items;
}

int32_t Keychain::deletePassword(const std::string& service, const std::string& account)
{
    if (store() == Store::SecretService) {
        Deadline deadline;
        GErrorHolder failure;
        gboolean removed = secret_password_clear_sync(credentialSchema(), deadline.cancellable(), &failure.error,
            "service", service.c_str(), "account", account.c_str(), nullptr);
        if (failure.error) return statusOf(failure);
        const bool removedFromFile = fileInUse() && fileDeletePassword(service, account) == errSecSuccess;
        return removed || removedFromFile ? errSecSuccess : errSecItemNotFound;
    }
    return fileDeletePassword(service, account);
}

void Keychain::setSecretServiceStoreFaultForTesting(bool failing)
{
    g_secretStoreFault.store(failing);
}

} // namespace lumentra::sys
