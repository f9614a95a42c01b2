/*
 * Moves an unreadable file out of the way by renaming it under a time-stamped name, with a number
 * added when that name is taken. Unless told to be quiet, it then puts the new path in a list
 * guarded by a mutex and posts a notification; takeFilesSetAside empties that list.
 */
#include "foundation/UnreadableFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <utility>

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

std::mutex g_mutex;
std::vector<std::string> g_setAside;

std::string timestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

// Renames without replacing: an earlier file set aside in the same second keeps its name.
bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean that the flag or the call is not supported. Any other error, EEXIST included,
    // goes back with errno as it was, which the caller's loop reads.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot promise it: look first.
    struct stat existing;
    // lstat also finds a dangling link, so that name counts as taken too.
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

std::optional<std::string> setAsideUnreadableFile(const std::string& path, SetAside how)
{
    struct stat info;
    // Only a regular file is judged by its size; a symbolic link is not followed, and is itself
    // what gets renamed.
    if (::lstat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_size == 0)) return std::nullopt;
    const std::string base = path + ".unreadable-" + timestamp();
    std::string keptAs = base;
    for (int n = 2; !renameWithoutReplacing(path, keptAs); ++n) {
        // Only a taken name is worth another try: after the plain name come "-2", "-3" and so on,
        // up to "-100".
        if (errno != EEXIST || n > 100) {
            logf(LogLevel::Error, "%s cannot be read and could not be set aside: %s", path.c_str(),
                std::strerror(errno));
            return std::nullopt;
        }
        keptAs = base + format("-%d", n);
    }
    logf(LogLevel::Error, "%s cannot be read; it is kept as %s and not written over", path.c_str(), keptAs.c_str());
    if (how == SetAside::Quietly) return keptAs;
    {
        // The lock ends before the post, so an observer may call takeFilesSetAside without
        // deadlock.
        std::lock_guard lock(g_mutex);
        g_setAside.push_back(keptAs);
    }
    NotificationCenter::defaultCenter().post(kUnreadableFileSetAsideNotification, nullptr,
        Value::dictionary({ { "path", Value(path) }, { "keptAs", Value(keptAs) } }));
    return keptAs;
}

std::vector<std::string> takeFilesSetAside()
{
    std::lock_guard lock(g_mutex);
    // Leaves an empty list behind, so each entry is handed out once.
    return std::exchange(g_setAside, {});
}

} // namespace lumentra::fnd
