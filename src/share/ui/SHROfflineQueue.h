#pragma once
// Shares made without a network, kept for the next connected launch: the queue file "SHROfflineQueue.plist" in
// the caches folder's "SHR", an array of {"item", "sharer", "uid"}, with a side file named by the uid for a
// picture (its JPEG) or a file item (its bytes). At launch, with a network, each entry is replayed quietly by its
// service on the main thread, driven from an operation of its own. The queue file keeps an entry until its
// replay ends (sent, failed, cancelled or dropped), so that a launch cut short replays the rest next time; a
// failed replay is not queued again. Only entries whose uid is one plain name and whose service is registered
// are replayed; the others are skipped. Queuing and the file are main-thread work.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

namespace fnd {
class OperationQueue;
}
class SHRItem;

class SHROfflineQueue {
public:
    // Caches/SHR, made when missing.
    static std::string offlineQueuePath();
    static std::string offlineQueueListPath();
    // The array in the queue file; nothing when there is none or it cannot be read.
    static std::optional<fnd::Array> getOfflineQueueList();
    // Atomically; an empty list removes the file.
    static bool saveOfflineQueueList(const fnd::Array& list);
    // False, and nothing written, when the configuration does not allow offline shares.
    static bool addToOfflineQueue(const SHRItem& item, const std::string& sharerId);
    // With a network, starts a replay of every entry; without, leaves the queue as it is. Entries that cannot be
    // replayed (not a dictionary, no item, a uid that is not one plain name, a service that is not registered)
    // leave the file, with their side file. Touches no share configuration, as the launch flushes before it
    // installs its own.
    static void flushOfflineQueue();
    // A replay has ended: its entry leaves the file and its side file goes. Main thread.
    static void replayEnded(const std::string& uid);
    // The queue the replays run on (made by the first flush); null before.
    static std::shared_ptr<fnd::OperationQueue> offlineQueue();
    // Cancels the replays under way (they stay queued for the next launch) and waits for their operations.
    static void stopReplaysForTesting();
    // Whether `uid` can name a side file: one plain name, no "/" and no leading ".".
    static bool isPlainName(const std::string& uid);
};

} // namespace lumentra
