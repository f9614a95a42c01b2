#pragma once
// Owns the sharers whose shares run. A share the application starts (from a share sheet, the share menu, a
// service's shareItem, a login form saved again) is kept here, not by the sheet, menu or form that asked for it,
// so that a send still runs when the screen that started it has gone. The flow lets go when the sharer reports that
// its share finished, failed or was cancelled, or that it came to rest without sending (queued offline, refused
// for want of a network, a send that did not start). A share started elsewhere (the offline queue's replays, a
// test) is owned by whoever started it; letting go of a sharer the flow does not keep does nothing.
//
// Nothing else keeps a sharer alive: the callbacks of its asynchronous work hold a weak reference and do nothing
// once it has gone. The flow's reference goes on the main thread's next turn, so that a sharer may go on using
// itself after it reports and a controller ends where controllers live. Starting is main-thread work; letting go
// and the questions may come from any thread.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace lumentra {

class SHRSharer;

class SHRShareFlow {
public:
    static SHRShareFlow& shared();

    // Keeps the sharer, then starts its share. Null does nothing.
    void start(const std::shared_ptr<SHRSharer>& sharer);
    // Keeps the sharer without starting anything; once however often it is asked.
    void keep(std::shared_ptr<SHRSharer> sharer);
    // The share has ended: the flow's reference goes on the main thread's next turn. At most once per keep.
    void letGo(const SHRSharer& sharer);

    bool isRunning(const SHRSharer& sharer) const;
    size_t runningCount() const;

private:
    SHRShareFlow() = default;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SHRSharer>> m_running;
};

} // namespace lumentra
