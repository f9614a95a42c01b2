/*
 * Maps a prefix to one archive file and moves values to and from it. createFilePath decides the
 * name, and save, get and remove all go through it, so a refused name stops them before the folder
 * is touched. The first createInstanceWithApiKey call fixes key and version for the process, and
 * instance() then answers that same object. Failures come back as none, null or false, with a
 * debug line in most cases.
 */
#include "telemetry/beacon/BeaconFileCache.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

namespace {

// Guards the shared pointer alone; reading and writing the files happens outside it.
std::mutex fileCacheMutex;
std::shared_ptr<BeaconFileCache> fileCacheInstance;

std::string folderPath()
{
    return fnd::AppHome::cachesPath() + "/Beacon";
}

// A part of a file name that keeps the file in the folder.
bool isNamePart(const std::string& part)
{
    // An empty part passes, which files not bound to a version rely on.
    return part != "." && part != ".." && part.find('/') == std::string::npos && part.find('\0') == std::string::npos;
}

} // namespace

std::shared_ptr<BeaconFileCache> BeaconFileCache::createInstanceWithApiKey(
    const std::string& apiKey, const std::string& agentVersion)
{
    std::lock_guard lock(fileCacheMutex);
    // Once the instance exists, a different key or version passed here is ignored.
    if (!fileCacheInstance) fileCacheInstance = std::make_shared<BeaconFileCache>(apiKey, agentVersion);
    return fileCacheInstance;
}

std::shared_ptr<BeaconFileCache> BeaconFileCache::instance()
{
    std::lock_guard lock(fileCacheMutex);
    return fileCacheInstance;
}

BeaconFileCache::BeaconFileCache(std::string apiKey, std::string agentVersion)
    : m_apiKey(std::move(apiKey))
    , m_agentVersion(std::move(agentVersion))
{
}

size_t BeaconFileCache::removeLeftoverTemporaryFiles()
{
    const std::string folder = folderPath();
    struct stat info { };
    // lstat looks at the link itself and not its target, so a linked folder fails the directory
    // test and nothing is deleted elsewhere. A missing folder is not created and gives 0.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    return fnd::removeLeftoverTemporaryFiles(folder);
}

std::string BeaconFileCache::createDirectoryPath() const
{
    const std::string folder = folderPath();
    fnd::FileManager::defaultManager().createDirectoryAtPath(folder, fnd::Intermediates::Yes);
    return folder;
}

std::optional<std::string> BeaconFileCache::createFilePath(const std::string& prefix, bool forCurrentAgentVersion) const
{
    const std::string version = forCurrentAgentVersion ? m_agentVersion : std::string();
    // The checks come before createDirectoryPath, so a refused name does not even create the
    // folder.
    if (!isNamePart(prefix) || !isNamePart(m_apiKey) || !isNamePart(version)) {
        BeaconUtil::debugLog("Beacon: no cache file may be named after prefix[%s]", prefix.c_str());
        return std::nullopt;
    }
    // Prefix "a", key "K" and version "1.2" give "beaconCache_a_K_1.2.archive", or
    // "beaconCache_a_K_.archive" when not bound to the version.
    return createDirectoryPath() + "/beaconCache_" + prefix + "_" + m_apiKey + "_" + version + ".archive";
}

std::optional<std::string> BeaconFileCache::save(
    const fnd::Value& object, const std::string& prefix, bool forCurrentAgentVersion)
{
    std::optional<std::string> path = createFilePath(prefix, forCurrentAgentVersion);
    if (!path) return std::nullopt;
    const std::string described = object.description();
    if (!fnd::KeyedArchiver::archiveRootObjectToFile(object, *path)) {
        BeaconUtil::debugLog("Beacon: object[%s] cannot be saved to disk", described.c_str());
        return std::nullopt;
    }
    BeaconUtil::debugLog("Beacon: object[%s] saved to disk at path[%s]", described.c_str(), path->c_str());
    return path;
}

fnd::Value BeaconFileCache::get(const std::string& prefix, bool forCurrentAgentVersion) const
{
    std::optional<std::string> path = createFilePath(prefix, forCurrentAgentVersion);
    if (!path) return fnd::Value();
    // A missing file and an unreadable one both become null here, so a caller cannot tell them
    // apart, nor either from a saved null.
    fnd::Value object = fnd::KeyedUnarchiver::unarchiveObjectWithFile(*path).value_or(fnd::Value());
    BeaconUtil::debugLog(
        "Beacon: object[%s] retrieved from disk at path[%s]", object.description().c_str(), path->c_str());
    return object;
}

bool BeaconFileCache::remove(const std::string& prefix, bool forCurrentAgentVersion)
{
    std::optional<std::string> path = createFilePath(prefix, forCurrentAgentVersion);
    if (!path) return false;
    std::error_code error;
    // With the error_code overload a failure does not throw, and a file that was not there answers
    // false.
    const bool removed = std::filesystem::remove(*path, error);
    BeaconUtil::debugLog("Beacon: object at path[%s] removed from disk successful[%d]", path->c_str(), removed ? 1 : 0);
    return removed;
}

bool BeaconFileCache::removeCache()
{
    const std::string folder = createDirectoryPath();
    std::error_code error;
    // On failure remove_all returns the largest unsigned value, which is above 0, so the error has
    // to be checked too. As createDirectoryPath has just made the folder if needed, removing an
    // empty cache still counts as success.
    const bool removed = std::filesystem::remove_all(folder, error) > 0 && !error;
    BeaconUtil::debugLog(
        "Beacon: object at path[%s] removed from disk successful[%d]", folder.c_str(), removed ? 1 : 0);
    return removed;
}

} // namespace lumentra
