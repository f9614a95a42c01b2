/*
 * Keeps values by type under a name, either in the process or in a property-list file that
 * processes share. pasteboardWithName checks the name and hands out one object per folder and name
 * from a registry with its own mutex. Reads and writes of single values both run through
 * transaction, which takes the object's mutex first and then, for a persistent pasteboard, the
 * file lock; setPersistent takes them in the same order when it brings values back into the
 * process.
 */
#include "ui/textinput/NamedPasteboard.h"

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"

namespace lumentra::ui {

namespace {

// A slash would lead into another folder, and a NUL would cut the path short once it is passed on
// as a C string.
bool isFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

struct Pasteboards {
    std::mutex mutex;
    // The map owns its pasteboards, so one that is not persistent keeps its values even while no
    // caller holds it.
    std::map<std::string, std::shared_ptr<NamedPasteboard>> byName;
};

Pasteboards& pasteboards()
{
    // Left undestroyed, so that calls made during static destruction at exit still find the mutex
    // and the map.
    static Pasteboards* shared = new Pasteboards();
    return *shared;
}

// Holds flock on a file for as long as it lives.
class FileLock {
public:
    // O_CLOEXEC keeps the descriptor out of programs started with exec, which would otherwise hold
    // the lock on after this object is gone.
    explicit FileLock(const std::string& path)
        : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd < 0) return;
        while (flock(m_fd, LOCK_EX) != 0) {
            // A signal may interrupt the wait, which is then taken up again; other errors leave
            // the lock not held.
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) close(m_fd); // closing lets the lock go
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

fnd::Dictionary readItems(const std::string& path)
{
    std::optional<fnd::Value> list = fnd::readPropertyListFile(path);
    fnd::Dictionary items;
    if (!list || !list->isDictionary()) return items;
    // Entries that are not data are passed over, so callers can count on each value being bytes.
    for (const auto& [type, value] : list->asDictionary())
        if (value.isData()) items[type] = value;
    return items;
}

} // namespace

NamedPasteboard::NamedPasteboard(std::string name, std::string folder)
    : m_name(std::move(name))
    , m_folder(std::move(folder))
{
}

std::string NamedPasteboard::sharedFolder()
{
    std::string folder;
    // A variable that is set but empty counts as not set.
    if (const char* own = std::getenv("LUMENTRA_PASTEBOARD_DIR"); own && *own) {
        folder = own;
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        folder = std::string(data) + "/lumentra/pasteboards";
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.local/share/lumentra/pasteboards";
    }
    fnd::FileManager::defaultManager().createDirectoryAtPath(folder, fnd::Intermediates::Yes);
    return folder;
}

std::shared_ptr<NamedPasteboard> NamedPasteboard::pasteboardWithName(const std::string& name, bool create)
{
    if (!isFileName(name)) return nullptr;
    const std::string folder = sharedFolder();
    Pasteboards& all = pasteboards();
    std::lock_guard lock(all.mutex);
    const std::string key = folder + "/" + name;
    if (auto known = all.byName.find(key); known != all.byName.end()) return known->second;
    auto pasteboard = std::make_shared<NamedPasteboard>(name, folder);
    struct stat info { };
    // A file already on disk, perhaps from another process, makes the new object persistent from
    // the start.
    pasteboard->m_persistent = stat(pasteboard->filePath().c_str(), &info) == 0;
    if (!create && !pasteboard->m_persistent) return nullptr;
    all.byName[key] = pasteboard;
    return pasteboard;
}

std::string NamedPasteboard::filePath() const
{
    return m_folder + "/" + m_name + ".plist";
}

std::string NamedPasteboard::lockPath() const
{
    // A file apart from the plist: an atomic write may put a new file in the plist's place, and a
    // lock on the old one would then guard nothing.
    return m_folder + "/" + m_name + ".lock";
}

void NamedPasteboard::setPersistent(bool persistent)
{
    std::unique_lock lock(m_mutex);
    if (persistent == m_persistent) return;
    if (!persistent) {
        // Its values stay in the process from now on.
        FileLock fileLock(lockPath());
        m_items = readItems(filePath());
        m_persistent = false;
        return;
    }
    fnd::Dictionary held = std::move(m_items);
    m_items.clear();
    m_persistent = true;
    // transaction locks the same mutex, which is not recursive, so it must be free before the call
    // below.
    lock.unlock();
    if (!held.empty())
        transaction([&](fnd::Dictionary& items) {
            for (auto& [type, value] : held) items[type] = value;
        });
}

bool NamedPasteboard::isPersistent() const
{
    return m_persistent;
}

bool NamedPasteboard::transaction(const std::function<void(fnd::Dictionary& items)>& work)
{
    std::lock_guard lock(m_mutex);
    if (!m_persistent) {
        // The work gets a copy, so if it throws, the held values stay as they were. It runs under
        // the mutex and must not read or write this same pasteboard, or it would deadlock.
        fnd::Dictionary items = m_items;
        work(items);
        m_items = std::move(items);
        return true;
    }
    FileLock fileLock(lockPath());
    if (!fileLock.held()) return false;
    const fnd::Dictionary before = readItems(filePath());
    fnd::Dictionary items = before;
    work(items);
    // Plain reads come this way too; comparing with the values first read spares them a write.
    if (items == before) return true;
    return fnd::writePropertyListFile(
        filePath(), fnd::Value::dictionary(std::move(items)), fnd::PropertyListFormat::XML);
}

std::optional<fnd::Data> NamedPasteboard::dataForPasteboardType(const std::string& type)
{
    std::optional<fnd::Data> data;
    // When the lock cannot be taken the work does not run, and the answer is none.
    transaction([&](fnd::Dictionary& items) {
        if (auto found = items.find(type); found != items.end()) data = found->second.asData();
    });
    return data;
}

void NamedPasteboard::setData(const fnd::Data& data, const std::string& type)
{
    transaction([&](fnd::Dictionary& items) { items[type] = fnd::Value::data(data); });
}

} // namespace lumentra::ui
