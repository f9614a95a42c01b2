/*
 * Replaces a file by writing a temporary one beside it, flushing, closing and renaming it over the
 * target, then flushing the folder. Most system calls on that path go through one counting
 * wrapper, where a test's armed fault can take the place of a call. The fault settings, the flush
 * switch and the name counter are process-wide atomics. The clean-up of leftovers reads the names
 * that the write path makes, so the two must agree on their form.
 */
#include "foundation/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

// Calls are numbered from 1, so 0 means that no fault is armed.
std::atomic<int> g_faultCall { 0 };
std::atomic<AtomicWriteFault> g_faultKind { AtomicWriteFault::Fail };
std::atomic<int> g_callCount { 0 };
// Keeps the temporary names of this process's threads apart; the process id in the name does so
// between processes.
std::atomic<uint64_t> g_tempCounter { 0 };
std::atomic<bool> g_flushesToDisk { true };

// Counts one system call and answers whether the armed fault replaces it. A short-write fault is not an
// injected failure: it limits the size of writes from its call on.
bool injectFault(int& injectedErrno)
{
    int call = ++g_callCount;
    int faultCall = g_faultCall.load();
    if (faultCall == 0 || call != faultCall) return false;
    switch (g_faultKind.load()) {
    case AtomicWriteFault::Fail:
        injectedErrno = EIO;
        return true;
    case AtomicWriteFault::Interrupt:
        injectedErrno = EINTR;
        return true;
    case AtomicWriteFault::ShortWrite:
        return false;
    }
    return false;
}

bool shortWritesArmed()
{
    int faultCall = g_faultCall.load();
    return faultCall != 0 && g_faultKind.load() == AtomicWriteFault::ShortWrite && g_callCount.load() >= faultCall;
}

// An injected fault looks like a failed system call, -1 with errno set, and the real call isn't
// made.
template <typename Call> auto counted(Call call) -> decltype(call())
{
    int injected = 0;
    if (injectFault(injected)) {
        errno = injected;
        return -1;
    }
    return call();
}

