#include "system/Keychain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <ctime>
#include <memory>
#include <utility>
#include <tuple>
#include <unistd.h>

// The search by D-Bus paths (libsecret's unstable part): a search that makes item objects leaks inside libsecret.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/UnreadableFile.h"
#include "system/GLibThread.h"

namespace lumentra::sys {

namespace {

constexpr double kLongestWaitSeconds = 5;
// The longest wait in use (tests shorten it).
std::atomic<double> g_longestWait { kLongestWaitSeconds };

double longestWait()
{
    return g_longestWait.load();
}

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

// One call to the Secret Service, made asynchronously on the GLib thread, with what it needs and what it finds.
// The caller and the call's callbacks hold it, so that a caller that stops waiting leaves it to the callbacks.
struct SecretCall : GLibCall {
    std::string service;
    std::string account;
    std::string label;
    std::string password;
    bool everyService = false;
    // What the call found (written on the GLib thread before finish()).
    GError* error = nullptr;
    std::optional<std::string> found;
    bool removed = false;
    std::vector<Keychain::Item> items;
    // A listing's steps: the service, then each item's path in turn.
    SecretService* secrets = nullptr;
    std::vector<std::string> paths;
    size_t next = 0;

    ~SecretCall() override
    {
        if (error) g_error_free(error);
        if (secrets) g_object_unref(secrets);
    }
};
using SecretCallRef = std::shared_ptr<SecretCall>;

// A callback's own hold on its call, as its user data.
gpointer hold(const SecretCallRef& call)
{
    return holdForCallback(call);
}

SecretCallRef take(gpointer data)
{
    return takeFromCallback<SecretCall>(data);
}

void startLookup(const SecretCallRef& call)
{
    secret_password_lookup(
        credentialSchema(), call->cancellable(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            const SecretCallRef call = take(data);
            gchar* found = secret_password_lookup_finish(result, &call->error);
            if (found) {
                call->found = std::string(found);
                secret_password_free(found);
            }
            call->finish();
        },
        hold(call), "service", call->service.c_str(), "account", call->account.c_str(), nullptr);
}

void startStore(const SecretCallRef& call)
{
    secret_password_store(
        credentialSchema(), SECRET_COLLECTION_DEFAULT, call->label.c_str(), call->password.c_str(), call->cancellable(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            const SecretCallRef call = take(data);
            secret_password_store_finish(result, &call->error);
            call->finish();
        },
        hold(call), "service", call->service.c_str(), "account", call->account.c_str(), nullptr);
}

void startClear(const SecretCallRef& call)
{
    secret_password_clear(
        credentialSchema(), call->cancellable(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            const SecretCallRef call = take(data);
            call->removed = secret_password_clear_finish(result, &call->error);
            call->finish();
        },
        hold(call), "service", call->service.c_str(), "account", call->account.c_str(), nullptr);
}

// A listing: the item at `call->next`'s attributes, then the next, until every path is read.
void readNextItem(const SecretCallRef& call)
{
    if (call->next >= call->paths.size()) {
        call->finish();
        return;
    }
    GDBusProxy* proxy = G_DBUS_PROXY(call->secrets);
    const std::string& path = call->paths[call->next++];
    g_dbus_connection_call(
        g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path.c_str(),
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, call->cancellable(),
        [](GObject* connection, GAsyncResult* result, gpointer data) {
            const SecretCallRef call = take(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
            if (!reply) {
                // An item deleted since the search is no longer there to list.
                if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    call->error = error;
                    call->finish();
                    return;
                }
                g_error_free(error);
                readNextItem(call);
                return;
            }
            GVariant* attributes = nullptr;
            g_variant_get(reply, "(v)", &attributes);
            const char* service = nullptr;
            const char* account = nullptr;
            if (g_variant_is_of_type(attributes, G_VARIANT_TYPE("a{ss}"))
                && g_variant_lookup(attributes, "service", "&s", &service)
                && g_variant_lookup(attributes, "account", "&s", &account))
                call->items.push_back({ service, account });
            g_variant_unref(attributes);
            g_variant_unref(reply);
            readNextItem(call);
        },
        hold(call));
}

// The schema's name is matched too, so that only items of ours are listed. Locked items are listed as well: their
// attributes can be read without unlocking them.
void startListing(const SecretCallRef& call)
{
    secret_service_get(
        SECRET_SERVICE_NONE, call->cancellable(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            const SecretCallRef call = take(data);
            call->secrets = secret_service_get_finish(result, &call->error);
            if (!call->secrets) {
                call->finish();
                return;
            }
            GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
            if (!call->everyService)
                g_hash_table_insert(attributes, const_cast<char*>("service"), g_strdup(call->service.c_str()));
            secret_service_search_for_dbus_paths(
                call->secrets, credentialSchema(), attributes, call->cancellable(),
                [](GObject* secrets, GAsyncResult* result, gpointer data) {
                    const SecretCallRef call = take(data);
                    gchar** unlocked = nullptr;
                    gchar** locked = nullptr;
                    if (!secret_service_search_for_dbus_paths_finish(
                            SECRET_SERVICE(secrets), result, &unlocked, &locked, &call->error)) {
                        call->finish();
                        return;
                    }
                    for (gchar** paths : { unlocked, locked })
                        for (gchar** path = paths; path && *path; ++path) call->paths.emplace_back(*path);
                    g_strfreev(unlocked);
                    g_strfreev(locked);
                    readNextItem(call);
                },
                hold(call));
            g_hash_table_unref(attributes);
        },
        hold(call));
}

// Starts the call on the GLib thread and waits for it, at most the longest wait: a keyring that never answers (or
// waits for a prompt) cannot hold the caller. A call that runs past it is cancelled and ends on its own; its caller
// gets the error of a cancelled call. False then.
bool runSecretCall(const SecretCallRef& call, void (*start)(const SecretCallRef&), GErrorHolder& failure)
{
    GLibThread::invoke([call, start] { start(call); });
    if (call->wait(longestWait())) {
        failure.error = std::exchange(call->error, nullptr);
        return true;
    }
    g_set_error_literal(&failure.error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the Secret Service did not answer in time");
    return false;
}

Keychain::Store probe()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string reason;
    if (!bus || !*bus) {
        reason = "there is no session bus";
    } else {
        auto call = std::make_shared<SecretCall>();
        GErrorHolder failure;
        runSecretCall(call, &startLookup, failure);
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

// Ends a blocking wait of the thread that made it (a lock wait) with a signal, so that the wait is looked at again:
// once the longest wait may have passed. On the real clock, a timer due then; on the virtual one that tests drive,
// each move of the clock (a run loop of its own hears of them). Once due, the signal repeats until the wait is
// looked at, so that one sent just before the thread blocks again is not lost.
class WaitInterruption {
public:
    WaitInterruption()
    {
        installHandler();
        // A thread that blocks the signal would never hear it.
        sigset_t interruption;
        sigemptyset(&interruption);
        sigaddset(&interruption, signalNumber());
        ::pthread_sigmask(SIG_UNBLOCK, &interruption, &m_oldMask);
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signalNumber();
        event._sigev_un._tid = ::gettid(); // sigev_notify_thread_id, which this C library does not name
        m_valid = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
        if (m_valid) {
            m_clockMoves = std::make_unique<fnd::RunLoop>();
            m_clockMoves->setWakeHandler([this] {
                std::lock_guard lock(m_mutex);
                arm(0);
            });
        }
    }
    ~WaitInterruption()
    {
        if (m_clockMoves) m_clockMoves->setWakeHandler({});
        if (m_valid) ::timer_delete(m_timer);
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
    WaitInterruption(const WaitInterruption&) = delete;
    WaitInterruption& operator=(const WaitInterruption&) = delete;
    bool valid() const { return m_valid; }

    // Before the wait is looked at: nothing is due any more, but a move of the virtual clock from now on is.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        disarm();
    }
    // Due in `seconds` on the real clock; on the virtual one, at its next move.
    void dueIn(double seconds)
    {
        if (fnd::Clock::isVirtual()) return;
        std::lock_guard lock(m_mutex);
        arm(seconds);
    }

private:
    static int signalNumber()
    {
        // Below the crash reporter's (SIGRTMAX - 2), above glibc's own at SIGRTMIN.
        return SIGRTMAX - 3;
    }
    static void installHandler()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            struct sigaction action {};
            // Without SA_RESTART: the signal is there to end the wait with EINTR.
            action.sa_handler = [](int) {};
            sigemptyset(&action.sa_mask);
            ::sigaction(signalNumber(), &action, nullptr);
        });
    }
    void arm(double seconds)
    {
        constexpr long kRepeatNanoseconds = 10'000'000;
        itimerspec when {};
        const double wait = std::max(seconds, 1e-9);
        when.it_value.tv_sec = static_cast<time_t>(wait);
        when.it_value.tv_nsec = std::max(1L, static_cast<long>((wait - static_cast<double>(when.it_value.tv_sec)) * 1e9));
        when.it_interval.tv_nsec = kRepeatNanoseconds;
        ::timer_settime(m_timer, 0, &when, nullptr);
    }
    void disarm()
    {
        const itimerspec never {};
        ::timer_settime(m_timer, 0, &never, nullptr);
    }

