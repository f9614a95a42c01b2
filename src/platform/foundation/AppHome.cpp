/*
 * Finds the home folder and hands out the paths below it. The root is worked out on the first
 * request unless setRoot came first, then kept under a mutex. Each folder function joins its name
 * to that root and creates the folder before answering.
 */
#include "foundation/AppHome.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "foundation/FileManager.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

std::mutex g_mutex;
std::string g_root;
bool g_rootChosen = false;
std::atomic<uint64_t> g_generation { 0 };

std::string defaultRoot()
{
    // A variable that is set but empty counts as not set, here and for HOME below.
    if (const char* env = std::getenv("LUMENTRA_HOME"); env && *env) return standardizePath(env);
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "/tmp";
    return standardizePath(base + "/.local/share/lumentra");
}

// The home's folders are the user's alone: they hold logins, preferences with the services' tokens, crash logs
// and mail the user wrote.
std::string ensured(const std::string& path)
{
    FileManager::defaultManager().createDirectoryAtPath(path, Intermediates::Yes, nullptr, FileAccess::Private);
    return path;
}

} // namespace

std::string AppHome::root()
{
    // The lock covers both the choice and the copy returned, so a concurrent setRoot can't change
    // the string while it is read.
    std::lock_guard lock(g_mutex);
    if (!g_rootChosen) {
        g_root = defaultRoot();
        g_rootChosen = true;
    }
    return g_root;
}

void AppHome::setRoot(const std::string& path)
{
    {
        std::lock_guard lock(g_mutex);
        g_root = standardizePath(path);
        g_rootChosen = true;
    }
    // Raised after the new root is stored: a reader that sees the new number also gets the new
    // root.
    ++g_generation;
}

uint64_t AppHome::generation()
{
    return g_generation.load();
}

std::string AppHome::documentsPath()
{
    return ensured(root() + "/Documents");
}
std::string AppHome::libraryPath()
{
    return ensured(root() + "/Library");
}
std::string AppHome::cachesPath()
{
    return ensured(root() + "/Library/Caches");
}
std::string AppHome::preferencesPath()
{
    return ensured(root() + "/Library/Preferences");
}
std::string AppHome::temporaryPath()
{
    return ensured(root() + "/tmp");
}

} // namespace lumentra::fnd
