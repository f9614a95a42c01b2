/*
 * Works on files and folders through POSIX calls, with std::filesystem for removing and copying
 * whole trees. Operations that take an error pointer report through one helper, which turns an
 * errno value into an Error and answers false. Checks that must see a link itself use lstat, while
 * fileExistsAtPath uses stat and sees the link's target. A move falls back to copy and remove when
 * a rename cannot cross file systems. Both whole-file readers share one template, which checks the
 * path, the kind of file and its size before it reads a byte.
 */
#include "foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of Value dates.
constexpr double kReferenceDateOffset = 978307200.0;

// Answers false even when no error was asked for, so that a caller can report and return in one
// statement. The code arrives by value, so errno can be passed directly, before anything here can
// change it.
bool fail(Error* error, int code, const std::string& path)
{
    if (error)
        *error = Error(NSPOSIXErrorDomain, code,
            Value::dictionary({ { NSFilePathErrorKey, path }, { NSLocalizedDescriptionKey, std::strerror(code) } }));
    return false;
}

bool failFrom(Error* error, const std::error_code& ec, const std::string& path)
{
    return fail(error, ec.value() ? ec.value() : EIO, path);
}

// Looks at the item itself, so a link whose target is gone still counts: move and copy refuse to
// write over it, and remove can delete it.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The error code is written only when the folder cannot be opened, so a caller sets it to 0 first.
// With a null pointer an unreadable folder looks empty, which lets the recursive listing go on
// past it.
std::vector<std::string> sortedNames(const std::string& path, int* errorCode)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        if (errorCode) *errorCode = errno;
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void enumerate(const std::string& root, const std::string& relative, std::vector<std::string>& out, int depth)
{
    // A loop of bind mounts or a hostile tree must not recurse without end.
    if (depth > 256) return;
    std::string folder = relative.empty() ? root : root + "/" + relative;
    for (const std::string& name : sortedNames(folder, nullptr)) {
        std::string item = relative.empty() ? name : relative + "/" + name;
        out.push_back(item);
        struct stat st;
        // A link to a folder is listed but not entered, since lstat reports the link; a link
        // pointing back up the tree therefore starts no loop.
        if (::lstat((root + "/" + item).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            enumerate(root, item, out, depth + 1);
    }
}

} // namespace

FileManager& FileManager::defaultManager()
{
    // Made at first use and never deleted, so code that runs while statics are destroyed at exit
    // can still use it.
    static FileManager* manager = new FileManager;
    return *manager;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::createDirectoryAtPath(
    const std::string& path, Intermediates intermediates, Error* error, FileAccess access)
{
    if (path.empty()) return fail(error, ENOENT, path);
    const mode_t mode = access == FileAccess::Private ? 0700 : 0755;
    if (intermediates == Intermediates::No) {
        if (::mkdir(path.c_str(), mode) != 0) return fail(error, errno, path);
        return true;
    }
    // Each missing folder from the top down, so that every one made gets the mode.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // For "/a/b" the parts are "/a" and then, with no slash left, the whole path. "/a//b" also
        // yields "/a/", which the test for a trailing slash skips.
        const std::string part = path.substr(0, end);
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            const int failure = errno;
            bool isDirectory = false;
            // A mkdir can fail with something other than EEXIST on a folder that is already there,
            // on a read-only file system for one, so only a part that is no folder stops the walk.
            // The errno was saved above because this check makes a system call of its own.
            if (!fileExistsAtPath(part, &isDirectory) || !isDirectory) return fail(error, failure, part);
        }
        if (end == std::string::npos) break;
    }
    bool isDirectory = false;
    // EEXIST was let through in the loop without looking at what exists; a plain file in the last
    // place is caught here.
    if (!fileExistsAtPath(path, &isDirectory) || !isDirectory) return fail(error, EEXIST, path);
    return true;
}

bool FileManager::removeItemAtPath(const std::string& path, Error* error)
{
    if (path.empty() || !exists(path)) return fail(error, ENOENT, path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return failFrom(error, ec, path);
    return true;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to, Error* error)
{
    if (from.empty() || !exists(from)) return fail(error, ENOENT, from);
    if (to.empty()) return fail(error, ENOENT, to);
    if (exists(to)) return fail(error, EEXIST, to);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return fail(error, errno, from);
    // Another file system: copy, then remove the original only once the copy is whole.
    if (!copyItemAtPath(from, to, error)) return false;
    // If the removal fails the answer is false, although the copy at the destination is whole and
    // stays.
    return removeItemAtPath(from, error);
}

bool FileManager::flushFileSystemHolding(const std::string& path, Error* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno, path);
    int result = flushesToDisk() ? ::syncfs(fd) : 0;
    // Kept before the close, which may set errno itself.
    int saved = errno;
    ::close(fd);
    return result == 0 || fail(error, saved, path);
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to, Error* error)
{
    if (from.empty() || !exists(from)) return fail(error, ENOENT, from);
    if (to.empty()) return fail(error, ENOENT, to);
    if (exists(to)) return fail(error, EEXIST, to);
    std::error_code ec;
    std::filesystem::copy(
        from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        // The destination did not exist when the copy began, so what stands there is a partial
        // copy. Its removal has an error code of its own, so that the caller gets the reason the
        // copy failed.
        std::filesystem::remove_all(to, ignored);
        return failFrom(error, ec, from);
    }
    return true;
}