    std::mutex m_mutex;
    sigset_t m_oldMask {};
    timer_t m_timer {};
    bool m_valid = false;
    std::unique_ptr<fnd::RunLoop> m_clockMoves;
};

// The lock that every process of the home takes around a read or a rewrite of the file. The caller blocks on the
// lock itself, and so has it as soon as its holder lets go. Not a bare wait: once the longest wait passes with the
// lock held and the store unchanged, the caller gives up. Others that take the lock in turn and finish their
// changes start the wait afresh, so a caller is not turned away while the store moves on. Timed by the program's
// clock, which tests drive.
class FileLock {
public:
    explicit FileLock(int operation)
    {
        removeLeftovers();
        std::string path = Keychain::filePath();
        double giveUp = fnd::Clock::now() + longestWait();
        StoreState seen = stateOf(path);
        m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        if (::flock(m_fd, operation | LOCK_NB) == 0) {
            m_locked = true;
            return;
        }
        if (errno != EWOULDBLOCK) return;
        WaitInterruption interruption;
        if (!interruption.valid()) return;
        for (;;) {
            interruption.reset();
            const StoreState now = stateOf(path);
            if (now != seen) {
                seen = now;
                giveUp = fnd::Clock::now() + longestWait();
            } else if (fnd::Clock::now() >= giveUp) {
                return;
            }
            interruption.dueIn(giveUp - fnd::Clock::now());
            if (::flock(m_fd, operation) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EINTR) return;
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

// The logins file: up to the default 64 MiB, expanding to at most 100,000 values (~8 MB). A login holds a
// handful, tokens included.
constexpr fnd::PropertyListLimits kItemsFileLimits { .bytes = fnd::kPropertyListFileCap, .values = 100'000 };

fnd::Value readItems()
{
    const std::string path = Keychain::filePath();
    narrowMode(path);
    auto items = fnd::readPropertyListFile(path, nullptr, kItemsFileLimits);
    return items && items->isDictionary() ? *items : fnd::Value::dictionary();
}

// The items a change starts from. A store that cannot be read is set aside first, so that the change does not
// write the user's other logins away; false when it is still in the way.
bool readItemsForChange(fnd::Value& items)
{
    const std::string path = Keychain::filePath();
    narrowMode(path);
    auto read = fnd::readPropertyListFile(path, nullptr, kItemsFileLimits);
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

void Keychain::removeLeftoverTemporaryFiles()
{
    removeLeftovers();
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
        auto call = std::make_shared<SecretCall>();
        call->service = service;
        call->account = account;
        GErrorHolder failure;
        if (runSecretCall(call, &startLookup, failure) && call->found) {
            password = call->found;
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
        GErrorHolder failure;
        if (g_secretStoreFault.load()) {
            g_set_error_literal(&failure.error, G_IO_ERROR, G_IO_ERROR_FAILED, "the keyring refused the item");
        } else {
            auto call = std::make_shared<SecretCall>();
            call->service = service;
            call->account = account;
            call->label = service + " " + account;
            call->password = password;
            runSecretCall(call, &startStore, failure);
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
        auto call = std::make_shared<SecretCall>();
        call->everyService = !service;
        call->service = service.value_or("");
        GErrorHolder failure;
        if (runSecretCall(call, &startListing, failure) && !failure.error) items = call->items;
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
        auto call = std::make_shared<SecretCall>();
        call->service = service;
        call->account = account;
        GErrorHolder failure;
        const bool removed = runSecretCall(call, &startClear, failure) && call->removed;
        if (failure.error) return statusOf(failure);
        const bool removedFromFile = fileInUse() && fileDeletePassword(service, account) == errSecSuccess;
        return removed || removedFromFile ? errSecSuccess : errSecItemNotFound;
    }
    return fileDeletePassword(service, account);
}

void Keychain::setLongestWaitForTesting(std::optional<double> seconds)
{
    g_longestWait.store(seconds.value_or(kLongestWaitSeconds));
}

void Keychain::setSecretServiceStoreFaultForTesting(bool failing)
{
    g_secretStoreFault.store(failing);
}

} // namespace lumentra::sys
