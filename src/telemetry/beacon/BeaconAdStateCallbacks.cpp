// The queue of ad-state callbacks: notices that an ad was completed, delivered by a GET of a URL the ad named.
// One that cannot be delivered is kept (in memory and in its file) and tried again after a later launch send,
// at most kMaxAdStateCallbackAttempts times in all.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Thread.h"
#include "foundation/UnreadableFile.h"
#include "telemetry/beacon/BeaconHTTPEater.h"
#include "telemetry/beacon/BeaconSession.h"
#include "telemetry/beacon/BeaconUtil.h"

namespace lumentra {

namespace {

constexpr const char* kUrlKey = "url";
constexpr const char* kAttemptsKey = "attempts";

// The queue and the file it was read from: the file is named after the API key, and a queue read before the key was
// known (or under another) is read again from the file of the key in force.
struct AdStateQueue {
    std::mutex mutex;
    fnd::Array callbacks;
    std::optional<std::string> loadedFrom;
};

AdStateQueue& adStateQueue()
{
    // Never destroyed: a delivering thread may still use it when the program ends.
    static auto* kept = new AdStateQueue();
    return *kept;
}

bool isCallback(const fnd::Value& item)
{
    return item.isDictionary() && item.get(kUrlKey).isString();
}

// The queue as read from its file, loaded when the file in force is not the one it was read from.
fnd::Array& callbacksLocked(AdStateQueue& q)
{
    const std::string path = BeaconSession::adStateCallbacksFilePath();
    if (q.loadedFrom == path) return q.callbacks;
    q.loadedFrom = path;
    q.callbacks.clear();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return q.callbacks;
    std::optional<fnd::Value> root = fnd::KeyedUnarchiver::unarchiveObjectWithFile(path);
    if (!root || !root->isArray()) {
        // Kept aside for whoever wants to look at it; new callbacks are not lost with it.
        fnd::setAsideUnreadableFile(path, fnd::SetAside::Quietly);
        return q.callbacks;
    }
    for (const fnd::Value& item : root->asArray()) {
        if (isCallback(item)) q.callbacks.push_back(item);
    }
    return q.callbacks;
}

void writeLocked(AdStateQueue& q)
{
    const std::string path = BeaconSession::adStateCallbacksFilePath();
    std::optional<fnd::Data> archive
        = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::Value::array(callbacksLocked(q)));
    if (!archive) return;
    fnd::FileManager::defaultManager().createDirectoryAtPath(
        std::filesystem::path(path).parent_path().string(), fnd::Intermediates::Yes);
    if (fnd::writeFileAtomically(path, *archive)) BeaconUtil::addSkipBackupAttributeToItemAtURL(path);
}

void trimLocked(fnd::Array& callbacks)
{
    const auto maximum = static_cast<size_t>(BeaconSession::kMaxSavedAdStateCallbacks);
    if (callbacks.size() <= maximum) return;
    BeaconUtil::debugLog("Beacon: Max ad states allowed[%d] exceeded", static_cast<int>(maximum));
    const size_t removing = callbacks.size() - maximum;
    BeaconUtil::debugLog("Beacon: Removing [%d] callbacks from saved callbacks", static_cast<int>(removing));
    callbacks.erase(callbacks.begin(), callbacks.begin() + static_cast<ptrdiff_t>(removing));
}

} // namespace

fnd::Array BeaconSession::savedAdStateCallbacks()
{
    AdStateQueue& q = adStateQueue();
    std::lock_guard lock(q.mutex);
    return callbacksLocked(q);
}

void BeaconSession::setSavedAdStateCallbacks(fnd::Array callbacks)
{
    AdStateQueue& q = adStateQueue();
    std::lock_guard lock(q.mutex);
    callbacksLocked(q) = std::move(callbacks);
    writeLocked(q);
}

