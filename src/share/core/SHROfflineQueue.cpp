/*
 * Stores items for later sending in one XML property list in a folder under the caches path. Each
 * entry carries the item's dictionary, the sharer's id and a uid, and the uid also names the side
 * file for a picture's or file's bytes. Adding an entry reads the whole list, appends to it and
 * writes it back whole.
 */
#include "share/core/SHROfflineQueue.h"

#include <chrono>
#include <random>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRItem.h"

namespace lumentra {

namespace {
constexpr const char* kFolderName = "SHR";
constexpr const char* kListName = "SHROfflineQueue.plist";

// Joins sharer id, type, time and a random number, which keeps two items of the same second apart.
// The random number is printed as signed, so a draw of 4294967295 ends the uid in "--1"; do not
// take a uid apart at its hyphens.
std::string makeUid(const std::string& sharerId, int32_t type)
{
    static std::mt19937 random { std::random_device {}() };
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return fnd::format("%s-%d-%d-%d", sharerId.c_str(), int(type), int32_t(seconds), int32_t(random()));
}
} // namespace

// A name that passes stays inside the folder it is joined to: the leading dot rules out "." and
// "..", and no slash can start another path component. "a.b" passes, "a/b" does not.
bool SHROfflineQueue::isPlainName(const std::string& uid)
{
    return !uid.empty() && uid.front() != '.' && uid.find('/') == std::string::npos
        && uid.find('\0') == std::string::npos;
}

std::string SHROfflineQueue::offlineQueuePath()
{
    const std::string path = fnd::appendingPathComponent(fnd::AppHome::cachesPath(), kFolderName);
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    // Tested on each call, so a folder that was removed while the program runs is made again.
    if (!files.fileExistsAtPath(path)) files.createDirectoryAtPath(path, fnd::Intermediates::Yes);
    return path;
}

std::string SHROfflineQueue::offlineQueueListPath()
{
    return fnd::appendingPathComponent(offlineQueuePath(), kListName);
}

std::optional<fnd::Array> SHROfflineQueue::getOfflineQueueList()
{
    std::optional<fnd::Value> list = fnd::readPropertyListFile(offlineQueueListPath());
    if (!list || !list->isArray()) return std::nullopt;
    return list->asArray();
}

bool SHROfflineQueue::saveOfflineQueueList(const fnd::Array& list)
{
    const std::string path = offlineQueueListPath();
    // An empty list is kept as no file at all, so having none already counts as success, and
    // getOfflineQueueList() then gives nothing instead of an empty array.
    if (list.empty()) {
        fnd::FileManager& files = fnd::FileManager::defaultManager();
        return !files.fileExistsAtPath(path) || files.removeItemAtPath(path);
    }
    std::optional<fnd::Data> bytes = fnd::dataFromPropertyList(fnd::Value::array(list), fnd::PropertyListFormat::XML);
    return bytes && fnd::writeFileAtomically(path, *bytes);
}

bool SHROfflineQueue::addToOfflineQueue(const SHRItem& item, const std::string& sharerId)
{
    // With the setting off, the call ends before anything is written.
    if (!SHRConfiguration::sharedInstance().configurationValue("allowOffline").asBool()) return false;
    const std::string uid = makeUid(sharerId, item.shareType);
    const std::string sideFile = fnd::appendingPathComponent(offlineQueuePath(), uid);
    // Links and texts need no side file, as their dictionary holds them whole. For a file it
    // matters because itemFromDictionary() does not restore "data".
    if (item.shareType == SHRShareTypeImage && item.image)
        fnd::writeFileAtomically(sideFile, item.image->jpegData(1.0));
    else if (item.shareType == SHRShareTypeFile && item.data)
        fnd::writeFileAtomically(sideFile, *item.data);

    fnd::Value entry = fnd::Value::dictionary();
    entry.set("item", item.dictionaryRepresentation());
    entry.set("sharer", fnd::Value(sharerId));
    entry.set("uid", fnd::Value(uid));
    fnd::Array list = getOfflineQueueList().value_or(fnd::Array());
    list.push_back(std::move(entry));
    saveOfflineQueueList(list);
    return true;
}

} // namespace lumentra