// Each attempt gets a new call number, so an injected EINTR strikes once and the next attempt goes
// through.
template <typename Call> auto retryingOnInterrupt(Call call) -> decltype(call())
{
    for (;;) {
        auto result = counted(call);
        if (result >= 0 || errno != EINTR) return result;
    }
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped: 20 bytes in
// chunks of 7 go out as 7, 7 and 6. With size 0 nothing is written and the answer is true.
bool writeAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        size_t chunk = shortWritesArmed() ? std::min<size_t>(size, 7) : size;
        ssize_t written = counted([&] { return ::write(fd, bytes, chunk); });
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// close may report a failed deferred write. On Linux the descriptor is gone even when it answers EINTR, so
// that answer is not retried and not a failure.
bool closeFile(int fd)
{
    int injected = 0;
    // The descriptor is closed even when a fault is injected, so tests don't leak it; errno is set
    // afterwards, as close could change it.
    if (injectFault(injected)) {
        ::close(fd);
        errno = injected;
        return injected == EINTR;
    }
    return ::close(fd) == 0 || errno == EINTR;
}

// Flushes the folder so that the rename that replaced the file is itself on disk.
bool syncFolder(const std::string& folder)
{
    if (!flushesToDisk()) return true;
    int fd = retryingOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return false;
    int result = retryingOnInterrupt([&] { return ::fsync(fd); });
    // The caller logs errno, which the close below might overwrite.
    int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    return result == 0;
}

// Opens a fresh temporary file beside the target, with `mode` less the umask from the kernel; the mode of a file
// being replaced is carried over afterwards.
int openTemporary(const std::string& folder, const std::string& name, std::string& tempPath, mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "book.epub", process 4242 and counter 3 the name is ".book.epub.4242.3.tmp". O_EXCL
        // refuses a name that exists, and only then is the next number tried; other errors are
        // returned at once.
        tempPath = folder + "/." + name
            + format(".%d.%llu.tmp", static_cast<int>(::getpid()), static_cast<unsigned long long>(++g_tempCounter));
        int fd = retryingOnInterrupt(
            [&] { return ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The process id in a temporary file's name ".NAME.PID.N.tmp"; none for any other name.
std::optional<long> writerOfTemporary(std::string_view name)
{
    if (!name.starts_with(".") || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_suffix(4);
    auto digitsBefore = [&name](size_t end) {
        size_t start = end;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        return start;
    };
    const size_t counterStart = digitsBefore(name.size());
    // An end equal to the start means that there were no digits. The check against 2 keeps the
    // index below in range and leaves room for what must stand before.
    if (counterStart == name.size() || counterStart < 2 || name[counterStart - 1] != '.') return std::nullopt;
    const size_t pidStart = digitsBefore(counterStart - 1);
    if (pidStart == counterStart - 1 || pidStart < 2 || name[pidStart - 1] != '.') return std::nullopt;
    std::string_view pid = name.substr(pidStart, counterStart - 1 - pidStart);
    // std::stol throws on a number too large for long, so long runs of digits are turned away
    // first.
    if (pid.size() > 10) return std::nullopt;
    return std::stol(std::string(pid));
}

} // namespace

size_t removeLeftoverTemporaryFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    size_t removed = 0;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        std::optional<long> writer = writerOfTemporary(entry->d_name);
        // This process's own temporary files may belong to a save under way on another thread.
        if (!writer || *writer == self) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        // lstat doesn't follow a symbolic link, so a link with a matching name is left alone, as
        // are folders.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            logf(LogLevel::Info, "Removed %s, left by a save that did not end", path.c_str());
        }
    }
    ::closedir(dir);
    return removed;
}

void setFlushesToDisk(bool flushes)
{
    g_flushesToDisk = flushes;
}

bool flushesToDisk()
{
    return g_flushesToDisk.load();
}

void setAtomicWriteFaultForTesting(int callNumber, AtomicWriteFault kind)
{
    g_faultKind = kind;
    g_faultCall = callNumber;
    g_callCount = 0;
}

int atomicWriteCallCountForTesting()
{
    return g_callCount.load();
}

// The steps are chained through ok: after a failure the later ones are skipped, except the close,
// and the temporary file is removed.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, FileAccess access)
{
    std::string name = lastPathComponent(path);
    if (name.empty() || hasSuffix(path, "/")) {
        log(LogLevel::Error, "atomic write: no file name in \"" + path + "\"");
        return false;
    }
    std::string folder = deletingLastPathComponent(path);
    // A bare "notes.txt" is written in the current folder and "/notes.txt" in "/". The temporary
    // file must share the target's folder because rename can't cross file systems.
    if (folder.empty()) folder = path.starts_with("/") ? "/" : ".";

    std::string tempPath;
    const bool owner = access == FileAccess::Private;
    int fd = openTemporary(folder, name, tempPath, owner ? 0600 : 0644);
    if (fd < 0) {
        logf(LogLevel::Error, "atomic write of %s: cannot create a temporary file: %s", path.c_str(),
            std::strerror(errno));
        return false;
    }

    bool ok = true;
    struct stat existing;
    // The umask has already cut the new file's mode, so the old one is set explicitly. A file with
    // 0640 keeps 0640 when shared and gets 0600 when private.
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ok = retryingOnInterrupt([&] { return ::fchmod(fd, existing.st_mode & (owner ? 0700 : 07777)); }) == 0;
    ok = ok && writeAll(fd, static_cast<const uint8_t*>(bytes), size);
    // The bytes must be on disk before the rename; otherwise a power cut could leave the new name
    // on an empty or partial file.
    ok = ok && (!flushesToDisk() || retryingOnInterrupt([&] { return ::fsync(fd); }) == 0);
    // closeFile stands first so that it runs even when ok is already false.
    ok = closeFile(fd) && ok;
    ok = ok && retryingOnInterrupt([&] { return ::rename(tempPath.c_str(), path.c_str()); }) == 0;
    if (!ok) {
        // Saved because unlink may change errno before it is logged.
        int savedErrno = errno;
        ::unlink(tempPath.c_str());
        logf(LogLevel::Error, "atomic write of %s failed: %s", path.c_str(), std::strerror(savedErrno));
        return false;
    }
    if (!syncFolder(folder)) {
        // The new content is in place but its name may not survive a power cut; say so rather than claim
        // a durable write.
        logf(LogLevel::Error, "atomic write of %s: the folder could not be flushed: %s", path.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, FileAccess access)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), access);
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, FileAccess access)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), access);
}

} // namespace lumentra::fnd