std::vector<std::string> FileManager::contentsOfDirectoryAtPath(const std::string& path, Error* error) const
{
    int code = 0;
    auto names = sortedNames(path, &code);
    if (code) fail(error, code, path);
    return names;
}

std::vector<std::string> FileManager::enumeratorAtPath(const std::string& path) const
{
    std::vector<std::string> out;
    enumerate(path, "", out, 0);
    return out;
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path, Error* error) const
{
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        fail(error, path.empty() ? ENOENT : errno, path);
        return std::nullopt;
    }
    FileAttributes attributes;
    attributes.size = static_cast<uint64_t>(st.st_size);
    attributes.modificationDate
        = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9 - kReferenceDateOffset;
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.posixPermissions = st.st_mode & 07777;
    // The fallback, set first; it is replaced only when statx succeeds and its mask says that a
    // birth time was filled in.
    attributes.creationDate = attributes.modificationDate;
    struct statx birth { };
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &birth) == 0
        && (birth.stx_mask & STATX_BTIME))
        attributes.creationDate
            = static_cast<double>(birth.stx_btime.tv_sec) + birth.stx_btime.tv_nsec / 1e9 - kReferenceDateOffset;
    return attributes;
}

bool FileManager::setModificationDate(const std::string& path, double secondsSinceReferenceDate, Error* error)
{
    double unixTime = secondsSinceReferenceDate + kReferenceDateOffset;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    // Rounded down, not toward zero, because tv_nsec may not be negative: -0.25 becomes second -1
    // and 750000000 nanoseconds.
    double whole = std::floor(unixTime);
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>((unixTime - whole) * 1e9);
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(error, errno, path);
    return true;
}

bool FileManager::preparePrivateFile(const std::string& path)
{
    // O_NOFOLLOW makes the open fail on a link in the last place, and O_NONBLOCK keeps a FIFO from
    // holding the caller until the type check below turns it away. The mode 0600 applies only to a
    // file created here; one that was there keeps its own until the fchmod.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Drops the group's and others' bits and keeps the owner's: 0644 becomes 0600 and 0755 becomes
    // 0700. Working on the descriptor changes the very file that was checked, even if the path is
    // replaced meanwhile.
    if (ok && (info.st_mode & 077) != 0) ok = ::fchmod(fd, info.st_mode & 0700) == 0;
    ::close(fd);
    return ok;
}

// A path in the application's home that, followed through its links, ends outside it.
bool FileManager::leavesTheHome(const std::string& path)
{
    const std::string home = AppHome::root();
    // The prefix must end at a slash or at the path's end: with the home "/h", "/h/a" goes on to
    // the link check and "/hx" does not.
    if (home.empty() || path.compare(0, home.size(), home) != 0
        || (path.size() > home.size() && path[home.size()] != '/'))
        return false;
    char* realHome = ::realpath(home.c_str(), nullptr);
    char* realFile = ::realpath(path.c_str(), nullptr);
    bool outside = false;
    // realpath needs every part of the path to exist, so a missing file or a broken link answers
    // false here, and the reader's own open then reports it.
    if (realHome && realFile) {
        const std::string inside = std::string(realHome) + "/";
        outside = std::string(realFile).compare(0, inside.size(), inside) != 0;
    }
    std::free(realHome);
    std::free(realFile);
    return outside;
}

namespace {

// The whole file read straight into a buffer of bytes (a Data or a string), grown past the size the file had
// when it was opened if it grew since, up to `cap` bytes.
template <typename Buffer>
std::optional<Buffer> readWholeFile(const std::string& path, uint64_t cap, ReadRefusal* refusal)
{
    ReadRefusal ignored;
    ReadRefusal& why = refusal ? *refusal : ignored;
    why = ReadRefusal::None;
    if (FileManager::leavesTheHome(path)) {
        why = ReadRefusal::LinkOutOfHome;
        return std::nullopt;
    }
    // Without waiting: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = ReadRefusal::Unreadable;
        return std::nullopt;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The structure starts zeroed, so a mode of 0 means that fstat failed and filled nothing
        // in.
        why = st.st_mode == 0 ? ReadRefusal::Unreadable : ReadRefusal::NotARegularFile;
        ::close(fd);
        return std::nullopt;
    }
    if (static_cast<uint64_t>(st.st_size) > cap) {
        why = ReadRefusal::TooLarge;
        ::close(fd);
        return std::nullopt;
    }
    Buffer bytes;
    size_t filled = 0;
    // The extra byte leaves room for the read that finds the end: a file of 100 bytes gets 101,
    // fills 100, and the next read returns 0 without the buffer growing. A reported size of 0 may
    // still come with content, as under /proc, so it gets a fixed first buffer.
    bytes.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536);
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would pass for the end of the file.
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = ReadRefusal::Unreadable;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
        if (filled > cap) { // grew past the cap while being read
            why = ReadRefusal::TooLarge;
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    // Cuts off the unused tail, so that the result holds only bytes that were read.
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::optional<Data> FileManager::contentsAtPath(
    const std::string& path, uint64_t maximumLength, ReadRefusal* refusal) const
{
    return readWholeFile<Data>(path, maximumLength, refusal);
}

std::optional<std::string> FileManager::stringContentsAtPath(
    const std::string& path, uint64_t maximumLength, ReadRefusal* refusal) const
{
    return readWholeFile<std::string>(path, maximumLength, refusal);
}

bool FileManager::createFileAtPath(const std::string& path, const Data& contents)
{
    return writeFileAtomically(path, contents);
}

} // namespace lumentra::fnd
