/*
 * Collects a conversion's files in a uniquely named folder, then renames them into the book folder
 * on commit. writeFile records each name it completed, commit moves just those names, and the
 * destructor removes whatever remains. A rename cannot cross file systems, so the staging folder
 * sits beside its target.
 */
#include "engine/fb2/FB2StagingFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

constexpr const char* kInfix = ".converting-";
constexpr size_t kUniqueLength = 6; // mkdtemp's "XXXXXX"

fnd::FileManager& files()
{
    return fnd::FileManager::defaultManager();
}

// Closes its descriptor on every way out. Copying is deleted because two owners would close the
// same number twice, perhaps after it was reused.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // The close that reports a late write error.
    bool close()
    {
        // Cleared before the close, so the destructor does not close the number again even when
        // this close fails.
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// One write may take fewer bytes than asked: if 60 of 100 are taken, the view shrinks to the last
// 40 and the loop goes on. An interrupted call is retried; a write of zero bytes counts as
// failure, or the loop could spin.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool syncFolder(const std::string& folder)
{
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Staging folders of this book that a crash left behind.
void removeLeftovers(const std::string& bookFolder)
{
    const std::string parent = fnd::deletingLastPathComponent(bookFolder);
    const std::string prefix = fnd::lastPathComponent(bookFolder) + kInfix;
    for (const std::string& name : files().contentsOfDirectoryAtPath(parent)) {
        // For the book folder "b7" a match has 2 + 12 + 6 = 20 characters and starts with
        // "b7.converting-".
        if (name.size() != prefix.size() + kUniqueLength || !fnd::hasPrefix(name, prefix)) continue;
        std::string path = fnd::appendingPathComponent(parent, name);
        bool isDirectory = false;
        if (files().fileExistsAtPath(path, &isDirectory) && isDirectory) files().removeItemAtPath(path);
    }
}

} // namespace

FB2StagingFolder::FB2StagingFolder(std::string bookFolder)
    : m_bookFolder(std::move(bookFolder))
{
    removeLeftovers(m_bookFolder);
    // mkdtemp replaces the X's in place, so it needs a writable string. The path is stored only on
    // success: an empty one marks the object invalid.
    std::string pattern = m_bookFolder + kInfix + std::string(kUniqueLength, 'X');
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
    else
        fnd::logf(fnd::LogLevel::Error, "Cannot make a folder beside %s to convert into", m_bookFolder.c_str());
}

FB2StagingFolder::~FB2StagingFolder()
{
    if (!m_path.empty()) files().removeItemAtPath(m_path);
}

bool FB2StagingFolder::writeFile(const std::string& name, std::string_view bytes)
{
    if (m_path.empty()) return false;
    std::string path = fnd::appendingPathComponent(m_path, name);
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0 || !writeAll(fd.get(), bytes) || !fd.close()) return false;
    // A file written twice is listed once, since a second rename would find its source gone.
    if (m_written.insert(name).second) m_names.push_back(name);
    return true;
}

bool FB2StagingFolder::commit(const std::string& lastName)
{
    if (m_path.empty()) return false;
    // One flush of everything written, rather than one per file: a book has hundreds of files.
    if (!files().flushFileSystemHolding(m_path)) return false;
    auto move = [&](const std::string& name) {
        std::string from = fnd::appendingPathComponent(m_path, name);
        std::string to = fnd::appendingPathComponent(m_bookFolder, name);
        return ::rename(from.c_str(), to.c_str()) == 0;
    };
    bool haveLast = false;
    for (const std::string& name : m_names) {
        if (name == lastName) {
            haveLast = true;
            continue;
        }
        if (!move(name)) return false;
    }
    // The other files' entries are flushed before the last one is moved, so a crash in between
    // leaves a folder without its mark. A lastName that was never written makes the commit fail
    // here.
    if (!haveLast || !syncFolder(m_bookFolder) || !move(lastName)) return false;
    // The result is not used: all files are in place by now, and this only makes the last rename
    // durable.
    syncFolder(m_bookFolder);
    return true;
}

} // namespace lumentra
