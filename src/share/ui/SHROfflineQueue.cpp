/*
 * Stores shares on disk and replays them when there is a network. Adding a share writes its
 * payload as a side file and then its entry in the list; a flush starts an operation for each
 * replayable entry, and the end of a replay removes entry and side file. The uid ties together the
 * entry, the side file and the mark of a running replay. Changes read the list, edit it and write
 * it back whole, so two of them must not overlap, which keeping to the main thread ensures.
 */
#include "share/ui/SHROfflineQueue.h"

#include <chrono>
#include <random>
#include <set>

#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/OperationQueue.h"
#include "foundation/PropertyList.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRItem.h"
#include "share/ui/SHR.h"
#include "share/ui/SHROfflineSharer.h"
#include "share/ui/SHRSharerRegistry.h"

namespace lumentra {

namespace {
constexpr const char* kFolderName = "SHR";
constexpr const char* kListName = "SHROfflineQueue.plist";

// The replays under way, by uid, and the queue they run on. Main thread.
struct Replays {
    std::set<std::string> inFlight;
    std::shared_ptr<fnd::OperationQueue> queue;
};

Replays& replays()
{
    // Allocated once and not destroyed at exit, so no static destructor takes the queue away from
    // replays still running.
    static Replays* instance = new Replays;
    return *instance;
}

// The result points into the entry, so it must be used before the entry is moved or changed.
const std::string* stringAt(const fnd::Value& entry, const char* key)
{
    const fnd::Value* value = entry.find(key);
    return value && value->isString() ? &value->asString() : nullptr;
}

// A side file of this queue's folder, and only there.
void removeSideFile(const std::string& uid)
{
    // The uid may come from the list file and is joined to a path here; one like "../x" would lead
    // out of the folder.
    if (!SHROfflineQueue::isPlainName(uid)) return;
    const std::string path = fnd::appendingPathComponent(SHROfflineQueue::offlineQueuePath(), uid);
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    if (files.fileExistsAtPath(path)) files.removeItemAtPath(path);
}

std::string makeUid(const std::string& sharerId, int32_t type)
{
    static std::mt19937 random { std::random_device {}() };
    const auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Sharer, type, seconds and a random number, the last telling apart shares made within one
    // second. It may be negative, which gives a double dash. The sharer's id starts the name, so
    // an id with a "/" makes a uid that isPlainName() refuses.
    return fnd::format("%s-%d-%d-%d", sharerId.c_str(), int(type), int32_t(seconds), int32_t(random()));
}
} // namespace

bool SHROfflineQueue::isPlainName(const std::string& uid)
{
    // The leading dot rules out "." and ".." as well as hidden names; a NUL would cut the path
    // short in calls that take C strings.
    return !uid.empty() && uid.front() != '.' && uid.find('/') == std::string::npos
        && uid.find('\0') == std::string::npos;
}

std::string SHROfflineQueue::offlineQueuePath()
{
    const std::string path = fnd::appendingPathComponent(fnd::AppHome::cachesPath(), kFolderName);
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    // What waits here is what the user wrote and the pictures and files they chose: theirs alone.
    if (!files.fileExistsAtPath(path))
        files.createDirectoryAtPath(path, fnd::Intermediates::Yes, nullptr, fnd::FileAccess::Private);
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
    if (list.empty()) {
        fnd::FileManager& files = fnd::FileManager::defaultManager();
        // With nothing left to store, a file that is already absent counts as saved.
        return !files.fileExistsAtPath(path) || files.removeItemAtPath(path);
    }
    std::optional<fnd::Data> bytes = fnd::dataFromPropertyList(fnd::Value::array(list), fnd::PropertyListFormat::XML);
    return bytes && fnd::writeFileAtomically(path, *bytes, fnd::FileAccess::Private);
}

bool SHROfflineQueue::addToOfflineQueue(const SHRItem& item, const std::string& sharerId)
{
    if (!SHRConfiguration::sharedInstance().configurationValue("allowOffline").asBool()) return false;
    const std::string uid = makeUid(sharerId, item.shareType);
    const std::string sideFile = fnd::appendingPathComponent(offlineQueuePath(), uid);
    // Other kinds, and a picture or file share without its payload, get no side file; the replay
    // then has only the entry's own item dictionary to go by.
    if (item.shareType == SHRShareTypeImage && item.image)
        fnd::writeFileAtomically(sideFile, item.image->jpegData(1.0), fnd::FileAccess::Private);
    else if (item.shareType == SHRShareTypeFile && item.data)
        fnd::writeFileAtomically(sideFile, *item.data, fnd::FileAccess::Private);

    fnd::Value entry = fnd::Value::dictionary();
    entry.set("item", item.dictionaryRepresentation());
    entry.set("sharer", fnd::Value(sharerId));
    entry.set("uid", fnd::Value(uid));
    // A missing or unreadable list starts again as an empty one.
    fnd::Array list = getOfflineQueueList().value_or(fnd::Array());
    list.push_back(std::move(entry));
    saveOfflineQueueList(list);
    return true;
}

std::shared_ptr<fnd::OperationQueue> SHROfflineQueue::offlineQueue()
{
    return replays().queue;
}

void SHROfflineQueue::flushOfflineQueue()
{
    if (!SHR::connected()) return;
    // Replays that end post replayEnded() to the main run loop, so while this runs on the main
    // thread they do not change the file between this read and the save below.
    std::optional<fnd::Array> list = getOfflineQueueList();
    if (!list) return;
    Replays& state = replays();
    if (!state.queue) state.queue = std::make_shared<fnd::OperationQueue>("SHROfflineQueue");
    fnd::Array kept;
    for (fnd::Value& entry : *list) {
        const std::string* uid = entry.isDictionary() ? stringAt(entry, "uid") : nullptr;
        const std::string* sharer = entry.isDictionary() ? stringAt(entry, "sharer") : nullptr;
        const fnd::Value* item = entry.isDictionary() ? entry.find("item") : nullptr;
        // The pointers are tested before they are followed, so the order of these conditions
        // matters.
        const bool replayable = uid && sharer && item && item->isDictionary() && isPlainName(*uid)
            && SHRSharerRegistry::isRegistered(*sharer);
        if (!replayable) {
            // Nothing can ever replay it: it leaves the file, with its side file when it names one here.
            if (uid) removeSideFile(*uid);
            continue;
        }
        // The insertion fails when a replay of this uid is already running, from an earlier flush
        // or an entry before it in the list. The entry is kept but not started twice.
        if (!state.inFlight.insert(*uid).second) {
            kept.push_back(std::move(entry));
            continue;
        }
        // The operation takes its own copies. That must happen before the entry is moved into the
        // kept list, as all three pointers lead into it.
        state.queue->addOperation(std::make_shared<SHROfflineSharer>(*item, *sharer, *uid));
        kept.push_back(std::move(entry));
    }
    // The entries stay until their replays end, so that a launch cut short replays the rest next time.
    if (kept.size() != list->size()) saveOfflineQueueList(kept);
}

void SHROfflineQueue::replayEnded(const std::string& uid)
{
    replays().inFlight.erase(uid);
    // Read afresh rather than remembered from the flush, since shares may have been queued while
    // the replay ran. All entries with this uid go, duplicates included.
    if (auto list = getOfflineQueueList()) {
        const size_t before = list->size();
        std::erase_if(*list, [&](const fnd::Value& entry) {
            const std::string* entryUid = entry.isDictionary() ? stringAt(entry, "uid") : nullptr;
            return entryUid && *entryUid == uid;
        });
        if (list->size() != before) saveOfflineQueueList(*list);
    }
    // Last, so that being cut short in between leaves a stray file rather than an entry without
    // its payload.
    removeSideFile(uid);
}

void SHROfflineQueue::stopReplaysForTesting()
{
    Replays& state = replays();
    if (state.queue) {
        // Must come before the wait: an operation may be waiting for the main thread or for its
        // share to end, and cancel() signals both. Waiting alone from the main thread could block
        // for good.
        state.queue->cancelAllOperations();
        state.queue->waitUntilAllOperationsAreFinished();
    }
    state.queue.reset();
    // A cancelled replay does not reach replayEnded(), so its uid would stay marked and later
    // flushes would pass over its entry.
    state.inFlight.clear();
}

} // namespace lumentra