void BeaconSession::addToSavedAdStateCallbacks(const fnd::Value& callback)
{
    BeaconUtil::debugLog("Beacon: Add ad state callback [%s] to saved callbacks", callback.description().c_str());
    AdStateQueue& q = adStateQueue();
    std::lock_guard lock(q.mutex);
    fnd::Array& callbacks = callbacksLocked(q);
    callbacks.push_back(callback);
    trimLocked(callbacks);
}

void BeaconSession::removeOldAdStateCallbacksIfNecessary(fnd::Array& callbacks)
{
    trimLocked(callbacks);
}

bool BeaconSession::removeAdStateCallbackIfExists(const fnd::Value& callback)
{
    AdStateQueue& q = adStateQueue();
    std::lock_guard lock(q.mutex);
    fnd::Array& callbacks = callbacksLocked(q);
    auto found = std::find(callbacks.begin(), callbacks.end(), callback);
    if (found == callbacks.end()) return false;
    callbacks.erase(found);
    // Written at once: a callback taken back must not come back from the file at the next start.
    writeLocked(q);
    return true;
}

void BeaconSession::sendSavedAdStateCallbacks()
{
    AdStateQueue& q = adStateQueue();
    fnd::Array taken;
    {
        std::lock_guard lock(q.mutex);
        fnd::Array& callbacks = callbacksLocked(q);
        const size_t count = std::min(callbacks.size(), static_cast<size_t>(kAdStateCallbacksPerSend));
        taken.assign(callbacks.begin(), callbacks.begin() + static_cast<ptrdiff_t>(count));
        callbacks.erase(callbacks.begin(), callbacks.begin() + static_cast<ptrdiff_t>(count));
    }
    for (const fnd::Value& callback : taken) {
        BeaconUtil::debugLog("Attempting to send saved callback[%s]", callback.description().c_str());
        sendAdStateCompleted(callback, false);
    }
    std::lock_guard lock(q.mutex);
    BeaconUtil::debugLog("Discarded Items count[%d]", static_cast<int>(taken.size()));
    writeLocked(q);
}

void BeaconSession::asyncNotifyAdStateCompleted(const std::string& url)
{
    fnd::Value callback
        = fnd::Value::dictionary({ { kUrlKey, fnd::Value(url) }, { kAttemptsKey, fnd::Value::integer(0) } });
    try {
        fnd::Thread::detachNewThread("beacon ad state", [callback] { sendAdStateCompleted(callback, true); });
    } catch (const std::system_error&) {
        // No thread to deliver it now: it waits in the queue for the next launch send.
        addToSavedAdStateCallbacks(callback);
        AdStateQueue& q = adStateQueue();
        std::lock_guard lock(q.mutex);
        writeLocked(q);
    }
}

bool BeaconSession::sendAdStateCompleted(const fnd::Value& callback, bool saveData)
{
    const fnd::Value urlValue = callback.get(kUrlKey);
    const std::string url = urlValue.isString() ? urlValue.asString() : std::string();
    const BeaconHTTPResponse response = BeaconHTTPEater::get(url);
    BeaconUtil::debugLog("Beacon: HTTP Response for ad state notification [%s]", response.description().c_str());
    if (response.isSuccess()) {
        BeaconUtil::debugLog("Beacon: sent ad state completed to server at url[%s]", url.c_str());
        return true;
    }
    BeaconUtil::debugLog("Beacon: could not send ad state completed to server for url [%s]", url.c_str());
    const fnd::Value attempts = callback.get(kAttemptsKey);
    const int64_t tried = (attempts.isNumber() ? attempts.asInt() : 0) + 1;
    if (tried >= kMaxAdStateCallbackAttempts) {
        BeaconUtil::debugLog("Exceeded number of attempts for callback[%s]", callback.description().c_str());
        return false;
    }
    fnd::Value again = callback.deepCopy();
    again.set(kAttemptsKey, fnd::Value::integer(tried));
    addToSavedAdStateCallbacks(again);
    if (saveData) {
        AdStateQueue& q = adStateQueue();
        std::lock_guard lock(q.mutex);
        writeLocked(q);
    }
    return false;
}

} // namespace lumentra
