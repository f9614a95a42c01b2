/*
 * Takes two locks in a fixed order, first a mutex shared by this process's threads, then flock on
 * the folder. The destructor closes the descriptor before the members go, so the mutex is released
 * last and the next thread finds the advisory lock already given up.
 */
#include "engine/epub/BookFolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// One mutex per folder that some thread holds or waits for; entries nobody uses are dropped as others come.
std::shared_ptr<std::mutex> mutexForFolder(const std::string& folder)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> registry;
    std::lock_guard lock(registryMutex);
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    // The registry holds weak references only; the lock objects own the mutex, so it lives as long
    // as one of them holds or awaits it.
    std::weak_ptr<std::mutex>& slot = registry[folder];
    std::shared_ptr<std::mutex> mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

} // namespace

BookFolderLock::BookFolderLock(const std::string& bookFolder)
{
    // Standardized first, because the registry compares paths as text.
    std::string folder = fnd::standardizePath(bookFolder);
    fnd::FileManager::defaultManager().createDirectoryAtPath(folder, fnd::Intermediates::Yes);
    m_mutex = mutexForFolder(folder);
    m_hold = std::unique_lock(*m_mutex);

    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        fnd::logf(fnd::LogLevel::Error, "Cannot lock the book folder %s", folder.c_str());
        return;
    }
    // A signal can interrupt the wait, which is then started again.
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
}

BookFolderLock::~BookFolderLock()
{
    if (m_fd >= 0) ::close(m_fd); // releases the advisory lock
}

} // namespace lumentra
